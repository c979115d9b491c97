#pragma once
// The one table of measured quantities. Everything that differs between
// radon, thoron, the climate sensors and the chart-only bands is a row here:
// where the quantity sits in the series description list and in the
// validity array, its texts, unit, colour, axis, line, the record fields it
// is read from and the statistics fields that summarise it. Code asks the
// table instead of repeating one block per quantity.
//
// Qt-free; texts are the English catalogue sources (translate with TrU8).

#include "GlobalDefinitions.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// Quantity indices of the series description list.
enum TMetaIndex : int {
    miCountSums = 0,
    miRadon = 1,
    miRadonFast = 2,
    miThoron = 3,
    miRadonEEC = 4,
    miRadonPAEC = 5,
    miThoronPAEC = 6,
    miMovement = 7,
    miHumidity = 8,
    miTemperature = 9,
    miPressure = 10,
    miCO2 = 11,
    miBreaks = 12,
    miEvalWindow = 13,
};

// Plain colour, independent of any window library.
struct TRgb {
    Byte R = 0;
    Byte G = 0;
    Byte B = 0;
    bool operator==(const TRgb&) const = default;
};

// Which unit text of TPhysicalUnits a quantity is shown in.
enum class TUnitSelector { None, Radon, Paec, Humidity, Temperature, Pressure, CO2 };

// How a quantity is charted over time.
enum class TQuantityKind {
    Counts,      // never charted
    Radon,       // value, smoothed line, error bars, integration range
    Band,        // full-height shading of flagged records (movement)
    Line,        // one climate line
    Breaks,      // hatched full-height shading of campaign breaks
    Window       // shading outside the evaluation window
};

// The vertical axis a quantity is drawn against.
enum class TQuantityAxis {
    Left,    // radon axis
    Right,   // humidity, or the PAEC quantities
    Custom,  // one of the climate axes (temperature, pressure, CO2)
};

// Where the value format comes from.
enum class TFormatSelector { None, Radon, Pressure, Fixed };

// A statistics field of TIntegralData, or none.
using TStatField = Real TIntegralData::*;

// Where a number cell of the text export takes its decimals from.
enum class TDecimalsSelector { Fixed, Radon, Pressure };

// How the outputs a user hands on (text export, results grid, workbook
// report) write a quantity. An empty text means that output has no such
// line, column or placeholder for the quantity.
struct TQuantityOutput {
    // Text export, results block. Each label is joined with its number
    // format and " %s" and translated as one text.
    const char* AverageLine = "";
    bool ErrorLine = false;         // "Error:\t..." with AverageError
    const char* ExposureLine = "";
    const char* DoseLine = "";      // written only for a dose above 0
    // A block written only inside the block of this quantity (-1: its own).
    int InsideBlockOf = -1;

    // Text export, record columns: the heading and the number cell, fixed
    // (ColumnPrecision, decimals).
    const char* Column = "";
    int ColumnPrecision = 7;
    TDecimalsSelector ColumnDecimals = TDecimalsSelector::Radon;
    int FixedDecimals = 0;
    // A record value whose error is not above 0 lies below the detection
    // limit: "< " in front and an empty error cell.
    bool LimitMark = false;
    // The same for the results block, where an average error of exactly -1
    // marks it: "< " before average and exposure, an error line without a
    // number.
    bool AverageLimitMark = false;

    // Results grid. GridGroup: the quantity whose column group this one's
    // series counts for; GridValidity: the validity index the group needs.
    int GridGroup = -1;
    int GridValidity = -1;
    const char* GridAverage = "";
    const char* GridError = "";
    const char* GridExposure = "";
    const char* GridDose = "";
    int GridDoseOf = -1;  // whose dose the dose column shows

    // Workbook report: placeholder names after "$ROW_" and "$TOTAL_".
    const char* ReportMinimum = "";
    const char* ReportMaximum = "";
    const char* ReportAverage = "";
    const char* ReportError = "";
    const char* ReportExposure = "";
    const char* ReportDose = "";
    // The dose cells are filled when any of these validity flags is set.
    int ReportDoseValidity[2] = {-1, -1};

    // Workbook report, measuring-data sheet: value and error heads with
    // their units (fixed SI texts), and the decimals of the value.
    const char* SheetValue = "";
    const char* SheetValueUnit = "";
    const char* SheetError = "";
    int SheetDecimals = 1;
    // A column the sheet writes ahead of the value (a record field the
    // quantity table has no row of its own for).
    const char* SheetLead = "";
    Real (*SheetLeadValue)(const TMeasurementRecord&) = nullptr;
};

struct TMeasuredQuantity {
    int MetaIndex = 0;
    // Index into TValidityArray; -1: valid with the data set (counts) or
    // always (breaks, evaluation window), see ValidAlways.
    int ValidityIndex = -1;
    bool ValidAlways = false;

    // Texts as the series descriptions carry them; NameTranslated marks a
    // name that is itself a catalogue text.
    const char* Name = "";
    bool NameTranslated = false;
    const char* AxisTitle = "";
    const char* LegendTitle = "";
    const char* AnnoTitle = "";
    const char* ValueSeries = "";

    TUnitSelector Unit = TUnitSelector::None;
    TFormatSelector ValueFormat = TFormatSelector::None;
    const char* FixedFormat = "";  // with TFormatSelector::Fixed

    // Shown by default: Visible, legend, annotation, error bars,
    // integration range, smoothed line.
    bool Visible = false, InLegend = false, InAnnotation = false, ErrorBars = false, Integral = false,
         Smoothed = false;

    bool RadonValue = false;
    bool Paec = false;

    TQuantityKind Kind = TQuantityKind::Counts;
    TQuantityAxis Axis = TQuantityAxis::Left;
    TRgb Colour{};
    int LineWidth = 1;      // drawn line (radon: the smoothed line)
    int Transparency = 0;   // percent, areas and bands
    bool ManualRange = false;
    Real AxisMinimum = 0;
    Real AxisMaximum = 0;

    // Record fields. Value: the charted number (-1: no value); Error: the
    // relative error in percent (negative: none, below the detection limit);
    // Flag: for the bands, whether the record is shaded.
    Real (*Value)(const TMeasurementRecord&) = nullptr;
    Real (*Error)(const TMeasurementRecord&) = nullptr;
    bool (*Flag)(const TMeasurementRecord&) = nullptr;
    // Whether a record carries a value, for a quantity whose -1.0 can be a
    // reading (temperature); nullptr: a Value of -1.0 marks "no value".
    bool (*HasValue)(const TMeasurementRecord&) = nullptr;

    // Statistics fields where the statistics keep them (nullptr: none).
    TStatField Minimum = nullptr;
    TStatField Maximum = nullptr;
    TStatField Average = nullptr;
    TStatField AverageError = nullptr;  // EEC shares the PAEC's relative error
    TStatField Exposure = nullptr;
    TStatField Dose = nullptr;

    TQuantityOutput Output;
};

inline constexpr int QuantityCount = MetaListSize;

// All rows, indexed by TMetaIndex.
const std::array<TMeasuredQuantity, QuantityCount>& MeasuredQuantities();
// One row; metaIndex must lie in 0 .. 13.
const TMeasuredQuantity& MeasuredQuantity(int metaIndex);
// The row that a validity index belongs to; nullptr for none.
const TMeasuredQuantity* QuantityOfValidity(int validityIndex);
// Meta indices of the rows of one kind, and of the charted rows drawn
// against one axis, in table order.
const std::vector<int>& QuantitiesOfKind(TQuantityKind kind);
const std::vector<int>& QuantitiesOnAxis(TQuantityAxis axis);

// Whether the record carries a value of the quantity (see HasValue).
bool RecordHasValue(const TMeasuredQuantity& q, const TMeasurementRecord& r);
// Whether a number drawn for the quantity (one of Value's, or NaN for a gap)
// stands for no value: NaN always, -1.0 unless -1.0 is a reading of the
// quantity. A meta index outside the table counts -1.0 as no value.
bool IsNoValuePoint(int metaIndex, double y);

// Unit texts of a quantity in a unit system.
const std::string& UnitText(const TMeasuredQuantity& q, const TPhysicalUnits& units);
// The exposure unit (radon quantities: ExpUnitString, PAEC: PAECExpUnitString).
const std::string& ExposureUnitText(const TMeasuredQuantity& q, const TPhysicalUnits& units);
// The printf-style value format.
std::string ValueFormatText(const TMeasuredQuantity& q, const TPhysicalUnits& units);

// The decimals of the text export's record cell.
int ColumnDecimals(const TMeasuredQuantity& q, const TPhysicalUnits& units);

// Whether the quantity is valid in a data set.
bool QuantityValid(const TMeasuredQuantity& q, const TMeasurementData& data);

// A statistics field of an element, nullopt when the quantity has none.
inline std::optional<Real> Statistic(TStatField field, const TIntegralData& d)
{
    if (field == nullptr) return std::nullopt;
    return d.*field;
}
