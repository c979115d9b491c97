#pragma once
// The results grid of the calculation page: two fixed rows (labels, units)
// in money green, one row per evaluated period and the Total row in bold,
// underlined type on green. The numbers and texts come from TResultsGrid;
// the calculation page hosts the widget and its multiple-campaign warning.

#include "ResultsGrid.h"

#include <QTableWidget>

class ResultsGridWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit ResultsGridWidget(QWidget* parent = nullptr);

    static QColor MoneyGreen() { return QColor(192, 220, 192); }
    static constexpr int DefaultColumnWidth = 64;

    // Rebuilds the grid. A set that does not match the periods shows the
    // general error and keeps the period rows empty; returns false then.
    bool SetIntegralDataSet(const TIntegralDataSet& set, const TIntegrationSet& periods, const TMetaList& metaList,
                            const TSensorValidityMatrix& validity, const TPhysicalUnits& units);

    // The chart's series descriptions changed: the same statistics with the
    // new column choice.
    bool SetMetaList(const TMetaList& metaList);

    const TResultsGrid& Grid() const { return m_grid; }
    int LastRow() const { return m_grid.LastRow(); }
    int LastCol() const { return m_grid.LastCol(); }
    TResultsRow GetResultsRow(int index) const { return m_grid.GetResultsRow(index); }

signals:
    // The whole spans more than one campaign (the page shows its warning
    // image with `hint`).
    void multipleCampaignsChanged(bool multiple, const QString& hint);

private:
    // Rebuilds the grid from the stored inputs.
    bool Rebuild();
    void Fill();
    void FitColumns();
    TResultsGrid m_grid;
    // The inputs of the last rebuild.
    TIntegralDataSet m_set;
    TIntegrationSet m_periods;
    TMetaList m_metaList{};
    TSensorValidityMatrix m_validity;
    TPhysicalUnits m_units;
};
