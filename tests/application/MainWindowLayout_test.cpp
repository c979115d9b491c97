// Where the main window puts its panels: the tool bar stays at the top of
// an empty window, and a docked spectrum window fills the dock panel.

#include "MainWindow.h"

#include "DockPanel.h"
#include "ProgramEntry.h"

#include "../configuration/ConfigFixture.h"
#include "CorvantilexConfig.h"
#include "FakePrompts.h"
#include "FrmChart.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"
#include "SpectrumDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSplitter>
#include <qcustomplot.h>
#include <QFrame>

using namespace RawData;

namespace {

class MainWindowLayoutTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        seedUserSettings([](TAppConfig& c) { c.SetZrsIp(QString()); });
    }
    FakePrompts prompts;
};

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST_F(MainWindowLayoutTest, ToolBarStaysAtTheTopWhileNoDataAreShown)
{
    TMainWindow w;
    w.resize(1100, 800);
    w.show();
    Settle();
    ASSERT_TRUE(w.jvpgcntrlMain->isHidden());
    EXPECT_EQ(w.pnlToolbar->y(), 0);
    EXPECT_LT(w.pnlToolbar->height(), 100);
}

TEST_F(MainWindowLayoutTest, DockedSpectrumWindowFillsThePanel)
{
    // Docked, the spectrum window lies in the panel's layout; the main window
    // hands it back when it goes, and its owner destroys it.
    TProgramServices services;
    services.SpectrumWindow = std::make_unique<TSpectrumWindow>();
    QPointer<TSpectrumWindow> spectrum = services.SpectrumWindow.get();
    {
        TMainWindow w(&services);
        w.resize(1200, 800);
        w.show();
        w.DockSpectrumWindow();
        Builder b(2, 4, 22);
        b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(4711);
        const TRealTime t0 = Time(2024, 3, 1, 10, 0);
        for (int m : {0, 10, 20, 30}) b.Record(After(t0, m), 10, Counter(100 + m));
        const QString file = env.path("q.qdx");
        ASSERT_EQ(WriteQdxFile(file, b.Build()), 0);
        ASSERT_TRUE(w.OpenFile(file, false));
        w.DisplaySpectrum();
        Settle();
        ASSERT_TRUE(spectrum->isVisible());
        EXPECT_FALSE(spectrum->isWindow());
        QWidget* site = spectrum->parentWidget();
        ASSERT_NE(site, nullptr);
        EXPECT_FALSE(site->isWindow());
        EXPECT_EQ(site->window(), &w);
        EXPECT_GE(site->width(), w.PanelDock->width() - 4);
        EXPECT_GE(spectrum->height(), w.PanelDock->height() / 2);
    }
    ASSERT_FALSE(spectrum.isNull());
    EXPECT_EQ(spectrum->parentWidget(), nullptr);
}

// The chart tab at small window sizes, with the spectrum docked: nothing on
// the chart overlaps (legend entries, the log-scale box, the smoothing box)
// and the time chart keeps the larger part of the tab.
TEST_F(MainWindowLayoutTest, ChartTabFitsSmallWindowsWithTheSpectrumDocked)
{
    TProgramServices services;
    services.SpectrumWindow = std::make_unique<TSpectrumWindow>();
    QPointer<TSpectrumWindow> spectrum = services.SpectrumWindow.get();
    const QString file = env.path("week.qdx");
    ASSERT_EQ(WriteQdxFile(file, RealisticWeek(Time(2024, 3, 4, 1, 0))), 0);
    {
        TMainWindow w(&services);
        for (const QSize size : {QSize(1024, 600), QSize(800, 600), QSize(992, 713)}) {
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            w.resize(size);
            w.show();
            if (!w.SpectrumVisible()) {
                w.DockSpectrumWindow();
                ASSERT_TRUE(w.OpenFile(file, false));
                w.DisplaySpectrum();
            }
            Settle();
            TChartFrame& chart = *w.FrmChart;
            chart.chtMain->replot();
            Settle();
            ASSERT_TRUE(w.SpectrumVisible());
            const QRect box = chart.chkLogScale->geometry().united(chart.cmbfltSmoothing->geometry());
            QCPLegend* legend = chart.chtMain->legend;
            ASSERT_GT(legend->itemCount(), 10);
            for (int i = 0; i < legend->itemCount(); ++i) {
                const QRect item = legend->item(i)->outerRect();
                EXPECT_FALSE(item.intersects(box)) << "legend entry " << i;
                EXPECT_TRUE(chart.chtMain->rect().contains(item)) << "legend entry " << i;
            }
            EXPECT_FALSE(chart.chkLogScale->geometry().intersects(chart.cmbfltSmoothing->geometry()));
            EXPECT_TRUE(chart.chtMain->rect().contains(box));
            // The time chart keeps the larger part of the tab beside the docked
            // spectrum, and its plot most of the chart.
            EXPECT_GE(chart.width(), w.SplitterDock->width() / 2);
            // Beside four vertical axes and the legend: a quarter of an 800
            // pixel window's chart, two fifths from the designed size on.
            EXPECT_GE(chart.PlotRect().width(), size.width() >= 992 ? chart.width() * 2 / 5 : chart.width() / 4);
        }
    }
    // Gone with the main window while it sat docked in its panel.
    if (!spectrum) (void)services.SpectrumWindow.release();
}

}  // namespace
