#pragma once
// The results table of the calculation page without any widget: from the
// statistics of every evaluated period plus the TOTAL element it builds the
// numbers of each row (what the workbook report writes) and the texts of
// every cell (what the grid shows). Only the quantities the instrument
// measures and the chart currently shows get columns.

#include "GlobalDefinitions.h"
#include "MeasuredQuantities.h"

#include <QString>

#include <stdexcept>
#include <vector>

// The numbers of one grid row. −1.0 means "no value"; errors are relative,
// in percent.
struct TResultsRow {
    TDateTime rowStart = 0;
    TDateTime rowEnd = 0;
    Real rowTime = 0;  // hours
    Integer rowNo = 0;
    Real row222Min = 0, row222Max = 0, row222Avg = 0, row222AvgError = 0;
    Real row222Exp = 0;
    Real row222Dose = 0;
    Real row222FastMin = 0, row222FastMax = 0, row222FastAvg = 0, row222FastAvgError = 0;
    Real row222FastExp = 0;
    Real row222FastDose = 0;
    Real row222PAECMin = 0, row222PAECMax = 0, row222PAEC = 0, row222PAECError = 0;
    Real row222PAEEMin = 0, row222PAEEMax = 0;
    Real row222PAEE = 0;
    Real row220Min = 0, row220Max = 0, row220Avg = 0, row220AvgError = 0;
    Real row220Exp = 0;
    Real row220PAECMin = 0, row220PAECMax = 0;
    Real row220PAEC = 0, row220PAECError = 0;
    Real row220PAEE = 0;
    Real row220Dose = 0;
    Real rowTotalPAEE = 0;
    Real rowTotalDose = 0;
    bool operator==(const TResultsRow&) const = default;
};
using TResults = std::vector<TResultsRow>;

// The fields of a row that hold one measured quantity's numbers (nullptr:
// the row keeps none of that kind). Indexed like the quantity table.
struct TResultsRowQuantity {
    using Field = Real TResultsRow::*;
    Field Minimum = nullptr, Maximum = nullptr, Average = nullptr, AverageError = nullptr, Exposure = nullptr,
          Dose = nullptr;
};
const TResultsRowQuantity& ResultsRowQuantity(int metaIndex);

// Raised when the statistics do not hold exactly one element more (the
// total) than there are periods.
class EResultsLengthMismatch : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The numbers of a row from a period's (or the whole's) statistics. The
// fast-radon fields are only taken when the data set measures fast radon;
// otherwise they hold −1.0 ("no value").
TResultsRow ResultsRowFromIntegral(const TIntegralData& data, bool hasFastRadon);

// The date and time rounded to the nearest whole second (halves away from 0).
TDateTime RoundToWholeSecond(TDateTime dateTime);

// "2024-03-01T08:30:00"; a time of exactly midnight gives the date alone.
// Whole seconds, rounded.
QString PeriodBoundaryText(TDateTime dateTime);

// Which column groups the chart shows, from the series descriptions.
struct TResultsColumnGroups {
    struct Group {
        bool shown = false;
        bool errorColumn = false;
        bool exposureColumns = false;
    };
    Group radon, radonFast, thoron, radonPaec, thoronPaec;
    // The group of a quantity (TMetaIndex); nullptr for one without.
    Group* Of(int metaIndex) { return GroupOf(*this, metaIndex); }
    const Group* Of(int metaIndex) const { return GroupOf(*this, metaIndex); }

private:
    template <class Self>
    static auto GroupOf(Self& self, int metaIndex) -> decltype(&self.radon)
    {
        switch (metaIndex) {
        case miRadon: return &self.radon;
        case miRadonFast: return &self.radonFast;
        case miThoron: return &self.thoron;
        case miRadonPAEC: return &self.radonPaec;
        case miThoronPAEC: return &self.thoronPaec;
        default: return nullptr;
        }
    }
};
// The quantity whose column group a series (by its Name) counts for; -1
// for none.
int GridGroupOfSeries(const std::string& name);
TResultsColumnGroups ResultsColumnGroupsFromMetaList(const TMetaList& metaList);

class TResultsGrid {
public:
    // Rebuilds every cell, FResults, TotalIntegral and FSummary. The label,
    // unit and Total rows are written first; when `integralDataSet` does not
    // have exactly one element more than `integrationSet`, raises
    // EResultsLengthMismatch and leaves the period rows and FResults as they
    // were before.
    void Rebuild(const TIntegralDataSet& integralDataSet, const TIntegrationSet& integrationSet,
                 const TMetaList& metaList, const TSensorValidityMatrix& validity, const TPhysicalUnits& units);

    int RowCount() const { return int(m_cells.size()); }
    int ColumnCount() const { return m_columnCount; }
    int LastRow() const { return RowCount() - 1; }
    int LastCol() const { return m_columnCount - 1; }
    // Empty outside the grid.
    QString Cell(int col, int row) const;

    const TResults& Results() const { return FResults; }
    const TResultsRow& Summary() const { return FSummary; }
    const TIntegralData& Total() const { return TotalIntegral; }
    // A copy of FResults[index]; a default row outside.
    TResultsRow GetResultsRow(int index) const;

    // The warning that the whole spans more than one campaign.
    bool WarningVisible() const { return m_warning; }
    static QString WarningHint();

private:
    std::vector<std::vector<QString>> m_cells;  // [row][col]
    int m_columnCount = 0;
    TResults FResults;
    TResultsRow FSummary;
    TIntegralData TotalIntegral;
    bool m_warning = false;
};
