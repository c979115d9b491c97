#pragma once
// The one evaluated data set of the running program: evaluated records,
// campaigns and breaks, sensor validity, the user's periods clipped to the
// evaluation window, the statistics of every period and their total, dose
// coefficients, series descriptions and the data file's name.
//
// Large results are handed out by const reference: an evaluated set of
// 65,535 records is about 17 MB and is never copied per call.
// Qt-free: the evaluation builds and runs without it.

#include "EvaluateCounts.h"
#include "GlobalDefinitions.h"
#include "InstrumentAdapter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TSharedData {
public:
    TSharedData();
    ~TSharedData();
    TSharedData(const TSharedData&) = delete;
    TSharedData& operator=(const TSharedData&) = delete;

    // Evaluates a raw data set and rebuilds everything that depends on it.
    // The new set is built aside and replaces the current one only when the
    // whole evaluation succeeds; otherwise EEvaluationError (code 258)
    // propagates and everything stays as it was. A raw set that is not valid
    // or holds no record only clears Valid (the records stay) and rebuilds
    // breaks, coefficients and statistics from what is held.
    // The evaluated set reads the records' spectra from the raw set, which
    // it holds: the shared set is held as it is (whoever changes it later
    // must change a copy), a set given by pointer is copied.
    void CalculateMeasurementData(const TPhysicalUnits& UnitSettings,
                                  std::shared_ptr<const TCorvantilexBasicData> OriginalData);
    void CalculateMeasurementData(const TPhysicalUnits& UnitSettings, const TCorvantilexBasicData* OriginalData);

    // One raw record into the sensor part of Results, continuing this
    // object's progeny carry-over.
    void CalculateSingleDataRecord(Byte Units, const TInstrumentHeader& Header, const TInstrumentSetup& Setup,
                                   const TCorvantilexBasicDataRecord& DataRecord, TMeasurementRecord& Results);
    // The count models (continuing this object's progeny carry-over).
    void EvaluateCounts(Byte Units, Byte family, Byte deviceType, Byte softwareVersion, Real t,
                        const TCalibration& Calibration, Real ah, const TCountSumsFloat& C,
                        const TInstrumentSetup& Setup, TRadonResults& result);

    // Rebuilds the statistics over the clipped periods and applies the dose
    // coefficients. Strong guarantee: on EEvaluationError the previous
    // statistics stay.
    void ReCalculateIntegralData();

    // The periods (in time order) cut to the window; the calculation frame
    // calls the same routine.
    static TIntegrationSet ClipToEvaluationWindow(const TIntegrationSet& periods, const TPeriod& window);

    // Statistics of records L .. R (L = R = -1: over no record).
    TIntegralData CalculateIntegral(Integer L, Integer R) const;
    // One element per period and the total; never called with no period.
    TIntegralDataSet CalculateIntegralDataSet(const TIntegrationSet& periods) const;

    // --- properties ---
    const TMeasurementData& MeasurementData() const { return *fMeasurementData; }
    // The same set for readers that keep it (the chart and calculation
    // frames): never copied, and alive as long as one of them holds it. A
    // new evaluation makes a new set; the period and window marks of the
    // records change in place.
    std::shared_ptr<const TMeasurementData> SharedMeasurementData() const { return fMeasurementData; }
    // Takes a copy and sets ChartIndex to -1.
    void SetMeasurementData(const TMeasurementData& value);

    Integer ChartIndex() const { return fChartIndex; }
    // x >= 0: the last statistics element describes record x alone (doses are
    // not re-applied); a negative x is only stored.
    void SetChartIndex(Integer x);

    bool Valid() const { return fMeasurementData->Valid; }
    void SetValid(bool v);

    const TIntegralDataSet& IntegralDataSet() const { return fIntegralDataSet; }

    const TShortString& Comment() const { return fMeasurementData->Comment; }
    void SetComment(const TShortString& c) { fMeasurementData->Comment = c; }

    const TMetaList& MetaList() const { return fMetaList; }
    void SetMetaList(const TMetaList& m) { fMetaList = m; }

    Integer StartIndex() const { return fStartIndex; }
    void SetStartIndex(Integer v) { fStartIndex = v; }
    Integer LengthOfCampaign() const { return fLength; }
    void SetLengthOfCampaign(Integer v) { fLength = v; }

    // One entry per campaign start after the first record: (time of the
    // record before it, time of the start record). The list lives as long
    // as this object; readers may keep the reference.
    const std::vector<TPeriod>& Breaks() const { return fBreaks; }
    void SetBreaks(const std::vector<TPeriod>& b) { fBreaks = b; }

    const TInstrumentHeader& InstrumentHeader() const { return fMeasurementData->Header; }

    TDoseCoefficients DoseCoefficients() const { return fDoseCoefficients; }
    // Stores the coefficients and applies them to every statistics element.
    void SetDoseCoefficients(const TDoseCoefficients& value);

    // Rebuilds the periods from the runs of records marked Integral, stores
    // them as the evaluated periods and returns them.
    TIntegrationSet extendedIntegrSet();
    // Marks the records the periods cover, keeps the periods and clips them
    // to the evaluation window. Does not recompute the statistics.
    void SetExtendedIntegrSet(const TIntegrationSet& periods);
    // The user's periods as given.
    const TIntegrationSet& ExtendedIntegrSet() const { return fExtendedIntegrSet; }
    // The periods that are evaluated (clipped to the window).
    const TIntegrationSet& IntegrationSet() const { return fIntegrationSet; }

    TPeriod EvaluationWindow() const { return fEvaluationWindow; }
    // Marks the records in the window, keeps it and clips the periods to it.
    // Does not recompute the statistics.
    void SetEvaluationWindow(const TPeriod& window);

    const std::string& FileName() const { return fFileName; }
    void SetFileName(const std::string& name) { fFileName = name; }

    // Record times converted once for O(log n) look-ups.
    const TRecordTimes& RecordTimes() const { return fRecordTimes; }
    // Absolute humidity (g/m³) each record was evaluated with.
    const std::vector<Real>& AbsoluteHumidity() const { return fAbsoluteHumidity; }
    // Progeny carry-over after the last record of the sequence.
    Real Po212LastInterval() const { return fPo212LastInterval; }

private:
    using TRanges = std::vector<std::pair<Integer, Integer>>;
    // Record ranges the evaluated periods cover, kept until the periods or
    // the data change.
    const TRanges& IntegrationRanges() const;
    void InvalidateRanges() { fRangesValid = false; }
    // The start values of every statistics element.
    TIntegralData StartElement() const;
    // Fetches the records of a list of ranges ahead of the summing loop.
    class TReadAhead;
    // Fills E, which holds the start values, in place. `ahead`, when given,
    // follows the records of all periods being summed.
    void CalculateIntegralInto(Integer L, Integer R, TIntegralData& E, TReadAhead* ahead = nullptr) const;
    // `unitsKept`: how many leading elements of result already hold the
    // start element's unit settings and empty texts; only their numbers
    // are assigned. `withDose`: the dose coefficients are applied to each
    // element as it is made, while it is still in the cache.
    void CalculateIntegralDataSetInto(const TIntegrationSet& periods, const TRanges& ranges,
                                      TIntegralDataSet& result, std::size_t unitsKept = 0,
                                      bool withDose = false) const;
    // Index of the record nearest to t; -1 when the set holds no record or
    // none brackets t (a time stamp that is no date, t no number).
    Integer Nearest(TDateTime t) const;
    void ApplyDoseCoefficients(TIntegralDataSet& set) const;
    void ApplyDoseCoefficients(TIntegralData& E) const;
    void RebuildBreaks();
    void RebuildDoseCoefficients();
    // Derived per-record state of a set assigned from outside.
    void RebuildSequenceState();

    TMetaList fMetaList{};
    Integer fStartIndex = 0;
    Integer fLength = 0;
    std::shared_ptr<TMeasurementData> fMeasurementData;  // never null
    TIntegrationSet fIntegrationSet;
    TIntegrationSet fExtendedIntegrSet;
    TPeriod fEvaluationWindow{};
    Integer fChartIndex = 0;
    TIntegralDataSet fIntegralDataSet;
    Real fPo212LastInterval = 0;
    std::vector<TPeriod> fBreaks;
    TDoseCoefficients fDoseCoefficients{};
    std::string fFileName;

    // The progeny carry-over belongs to the sequence of records: the value
    // before each record is kept so periods, the total and the cursor record
    // continue from the record before them and never change it.
    std::vector<Real> fCarryBefore;
    std::vector<Real> fAbsoluteHumidity;
    TRecordTimes fRecordTimes;
    mutable TRanges fRanges;
    mutable bool fRangesValid = false;
    // The statistics are built here and swapped in, so a failure leaves the
    // current ones and a recompute reuses the previous elements' storage.
    TIntegralDataSet fSpareIntegralDataSet;
    // What every element of a statistics set but its last (the total, or
    // the cursor record) holds besides numbers: these unit settings and
    // empty texts. A recompute with the same settings then assigns only the
    // numbers of those elements instead of some 700 bytes of unit texts per
    // period. Count 0 when nothing is known.
    struct TKeptUnits {
        TPhysicalUnits Units{};
        std::size_t Count = 0;
    };
    TKeptUnits fIntegralUnits;
    TKeptUnits fSpareUnits;
};

// --- plain routines of the period statistics ---

// Adds one record to an element; hands the record's corrected sums back.
void AccumulateRecord(Byte family, Byte deviceType, const TMeasurementRecord& record, const TPlxSpectrum& spectrum,
                      TCountSumsFloat& correctedSums, TIntegralData& element, const TValidityArray& validity);
// "yyyy-mm-dd hh:nn:ss" texts of the start of the first and the end of the
// last period.
std::pair<std::string, std::string> FormatPeriodBounds(const TIntegrationSet& periods);
// For every record j >= 1 that opens a campaign, j - 1.
std::vector<Integer> GetCampaignEnds(const TMeasurementData& data);
// The records each period covers, appended in period order (overlapping
// periods give repeated indices).
std::vector<Integer> GetRecordsInPeriods(const TMeasurementData& data, const TIntegrationSet& periods);
// True unless a campaign end lies among the covered records.
bool PeriodsInOneCampaign(const TMeasurementData& data, const TIntegrationSet& periods);
TCountSums AddCountSums(const TCountSums& a, const TCountSums& b);
TCountSumsFloat AddCorrectedCountSums(const TCountSumsFloat& a, const TCountSumsFloat& b);
