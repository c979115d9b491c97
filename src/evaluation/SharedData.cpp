#include "SharedData.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "LargeArrays.h"
#include "MeasuredQuantities.h"
#include "ModelTable.h"
#include "RecordConversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>

namespace {

constexpr Real DefaultEquilibriumFactorRadon = 0.4;
constexpr Real DefaultDoseCoefficientRadon = 7.8;
constexpr Real DefaultDoseCoefficientThoron = 0.5;

// Exposures in the SI units the dose coefficients are defined for.
Real SIExposure(Real exposure, Byte units)
{
    return units == 1 ? exposure / BqPerM3ToPCiPerL : exposure;
}

Real SIPaecExposure(Real exposure, Byte units)
{
    return units == 1 ? exposure * NanoJoulePerM3PerMilliWL : exposure;
}

// Channel counts wrap like the instrument's 32-bit integers instead of
// overflowing.
Integer AddWrapped(Integer a, Integer b)
{
    return static_cast<Integer>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

int ChannelLimit(Integer size, int capacity)
{
    return std::clamp<Integer>(size, 0, capacity);
}

bool TryTime(const TRealTime& t, TDateTime& out)
{
    return TryRealTimeToDateTime(t, out);
}

void MinMax(Real v, Real& minimum, Real& maximum)
{
    // A record without a value (-1.0) has nothing to say about the range.
    if (v == -1.0) return;
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
}

// Copies the evaluation of a period's summed counts into its averages.
void SetAverages(TIntegralData& E, const TRadonResults& r, const TValidityArray& valid)
{
    if (valid[viRadon]) {
        E.RadonAverage = r.Radon;
        E.RadonAverageError = r.RadonError;
    }
    if (valid[viRadonFast]) {
        E.RadonFastAverage = r.RadonFast;
        E.RadonFastAverageError = r.RadonFastError;
    }
    if (valid[viThoron]) {
        E.ThoronAverage = r.Thoron;
        E.ThoronAverageError = r.ThoronError;
    }
    if (valid[viRadonEEC]) {
        E.RadonEECAverage = r.RadonEEC;
        E.RadonEECAverageError = r.RadonPAECError;
    }
    if (valid[viRadonPAEC]) {
        E.RadonPAECAverage = r.RadonPAEC;
        E.RadonPAECAverageError = r.RadonPAECError;
    }
    if (valid[viThoronPAEC])
        E.ThoronPAECAverageError = r.ThoronPAECError;
    else
        E.ThoronPAECAverage = 0;
}

// The start values of every field but the unit settings and the texts,
// which the caller knows to hold their start values already.
void AssignStartNumbers(TIntegralData& E, const TIntegralData& S)
{
    static_assert(sizeof(TIntegralData) == 1496, "TIntegralData changed: assign its new fields here");
    E.LeftIndex = S.LeftIndex;
    E.RightIndex = S.RightIndex;
    E.RadonMinimum = S.RadonMinimum;
    E.RadonMaximum = S.RadonMaximum;
    E.RadonAverage = S.RadonAverage;
    E.RadonAverageError = S.RadonAverageError;
    E.RadonFastMinimum = S.RadonFastMinimum;
    E.RadonFastMaximum = S.RadonFastMaximum;
    E.RadonFastAverage = S.RadonFastAverage;
    E.RadonFastAverageError = S.RadonFastAverageError;
    E.ThoronMinimum = S.ThoronMinimum;
    E.ThoronMaximum = S.ThoronMaximum;
    E.ThoronAverage = S.ThoronAverage;
    E.ThoronAverageError = S.ThoronAverageError;
    E.RadonEECMinimum = S.RadonEECMinimum;
    E.RadonEECMaximum = S.RadonEECMaximum;
    E.RadonEECAverage = S.RadonEECAverage;
    E.RadonEECAverageError = S.RadonEECAverageError;
    E.RadonPAECMinimum = S.RadonPAECMinimum;
    E.RadonPAECMaximum = S.RadonPAECMaximum;
    E.RadonPAECAverage = S.RadonPAECAverage;
    E.RadonPAECAverageError = S.RadonPAECAverageError;
    E.ThoronPAECMinimum = S.ThoronPAECMinimum;
    E.ThoronPAECMaximum = S.ThoronPAECMaximum;
    E.ThoronPAECSum = S.ThoronPAECSum;
    E.ThoronPAECAverage = S.ThoronPAECAverage;
    E.ThoronPAECAverageError = S.ThoronPAECAverageError;
    E.RadonExposure = S.RadonExposure;
    E.DoseRadon = S.DoseRadon;
    E.DoseThoron = S.DoseThoron;
    E.RadonFastExposure = S.RadonFastExposure;
    E.DoseRadonFast = S.DoseRadonFast;
    E.ThoronExposure = S.ThoronExposure;
    E.RadonEECExposure = S.RadonEECExposure;
    E.RadonPAECExposure = S.RadonPAECExposure;
    E.ThoronPAECExposure = S.ThoronPAECExposure;
    E.DosePot = S.DosePot;
    E.NumberOfSamples = S.NumberOfSamples;
    E.TotalSampleTime = S.TotalSampleTime;
    E.TotalRealSampleTime = S.TotalRealSampleTime;
    E.ShortestSampleInterval = S.ShortestSampleInterval;
    E.IntegralCountSums = S.IntegralCountSums;
    E.SumSpectrum = S.SumSpectrum;
    E.DataOfOneCampaign = S.DataOfOneCampaign;
    E.TotalNumberOfTilts = S.TotalNumberOfTilts;
    E.ExposureTime = S.ExposureTime;
    E.CorrectedIntegralCountSums = S.CorrectedIntegralCountSums;
    E.HumSum = S.HumSum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plain routines

TCountSums AddCountSums(const TCountSums& a, const TCountSums& b)
{
    TCountSums r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a[i] + b[i];
    return r;
}

TCountSumsFloat AddCorrectedCountSums(const TCountSumsFloat& a, const TCountSumsFloat& b)
{
    TCountSumsFloat r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = a[i] + b[i];
    return r;
}

void AccumulateRecord(Byte /*family*/, Byte /*deviceType*/, const TMeasurementRecord& x, const TPlxSpectrum& spectrum,
                      TCountSumsFloat& correctedSums, TIntegralData& E, const TValidityArray& valid)
{
    E.IntegralCountSums = AddCountSums(E.IntegralCountSums, x.CountSums);
    E.CorrectedIntegralCountSums = AddCorrectedCountSums(E.CorrectedIntegralCountSums, x.CorrectedCountSums);
    correctedSums = x.CorrectedCountSums;

    // A record carries 38 channels, whatever size the sum spectrum claims.
    const int channels = ChannelLimit(E.SumSpectrum.Size, static_cast<int>(spectrum.size()));
    for (int c = 0; c < channels; ++c)
        E.SumSpectrum.Channels[c] = AddWrapped(E.SumSpectrum.Channels[c], spectrum[c]);

    const TRadonResults& r = x.RadonValues;
    if (valid[viRadon]) MinMax(r.Radon, E.RadonMinimum, E.RadonMaximum);
    if (valid[viRadonFast]) MinMax(r.RadonFast, E.RadonFastMinimum, E.RadonFastMaximum);
    // A thoron value that is a detection limit does not count.
    if (valid[viThoron] && r.ThoronError > 0) MinMax(r.Thoron, E.ThoronMinimum, E.ThoronMaximum);
    if (valid[viRadonEEC]) MinMax(r.RadonEEC, E.RadonEECMinimum, E.RadonEECMaximum);
    if (valid[viRadonPAEC]) MinMax(r.RadonPAEC, E.RadonPAECMinimum, E.RadonPAECMaximum);
    if (valid[viThoronPAEC]) MinMax(r.ThoronPAEC, E.ThoronPAECMinimum, E.ThoronPAECMaximum);

    E.TotalRealSampleTime += x.RealSampleTime;
    E.TotalSampleTime += x.SampleInterval;
    E.ShortestSampleInterval = std::min(E.ShortestSampleInterval, x.SampleInterval);
}

std::pair<std::string, std::string> FormatPeriodBounds(const TIntegrationSet& periods)
{
    if (periods.empty()) return {};
    return {RealTimeToText(3, 2, DateTimeToRealTime(periods.front().StartDateTime)),
            RealTimeToText(3, 2, DateTimeToRealTime(periods.back().EndDateTime))};
}

std::vector<Integer> GetCampaignEnds(const TMeasurementData& data)
{
    std::vector<Integer> ends;
    for (std::size_t j = 1; j < data.Data.size(); ++j)
        if (data.Data[j].SampleStartPoint) ends.push_back(static_cast<Integer>(j) - 1);
    return ends;
}

namespace {

// Campaign start indices in ascending order, for look-ups in O(log n)
// (a set assigned from outside may list its campaigns in any order).
std::vector<Integer> SortedStarts(const TMeasurementData& data)
{
    std::vector<Integer> starts;
    starts.reserve(data.Campaigns.size());
    for (const TCampaign& c : data.Campaigns) starts.push_back(c.StartIndex);
    if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
    return starts;
}

bool IsStartOf(const std::vector<Integer>& sortedStarts, Integer j)
{
    return std::binary_search(sortedStarts.begin(), sortedStarts.end(), j);
}

// The record nearest to t. A set handed in from outside may hold a time
// stamp that is no date, or t may be no number: then no record brackets the
// time and the look-up fails here instead of raising out of this object.
bool TryNearest(const TMeasurementData& data, const TRecordTimes& times, TDateTime t, Integer& index)
{
    if (!data.Valid) {
        index = 0;
        return true;
    }
    try {
        index = GetNearestIndex(times, t);
        return true;
    } catch (const ENearestIndexError&) {
        return false;
    }
}

// Record range [j, k] each period covers (empty ranges included; a period
// whose bounds cannot be looked up covers no record).
std::vector<std::pair<Integer, Integer>> CoveredRanges(const TMeasurementData& data, const TRecordTimes& times,
                                                       const TIntegrationSet& periods)
{
    std::vector<std::pair<Integer, Integer>> ranges;
    if (data.Data.empty()) return ranges;
    const std::vector<Integer> starts = SortedStarts(data);
    for (const TPeriod& p : periods) {
        Integer j = 0, k = 0;
        if (!TryNearest(data, times, p.StartDateTime, j) || !TryNearest(data, times, p.EndDateTime, k)) {
            ranges.emplace_back(0, -1);
            continue;
        }
        if (!IsStartOf(starts, j)) ++j;
        ranges.emplace_back(j, k);
    }
    return ranges;
}

// True unless a campaign end e lies between two covered records
// (first covered <= e < last covered).
bool RangesInOneCampaign(const TMeasurementData& data, const std::vector<std::pair<Integer, Integer>>& ranges)
{
    Integer lo = INT32_MAX, hi = INT32_MIN;
    for (auto [j, k] : ranges) {
        if (k < j) continue;
        lo = std::min(lo, j);
        hi = std::max(hi, k);
    }
    if (lo > hi) return true;
    // A campaign end e = start - 1 with lo <= e < hi is a start in (lo, hi].
    for (const TCampaign& c : data.Campaigns)
        if (c.StartIndex >= 1 && c.StartIndex > lo && c.StartIndex <= hi) return false;
    return true;
}

// Marks the records of each range that exist as integrated.
void MarkIntegral(std::vector<TMeasurementRecord>& records, const std::vector<std::pair<Integer, Integer>>& ranges)
{
    const Integer n = static_cast<Integer>(records.size());
    for (auto [j, k] : ranges)
        for (Integer i = std::max<Integer>(j, 0); i <= std::min(k, n - 1); ++i) records[i].Integral = true;
}

}  // namespace

std::vector<Integer> GetRecordsInPeriods(const TMeasurementData& data, const TIntegrationSet& periods)
{
    const TRecordTimes times(data);
    std::vector<Integer> records;
    for (auto [j, k] : CoveredRanges(data, times, periods))
        for (Integer i = j; i <= k; ++i) records.push_back(i);
    return records;
}

bool PeriodsInOneCampaign(const TMeasurementData& data, const TIntegrationSet& periods)
{
    const TRecordTimes times(data);
    return RangesInOneCampaign(data, CoveredRanges(data, times, periods));
}

// ---------------------------------------------------------------------------
// TSharedData

// A record is read once, and a period covers a run of records that usually
// starts a record or two after the previous period ends. The processor's own
// prefetching follows one unbroken run but loses the stream at every such
// gap, which made thousands of short periods cost more than one long period
// over the same records. This cursor walks the covered records of all ranges
// a fixed number of records ahead of the summing loop, across the gaps, and
// fetches every cache line the loop reads of each.
class TSharedData::TReadAhead {
public:
    // `spectrum`: the records' spectra are summed too, so their raw records
    // are fetched as well.
    TReadAhead(const TMeasurementData& data, const TRanges& ranges, bool spectrum)
        : fRecords(data.Data.data()), fCount(static_cast<Integer>(data.Data.size())), fRanges(ranges),
          fRaw(spectrum && data.RawRecords() ? data.RawRecords()->data() : nullptr),
          fRawCount(fRaw ? static_cast<Integer>(data.RawRecords()->size()) : 0)
    {
        EnterRange();
        for (int d = 0; d < Distance && fNext <= fLast; ++d) Step();
    }

    // Called once per summed record: fetches the record `Distance` covered
    // records further on.
    void Step()
    {
        if (fNext > fLast) return;
        Fetch(&fRecords[fNext].SampleInterval, RecordBytes);
        if (fNext < fRawCount) Fetch(fRaw[fNext].Spectrum.data(), sizeof(TPlxSpectrum));
        if (++fNext > fLast) {
            ++fRange;
            EnterRange();
        }
    }

private:
    // Far enough ahead to hide a memory access behind the summing of the
    // records before it.
    static constexpr int Distance = 16;
    // What the summing reads of an evaluated record: all but its time stamp.
    static constexpr std::ptrdiff_t RecordBytes =
        static_cast<std::ptrdiff_t>(sizeof(TMeasurementRecord) - offsetof(TMeasurementRecord, SampleInterval));

    static void Fetch(const void* from, std::ptrdiff_t bytes)
    {
        const char* begin = static_cast<const char*>(from);
        for (std::ptrdiff_t b = 0; b < bytes; b += 64) __builtin_prefetch(begin + b);
        __builtin_prefetch(begin + bytes - 1);
    }

    // Moves to the first record of the next range that covers one.
    void EnterRange()
    {
        for (; fRange < fRanges.size(); ++fRange) {
            fNext = std::max<Integer>(fRanges[fRange].first, 0);
            fLast = std::min<Integer>(fRanges[fRange].second, fCount - 1);
            if (fNext <= fLast) return;
        }
        fNext = 0;
        fLast = -1;
    }

    const TMeasurementRecord* fRecords;
    Integer fCount;
    const TRanges& fRanges;
    const TCorvantilexBasicDataRecord* fRaw;
    Integer fRawCount;
    std::size_t fRange = 0;
    Integer fNext = 0;
    Integer fLast = -1;
};

TSharedData::TSharedData() : fMeasurementData(std::make_shared<TMeasurementData>())
{
    fDoseCoefficients.EquilibriumFactorRadon = DefaultEquilibriumFactorRadon;
    fDoseCoefficients.DoseCoefficientRadon = DefaultDoseCoefficientRadon;
    fDoseCoefficients.DoseCoefficientThoron = DefaultDoseCoefficientThoron;
}

TSharedData::~TSharedData() = default;

void TSharedData::EvaluateCounts(Byte Units, Byte family, Byte deviceType, Byte softwareVersion, Real t,
                                 const TCalibration& Calibration, Real ah, const TCountSumsFloat& C,
                                 const TInstrumentSetup& Setup, TRadonResults& result)
{
    EvaluateCountSums(Units, family, deviceType, softwareVersion, t, Calibration, ah, C, Setup, fPo212LastInterval,
                      result);
}

void TSharedData::CalculateSingleDataRecord(Byte Units, const TInstrumentHeader& Header,
                                            const TInstrumentSetup& Setup,
                                            const TCorvantilexBasicDataRecord& DataRecord,
                                            TMeasurementRecord& Results)
{
    Real ah = 0;
    ConvertRawRecord(Units, Header, Setup, DataRecord, Results, fPo212LastInterval, ah);
}

namespace {

std::size_t RecordsToEvaluate(const TCorvantilexBasicData* raw)
{
    return raw ? std::min<std::size_t>(raw->NumberOfRecords, raw->Data.size()) : 0;
}

}  // namespace

void TSharedData::CalculateMeasurementData(const TPhysicalUnits& UnitSettings,
                                           const TCorvantilexBasicData* OriginalData)
{
    // The evaluated set reads its spectra from the raw records for as long
    // as it lives, and the caller's set may go first: it keeps a copy.
    // A set that is not evaluated is not kept (nothing of it is read).
    std::shared_ptr<const TCorvantilexBasicData> kept;
    if (OriginalData && OriginalData->Valid && RecordsToEvaluate(OriginalData) > 0)
        kept = std::make_shared<const TCorvantilexBasicData>(*OriginalData);
    CalculateMeasurementData(UnitSettings, std::move(kept));
}

void TSharedData::CalculateMeasurementData(const TPhysicalUnits& UnitSettings,
                                           std::shared_ptr<const TCorvantilexBasicData> OriginalData)
{
    const std::size_t n = RecordsToEvaluate(OriginalData.get());

    if (!OriginalData || !OriginalData->Valid || n == 0) {
        // Nothing new to show: the held records stay, marked not valid.
        const bool oldValid = fMeasurementData->Valid;
        const auto oldBreaks = fBreaks;
        const auto oldDose = fDoseCoefficients;
        try {
            fMeasurementData->Valid = false;
            InvalidateRanges();
            RebuildBreaks();
            RebuildDoseCoefficients();
            ReCalculateIntegralData();
        } catch (...) {
            fMeasurementData->Valid = oldValid;
            InvalidateRanges();
            fBreaks = oldBreaks;
            fDoseCoefficients = oldDose;
            throw;
        }
        return;
    }

    const TCorvantilexBasicData& raw = *OriginalData;
    // Built aside as a set of its own: nothing of the previous set survives
    // into the new one, and whoever still reads the previous set keeps it.
    // Each record starts from its defaults right where it is written, so
    // the set is not filled twice.
    auto nextSet = std::make_shared<TMeasurementData>();
    TMeasurementData& next = *nextSet;
    next.Valid = true;
    next.Header = raw.Header;
    next.Comment = raw.Comment;
    next.Setup = raw.Setup;
    next.SumSpectrum = raw.SumSpectrum;
    next.RelatedUnitSettings = UnitSettings;
    next.NumberOfRecords = static_cast<Word>(n);
    PrepareHeapForLargeData();
    ReserveLarge(next.Data, n);
    std::vector<Real> carryBefore(n + 1, 0.0);
    std::vector<Real> humidity(n, 0.0);

    const Byte units = UnitSettings.SelectedUnits;
    Real carry = 0;
    TDateTime previousTime = 0;
    bool previousOk = false;
    for (std::size_t i = 0; i < n; ++i) {
        const TCorvantilexBasicDataRecord& in = raw.Data[i];
        TMeasurementRecord& out = next.Data.emplace_back();
        carryBefore[i] = carry;
        out.SampleInterval = in.SampleInterval;
        ConvertRawRecord(units, next.Header, next.Setup, in, out, carry, humidity[i]);

        // A gap, an overlap, a clock step or a change of interval opens a
        // new campaign; so does a time stamp that is no date at all.
        TDateTime time = 0;
        const bool ok = TryTime(in.TimeStamp, time);
        if (i == 0) {
            out.SampleStartPoint = true;
        } else if (ok && previousOk) {
            const double minutes = std::nearbyint((time - previousTime) * 1440.0);
            out.SampleStartPoint = minutes != static_cast<double>(in.SampleInterval);
        } else {
            out.SampleStartPoint = true;
        }
        if (out.SampleStartPoint) next.Campaigns.push_back(TCampaign{static_cast<Integer>(i), 0});
        previousTime = time;
        previousOk = ok;
    }
    carryBefore[n] = carry;
    for (std::size_t c = 0; c < next.Campaigns.size(); ++c) {
        const Integer end = c + 1 < next.Campaigns.size() ? next.Campaigns[c + 1].StartIndex : static_cast<Integer>(n);
        next.Campaigns[c].LengthOfCampaign = end - next.Campaigns[c].StartIndex;
    }
    next.SensorValidityMatrix = ModelValidity(next.Header.DeviceFamily, next.Header.DeviceType);
    next.PairRawRecords(std::shared_ptr<const std::vector<TCorvantilexBasicDataRecord>>(OriginalData, &raw.Data));

    // Swap in, keeping the previous state until everything has succeeded.
    std::shared_ptr<TMeasurementData> oldData = std::move(fMeasurementData);
    std::vector<Real> oldCarry = std::move(fCarryBefore);
    std::vector<Real> oldHumidity = std::move(fAbsoluteHumidity);
    TRecordTimes oldTimes = std::move(fRecordTimes);
    std::vector<TPeriod> oldBreaks = fBreaks;
    const TDoseCoefficients oldDose = fDoseCoefficients;
    const Real oldPo = fPo212LastInterval;
    const Integer oldChartIndex = fChartIndex;
    try {
        fMeasurementData = std::move(nextSet);
        InvalidateRanges();
        fCarryBefore = std::move(carryBefore);
        fAbsoluteHumidity = std::move(humidity);
        fPo212LastInterval = carry;
        fRecordTimes.Build(*fMeasurementData);
        fChartIndex = -1;
        RebuildBreaks();
        RebuildDoseCoefficients();
        ReCalculateIntegralData();
    } catch (...) {
        fMeasurementData = std::move(oldData);
        InvalidateRanges();
        fCarryBefore = std::move(oldCarry);
        fAbsoluteHumidity = std::move(oldHumidity);
        fRecordTimes = std::move(oldTimes);
        fBreaks = std::move(oldBreaks);
        fDoseCoefficients = oldDose;
        fPo212LastInterval = oldPo;
        fChartIndex = oldChartIndex;
        throw;
    }
}

void TSharedData::RebuildBreaks()
{
    fBreaks.clear();
    const auto& d = fMeasurementData->Data;
    for (std::size_t i = 1; i < d.size(); ++i) {
        if (!d[i].SampleStartPoint) continue;
        TDateTime a = 0, b = 0;
        if (TryTime(d[i - 1].SampleTimeStamp, a) && TryTime(d[i].SampleTimeStamp, b)) fBreaks.push_back(TPeriod{a, b});
    }
}

void TSharedData::RebuildDoseCoefficients()
{
    const TInstrumentHeader& h = fMeasurementData->Header;
    const TCalibration& cal = h.Calibration;
    TDoseCoefficients d{DefaultEquilibriumFactorRadon, DefaultDoseCoefficientRadon, DefaultDoseCoefficientThoron};
    const TDoseConversion dose = ModelDoseConversion(h.DeviceFamily, h.DeviceType);
    if (dose == TDoseConversion::EquilibriumFactor && cal.UniCon1 != 0) {
        d = fDoseCoefficients;
        d.EquilibriumFactorRadon = ((10.0 / cal.UniCon1) * (cal.UniCon3 * 10.0) / 16.66) / 7.8;
        d.DoseCoefficientRadon = 7.8;
    } else if (dose == TDoseConversion::ProgenyCoefficient && cal.UniCon2 != 0) {
        d = fDoseCoefficients;
        d.DoseCoefficientRadon = cal.UniCon2 / 10.0;
    }
    fDoseCoefficients = d;
}

void TSharedData::RebuildSequenceState()
{
    const auto& d = fMeasurementData->Data;
    const TInstrumentHeader& h = fMeasurementData->Header;
    fCarryBefore.assign(d.size() + 1, 0.0);
    fAbsoluteHumidity.assign(d.size(), 0.0);
    const bool carries = UsesPo212Carry(h.DeviceFamily, h.DeviceType);
    // The absolute humidity a record was evaluated with follows from its
    // stored climate values where they come from the common sensor formula
    // (the newer climate sensor's types do not use it).
    const TModelInfo* model = FindModel(h.DeviceFamily, h.DeviceType);
    const bool commonClimate =
        IsPellixFamily(h.DeviceFamily) && !(model && model->Climate == TClimateSensor::Newer);
    const bool us = fMeasurementData->RelatedUnitSettings.SelectedUnits == 1;
    Real carry = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        fCarryBefore[i] = carry;
        if (carries && d[i].RealSampleTime > 0) carry = d[i].CorrectedCountSums[4];
        // A record without a temperature reading has no absolute humidity
        // to give; -1.0 °C is a reading.
        if (commonClimate && RecordHasValue(MeasuredQuantity(miTemperature), d[i])) {
            const Real celsius = us ? (d[i].Temp - 32.0) / 1.8 : d[i].Temp;
            try {
                fAbsoluteHumidity[i] = ::AbsoluteHumidity(celsius, d[i].rH);
            } catch (const EEvaluationError&) {
                fAbsoluteHumidity[i] = 0;
            }
        }
    }
    fCarryBefore[d.size()] = carry;
    fRecordTimes.Build(*fMeasurementData);
}

void TSharedData::SetMeasurementData(const TMeasurementData& value)
{
    // A set of its own: readers of the previous one keep theirs.
    fMeasurementData = std::make_shared<TMeasurementData>(value);
    InvalidateRanges();
    fChartIndex = -1;
    RebuildSequenceState();
}

void TSharedData::SetValid(bool v)
{
    fMeasurementData->Valid = v;
    InvalidateRanges();
}

const TSharedData::TRanges& TSharedData::IntegrationRanges() const
{
    if (!fRangesValid) {
        fRanges = CoveredRanges(*fMeasurementData, fRecordTimes, fIntegrationSet);
        fRangesValid = true;
    }
    return fRanges;
}

Integer TSharedData::Nearest(TDateTime t) const
{
    if (fMeasurementData->Data.empty()) return -1;
    Integer index = -1;
    return TryNearest(*fMeasurementData, fRecordTimes, t, index) ? index : -1;
}

TIntegrationSet TSharedData::ClipToEvaluationWindow(const TIntegrationSet& P, const TPeriod& window)
{
    TIntegrationSet result;
    if (P.empty()) return result;
    const TDateTime ws = window.StartDateTime;
    const TDateTime we = window.EndDateTime;
    if (we <= ws || we <= P.front().StartDateTime || ws >= P.back().EndDateTime) return result;
    for (const TPeriod& p : P) {
        if (p.EndDateTime < ws) continue;       // ends before the window
        if (p.StartDateTime >= we) continue;    // starts after it
        const TPeriod cut{std::max(p.StartDateTime, ws), std::min(p.EndDateTime, we)};
        result.push_back(cut);
        if (p.EndDateTime >= we) break;
    }
    return result;
}

TIntegralData TSharedData::StartElement() const
{
    // Value-initialised, so nothing of an earlier use of an element
    // survives; then the start values every element shares.
    TIntegralData E{};
    E.ThoronPAECAverageError = -1;
    InitIntegralData(E, *fMeasurementData);
    return E;
}

TIntegralData TSharedData::CalculateIntegral(Integer L, Integer R) const
{
    TIntegralData E = StartElement();
    CalculateIntegralInto(L, R, E);
    return E;
}

void TSharedData::CalculateIntegralInto(Integer L, Integer R, TIntegralData& E, TReadAhead* ahead) const
{
    // E holds the start values (StartElement).
    const TMeasurementData& data = *fMeasurementData;
    E.LeftIndex = static_cast<Word>(L);
    E.RightIndex = static_cast<Word>(R);
    if (L == -1 && R == -1) {
        E.DataOfOneCampaign = true;
        return;
    }

    const Integer n = static_cast<Integer>(data.Data.size());
    const Integer first = std::max<Integer>(L, 0);
    const Integer last = std::min<Integer>(R, n - 1);
    if (last < first) {
        // Covers no record: the no-record markers, no averages to speak of.
        E.LeftIndex = E.RightIndex = NoRecordIndex;
    }
    const TValidityArray& valid = data.SensorValidityMatrix.FValidityArray;
    const Byte family = data.Header.DeviceFamily;
    const Byte type = data.Header.DeviceType;
    TCountSumsFloat corrected{};
    // A lone range fetches ahead within itself.
    std::optional<TRanges> lone;
    std::optional<TReadAhead> own;
    if (!ahead && first <= last) {
        lone.emplace(1, std::make_pair(first, last));
        ahead = &own.emplace(data, *lone, E.SumSpectrum.Size > 0);
    }
    for (Integer i = first; i <= last; ++i) {
        const TMeasurementRecord& rec = data.Data[i];
        ahead->Step();
        AccumulateRecord(family, type, rec, data.RecordSpectrum(static_cast<std::size_t>(i)), corrected, E, valid);
        // The record's own evaluation (same counts, time, humidity and
        // carry-over as when it was converted).
        const TRadonResults& r = rec.RadonValues;
        const double h = rec.SampleInterval / 60.0;
        if (r.RadonError != -1.0) E.RadonExposure += r.Radon * h;
        if (r.RadonFastError != -1.0) E.RadonFastExposure += r.RadonFast * h;
        if (r.ThoronError != -1.0) E.ThoronExposure += r.Thoron * h;
        if (r.RadonPAECError != -1.0) {
            E.RadonPAECExposure += r.RadonPAEC * h;
            // The EEC is the PAEC in other units and shares its error; the
            // reports show its exposure beside the PAEC's.
            E.RadonEECExposure += r.RadonEEC * h;
        }
        if (r.ThoronPAECError != -1.0) {
            E.ThoronPAECExposure += r.ThoronPAEC * h;
            E.ThoronPAECSum += r.ThoronPAEC;
        }
        if (rec.SampleStartPoint && i != L) E.DataOfOneCampaign = false;
        // Each record in which the instrument reported being moved counts
        // as one tilt.
        if (rec.Movement) ++E.TotalNumberOfTilts;
        E.ExposureTime += rec.SampleInterval / 1440.0;
        if (static_cast<std::size_t>(i) < fAbsoluteHumidity.size())
            E.HumSum += fAbsoluteHumidity[i] * rec.RealSampleTime;
    }
    E.NumberOfSamples = std::max<Integer>(0, last - first + 1);
    if (E.NumberOfSamples != 0) E.ThoronPAECAverage = E.ThoronPAECSum / E.NumberOfSamples;

    // The average is the evaluation of the period's summed counts, continuing
    // the progeny model from the record before the period.
    Real carry = (first >= 0 && static_cast<std::size_t>(first) < fCarryBefore.size()) ? fCarryBefore[first] : 0.0;
    const Real ah = E.TotalRealSampleTime > 0 ? E.HumSum / E.TotalRealSampleTime : 0.0;
    TRadonResults avg;
    EvaluateCountSums(data.RelatedUnitSettings.SelectedUnits, family, type, data.Header.SoftwareVersion,
                      E.TotalRealSampleTime, data.Header.Calibration, ah, E.CorrectedIntegralCountSums, data.Setup,
                      carry, avg);
    SetAverages(E, avg, valid);
}

TIntegralDataSet TSharedData::CalculateIntegralDataSet(const TIntegrationSet& P) const
{
    TIntegralDataSet result;
    CalculateIntegralDataSetInto(P, CoveredRanges(*fMeasurementData, fRecordTimes, P), result);
    return result;
}

namespace {

// Elements are large and, after the sweep over the records, cold: every
// store into one waited for memory, some 200 ns a period. Elements this far
// ahead are asked for while the current one is built.
constexpr std::size_t ElementsAhead = 4;

// The dose of one element from its exposures.
void ApplyDose(const TDoseCoefficients& d, Byte units, bool paec, TIntegralData& E)
{
    if (paec) {
        E.DoseRadon = d.DoseCoefficientRadon * SIPaecExposure(E.RadonPAECExposure, units) / 1000.0;
        E.DoseThoron = d.DoseCoefficientThoron * SIPaecExposure(E.ThoronPAECExposure, units) / 1000.0;
    } else {
        E.DoseRadon = SIExposure(E.RadonExposure, units) * d.EquilibriumFactorRadon * d.DoseCoefficientRadon / 1000.0;
        E.DoseRadonFast =
            SIExposure(E.RadonFastExposure, units) * d.EquilibriumFactorRadon * d.DoseCoefficientRadon / 1000.0;
    }
}

// Asks for the lines of E that a reset writes: all of them, or only the
// numbers when its unit settings are kept.
void FetchElementForWriting(const TIntegralData& E, bool unitsKept)
{
    const char* base = reinterpret_cast<const char*>(&E);
    const char* end = base + sizeof(TIntegralData);
    __builtin_prefetch(base, 1);
    for (const char* a = unitsKept ? reinterpret_cast<const char*>(&E.RadonMinimum) : base; a < end; a += 64)
        __builtin_prefetch(a, 1);
    __builtin_prefetch(end - 1, 1);
}

}  // namespace

void TSharedData::CalculateIntegralDataSetInto(const TIntegrationSet& P, const TRanges& ranges,
                                               TIntegralDataSet& result, std::size_t unitsKept, bool withDose) const
{
    const TMeasurementData& data = *fMeasurementData;
    const TValidityArray& valid = data.SensorValidityMatrix.FValidityArray;
    const Byte family = data.Header.DeviceFamily;
    const Byte type = data.Header.DeviceType;
    const Byte units = data.RelatedUnitSettings.SelectedUnits;
    const bool paec = valid[viRadonPAEC];

    // Every element is assigned the start values; an assignment keeps the
    // storage of an element's texts, so a recompute allocates nothing, and
    // the elements known to hold the start's unit settings and texts get
    // only their numbers.
    const TIntegralData start = StartElement();
    result.resize(P.size() + 1);
    TIntegralData& T = result.back();
    T = start;
    Integer lo = INT32_MAX, hi = INT32_MIN;
    const int channels = ChannelLimit(T.SumSpectrum.Size, WearixSpectrumChannels);

    TReadAhead ahead(data, ranges, channels > 0);
    for (std::size_t p = 0; p < P.size(); ++p) {
        Integer j = 0, k = -1;  // a set without records: no record covered
        if (p < ranges.size()) std::tie(j, k) = ranges[p];
        TIntegralData& E = result[p];
        if (p + ElementsAhead < P.size())
            FetchElementForWriting(result[p + ElementsAhead], p + ElementsAhead < unitsKept);
        if (p < unitsKept)
            AssignStartNumbers(E, start);
        else
            E = start;
        CalculateIntegralInto(j, k, E, &ahead);
        if (withDose) ApplyDose(fDoseCoefficients, units, paec, E);
        if (E.NumberOfSamples > 0) {
            lo = std::min(lo, j);
            hi = std::max(hi, k);
        }
        T.RadonMinimum = std::min(T.RadonMinimum, E.RadonMinimum);
        T.RadonMaximum = std::max(T.RadonMaximum, E.RadonMaximum);
        T.RadonFastMinimum = std::min(T.RadonFastMinimum, E.RadonFastMinimum);
        T.RadonFastMaximum = std::max(T.RadonFastMaximum, E.RadonFastMaximum);
        T.ThoronMinimum = std::min(T.ThoronMinimum, E.ThoronMinimum);
        T.ThoronMaximum = std::max(T.ThoronMaximum, E.ThoronMaximum);
        T.RadonEECMinimum = std::min(T.RadonEECMinimum, E.RadonEECMinimum);
        T.RadonEECMaximum = std::max(T.RadonEECMaximum, E.RadonEECMaximum);
        T.RadonPAECMinimum = std::min(T.RadonPAECMinimum, E.RadonPAECMinimum);
        T.RadonPAECMaximum = std::max(T.RadonPAECMaximum, E.RadonPAECMaximum);
        T.ThoronPAECMinimum = std::min(T.ThoronPAECMinimum, E.ThoronPAECMinimum);
        T.ThoronPAECMaximum = std::max(T.ThoronPAECMaximum, E.ThoronPAECMaximum);

        T.CorrectedIntegralCountSums = AddCorrectedCountSums(T.CorrectedIntegralCountSums, E.CorrectedIntegralCountSums);
        T.IntegralCountSums = AddCountSums(T.IntegralCountSums, E.IntegralCountSums);
        T.NumberOfSamples += E.NumberOfSamples;
        T.TotalSampleTime += E.TotalSampleTime;
        T.TotalRealSampleTime += E.TotalRealSampleTime;
        T.TotalNumberOfTilts += E.TotalNumberOfTilts;
        T.ExposureTime += E.ExposureTime;
        T.HumSum += E.HumSum;
        T.RadonExposure += E.RadonExposure;
        T.RadonFastExposure += E.RadonFastExposure;
        T.ThoronExposure += E.ThoronExposure;
        T.RadonPAECExposure += E.RadonPAECExposure;
        T.RadonEECExposure += E.RadonEECExposure;
        T.ThoronPAECExposure += E.ThoronPAECExposure;
        T.ThoronPAECSum += E.ThoronPAECSum;
        T.ShortestSampleInterval = std::min(T.ShortestSampleInterval, E.ShortestSampleInterval);
        // Every element of a Wearix set starts from the instrument's own sum
        // spectrum; the total carries it once and adds what the records added.
        for (int c = 0; c < channels; ++c) {
            Integer add = E.SumSpectrum.Channels[c];
            if (IsWearixFamily(family))
                add = static_cast<Integer>(static_cast<std::uint32_t>(add) -
                                           static_cast<std::uint32_t>(data.SumSpectrum.Channels[c]));
            T.SumSpectrum.Channels[c] = AddWrapped(T.SumSpectrum.Channels[c], add);
        }
    }
    if (lo <= hi) {
        T.LeftIndex = static_cast<Word>(lo);
        T.RightIndex = static_cast<Word>(hi);
    } else {
        T.LeftIndex = T.RightIndex = NoRecordIndex;
    }

    if (T.NumberOfSamples != 0) T.ThoronPAECAverage = T.ThoronPAECSum / T.NumberOfSamples;

    Real carry = (lo <= hi && static_cast<std::size_t>(lo) < fCarryBefore.size()) ? fCarryBefore[lo] : 0.0;
    const Real ah = T.TotalRealSampleTime > 0 ? T.HumSum / T.TotalRealSampleTime : 0.0;
    TRadonResults avg;
    EvaluateCountSums(units, family, type, data.Header.SoftwareVersion, T.TotalRealSampleTime,
                      data.Header.Calibration, ah, T.CorrectedIntegralCountSums, data.Setup, carry, avg);
    SetAverages(T, avg, valid);

    T.DoseRadonFast = T.DoseRadon = T.DosePot = -1;
    const TCalibration& cal = data.Header.Calibration;
    const TDoseConversion dose = ModelDoseConversion(family, type);
    if (dose == TDoseConversion::EquilibriumFactor && cal.UniCon1 != 0) {
        const Real f = (10.0 / cal.UniCon1) * (cal.UniCon3 * 10.0) / 16.66;
        T.DoseRadon = 0.001 * SIExposure(T.RadonExposure, units) * f;
        T.DoseRadonFast = 0.001 * SIExposure(T.RadonFastExposure, units) * f;
    } else if (dose == TDoseConversion::ProgenyCoefficient) {
        T.DosePot = 0.001 * SIPaecExposure(T.RadonPAECExposure, units) * (cal.UniCon2 / 10.0);
    }

    const auto [startText, endText] = FormatPeriodBounds(P);
    T.StartTestString = startText;
    T.EndTestString = endText;
    T.SamplePeriodString = startText + "/" + endText;
    T.DataOfOneCampaign = RangesInOneCampaign(data, ranges);
    if (withDose) ApplyDoseCoefficients(T);
}

void TSharedData::ApplyDoseCoefficients(TIntegralDataSet& set) const
{
    for (TIntegralData& E : set) ApplyDoseCoefficients(E);
}

void TSharedData::ApplyDoseCoefficients(TIntegralData& E) const
{
    ApplyDose(fDoseCoefficients, fMeasurementData->RelatedUnitSettings.SelectedUnits,
              fMeasurementData->SensorValidityMatrix.FValidityArray[viRadonPAEC], E);
}

void TSharedData::SetDoseCoefficients(const TDoseCoefficients& value)
{
    fDoseCoefficients = value;
    ApplyDoseCoefficients(fIntegralDataSet);
}

void TSharedData::ReCalculateIntegralData()
{
    TIntegralDataSet& next = fSpareIntegralDataSet;
    // Whatever happens below, the spare elements' settings are no longer
    // known until the set is complete.
    const std::size_t kept = fSpareUnits.Units == fMeasurementData->RelatedUnitSettings ? fSpareUnits.Count : 0;
    fSpareUnits.Count = 0;
    if (fIntegrationSet.empty()) {
        next.resize(1);
        next[0] = StartElement();
        CalculateIntegralInto(-1, -1, next[0]);
        ApplyDoseCoefficients(next[0]);
    } else {
        CalculateIntegralDataSetInto(fIntegrationSet, IntegrationRanges(), next, kept, true);
    }

    if (!fIntegrationSet.empty()) MarkIntegral(fMeasurementData->Data, IntegrationRanges());
    fSpareUnits.Units = fMeasurementData->RelatedUnitSettings;
    fSpareUnits.Count = next.size() - 1;
    std::swap(fIntegralDataSet, next);
    std::swap(fIntegralUnits, fSpareUnits);
}

void TSharedData::SetChartIndex(Integer x)
{
    fChartIndex = x;
    if (x < 0 || x >= static_cast<Integer>(fMeasurementData->Data.size()) || fIntegralDataSet.empty()) return;
    try {
        fIntegralDataSet.back() = CalculateIntegral(x, x);
    } catch (const EEvaluationError&) {
        // The record was evaluated with the same inputs when the set was
        // loaded; should that ever fail here, the element stays as it was.
    }
}

void TSharedData::SetExtendedIntegrSet(const TIntegrationSet& periods)
{
    auto& d = fMeasurementData->Data;
    for (auto& rec : d) rec.Integral = false;
    MarkIntegral(d, CoveredRanges(*fMeasurementData, fRecordTimes, periods));
    fExtendedIntegrSet = periods;
    fIntegrationSet = ClipToEvaluationWindow(periods, fEvaluationWindow);
    InvalidateRanges();
}

TIntegrationSet TSharedData::extendedIntegrSet()
{
    // Every run of marked records is returned; there is no fixed capacity.
    TIntegrationSet periods;
    const auto& d = fMeasurementData->Data;
    std::size_t i = 0;
    while (i < d.size()) {
        if (!d[i].Integral) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        while (i + 1 < d.size() && d[i + 1].Integral) ++i;
        const std::size_t b = i++;
        TDateTime start = 0, end = 0;
        bool ok = TryTime(d[b].SampleTimeStamp, end);
        if (a > 0)
            ok = ok && TryTime(d[a - 1].SampleTimeStamp, start);
        else if ((ok = ok && TryTime(d[0].SampleTimeStamp, start)))
            start -= d[0].SampleInterval / 1440.0;
        if (ok) periods.push_back(TPeriod{start, end});
    }
    fIntegrationSet = periods;
    InvalidateRanges();
    return periods;
}

void TSharedData::SetEvaluationWindow(const TPeriod& window)
{
    auto& d = fMeasurementData->Data;
    for (auto& rec : d) rec.EvaluationWindow = false;
    // A set without records has no record to mark; the window is still kept.
    if (!d.empty()) {
        TDateTime first = 0;
        Integer c;
        // A window start that is no number compares with no record.
        const bool ok = TryTime(d[0].SampleTimeStamp, first) && std::isfinite(window.StartDateTime) &&
                        std::fabs(window.StartDateTime) < 1.0e8;
        if (ok && DateUtils::ToMilliseconds(first) > DateUtils::ToMilliseconds(window.StartDateTime))
            c = 0;
        else if (ok && DateUtils::ToMilliseconds(first) == DateUtils::ToMilliseconds(window.StartDateTime))
            c = 1;
        else if (const Integer start = Nearest(window.StartDateTime); start >= 0)
            c = start + 1;
        else
            c = static_cast<Integer>(d.size());  // no record brackets the start: none is marked
        const Integer last = std::min<Integer>(Nearest(window.EndDateTime), static_cast<Integer>(d.size()) - 1);
        for (Integer i = std::max<Integer>(c, 0); i <= last; ++i) d[i].EvaluationWindow = true;
    }
    fEvaluationWindow = window;
    fIntegrationSet = ClipToEvaluationWindow(fExtendedIntegrSet, window);
    InvalidateRanges();
}
