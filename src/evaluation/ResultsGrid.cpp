#include "ResultsGrid.h"

#include "DateUtils.h"
#include "Format.h"
#include "Localizer.h"
#include "StatisticValues.h"

#include <cmath>
#include <functional>

TResultsRow ResultsRowFromIntegral(const TIntegralData& d, bool hasFastRadon)
{
    TResultsRow r;
    r.rowTime = d.TotalSampleTime / 60.0;
    r.rowNo = d.NumberOfSamples;
    r.row222Min = d.RadonMinimum;
    r.row222Max = d.RadonMaximum;
    r.row222Avg = d.RadonAverage;
    r.row222AvgError = d.RadonAverageError;
    r.row222Exp = d.RadonExposure;
    r.row222Dose = d.DoseRadon;
    if (hasFastRadon) {
        r.row222FastMin = d.RadonFastMinimum;
        r.row222FastMax = d.RadonFastMaximum;
        r.row222FastAvg = d.RadonFastAverage;
        r.row222FastAvgError = d.RadonFastAverageError;
        r.row222FastExp = d.RadonFastExposure;
        r.row222FastDose = d.DoseRadonFast;
    } else {
        // A report template may use the fast-radon placeholders for any
        // instrument: it gets "no value", never numbers of an earlier set.
        r.row222FastMin = r.row222FastMax = r.row222FastAvg = r.row222FastAvgError = -1.0;
        r.row222FastExp = r.row222FastDose = -1.0;
    }
    r.row222PAECMin = d.RadonPAECMinimum;
    r.row222PAECMax = d.RadonPAECMaximum;
    r.row222PAEC = d.RadonPAECAverage;
    r.row222PAECError = d.RadonPAECAverageError;
    r.row222PAEE = d.RadonPAECExposure;
    r.row220Min = d.ThoronMinimum;
    r.row220Max = d.ThoronMaximum;
    r.row220Avg = d.ThoronAverage;
    r.row220AvgError = d.ThoronAverageError;
    r.row220Exp = d.ThoronExposure;
    r.row220PAECMin = d.ThoronPAECMinimum;
    r.row220PAECMax = d.ThoronPAECMaximum;
    r.row220PAEC = d.ThoronPAECAverage;
    r.row220PAECError = d.ThoronPAECAverageError;
    r.row220PAEE = d.ThoronPAECExposure;
    r.row220Dose = d.DoseThoron;
    // A sum with a marker in it is no result either.
    auto sum = [](Real a, Real b) { return IsNoValue(a) || IsNoValue(b) ? -1.0 : a + b; };
    r.rowTotalPAEE = sum(d.RadonPAECExposure, d.ThoronPAECExposure);
    r.rowTotalDose = sum(d.DoseRadon, d.DoseThoron);
    return r;
}

TDateTime RoundToWholeSecond(TDateTime dateTime)
{
    const std::int64_t ms = DateUtils::ToMilliseconds(dateTime);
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
    if (h != 0 || mi != 0 || s != 0) text += QString::asprintf("T%02d:%02d:%02d", h, mi, s);
    return text;
}

TResultsColumnGroups ResultsColumnGroupsFromMetaList(const TMetaList& metaList)
{
    TResultsColumnGroups g;
    for (const TMetaRecord& m : metaList) {
        if (!m.isValid) continue;
        TResultsColumnGroups::Group* group = nullptr;
        if (m.Name == "sRadon" || m.Name == "RadonEEC")
            group = &g.radon;
        else if (m.Name == "RadonFast")
            group = &g.radonFast;
        else if (m.Name == "sThoron")
            group = &g.thoron;
        else if (m.Name == "RadonPAEC")
            group = &g.radonPaec;
        else if (m.Name == "ThoronPAEC")
            group = &g.thoronPaec;
        if (!group) continue;
        if (m.Visible || m.SmoothedVisible || m.IntegralVisible) group->shown = true;
        // Of two records for one group, the later one decides these.
        group->errorColumn = m.ErrorBarsVisible;
        group->exposureColumns = m.IntegralVisible;
    }
    return g;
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
    const bool radonSlowValid = va[viRadon], radonFastValid = va[viRadonFast], thoronValid = va[viThoron],
               paecValid = va[viThoronPAEC];
    const TResultsColumnGroups groups = ResultsColumnGroupsFromMetaList(metaList);

    const QString radonFormat = QString::fromStdString(units.RadonFormatString);
    const QString expFormat = QString::fromStdString(units.ExpFormatString);
    const QString doseFormat = QString::fromStdString(units.DoseFormatString);
    const QString inPercent = Tr("in ") + QStringLiteral("%");

    // A cell whose number is a marker (no value, a period without records)
    // shows "-" instead.
    const QString dash = QStringLiteral("-");
    auto number = [dash](const QString& format, Integer samples, Real v) {
        const std::optional<Real> x = StatisticValue(samples, v);
        return x ? Format(format, {*x}) : dash;
    };
    // V: a value whose error is −1 lies below the detection limit; "<" marks
    // it only where there is a value to mark.
    auto value = [=](const TResultsRow& r, Real v, Real e) {
        QString t = number(radonFormat, r.rowNo, v);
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

    if (radonSlowValid && groups.radon.shown) {
        cols.push_back({Tr("Radon avg."), InUnit(units.RnUnitString),
                        [=](const TResultsRow& r) { return value(r, r.row222Avg, r.row222AvgError); }});
        if (groups.radon.errorColumn)
            cols.push_back({Tr("Radon avg. error"), inPercent,
                            [=](const TResultsRow& r) { return error(r, r.row222Avg, r.row222AvgError); }});
        if (groups.radon.exposureColumns) {
            cols.push_back({Tr("Radon exp."), InUnit(units.ExpUnitString),
                            [=](const TResultsRow& r) { return exp(r, r.row222Exp); }});
            cols.push_back({Tr("Radon dose"), InUnit(units.DoseUnitString),
                            [=](const TResultsRow& r) { return dose(r, r.row222Dose); }});
        }
    }
    if (radonFastValid && groups.radonFast.shown) {
        cols.push_back({Tr("Radon fast avg."), InUnit(units.RnUnitString),
                        [=](const TResultsRow& r) { return value(r, r.row222FastAvg, r.row222FastAvgError); }});
        if (groups.radonFast.errorColumn)
            cols.push_back({Tr("Radon fast avg. error"), inPercent,
                            [=](const TResultsRow& r) { return error(r, r.row222FastAvg, r.row222FastAvgError); }});
        if (groups.radonFast.exposureColumns) {
            cols.push_back({Tr("Radon fast exp."), InUnit(units.ExpUnitString),
                            [=](const TResultsRow& r) { return exp(r, r.row222FastExp); }});
            cols.push_back({Tr("Radon fast dose"), InUnit(units.DoseUnitString),
                            [=](const TResultsRow& r) { return dose(r, r.row222FastDose); }});
        }
    }
    if (thoronValid && groups.thoron.shown) {
        cols.push_back({Tr("Thoron avg."), InUnit(units.RnUnitString),
                        [=](const TResultsRow& r) { return value(r, r.row220Avg, r.row220AvgError); }});
        if (groups.thoron.errorColumn)
            cols.push_back({Tr("Thoron avg. error"), inPercent,
                            [=](const TResultsRow& r) { return error(r, r.row220Avg, r.row220AvgError); }});
        if (groups.thoron.exposureColumns)
            cols.push_back({Tr("Thoron exp."), InUnit(units.ExpUnitString),
                            [=](const TResultsRow& r) { return exp(r, r.row220Exp); }});
    }
    if (paecValid && groups.radonPaec.shown) {
        cols.push_back({Tr("Radon PAEC avg."), InUnit(units.PAECUnitString),
                        [=](const TResultsRow& r) { return value(r, r.row222PAEC, r.row222PAECError); }});
        if (groups.radonPaec.errorColumn)
            cols.push_back({Tr("Radon PAEC avg. error"), inPercent,
                            [=](const TResultsRow& r) { return error(r, r.row222PAEC, r.row222PAECError); }});
        if (groups.radonPaec.exposureColumns) {
            cols.push_back({Tr("Radon PAEE"), InUnit(units.PAECExpUnitString),
                            [=](const TResultsRow& r) { return exp(r, r.row222PAEE); }});
            cols.push_back({Tr("Radon dose"), InUnit(units.DoseUnitString),
                            [=](const TResultsRow& r) { return dose(r, r.row222Dose); }});
        }
    }
    if (paecValid && groups.thoronPaec.shown) {
        cols.push_back({Tr("Thoron PAEC avg."), InUnit(units.PAECUnitString),
                        [=](const TResultsRow& r) { return value(r, r.row220PAEC, r.row220PAECError); }});
        if (groups.thoronPaec.errorColumn)
            cols.push_back({Tr("Thoron PAEC avg. error"), inPercent,
                            [=](const TResultsRow& r) { return error(r, r.row220PAEC, r.row220PAECError); }});
        if (groups.thoronPaec.exposureColumns) {
            cols.push_back({Tr("Thoron PAEE"), InUnit(units.PAECExpUnitString),
                            [=](const TResultsRow& r) { return exp(r, r.row220PAEE); }});
            cols.push_back({Tr("Thoron dose"), InUnit(units.DoseUnitString),
                            [=](const TResultsRow& r) { return dose(r, r.row220Dose); }});
        }
    }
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
    m_cells.assign(size_t(rowCount), std::vector<QString>(cols.size()));
    // Without any element there is no total to show: the Total row then
    // holds the numbers of no record rather than reading past the set.
    TotalIntegral = set.empty() ? TIntegralData{} : set.back();
    FSummary = ResultsRowFromIntegral(TotalIntegral, radonFastValid);
    const int last = rowCount - 1;
    for (size_t c = 0; c < cols.size(); ++c) {
        m_cells[0][c] = cols[c].label;
        m_cells[1][c] = cols[c].unit;
        if (cols[c].text) m_cells[size_t(last)][c] = cols[c].text(FSummary);
    }
    m_cells[size_t(last)][0] = Tr("Total");

    if (set.size() != periods.size() + 1)
        throw EResultsLengthMismatch(
            Tr("FIntegrationSet and FIntegralData do not have the same lengths").toStdString() + " (FrmCalc, 759)");

    FResults.assign(periods.size(), TResultsRow{});
    for (size_t i = 0; i < periods.size(); ++i) {
        TResultsRow row = ResultsRowFromIntegral(set[i], radonFastValid);
        row.rowStart = periods[i].StartDateTime;
        row.rowEnd = periods[i].EndDateTime;
        FResults[i] = row;
        auto& cells = m_cells[2 + i];
        cells[0] = PeriodBoundaryText(row.rowStart);
        cells[1] = PeriodBoundaryText(row.rowEnd);
        for (size_t c = 2; c < cols.size(); ++c) cells[c] = cols[c].text(row);
    }
    m_warning = !TotalIntegral.DataOfOneCampaign;
}
