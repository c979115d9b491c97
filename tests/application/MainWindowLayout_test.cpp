// Where the main window puts its panels: the tool bar stays at the top of
// an empty window, and a docked spectrum window fills the dock panel.

#include "MainWindow.h"

#include "About.h"
#include "AnalogSensorControlPanel.h"
#include "CorvantilexConfigWizard.h"
#include "DataFooter.h"
#include "DoseCoefficients.h"
#include "DockPanel.h"
#include "ProgramEntry.h"

#include "../configuration/ConfigFixture.h"
#include "../evaluation/ChartLayoutChecks.h"
#include "CorvantilexConfig.h"
#include "FakePrompts.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "Localizer.h"
#include "ResultsGridWidget.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"
#include "PellixControlPanel.h"
#include "SpectrumDisplay.h"
#include "WearixControlPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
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

// The chart tab as a user sees it on a screen of 800 x 600 (and 1024 x 600)
// with the window fitted to it, a week with climate values open, the
// cursor readout under the chart and the spectrum docked, in both languages
// and unit systems: whole legend entries clear of the boxes under them, axis
// titles apart, and a plot wide and high enough to read. At the designed
// size the chart is laid out as ever.
TEST_F(MainWindowLayoutTest, ChartTabOnSmallScreensKeepsItsPlotAndLegendReadable)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const QString file = env.path("week.qdx");
    ASSERT_EQ(WriteQdxFile(file, RealisticWeek(Time(2024, 3, 4, 1, 0))), 0);
    struct Case {
        QRect area;
        int language, units;
    };
    for (const Case& c : {Case{QRect(0, 0, 800, 600), 0, 0}, Case{QRect(0, 0, 800, 600), 1, 0},
                          Case{QRect(0, 0, 800, 600), 0, 1}, Case{QRect(0, 0, 800, 600), 1, 1},
                          Case{QRect(0, 0, 1024, 600), 1, 0}, Case{QRect(0, 0, 1920, 1050), 1, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2 language %3 units %4")
                         .arg(c.area.width())
                         .arg(c.area.height())
                         .arg(c.language)
                         .arg(c.units)
                         .toStdString());
        seedUserSettings([&](TAppConfig& s) {
            s.SetZrsIp(QString());
            s.SetLanguage(c.language);
            s.SetSystemOfUnits(c.units);
        });
        TProgramServices services;
        services.SpectrumWindow = std::make_unique<TSpectrumWindow>();
        QPointer<TSpectrumWindow> spectrum = services.SpectrumWindow.get();
        {
            TMainWindow w(&services);
            w.FitToArea(c.area);
            w.show();
            w.DockSpectrumWindow();
            ASSERT_TRUE(w.OpenFile(file, false));
            w.DisplaySpectrum();
            Settle();
            TChartFrame& chart = *w.FrmChart;
            // The readout under the chart is filled as after a mouse move
            // (the test's window is never the active one).
            chart.SetForegroundCheck([] { return true; });
            chart.RefreshChart();
            Settle();
            chart.chtMain->replot();
            Settle();
            ASSERT_TRUE(w.SpectrumVisible());
            ASSERT_TRUE(chart.IsSplit());
            ASSERT_GT(chart.pnlAnno->height(), 60);
            ChartLayoutChecks::ExpectTidyChart(chart);
            EXPECT_EQ(chart.chtMain->legend->columnCount(), 1);
            const QString title = chart.LeftAxis()->label();
            EXPECT_TRUE(title.endsWith(c.units ? QStringLiteral("[pCi/L]") : QStringLiteral("[Bq/m³]")))
                << title.toStdString();
            // Both plots keep room to read a curve in: a few days' ticks
            // across, a few grid lines up.
            EXPECT_GE(chart.PlotRect().width(), 150) << chart.PlotRect().width();
            EXPECT_GE(chart.LowerRect()->rect().height(), 60);
            EXPECT_GE(chart.UpperRect()->rect().height(), 60);
            if (c.area.width() > 1024) {
                EXPECT_FALSE(chart.ControlsBelowPlot());
                EXPECT_EQ(title, QStringLiteral("Aktivitätskonzentration [Bq/m³]"));
                EXPECT_EQ(w.PanelDock->PanelDockLimit(), w.SplitterDock->width() * TDockPanel::MaxPercent / 100);
            }
        }
        if (!spectrum) (void)services.SpectrumWindow.release();
    }
}

}  // namespace

// The window opens inside the screen's free area on any screen from 800 x
// 600 on, in either language, and every control of both pages can be
// reached: shown whole, or brought into sight by its page's scroll area.
// On a screen with room it keeps its designed size.
namespace {

// Shown whole: not clipped by a parent and inside the window's client area.
bool ShownWhole(QWidget* w)
{
    if (!w || !w->isVisible()) return false;
    const QRect inWindow(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return w->visibleRegion().boundingRect() == w->rect() && w->window()->rect().contains(inWindow);
}

// Scrolls the widget's scroll area (if any) to it, then looks.
bool Reachable(QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            const QPoint centre = w->mapTo(area->widget(), w->rect().center());
            area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
            Settle();
            break;
        }
    }
    return ShownWhole(w);
}

TCorvantilexBasicData TwoCampaigns()
{
    Builder b(2, 4, 22);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(4711);
    const TRealTime t0 = Time(2024, 3, 1, 10, 0);
    for (int m : {0, 10, 20, 45, 55, 65}) b.Record(After(t0, m), 10, Counter(100 + m));
    return b.Build();
}

}  // namespace

TEST_F(MainWindowLayoutTest, SmallScreensHoldTheWindowWithEveryControlReachable)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const QString file = env.path("two.qdx");
    ASSERT_EQ(WriteQdxFile(file, TwoCampaigns()), 0);
    struct Case {
        QRect area;
        int language;
    };
    // A task bar above takes part of the second 800 x 600 screen.
    for (const Case& c : {Case{QRect(0, 0, 800, 600), 0}, Case{QRect(0, 0, 800, 600), 1},
                          Case{QRect(0, 0, 1024, 600), 1}, Case{QRect(0, 32, 800, 568), 1}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2+%3 language %4")
                         .arg(c.area.width())
                         .arg(c.area.height())
                         .arg(c.area.top())
                         .arg(c.language)
                         .toStdString());
        seedUserSettings([&](TAppConfig& s) {
            s.SetZrsIp(QString());
            s.SetLanguage(c.language);
            s.SetLegacyOn(1);
        });
        TMainWindow w;
        w.FitToArea(c.area);
        w.show();
        ASSERT_TRUE(w.OpenFile(file, false));
        Settle();
        EXPECT_TRUE(c.area.contains(w.frameGeometry())) << w.frameGeometry().width() << "x"
                                                        << w.frameGeometry().height();
        EXPECT_LE(w.minimumHeight(), w.height());
        EXPECT_TRUE(ShownWhole(w.ActionMainMenuBar1));

        // Tool bar: each command has its button, or sits behind the bar's
        // extension button.
        QToolButton* extension = w.ActionToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        for (QAction* a : {w.AcInstrumentSetup, w.AcGetData, w.AcFileSaveAs, w.AcFileOpen, w.AcPrintReport,
                           w.AcExportText, w.actSpectrum}) {
            ASSERT_TRUE(a->isVisible()) << a->text().toStdString();
            EXPECT_TRUE(ShownWhole(w.ActionToolBar1->widgetForAction(a)) || ShownWhole(extension))
                << a->text().toStdString();
        }

        w.jvpgcntrlMain->setCurrentWidget(w.tsChart);
        Settle();
        EXPECT_TRUE(ShownWhole(w.cbbCampaigns));
        EXPECT_TRUE(ShownWhole(w.grdpnlValues->lblTotalRecords));

        w.jvpgcntrlMain->setCurrentWidget(w.tsCalc);
        Settle();
        TFrameCalc& calc = *w.frmclc;
        EXPECT_TRUE(ShownWhole(calc.edtTemplate));
        EXPECT_TRUE(ShownWhole(calc.btnReport));
        // Below the label and unit rows, the Total row is in sight.
        ResultsGridWidget& grid = *calc.strngrdResults;
        ASSERT_EQ(grid.rowCount(), 3);
        const int totalTop = grid.rowViewportPosition(2);
        EXPECT_GE(totalTop, grid.rowHeight(0) + grid.rowHeight(1));
        EXPECT_LE(totalTop + grid.rowHeight(2), grid.viewport()->height());
        for (QWidget* edit : std::initializer_list<QWidget*>{calc.edtTitle, calc.edtPerson, calc.dtpickerStart,
                                                             calc.dtpickerEndTime, calc.edtIcal, calc.chkIcal,
                                                             calc.edtPlace, calc.mmoComment, calc.edtPic, calc.edtFRn,
                                                             calc.edtDRn})
            EXPECT_TRUE(Reachable(edit)) << edit->objectName().toStdString();
    }
}

TEST_F(MainWindowLayoutTest, ScreensWithRoomKeepTheDesignedSize)
{
    TMainWindow w;
    const QRect area(0, 0, 1920, 1050);
    w.FitToArea(area);
    EXPECT_EQ(w.size(), QSize(TMainWindow::DesignedWidth, TMainWindow::DesignedHeight));
    EXPECT_EQ(w.minimumSize(), QSize(TMainWindow::MinimumWidth, TMainWindow::MinimumHeight));
    // Centred, frame included.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - area.center().x()), 8);

    // The placement rule on its own: designed size where it fits, else all
    // the area holds beside the frame, never off the area's top left.
    const QMargins frame(1, 20, 1, 1);
    struct Case {
        QRect area;
        QRect client;
        QSize minimum;
    };
    for (const Case& c : {Case{QRect(0, 0, 1920, 1080), QRect(464, 193, 992, 713), QSize(700, 600)},
                          Case{QRect(0, 0, 800, 600), QRect(1, 20, 798, 579), QSize(700, 579)},
                          Case{QRect(0, 0, 1024, 600), QRect(16, 20, 992, 579), QSize(700, 579)},
                          Case{QRect(100, 40, 700, 500), QRect(101, 60, 698, 479), QSize(698, 479)}}) {
        EXPECT_EQ(TMainWindow::FittedGeometry(c.area, frame), c.client);
        EXPECT_EQ(TMainWindow::FittedMinimumSize(c.area, frame), c.minimum);
    }
}

// The program's other windows fit a screen of 800 x 600 with room for a
// title bar, in either language.
TEST_F(MainWindowLayoutTest, OtherWindowsFitSmallScreens)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const QSize room(800 - 2 * 4, 600 - 32 - 4);
    for (int language : {0, 1}) {
        localizer.SetCultureIndex(language);
        TAboutBox about;
        TfrmConfigWizard wizard;
        TPellixControlWindow pellix;
        TWearixControlWindow wearix;
        TAnalogSensorControlWindow analog;
        TDoseCoefficientWindow dose;
        TSpectrumWindow spectrum;
        for (QWidget* w : std::initializer_list<QWidget*>{&about, &wizard, &pellix, &wearix, &analog, &dose, &spectrum}) {
            w->show();
            Settle();
            EXPECT_LE(w->width(), room.width()) << w->objectName().toStdString() << " language " << language;
            EXPECT_LE(w->height(), room.height()) << w->objectName().toStdString() << " language " << language;
            w->hide();
        }
    }
}
