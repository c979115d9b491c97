/*
 * Builds, once, a table with one TMeasuredQuantity per meta index that tells the chart, legend,
 * text export, grid and workbook report how to read, label, format and validate each measured
 * quantity. BuildTable fills each entry with the Radon or Climate helper or by hand. It attaches
 * record readers as lambdas and integral statistics as TIntegralData member pointers, then
 * SetOutputs adds the output texts. MeasuredQuantities hands out that table. The lookups by kind,
 * axis and validity index, and the unit, format and decimals selectors, all read that table, and
 * the kind and axis lists are cached on first use.
 */
#include "MeasuredQuantities.h"

#include "Localizer.h"
#include "MetaTexts.h"

#include <cmath>

namespace {

using Q = TMeasuredQuantity;

// The radon quantities share everything but texts, fields and colour.
constexpr Q Radon(int meta, int validity, const char* name, const char* axis, const char* legend, const char* anno,
                  const char* series, bool paec, bool visible, TRgb colour)
{
    // Every radon quantity is shown in legend and annotation with integral and smoothed series,
    // counts as a radon value and draws 2 wide at transparency 50. PAEC ones take the PAEC unit
    // and the right axis, the others the radon unit and the left axis.
    Q q;
    q.MetaIndex = meta;
    q.ValidityIndex = validity;
    q.Name = name;
    q.AxisTitle = axis;
    q.LegendTitle = legend;
    q.AnnoTitle = anno;
    q.ValueSeries = series;
    q.Unit = paec ? TUnitSelector::Paec : TUnitSelector::Radon;
    q.ValueFormat = TFormatSelector::Radon;
    q.Visible = visible;
    q.InLegend = q.InAnnotation = q.Integral = q.Smoothed = true;
    q.RadonValue = true;
    q.Paec = paec;
    q.Kind = TQuantityKind::Radon;
    q.Axis = paec ? TQuantityAxis::Right : TQuantityAxis::Left;
    q.Colour = colour;
    q.LineWidth = 2;
    q.Transparency = 50;
    return q;
}

constexpr Q Climate(int meta, int validity, const char* name, bool nameTranslated, const char* axis,
                    const char* legend, const char* anno, const char* series, TUnitSelector unit,
                    TFormatSelector format, const char* fixed, TQuantityAxis axisKind, TRgb colour, int width,
                    bool manual, Real lo, Real hi, Real (*value)(const TMeasurementRecord&))
{
    // Each climate line is visible in legend and annotation and reads its value through the given
    // function. With manual set, lo and hi fix the axis range, for example humidity from 20 to
    // 100.
    Q q;
    q.MetaIndex = meta;
    q.ValidityIndex = validity;
    q.Name = name;
    q.NameTranslated = nameTranslated;
    q.AxisTitle = axis;
    q.LegendTitle = legend;
    q.AnnoTitle = anno;
    q.ValueSeries = series;
    q.Unit = unit;
    q.ValueFormat = format;
    q.FixedFormat = fixed;
    q.Visible = q.InLegend = q.InAnnotation = true;
    q.Kind = TQuantityKind::Line;
    q.Axis = axisKind;
    q.Colour = colour;
    q.LineWidth = width;
    q.ManualRange = manual;
    q.AxisMinimum = lo;
    q.AxisMaximum = hi;
    q.Value = value;
    return q;
}

// What the text export, the results grid and the workbook report write of
// each quantity.
void SetOutputs(std::array<Q, QuantityCount>& t)
{
    // One row per radon quantity, written to the entry at its meta index. An empty string stands
    // where a quantity has no such output, and -1 where no index is given.
    struct Radon {
        int meta;
        const char *average, *exposure, *dose, *column;
        bool limit;
        const char *gridAverage, *gridError, *gridExposure, *gridDose;
        int gridGroup, gridValidity, gridDoseOf;
        const char *min, *max, *avg, *err, *exp, *doseName;
        int doseValidity0, doseValidity1;
        const char *sheetValue, *sheetUnit, *sheetError;
    };
    // clang-format off
    const Radon radon[] = {
        {miRadon, "Radon Average:\t", "Radon Exposure:\t", "Radon Dose:\t", "Radon", false,
         "Radon avg.", "Radon avg. error", "Radon exp.", "Radon dose", miRadon, viRadon, miRadon,
         "222MIN", "222MAX", "222AVG", "222AVG_ERROR", "222EXP", "222DOSE", viRadon, viRadonPAEC,
         "Radon", "Bq/m³", "Radon error"},
        {miRadonFast, "Radon Average (fast):\t", "Radon Exposure (fast):\t", "Radon Dose (fast):\t", "Radon (fast)", false,
         "Radon fast avg.", "Radon fast avg. error", "Radon fast exp.", "Radon fast dose", miRadonFast, viRadonFast, miRadonFast,
         "222FAST_MIN", "222FAST_MAX", "222FAST_AVG", "222FAST_AVG_ERROR", "222FAST_EXP", "222FAST_DOSE", viRadonFast, -1,
         "Radon_fast", "Bq/m³", "Radon_fast error"},
        {miThoron, "Thoron Average:\t", "Thoron Exposure:\t", "", "Thoron", true,
         "Thoron avg.", "Thoron avg. error", "Thoron exp.", "", miThoron, viThoron, -1,
         "220MIN", "220MAX", "220AVG", "220AVG_ERROR", "220EXP", "220DOSE", viThoronPAEC, -1,
         "Thoron", "Bq/m³", "Thoron error"},
        // The EEC's series counts for the radon columns of the grid.
        {miRadonEEC, "EEC (Radon) Average:\t", "EEC (Radon) Exposure:\t", "", "EEC (Radon)", false,
         "", "", "", "", miRadon, -1, -1,
         "", "", "", "", "", "", -1, -1,
         "Radon EEC", "", ""},
        // The PAEC columns show the doses of radon and thoron; both need a
        // PAEC instrument, which measures the two PAEC quantities together.
        {miRadonPAEC, "PAEC (Radon) Average:\t", "PAEC (Radon) Exposure:\t", "Dose:\t", "PAEC (Radon)", false,
         "Radon PAEC avg.", "Radon PAEC avg. error", "Radon PAEE", "Radon dose", miRadonPAEC, viThoronPAEC, miRadon,
         "222PAEC_MIN", "222PAEC_MAX", "222PAEC", "222PAEC_ERROR", "222PAEE", "", -1, -1,
         "Radon PAEC", "", "Radon PAEC error"},
        {miThoronPAEC, "PAEC (Thoron) Average:\t", "", "", "PAEC (Thoron)", true,
         "Thoron PAEC avg.", "Thoron PAEC avg. error", "Thoron PAEE", "Thoron dose", miThoronPAEC, viThoronPAEC, miThoron,
         "220PAEC_MIN", "220PAEC_MAX", "220PAEC", "220PAEC_ERROR", "220PAEE", "", -1, -1,
         "Thoron PAEC", "", "Thoron PAEC error"},
    };
    // clang-format on
    for (const Radon& r : radon) {
        // Rows write only into Output, so the settings BuildTable gave the quantity stay as they
        // are.
        TQuantityOutput& o = t[std::size_t(r.meta)].Output;
        o.AverageLine = r.average;
        // An error line goes with each row that has an exposure text: every row but the thoron
        // PAEC one, whose exposure text is empty.
        o.ErrorLine = *r.exposure != 0;
        o.ExposureLine = r.exposure;
        o.DoseLine = r.dose;
        o.Column = r.column;
        o.LimitMark = r.limit;
        o.GridGroup = r.gridGroup;
        o.GridValidity = r.gridValidity;
        o.GridAverage = r.gridAverage;
        o.GridError = r.gridError;
        o.GridExposure = r.gridExposure;
        o.GridDose = r.gridDose;
        o.GridDoseOf = r.gridDoseOf;
        o.ReportMinimum = r.min;
        o.ReportMaximum = r.max;
        o.ReportAverage = r.avg;
        o.ReportError = r.err;
        o.ReportExposure = r.exp;
        o.ReportDose = r.doseName;
        o.ReportDoseValidity[0] = r.doseValidity0;
        o.ReportDoseValidity[1] = r.doseValidity1;
        o.SheetValue = r.sheetValue;
        o.SheetValueUnit = r.sheetUnit;
        o.SheetError = r.sheetError;
        o.SheetDecimals = 1;
    }
    // Of the two rows with LimitMark set, only thoron also sets AverageLimitMark.
    t[miThoron].Output.AverageLimitMark = true;
    // The thoron PAEC average is part of the radon PAEC block.
    t[miThoronPAEC].Output.InsideBlockOf = miRadonPAEC;
    // The thoron PAEC sheet entry is led by the record's thoron EEC, read by a captureless reader.
    t[miThoronPAEC].Output.SheetLead = "Thoron EEC";
    t[miThoronPAEC].Output.SheetLeadValue = [](const TMeasurementRecord& r) { return r.RadonValues.ThoronEEC; };

    // Climate rows set column texts and number layout. The decimals selector chooses between
    // FixedDecimals and the unit settings, so pressure and CO2 follow PresDecimals while humidity
    // shows 0 decimals and temperature 1.
    struct Climate {
        int meta;
        const char* column;
        int precision;
        TDecimalsSelector decimals;
        int fixed;
        const char *sheetValue, *sheetUnit;
        int sheetDecimals;
    };
    const Climate climate[] = {
        {miHumidity, "rel. Hum.", 3, TDecimalsSelector::Fixed, 0, "Relative humidity", "%", 0},
        {miTemperature, "Temp.", 4, TDecimalsSelector::Fixed, 1, "Temperature", "grdC", 1},
        {miPressure, "Pres.", 5, TDecimalsSelector::Pressure, 0, "Pressure", "hPa", 1},
        {miCO2, "CO2", 5, TDecimalsSelector::Pressure, 0, "CO2", "ppm", 0},
    };
    for (const Climate& c : climate) {
        TQuantityOutput& o = t[std::size_t(c.meta)].Output;
        o.Column = c.column;
        o.ColumnPrecision = c.precision;
        o.ColumnDecimals = c.decimals;
        o.FixedDecimals = c.fixed;
        o.SheetValue = c.sheetValue;
        o.SheetValueUnit = c.sheetUnit;
        o.SheetDecimals = c.sheetDecimals;
    }
    // Movement has no output row of its own and only gets a column heading.
    t[miMovement].Output.Column = "Movement";
}

std::array<Q, QuantityCount> BuildTable()
{
    // Every entry starts value-initialized. The counts entry is filled in place, while most others
    // are replaced whole by a helper's result.
    std::array<Q, QuantityCount> t{};

    Q& counts = t[miCountSums];
    counts.MetaIndex = miCountSums;
    counts.Name = "CountSums";
    counts.AxisTitle = counts.LegendTitle = counts.AnnoTitle = "Counts";
    counts.ValueSeries = "sCounts";
    counts.Kind = TQuantityKind::Counts;

    // Binding rn to the assignment's result makes it refer to the table's element, so the readers
    // and member pointers set below land in the table, not in a copy.
    Q& rn = t[miRadon] = Radon(miRadon, viRadon, "sRadon", "Activity concentration", "Radon_slow", "Rn_slow",
                               "sRadonSlow", false, true, {243, 156, 53});
    rn.Value = [](const TMeasurementRecord& r) { return r.RadonValues.Radon; };
    rn.Error = [](const TMeasurementRecord& r) { return r.RadonValues.RadonError; };
    // Statistics are named by TIntegralData member pointers, so data.*rn.Average reads the radon
    // average of any TIntegralData.
    rn.Minimum = &TIntegralData::RadonMinimum;
    rn.Maximum = &TIntegralData::RadonMaximum;
    rn.Average = &TIntegralData::RadonAverage;
    rn.AverageError = &TIntegralData::RadonAverageError;
    rn.Exposure = &TIntegralData::RadonExposure;
    rn.Dose = &TIntegralData::DoseRadon;

    Q& fast = t[miRadonFast] = Radon(miRadonFast, viRadonFast, "RadonFast", "Activity concentration", "Radon_fast",
                                     "Rn_fast", "sRadonFast", false, true, {241, 76, 20});
    fast.Value = [](const TMeasurementRecord& r) { return r.RadonValues.RadonFast; };
    fast.Error = [](const TMeasurementRecord& r) { return r.RadonValues.RadonFastError; };
    fast.Minimum = &TIntegralData::RadonFastMinimum;
    fast.Maximum = &TIntegralData::RadonFastMaximum;
    fast.Average = &TIntegralData::RadonFastAverage;
    fast.AverageError = &TIntegralData::RadonFastAverageError;
    fast.Exposure = &TIntegralData::RadonFastExposure;
    fast.Dose = &TIntegralData::DoseRadonFast;

    Q& tn = t[miThoron] = Radon(miThoron, viThoron, "sThoron", "Activity concentration", "Thoron", "Thoron",
                                "sThoron", false, false, {29, 123, 99});
    tn.Value = [](const TMeasurementRecord& r) { return r.RadonValues.Thoron; };
    tn.Error = [](const TMeasurementRecord& r) { return r.RadonValues.ThoronError; };
    tn.Minimum = &TIntegralData::ThoronMinimum;
    tn.Maximum = &TIntegralData::ThoronMaximum;
    tn.Average = &TIntegralData::ThoronAverage;
    tn.AverageError = &TIntegralData::ThoronAverageError;
    tn.Exposure = &TIntegralData::ThoronExposure;
    tn.Dose = &TIntegralData::DoseThoron;

    // EEC gets no Dose, like thoron PAEC, so its Dose keeps Q's default.
    Q& eec = t[miRadonEEC] = Radon(miRadonEEC, viRadonEEC, "RadonEEC", "Equilibrium equivalent concentration",
                                   "Radon EEC", "Rn EEC", "sRadonEEC", false, true, {112, 112, 112});
    eec.Value = [](const TMeasurementRecord& r) { return r.RadonValues.RadonEEC; };
    // The EEC carries the relative error of the PAEC it is derived from.
    eec.Error = [](const TMeasurementRecord& r) { return r.RadonValues.RadonPAECError; };
    eec.Minimum = &TIntegralData::RadonEECMinimum;
    eec.Maximum = &TIntegralData::RadonEECMaximum;
    eec.Average = &TIntegralData::RadonEECAverage;
    // Matching the per-record error, the EEC's average error is the radon PAEC's.
    eec.AverageError = &TIntegralData::RadonPAECAverageError;
    eec.Exposure = &TIntegralData::RadonEECExposure;

    Q& rp = t[miRadonPAEC] = Radon(miRadonPAEC, viRadonPAEC, "RadonPAEC", "Potential alpha energy concentration",
                                   "Radon PAEC", "Rn PAEC", "sRadonPAEC", true, true, {242, 192, 93});
    rp.Value = [](const TMeasurementRecord& r) { return r.RadonValues.RadonPAEC; };
    rp.Error = [](const TMeasurementRecord& r) { return r.RadonValues.RadonPAECError; };
    rp.Minimum = &TIntegralData::RadonPAECMinimum;
    rp.Maximum = &TIntegralData::RadonPAECMaximum;
    rp.Average = &TIntegralData::RadonPAECAverage;
    rp.AverageError = &TIntegralData::RadonPAECAverageError;
    rp.Exposure = &TIntegralData::RadonPAECExposure;
    rp.Dose = &TIntegralData::DosePot;

    Q& tp = t[miThoronPAEC] = Radon(miThoronPAEC, viThoronPAEC, "ThoronPAEC", "Potential alpha energy concentration",
                                    "Thoron PAEC", "Thoron PAEC", "sThoronPAEC", true, true, {93, 183, 158});
    tp.Value = [](const TMeasurementRecord& r) { return r.RadonValues.ThoronPAEC; };
    tp.Error = [](const TMeasurementRecord& r) { return r.RadonValues.ThoronPAECError; };
    tp.Minimum = &TIntegralData::ThoronPAECMinimum;
    tp.Maximum = &TIntegralData::ThoronPAECMaximum;
    tp.Average = &TIntegralData::ThoronPAECAverage;
    tp.AverageError = &TIntegralData::ThoronPAECAverageError;
    tp.Exposure = &TIntegralData::ThoronPAECExposure;

    // Movement is drawn as a band over records whose Movement flag is set, with no value reader.
    Q& tilt = t[miMovement];
    tilt.MetaIndex = miMovement;
    tilt.ValidityIndex = viMovement;
    tilt.Name = "sTilt";
    tilt.LegendTitle = "Movement";
    tilt.ValueSeries = "sTilt";
    tilt.Visible = tilt.InLegend = true;
    tilt.Kind = TQuantityKind::Band;
    tilt.Colour = {180, 180, 180};
    tilt.Transparency = 50;
    tilt.Flag = [](const TMeasurementRecord& r) { return r.Movement; };

    // Captureless lambdas convert to the plain function pointer Climate takes. Of the climate
    // lines, only humidity has its Name translated.
    t[miHumidity] = Climate(miHumidity, viHumidity, "rH", true, "Rel. humidity", "Rel. humidity", "rHum",
                            "sHumidity", TUnitSelector::Humidity, TFormatSelector::Fixed, "%3.0f",
                            TQuantityAxis::Right, {78, 151, 168}, 2, true, 20, 100,
                            [](const TMeasurementRecord& r) { return r.rH; });
    t[miTemperature] = Climate(miTemperature, viTemperature, "Temp", false, "Temperature", "Temperature",
                               "Temperature", "sTemperature", TUnitSelector::Temperature, TFormatSelector::Fixed,
                               "%2.1f", TQuantityAxis::Custom, {179, 8, 14}, 3, true, 0, 40,
                               [](const TMeasurementRecord& r) { return r.Temp; });
    // Below freezing -1.0 is a temperature like any other; only a record
    // that has none (no sensor in the model) is without a value.
    t[miTemperature].HasValue = [](const TMeasurementRecord& r) { return r.TempMeasured || r.Temp != -1.0; };
    t[miPressure] = Climate(miPressure, viPressure, "Pres", false, "Pressure", "Pressure", "Pressure", "sPressure",
                            TUnitSelector::Pressure, TFormatSelector::Pressure, "", TQuantityAxis::Custom,
                            {68, 102, 163}, 3, true, 850, 1050, [](const TMeasurementRecord& r) { return r.Pres; });
    // CO2 alone passes ManualRange false, with 0 and 0 as bounds.
    t[miCO2] = Climate(miCO2, viCO2, "CO2", false, "CO₂ concentration", "CO₂", "CO₂", "sCo2", TUnitSelector::CO2,
                       TFormatSelector::Fixed, "%3.0f", TQuantityAxis::Custom, {43, 64, 107}, 3, false, 0, 0,
                       [](const TMeasurementRecord& r) { return r.CO2; });

    // SetOutputs must come after the helper assignments above: assigning a whole Q replaces its
    // Output, which would wipe the texts set here.
    SetOutputs(t);

    Q& breaks = t[miBreaks];
    breaks.MetaIndex = miBreaks;
    // Breaks and the evaluation window are valid for any data set, whatever its validity flags.
    breaks.ValidAlways = true;
    breaks.Name = "sBreaks";
    breaks.LegendTitle = "Breaks";
    breaks.ValueSeries = "sBreaks";
    breaks.Visible = true;
    breaks.Kind = TQuantityKind::Breaks;
    breaks.Colour = {180, 180, 180};
    breaks.Transparency = 0;

    Q& window = t[miEvalWindow];
    window.MetaIndex = miEvalWindow;
    window.ValidAlways = true;
    window.Name = "EvalWindow";
    window.LegendTitle = "Evaluation window";
    window.ValueSeries = "sWindow";
    window.Visible = true;
    window.Kind = TQuantityKind::Window;
    window.Colour = {68, 102, 163};
    window.Transparency = 70;
    // The flag is inverted, so it marks records outside the evaluation window. For example, a
    // record with EvaluationWindow true gives false.
    window.Flag = [](const TMeasurementRecord& r) { return !r.EvaluationWindow; };
    return t;
}

const std::string& Empty()
{
    // A function-local static gives UnitText and ExposureUnitText an empty string they can return
    // by reference that outlives any call.
    static const std::string e;
    return e;
}

}  // namespace

const std::array<TMeasuredQuantity, QuantityCount>& MeasuredQuantities()
{
    // The table is built once, on the first call, and C++ makes that initialization thread-safe.
    // Every lookup below reads this same table.
    static const std::array<TMeasuredQuantity, QuantityCount> table = BuildTable();
    return table;
}

const TMeasuredQuantity& MeasuredQuantity(int metaIndex)
{
    // at() throws std::out_of_range for an index outside 0 to QuantityCount-1 instead of reading
    // past the table.
    return MeasuredQuantities().at(std::size_t(metaIndex));
}

bool RecordHasValue(const TMeasuredQuantity& q, const TMeasurementRecord& r)
{
    // A quantity's own HasValue test wins. Otherwise -1.0 means no value, and a quantity without a
    // Value reader, such as counts, movement, breaks or the window, never has one.
    if (q.HasValue) return q.HasValue(r);
    return q.Value && q.Value(r) != -1.0;
}

bool IsNoValuePoint(int metaIndex, double y)
{
    // NaN is always a gap. -1.0 is a gap unless the quantity has its own HasValue test, which here
    // only temperature sets. For example, humidity at -1.0 gives true, temperature at -1.0 gives
    // false, and an index outside the table gives true.
    if (std::isnan(y)) return true;
    if (y != -1.0) return false;
    return metaIndex < 0 || metaIndex >= QuantityCount || !MeasuredQuantity(metaIndex).HasValue;
}

const std::vector<int>& QuantitiesOfKind(TQuantityKind kind)
{
    static const auto byKind = [] {
        // The array is sized to Window plus one, giving one list per kind up to Window. Each list
        // holds meta indices in table order and is built once.
        std::array<std::vector<int>, std::size_t(TQuantityKind::Window) + 1> lists;
        for (const TMeasuredQuantity& q : MeasuredQuantities()) lists[std::size_t(q.Kind)].push_back(q.MetaIndex);
        return lists;
    }();
    return byKind.at(std::size_t(kind));
}

const std::vector<int>& QuantitiesOnAxis(TQuantityAxis axis)
{
    static const auto byAxis = [] {
        // Counts entries are left out of every axis list. Each other entry goes into the list of
        // its Axis, in table order.
        std::array<std::vector<int>, std::size_t(TQuantityAxis::Custom) + 1> lists;
        for (const TMeasuredQuantity& q : MeasuredQuantities())
            if (q.Kind != TQuantityKind::Counts) lists[std::size_t(q.Axis)].push_back(q.MetaIndex);
        return lists;
    }();
    return byAxis.at(std::size_t(axis));
}

const TMeasuredQuantity* QuantityOfValidity(int validityIndex)
{
    // Returns the first entry with that validity index. A negative index never matches, so asking
    // for -1 gives nullptr.
    for (const TMeasuredQuantity& q : MeasuredQuantities())
        if (q.ValidityIndex >= 0 && q.ValidityIndex == validityIndex) return &q;
    return nullptr;
}

void TranslateMetaTexts(TMetaList& list)
{
    // Empty sources stay empty without going through TrU8.
    const auto text = [](const char* source) { return source[0] == '\0' ? std::string() : TrU8(source); };
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        // The list is indexed by MetaIndex without a bounds check, so every MetaIndex must stay
        // below MetaListSize.
        TMetaRecord& r = list[std::size_t(q.MetaIndex)];
        // Invalid records keep their texts. Name is replaced only where NameTranslated is set, so
        // other names stay as they are.
        if (!r.isValid) continue;
        if (q.NameTranslated) r.Name = text(q.Name);
        r.AxisTitle = text(q.AxisTitle);
        r.LegendTitle = text(q.LegendTitle);
        r.AnnoTitle = text(q.AnnoTitle);
    }
}

const std::string& UnitText(const TMeasuredQuantity& q, const TPhysicalUnits& u)
{
    // Returns a reference into u that is valid as long as u is. None gives the shared empty
    // string.
    switch (q.Unit) {
    case TUnitSelector::Radon: return u.RnUnitString;
    case TUnitSelector::Paec: return u.PAECUnitString;
    case TUnitSelector::Humidity: return u.HumUnitString;
    case TUnitSelector::Temperature: return u.TempUnitString;
    case TUnitSelector::Pressure: return u.PresUnitString;
    case TUnitSelector::CO2: return u.CO2UnitString;
    case TUnitSelector::None: break;
    }
    return Empty();
}

const std::string& ExposureUnitText(const TMeasuredQuantity& q, const TPhysicalUnits& u)
{
    // Only radon and PAEC quantities have an exposure unit; climate ones get the empty string.
    switch (q.Unit) {
    case TUnitSelector::Radon: return u.ExpUnitString;
    case TUnitSelector::Paec: return u.PAECExpUnitString;
    default: return Empty();
    }
}

std::string ValueFormatText(const TMeasuredQuantity& q, const TPhysicalUnits& u)
{
    // Returns a copy. Fixed uses the quantity's own format, such as "%3.0f" for humidity, while
    // pressure follows the unit settings' PresFormatString.
    switch (q.ValueFormat) {
    case TFormatSelector::Radon: return u.RadonFormatString;
    case TFormatSelector::Pressure: return u.PresFormatString;
    case TFormatSelector::Fixed: return q.FixedFormat;
    case TFormatSelector::None: break;
    }
    return {};
}

int ColumnDecimals(const TMeasuredQuantity& q, const TPhysicalUnits& u)
{
    // Fixed falls back to FixedDecimals, for example 1 for temperature and 0 for humidity, while
    // pressure and CO2 take PresDecimals.
    switch (q.Output.ColumnDecimals) {
    case TDecimalsSelector::Radon: return u.RadonDecimals;
    case TDecimalsSelector::Pressure: return u.PresDecimals;
    case TDecimalsSelector::Fixed: break;
    }
    return q.Output.FixedDecimals;
}

bool QuantityValid(const TMeasuredQuantity& q, const TMeasurementData& data)
{
    // Breaks and the window are always valid, and an entry without a validity index falls back to
    // the set's Valid flag. Otherwise the set's sensor flag decides, and an index past the array
    // counts as invalid.
    if (q.ValidAlways) return true;
    if (q.ValidityIndex < 0) return data.Valid;
    const TValidityArray& v = data.SensorValidityMatrix.FValidityArray;
    return q.ValidityIndex < int(v.size()) && v[std::size_t(q.ValidityIndex)];
}
