/*
 * Builds the calculation page's results table, both its row numbers and its cell texts, from
 * per-period statistics. ResultsRowQuantity maps each quantity to the row fields that hold its
 * minimum, maximum, average, error, exposure and dose. ResultsRowFromIntegral uses that map to
 * turn one TIntegralData into a TResultsRow. ResultsColumnGroupsFromMetaList reads the chart's
 * series to decide which column groups appear. Rebuild joins these: it collects columns, each with
 * a label, a unit and a text function, writes the label, unit and Total rows, checks the lengths,
 * and then fills one row per period.
 */
#include "ResultsGrid.h"

#include "DateUtils.h"
#include "Format.h"
#include "Localizer.h"
#include "StatisticValues.h"

#include <array>
#include <cmath>
#include <functional>

const TResultsRowQuantity& ResultsRowQuantity(int metaIndex)
{
    using R = TResultsRow;
    // The lambda runs once, on the first call, and the table is shared afterwards. The PAEC
    // quantities have no dose field (nullptr), so copies skip the dose for them.
    static const std::array<TResultsRowQuantity, QuantityCount> table = [] {
        std::array<TResultsRowQuantity, QuantityCount> t{};
        t[miRadon] = {&R::row222Min, &R::row222Max, &R::row222Avg, &R::row222AvgError, &R::row222Exp, &R::row222Dose};
        t[miRadonFast] = {&R::row222FastMin, &R::row222FastMax,  &R::row222FastAvg,
                          &R::row222FastAvgError, &R::row222FastExp, &R::row222FastDose};
        t[miThoron] = {&R::row220Min, &R::row220Max, &R::row220Avg, &R::row220AvgError, &R::row220Exp, &R::row220Dose};
        t[miRadonPAEC] = {&R::row222PAECMin, &R::row222PAECMax, &R::row222PAEC, &R::row222PAECError, &R::row222PAEE,
                          nullptr};
        t[miThoronPAEC] = {&R::row220PAECMin, &R::row220PAECMax, &R::row220PAEC, &R::row220PAECError, &R::row220PAEE,
                           nullptr};
        return t;
    }();
    static const TResultsRowQuantity none;
    // An index outside the table returns the all-nullptr entry, so a caller copies no field for
    // it.
    return metaIndex >= 0 && metaIndex < QuantityCount ? table[std::size_t(metaIndex)] : none;
}

TResultsRow ResultsRowFromIntegral(const TIntegralData& d, bool hasFastRadon)
{
    TResultsRow r;
    // TotalSampleTime is in minutes, so dividing by 60 gives the hours of rowTime: for example,
    // 1440 becomes 24.0.
    r.rowTime = d.TotalSampleTime / 60.0;
    r.rowNo = d.NumberOfSamples;
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        const TResultsRowQuantity& f = ResultsRowQuantity(q.MetaIndex);
        // A report template may use the fast-radon placeholders for any
        // instrument: it gets "no value", never numbers of an earlier set.
        const bool none = q.MetaIndex == miRadonFast && !hasFastRadon;
        auto copy = [&](TResultsRowQuantity::Field to, TStatField from) {
            // Both pointers must be set, so a field that lacks a statistic keeps the row's default
            // of 0.
            if (to && from) r.*to = none ? -1.0 : d.*from;
        };
        copy(f.Minimum, q.Minimum);
        copy(f.Maximum, q.Maximum);
        copy(f.Average, q.Average);
        copy(f.AverageError, q.AverageError);
        copy(f.Exposure, q.Exposure);
        copy(f.Dose, q.Dose);
    }
    // A sum with a marker in it is no result either.
    auto sum = [](Real a, Real b) { return IsNoValue(a) || IsNoValue(b) ? -1.0 : a + b; };
    // If either part is a marker, the sum is the marker too. For example, a thoron exposure of -1
    // with a radon exposure of 5 gives -1, not 4.
    r.rowTotalPAEE = sum(d.RadonPAECExposure, d.ThoronPAECExposure);
    r.rowTotalDose = sum(d.DoseRadon, d.DoseThoron);
    return r;
}

TDateTime RoundToWholeSecond(TDateTime dateTime)
{
    const std::int64_t ms = DateUtils::ToMilliseconds(dateTime);
    // Integer division truncates toward zero, so the ±500 offset rounds halves away from zero. For
    // example, 1500 ms gives 2 s and -1500 ms gives -2 s.
    const std::int64_t sec = (ms >= 0 ? ms + 500 : ms - 500) / 1000;
    return DateUtils::FromMilliseconds(sec * 1000);
}

QString PeriodBoundaryText(TDateTime dateTime)
{
    // Whole seconds first, so 23:59:59.7 becomes the next midnight.
    const double rounded = RoundToWholeSecond(dateTime);
    int y, mo, d, h, mi, s, z;
    DateUtils::DecodeDateTime(rounded, y, mo, d, h, mi, s, z);
    QString text = QString::asprintf("%04d-%02d-%02d", y, mo, d);
    // The time is dropped only when it is exactly midnight after rounding, so 23:59:59.7 prints as
    // the next day's date alone.
    if (h != 0 || mi != 0 || s != 0) text += QString::asprintf("T%02d:%02d:%02d", h, mi, s);
    return text;
}

TResultsColumnGroups ResultsColumnGroupsFromMetaList(const TMetaList& metaList)
{
    TResultsColumnGroups g;
    for (const TMetaRecord& m : metaList) {
        // Invalid or ungrouped series leave the groups untouched. `shown` is only ever set to
        // true, so any visible series of a group keeps it shown.
        if (!m.isValid) continue;
        TResultsColumnGroups::Group* group = g.Of(GridGroupOfSeries(m.Name));
        if (!group) continue;
        if (m.Visible || m.SmoothedVisible || m.IntegralVisible) group->shown = true;
        // Of two records for one group, the later one decides these.
        group->errorColumn = m.ErrorBarsVisible;
        group->exposureColumns = m.IntegralVisible;
    }
    return g;
}

// Returns the grid group of the first quantity that has one and whose Name equals the given name.
int GridGroupOfSeries(const std::string& name)
{
    for (const TMeasuredQuantity& q : MeasuredQuantities())
        if (q.Output.GridGroup >= 0 && name == q.Name) return q.Output.GridGroup;
    return -1;
}

namespace {

struct Column {
    QString label;
    QString unit;
    std::function<QString(const TResultsRow&)> text;
};

QString InUnit(const std::string& unit)
{
    return Tr("in ") + QString::fromStdString(unit);
}

}  // namespace

QString TResultsGrid::WarningHint()
{
    return Tr("Calculation was made over multiple campaigns.");
}

QString TResultsGrid::Cell(int col, int row) const
{
    // Covers negative indices, rows past the last, and columns at or beyond m_columnCount.
    if (row < 0 || row >= RowCount() || col < 0 || col >= m_columnCount) return {};
    const auto& r = m_cells[size_t(row)];
    return size_t(col) < r.size() ? r[size_t(col)] : QString();
}

TResultsRow TResultsGrid::GetResultsRow(int index) const
{
    if (index < 0 || size_t(index) >= FResults.size()) return {};
    return FResults[size_t(index)];
}

void TResultsGrid::Rebuild(const TIntegralDataSet& set, const TIntegrationSet& periods, const TMetaList& metaList,
                           const TSensorValidityMatrix& validity, const TPhysicalUnits& units)
{
    const auto& va = validity.FValidityArray;
    const bool radonFastValid = va[viRadonFast], paecValid = va[viThoronPAEC];
    const TResultsColumnGroups groups = ResultsColumnGroupsFromMetaList(metaList);

    const QString radonFormat = QString::fromStdString(units.RadonFormatString);
    const QString expFormat = QString::fromStdString(units.ExpFormatString);
    const QString doseFormat = QString::fromStdString(units.DoseFormatString);
    const QString inPercent = Tr("in ") + QStringLiteral("%");

    // A cell whose number is a marker (no value, a period without records)
    // shows "-" instead.
    const QString dash = QStringLiteral("-");
    // StatisticValue gives no value for markers and for periods without records, so those cells
    // show a dash instead of a formatted number.
    auto number = [dash](const QString& format, Integer samples, Real v) {
        const std::optional<Real> x = StatisticValue(samples, v);
        return x ? Format(format, {*x}) : dash;
    };
    // V: a value whose error is −1 lies below the detection limit; "<" marks
    // it only where there is a value to mark.
    auto value = [=](const TResultsRow& r, Real v, Real e) {
        QString t = number(radonFormat, r.rowNo, v);
        // For example, v = 12 with e = -1 gives "<12" in the radon format, while a dash stays a
        // plain dash.
        if (t != dash && e == -1.0 && v > 0) t.prepend(QLatin1Char('<'));
        return t;
    };
    // E: "< detection limit" needs a value that lies below it.
    auto error = [=](const TResultsRow& r, Real v, Real e) {
        if (!StatisticValue(r.rowNo, v)) return dash;
        return e == -1.0 ? Tr("< detection limit") : number(QStringLiteral("%.0f"), r.rowNo, e);
    };
    auto exp = [=](const TResultsRow& r, Real v) { return number(expFormat, r.rowNo, v); };
    auto dose = [=](const TResultsRow& r, Real v) { return number(doseFormat, r.rowNo, v); };

    std::vector<Column> cols;
    cols.push_back({Tr("Start"), {}, nullptr});
    cols.push_back({Tr("End"), {}, nullptr});
    cols.push_back({Tr("Exposure time"), Tr("in ") + QStringLiteral("h"),
                    [](const TResultsRow& r) { return Format(QStringLiteral("%.1f"), {r.rowTime}); }});
    cols.push_back({Tr("Data records"), {}, [](const TResultsRow& r) { return Format(QStringLiteral("%d"), {r.rowNo}); }});

    // One column group per quantity with grid columns, as the quantity
    // table names them.
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        const TQuantityOutput& o = q.Output;
        // A quantity with an empty GridAverage label gets no columns at all.
        if (*o.GridAverage == 0) continue;
        // Of returns nullptr for quantities outside the five groups, so only those five may carry
        // a GridAverage label.
        const TResultsColumnGroups::Group& group = *groups.Of(q.MetaIndex);
        if (!va[std::size_t(o.GridValidity)] || !group.shown) continue;
        const TResultsRowQuantity& f = ResultsRowQuantity(q.MetaIndex);
        const TResultsRowQuantity::Field avg = f.Average, err = f.AverageError, ex = f.Exposure;
        // GridDoseOf names the quantity whose dose field fills this group's dose column; a
        // negative value means there is no dose column.
        const TResultsRowQuantity::Field dz = o.GridDoseOf >= 0 ? ResultsRowQuantity(o.GridDoseOf).Dose : nullptr;
        cols.push_back({Tr(o.GridAverage), InUnit(UnitText(q, units)),
                        [=](const TResultsRow& r) { return value(r, r.*avg, r.*err); }});
        if (group.errorColumn)
            cols.push_back({Tr(o.GridError), inPercent, [=](const TResultsRow& r) { return error(r, r.*avg, r.*err); }});
        if (group.exposureColumns) {
            cols.push_back({Tr(o.GridExposure), InUnit(ExposureUnitText(q, units)),
                            [=](const TResultsRow& r) { return exp(r, r.*ex); }});
            if (dz)
                cols.push_back({Tr(o.GridDose), InUnit(units.DoseUnitString),
                                [=](const TResultsRow& r) { return dose(r, r.*dz); }});
        }
    }
    // The total columns show only when the PAEC sensor is valid and both PAEC groups show their
    // exposures.
    if (paecValid && groups.radonPaec.shown && groups.radonPaec.exposureColumns && groups.thoronPaec.shown &&
        groups.thoronPaec.exposureColumns) {
        cols.push_back({Tr("Total PAEE"), InUnit(units.PAECExpUnitString),
                        [=](const TResultsRow& r) { return exp(r, r.rowTotalPAEE); }});
        cols.push_back({Tr("Total dose"), InUnit(units.DoseUnitString),
                        [=](const TResultsRow& r) { return dose(r, r.rowTotalDose); }});
    }

    // Labels, units and the Total row come first, so they show even when the
    // statistics turn out not to match the periods.
    const int rowCount = int(periods.size()) + 3;
    m_columnCount = int(cols.size());
    // Every row is reset to empty strings here, before the length check below.
    m_cells.assign(size_t(rowCount), std::vector<QString>(cols.size()));
    // Without any element there is no total to show: the Total row then
    // holds the numbers of no record rather than reading past the set.
    TotalIntegral = set.empty() ? TIntegralData{} : set.back();
    FSummary = ResultsRowFromIntegral(TotalIntegral, radonFastValid);
    const int last = rowCount - 1;
    for (size_t c = 0; c < cols.size(); ++c) {
        m_cells[0][c] = cols[c].label;
        m_cells[1][c] = cols[c].unit;
        // Start and End have no text function, so their Total cells stay empty until column 0 is
        // overwritten with "Total".
        if (cols[c].text) m_cells[size_t(last)][c] = cols[c].text(FSummary);
    }
    m_cells[size_t(last)][0] = Tr("Total");

    // The set must hold one element per period plus the total. On a mismatch, the period rows keep
    // the empty strings from the reset above, and FResults is not touched.
    if (set.size() != periods.size() + 1)
        throw EResultsLengthMismatch(
            Tr("FIntegrationSet and FIntegralData do not have the same lengths").toStdString() + " (FrmCalc, 759)");

    FResults.assign(periods.size(), TResultsRow{});
    for (size_t i = 0; i < periods.size(); ++i) {
        TResultsRow row = ResultsRowFromIntegral(set[i], radonFastValid);
        // The start and end times come from the periods, not from the statistics.
        row.rowStart = periods[i].StartDateTime;
        row.rowEnd = periods[i].EndDateTime;
        FResults[i] = row;
        auto& cells = m_cells[2 + i];
        cells[0] = PeriodBoundaryText(row.rowStart);
        cells[1] = PeriodBoundaryText(row.rowEnd);
        // Columns 0 and 1 hold the boundary texts; every later column has a text function, so
        // calling it here is always valid.
        for (size_t c = 2; c < cols.size(); ++c) cells[c] = cols[c].text(row);
    }
    // The warning follows the total element alone; the per-period flags are not consulted.
    m_warning = !TotalIntegral.DataOfOneCampaign;
}
