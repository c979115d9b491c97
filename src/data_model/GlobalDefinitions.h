#pragma once
// The data model every part of the program passes around. Four records
// (TCorvantilexBasicDataRecord, TInstrumentHeader, TInstrumentSetup,
// TWearixSpectrum) and their sub-records are a file format: their layout is
// fixed byte for byte (little-endian, explicit padding members that start at
// zero). Everything else is an in-memory structure.
//
// Deliberately free of Qt: the evaluation builds and runs without it.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The file-format records are written as their memory image.
static_assert(std::endian::native == std::endian::little, "the data files are little-endian");

using Byte = std::uint8_t;
using Word = std::uint16_t;
using Integer = std::int32_t;
using Int64 = std::int64_t;
using Real = double;
// Days since 30 December 1899, time of day as the fraction.
using TDateTime = double;

// Word value that stands for "no record" (-1 as a Word).
inline constexpr Word NoRecordIndex = 65535;

// ---------------------------------------------------------------------------
// Short string: one length byte and up to 255 single-byte characters
// (Windows-1252). 256 bytes in every file that keeps one.
struct TShortString {
    Byte Length = 0;
    std::array<char, 255> Chars{};

    std::string str() const { return std::string(Chars.data(), Length); }
    // Keeps the first 255 bytes of a single-byte text.
    void assign(const std::string& s)
    {
        Chars.fill(0);
        Length = static_cast<Byte>(s.size() > 255 ? 255 : s.size());
        for (std::size_t i = 0; i < Length; ++i) Chars[i] = s[i];
    }
    bool operator==(const TShortString&) const = default;
};
static_assert(sizeof(TShortString) == 256);

// ---------------------------------------------------------------------------
// File-format records. Every field sits at its natural offset (the padding
// is spelt out), and each record keeps its natural alignment: a record
// inside another structure then never lies at an address its fields cannot
// be read from by reference.
#pragma pack(push, 1)

struct alignas(2) TRealTime {
    Word Sec = 0;
    Word Min = 0;
    Word Hour = 0;
    Word Day = 0;
    Word Month = 0;
    Word Year = 0;
    bool operator==(const TRealTime&) const = default;
};
static_assert(sizeof(TRealTime) == 12 && alignof(TRealTime) == 2);

using TPlxSpectrum = std::array<Integer, 38>;
static_assert(sizeof(TPlxSpectrum) == 152);

using TPlxROILevel = std::array<Byte, 5>;

struct TROILimits {
    Byte LowerLimit = 0;
    Byte UpperLimit = 0;
    bool operator==(const TROILimits&) const = default;
};
static_assert(sizeof(TROILimits) == 2);

using TROILimitArray = std::array<TROILimits, 5>;
static_assert(sizeof(TROILimitArray) == 10);

struct alignas(2) TCalibration {
    Word UniCon1 = 0;
    Word UniCon2 = 0;
    Word UniCon3 = 0;
    Word UniCon4 = 0;
    Word UniCon5 = 0;
    Word UniCon6 = 0;
    bool operator==(const TCalibration&) const = default;
};
static_assert(sizeof(TCalibration) == 12 && alignof(TCalibration) == 2);

struct alignas(4) TCorvantilexBasicDataRecord {
    Byte SampleInterval = 0;
    Byte Padding1 = 0;
    TRealTime TimeStamp{};
    std::array<Byte, 2> Padding2{};
    Integer TempValue = 0;
    Integer rHValue = 0;
    Integer PresValue = 0;
    Integer Counter = 0;
    Integer InvalidIntervals = 0;
    TPlxSpectrum Spectrum{};
    Integer BetaROI = 0;
    Integer ROI1 = 0;
    Integer ROI2 = 0;
    Integer ROI3 = 0;
    Integer ROI4 = 0;
    Integer ROI5 = 0;
    bool operator==(const TCorvantilexBasicDataRecord&) const = default;
};
static_assert(sizeof(TCorvantilexBasicDataRecord) == 212 && alignof(TCorvantilexBasicDataRecord) == 4);
static_assert(offsetof(TCorvantilexBasicDataRecord, TimeStamp) == 2);
static_assert(offsetof(TCorvantilexBasicDataRecord, TempValue) == 16);
static_assert(offsetof(TCorvantilexBasicDataRecord, rHValue) == 20);
static_assert(offsetof(TCorvantilexBasicDataRecord, PresValue) == 24);
static_assert(offsetof(TCorvantilexBasicDataRecord, Counter) == 28);
static_assert(offsetof(TCorvantilexBasicDataRecord, InvalidIntervals) == 32);
static_assert(offsetof(TCorvantilexBasicDataRecord, Spectrum) == 36);
static_assert(offsetof(TCorvantilexBasicDataRecord, BetaROI) == 188);
static_assert(offsetof(TCorvantilexBasicDataRecord, ROI5) == 208);

struct alignas(4) TInstrumentHeader {
    Byte DeviceFamily = 0;
    std::array<Byte, 3> Padding1{};
    Integer DeviceNumber = 0;
    Byte DeviceType = 0;
    Byte SoftwareVersion = 0;
    Byte Offset = 0;
    Byte BetaLowerLimit = 0;
    Byte BetaUpperLimit = 0;
    TPlxROILevel ROILevel{};
    TROILimitArray ROILimits{};
    TCalibration Calibration{};
    bool operator==(const TInstrumentHeader&) const = default;
};
static_assert(sizeof(TInstrumentHeader) == 40 && alignof(TInstrumentHeader) == 4);
static_assert(offsetof(TInstrumentHeader, DeviceNumber) == 4);
static_assert(offsetof(TInstrumentHeader, DeviceType) == 8);
static_assert(offsetof(TInstrumentHeader, ROILevel) == 13);
static_assert(offsetof(TInstrumentHeader, ROILimits) == 18);
static_assert(offsetof(TInstrumentHeader, Calibration) == 28);

struct alignas(4) TInstrumentSetup {
    Word UserID = 0;
    Byte CountryCode = 0;
    Byte RegionCode = 0;
    Byte EntryCode = 0;
    Byte Padding1 = 0;
    Word Setup = 0;
    Byte SampleInterval = 0;
    std::array<Byte, 3> Padding2{};
    Integer AlarmLevel = 0;
    bool operator==(const TInstrumentSetup&) const = default;
};
static_assert(sizeof(TInstrumentSetup) == 16 && alignof(TInstrumentSetup) == 4);
static_assert(offsetof(TInstrumentSetup, Setup) == 6);
static_assert(offsetof(TInstrumentSetup, SampleInterval) == 8);
static_assert(offsetof(TInstrumentSetup, AlarmLevel) == 12);

inline constexpr int WearixSpectrumChannels = 60;
struct alignas(4) TWearixSpectrum {
    Integer Size = 0;
    std::array<Integer, WearixSpectrumChannels> Channels{};
    bool operator==(const TWearixSpectrum&) const = default;
};
static_assert(sizeof(TWearixSpectrum) == 244 && alignof(TWearixSpectrum) == 4);
static_assert(offsetof(TWearixSpectrum, Channels) == 4);

#pragma pack(pop)

// ---------------------------------------------------------------------------
// In-memory records.

struct TCorvantilexBasicData {
    bool Valid = false;
    Word NumberOfRecords = 0;
    TShortString Comment{};
    TInstrumentHeader Header{};
    TInstrumentSetup Setup{};
    std::vector<TCorvantilexBasicDataRecord> Data;
    TWearixSpectrum SumSpectrum{};
    // Set by a download that did not read every record the instrument holds
    // (UTF-8, shown to the user); empty otherwise. Not part of any data file.
    std::string DownloadNote;
    bool operator==(const TCorvantilexBasicData&) const = default;
};
using PCorvantilexBasicData = TCorvantilexBasicData*;

using TCountSums = std::array<Int64, 6>;
using TCountSumsFloat = std::array<Real, 6>;

struct TRadonResults {
    Real Radon = -1.0;
    Real RadonError = -1.0;
    Real RadonFast = -1.0;
    Real RadonFastError = -1.0;
    Real Thoron = -1.0;
    Real ThoronError = -1.0;
    Real RadonEEC = -1.0;
    Real RadonPAEC = -1.0;
    Real RadonPAECError = -1.0;
    Real ThoronEEC = -1.0;
    Real ThoronPAEC = -1.0;
    Real ThoronPAECError = -1.0;
    bool operator==(const TRadonResults&) const = default;
};

struct TMeasurementRecord {
    TRealTime SampleTimeStamp{};
    Byte SampleInterval = 0;
    Real RealSampleTime = 0.0;
    TCountSums CountSums{};
    TCountSumsFloat CorrectedCountSums{};
    Integer InvalidIntervals = 0;
    bool Movement = false;
    bool SampleStartPoint = false;
    bool Integral = false;
    bool EvaluationWindow = false;
    // The instrument measured the record's temperature: Temp is a reading
    // even where it is -1.0 (a crawlspace at -1 °C), not the "no value"
    // marker that a record without a temperature carries.
    bool TempMeasured = false;
    Real rH = -1.0;
    Real Temp = -1.0;
    Real Pres = -1.0;
    Real CO2 = -1.0;
    TRadonResults RadonValues{};
    // The record's spectrum is its raw record's: TMeasurementData::RecordSpectrum.
    bool operator==(const TMeasurementRecord&) const = default;
};

// Index into TValidityArray.
enum TValidityIndex : int {
    viRadon = 0,
    viRadonFast = 1,
    viThoron = 2,
    viRadonEEC = 3,
    viRadonPAEC = 4,
    viThoronPAEC = 5,
    viMovement = 6,
    viTemperature = 7,
    viHumidity = 8,
    viPressure = 9,
    viCO2 = 10
};
using TValidityArray = std::array<bool, 11>;

struct TSensorValidityMatrix {
    TValidityArray FValidityArray{};
    bool SpectrumValid = false;
    bool IntervalSpectrumValid = false;
    Byte NumberOfValidROI = 0;
    bool operator==(const TSensorValidityMatrix&) const = default;
};

// Unit texts are UTF-8.
struct TPhysicalUnits {
    Byte SelectedUnits = 0;
    std::string RnUnitString;
    std::string DoseUnitString;
    std::string ExpUnitString;
    std::string HumUnitString;
    std::string PresUnitString;
    std::string CO2UnitString;
    std::string TempUnitString;
    std::string PAECUnitString;
    std::string PAECExpUnitString;
    std::string DoseCoefficientUnit;
    std::string DoseCoefficientUnitPaec;
    Real TempSpan = 0, TempOffset = 0, SubDivTemp = 0;
    Real HumSpan = 0, HumOffset = 0, SubDivHum = 0;
    Real PresSpan = 0, PresOffset = 0, SubDivPres = 0;
    Real CO2Span = 0, CO2Offset = 0, SubDivCO2 = 0;
    Real TempSpanPrinter = 0, TempOffsetPrinter = 0, SubDivTempPrinter = 0;
    Real HumSpanPrinter = 0, HumOffsetPrinter = 0, SubDivHumPrinter = 0;
    Real PresSpanPrinter = 0, PresOffsetPrinter = 0, SubDivPresPrinter = 0;
    Real CO2SpanPrinter = 0, CO2OffsetPrinter = 0, SubDivCO2Printer = 0;
    Byte RadonDecimals = 0;
    Byte RadonErrorDecimals = 0;
    Byte PresDecimals = 0;
    std::string RadonFormatString;
    std::string RadonErrorFormatString;
    std::string DoseFormatString;
    std::string ExpFormatString;
    std::string PresFormatString;
    bool operator==(const TPhysicalUnits&) const = default;
};

struct TCampaign {
    Integer StartIndex = 0;
    Integer LengthOfCampaign = 0;
    bool operator==(const TCampaign&) const = default;
};

struct TMeasurementData {
    bool Valid = false;
    Word NumberOfRecords = 0;
    TShortString Comment{};
    TInstrumentHeader Header{};
    TInstrumentSetup Setup{};
    TPhysicalUnits RelatedUnitSettings{};
    TSensorValidityMatrix SensorValidityMatrix{};
    std::vector<TMeasurementRecord> Data;
    std::vector<TCampaign> Campaigns;
    TWearixSpectrum SumSpectrum{};
    // The raw records Data was evaluated from, record for record. Their
    // spectra (a tenth of a full set's memory) are read there instead of
    // being copied into the evaluated records; holding the records keeps
    // them alive and unchanged for as long as this set is read, whatever
    // becomes of the raw set they came in. Null: no raw records stand
    // behind the set.
    const std::shared_ptr<const std::vector<TCorvantilexBasicDataRecord>>& RawRecords() const { return fRawRecords; }
    // Pairs Data, once filled, with the raw records it was evaluated from
    // (the evaluation does; null unpairs). A raw set may hold more records
    // than its count names; fewer raw records than evaluated ones throw
    // std::invalid_argument: the records past them would show no spectrum.
    void PairRawRecords(std::shared_ptr<const std::vector<TCorvantilexBasicDataRecord>> raw)
    {
        if (raw && raw->size() < Data.size())
            throw std::invalid_argument("evaluated records and raw records are not paired: " +
                                        std::to_string(Data.size()) + " against " + std::to_string(raw->size()));
        fRawRecords = std::move(raw);
    }

    // Spectrum of record i: its raw record's, or no counts where no raw
    // record stands behind it.
    const TPlxSpectrum& RecordSpectrum(std::size_t i) const
    {
        static constexpr TPlxSpectrum none{};
        return fRawRecords && i < fRawRecords->size() ? (*fRawRecords)[i].Spectrum : none;
    }

private:
    std::shared_ptr<const std::vector<TCorvantilexBasicDataRecord>> fRawRecords;
};

inline constexpr int SmoothedTrackCapacity = 16416;
struct TSmoothedTrack {
    Byte RadonDisplayMode = 0;
    Integer NumberOfPeriods = 0;
    std::array<Real, SmoothedTrackCapacity> SmoothedData{};
};

struct TDoseCoefficients {
    Real EquilibriumFactorRadon = 0;
    Real DoseCoefficientRadon = 0;
    Real DoseCoefficientThoron = 0;
    bool operator==(const TDoseCoefficients&) const = default;
};

struct TIntegralData {
    Word LeftIndex = NoRecordIndex;
    Word RightIndex = 0;
    TPhysicalUnits RelatedUnitSettings{};
    Real RadonMinimum = 0, RadonMaximum = 0, RadonAverage = 0, RadonAverageError = 0;
    Real RadonFastMinimum = 0, RadonFastMaximum = 0, RadonFastAverage = 0, RadonFastAverageError = 0;
    Real ThoronMinimum = 0, ThoronMaximum = 0, ThoronAverage = 0, ThoronAverageError = 0;
    Real RadonEECMinimum = 0, RadonEECMaximum = 0, RadonEECAverage = 0, RadonEECAverageError = 0;
    Real RadonPAECMinimum = 0, RadonPAECMaximum = 0, RadonPAECAverage = 0, RadonPAECAverageError = 0;
    Real ThoronPAECMinimum = 0, ThoronPAECMaximum = 0, ThoronPAECSum = 0, ThoronPAECAverage = 0,
         ThoronPAECAverageError = 0;
    Real RadonExposure = 0, DoseRadon = 0, DoseThoron = 0, RadonFastExposure = 0, DoseRadonFast = 0,
         ThoronExposure = 0, RadonEECExposure = 0, RadonPAECExposure = 0, ThoronPAECExposure = 0,
         DosePot = 0;
    Integer NumberOfSamples = 0;
    Integer TotalSampleTime = 0;
    Real TotalRealSampleTime = 0;
    Byte ShortestSampleInterval = 0;
    std::string SamplePeriodString;
    std::string StartTestString;
    std::string EndTestString;
    TCountSums IntegralCountSums{};
    TWearixSpectrum SumSpectrum{};
    bool DataOfOneCampaign = false;
    Integer TotalNumberOfTilts = 0;
    TDateTime ExposureTime = 0;
    TCountSumsFloat CorrectedIntegralCountSums{};
    Real HumSum = 0;
};
using TIntegralDataSet = std::vector<TIntegralData>;

struct TPeriod {
    TDateTime StartDateTime = 0;
    TDateTime EndDateTime = 0;
    bool operator==(const TPeriod&) const = default;
};
using TIntegrationSet = std::vector<TPeriod>;

struct TMetaRecord {
    bool Visible = false;
    bool VisibleInLegend = false;
    bool VisibleInAnnotation = false;
    bool isRadonValue = false;
    bool isValid = false;
    bool ErrorBarsVisible = false;
    bool IntegralVisible = false;
    bool SmoothedVisible = false;
    bool isPaec = false;
    std::string Name;
    std::string PhysUnit;
    std::string AxisTitle;
    std::string LegendTitle;
    std::string AnnoTitle;
    std::string ValueSeries;
    std::string ErrorSeries;
    std::string SmoothedSeries;
    std::string IntegralSeries;
    std::string ValueFormatString;
    std::string ErrorFormatString;
    Integer ValueIdx = 0;
    Integer ErrorIdx = 0;
    Integer SmoothedIdx = 0;
    Integer IntegralIdx = 0;
};
inline constexpr int MetaListSize = 14;
using TMetaList = std::array<TMetaRecord, MetaListSize>;

// Handle of the frame that calls the main window.
using TSenderHandle = const void*;

// Implemented by the main window; the chart and calculation frames call it.
class ISignalToMain {
public:
    virtual ~ISignalToMain() = default;
    virtual void IntegrationSetChanged(TSenderHandle sender) = 0;
    virtual void ChartIndexChanged(TSenderHandle sender) = 0;
    virtual void CampaignSelected(TSenderHandle sender) = 0;
    virtual void MetaListChanged(TSenderHandle sender) = 0;
    virtual void PrepareReportImages(TSenderHandle sender) = 0;
    virtual void SaveDataFile(TSenderHandle sender) = 0;
};

// Program-wide globals.
inline std::string ApplicationTitle;  // UTF-8
inline Integer VersionMajor = 0;
inline Integer VersionMinor = 0;
inline Integer VersionRelease = 0;

// True when all six words are equal, seconds included.
bool SameRealTime(const TRealTime& A, const TRealTime& B);

// Start values of a period's statistics before records are accumulated.
void InitIntegralData(TIntegralData& data, const TMeasurementData& set);
