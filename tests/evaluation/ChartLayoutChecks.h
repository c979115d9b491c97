#pragma once
// Checks of the chart frame's layout shared by the frame's and the main
// window's tests: legend entries whole and clear of the two boxes under the
// legend, vertical axis titles clear of each other.

#include "FrmChart.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>

#include <algorithm>
#include <vector>

namespace ChartLayoutChecks {

// Where the legend's entries and the two boxes under it lie on a chart of
// every size, and how far along the vertical span of the chart each vertical
// axis title reaches (it is drawn centred on its plot).
struct TitleSpan {
    QCPAxis* axis;
    bool upper;
    int top, bottom;
};

inline std::vector<TitleSpan> AxisTitleSpans(TChartFrame& f)
{
    std::vector<TitleSpan> spans;
    for (QCPAxisRect* r : {f.UpperRect(), f.LowerRect()}) {
        if (!r->visible() || r->rect().height() <= 0) continue;
        for (QCPAxis* a : r->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
            if (!a->visible() || a->label().isEmpty()) continue;
            // A title on two lines reaches as far as its longer line.
            int length = 0;
            for (const QString& line : a->label().split(QLatin1Char('\n')))
                length = std::max(length, QFontMetrics(a->labelFont()).horizontalAdvance(line));
            const int centre = r->rect().center().y();
            spans.push_back({a, r == f.UpperRect(), centre - length / 2, centre + (length + 1) / 2});
        }
    }
    return spans;
}

inline void ExpectTidyChart(TChartFrame& f)
{
    QCPLegend* legend = f.chtMain->legend;
    const QRect boxes = f.chkLogScale->geometry().united(f.cmbfltSmoothing->geometry());
    ASSERT_GT(legend->itemCount(), 10);
    for (int k = 0; k < legend->itemCount(); ++k) {
        // Two columns leave empty cells at the end of the second.
        if (!legend->item(k)) continue;
        const QRect item = legend->item(k)->outerRect();
        EXPECT_LE(legend->item(k)->minimumOuterSizeHint().width(), item.width()) << "legend entry " << k << " cut";
        EXPECT_FALSE(item.intersects(boxes)) << "legend entry " << k;
        EXPECT_TRUE(f.chtMain->rect().contains(item)) << "legend entry " << k;
    }
    EXPECT_TRUE(f.chtMain->rect().contains(boxes));
    EXPECT_FALSE(f.chkLogScale->geometry().intersects(f.cmbfltSmoothing->geometry()));
    EXPECT_GE(legend->outerRect().left(), f.PlotRect().right());
    // Titles on the same side of the two plots never meet, and none leaves
    // the chart.
    const auto spans = AxisTitleSpans(f);
    for (const TitleSpan& a : spans) {
        EXPECT_GE(a.top, 0) << a.axis->label().toStdString();
        EXPECT_LE(a.bottom, f.chtMain->height()) << a.axis->label().toStdString();
        for (const TitleSpan& b : spans)
            if (a.upper && !b.upper && a.axis->axisType() == b.axis->axisType())
                EXPECT_LT(a.bottom, b.top) << a.axis->label().toStdString() << " runs into "
                                           << b.axis->label().toStdString();
    }
}

}  // namespace ChartLayoutChecks
