// The program's single windows as the entry creates them: each is destroyed
// once, by its owner, whatever the main window did with it (the spectrum
// window docked, floating or closed), and only the main window keeps the
// program running.

#include "ProgramEntry.h"

#include "../configuration/ConfigFixture.h"
#include "About.h"
#include "ClientArea.h"
#include "CorvantilexConfig.h"
#include "DataFooter.h"
#include "DockPanel.h"
#include "DoseCoefficients.h"
#include "FakePrompts.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "FrmInstrumentList.h"
#include "MainWindow.h"
#include "OlderFileFormats.h"
#include "PellixControlPanel.h"
#include "PythonEngine.h"
#include "RawDataBuilders.h"
#include "SpectrumDisplay.h"
#include "WearixControlPanel.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <future>

using namespace RawData;

namespace {

class ProgramEntryTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        seedUserSettings([](TAppConfig& c) {
            c.SetLegacyOn(0);
            // No service answers here: the list reports it once and goes on.
            c.SetZrsIp(QStringLiteral("127.0.0.1"));
            c.SetZrsPort(QStringLiteral("9"));
        });
    }

    std::unique_ptr<TProgramServices> Create()
    {
        auto s = CreateProgramServices();
        // The entry installs the real settings windows; the test's answer.
        ConfigFixture::SetUp();
        return s;
    }

    QString DataFile()
    {
        Builder b(2, 4, 22);
        b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(4711);
        const TRealTime t0 = Time(2024, 3, 1, 10, 0);
        for (int m : {0, 10, 20, 30}) b.Record(After(t0, m), 10, Counter(100 + m));
        const QString p = env.path("q.qdx");
        EXPECT_EQ(WriteQdxFile(p, b.Build()), 0);
        return p;
    }

    FakePrompts prompts;
};

TEST_F(ProgramEntryTest, EveryWindowIsDestroyedOnceByItsOwner)
{
    enum Spectrum { NeverShown, Docked, Floating, Closed };
    for (Spectrum how : {NeverShown, Docked, Floating, Closed}) {
        SCOPED_TRACE(int(how));
        std::unique_ptr<TProgramServices> s = Create();
        TMainWindow& w = *s->MainWindow;
        w.show();
        ASSERT_TRUE(w.OpenFile(DataFile(), false));
        QPointer<TSpectrumWindow> spectrum = s->SpectrumWindow.get();
        if (how != NeverShown) w.DisplaySpectrum();
        if (how == Floating) spectrum->setFloating(true);
        if (how == Closed) w.DisplaySpectrum();
        QApplication::processEvents();
        ASSERT_EQ(spectrum->isFloating(), how == Floating);
        ASSERT_EQ(spectrum->isHidden(), how == NeverShown || how == Closed);

        // The main window goes first and hands the spectrum window back.
        s->MainWindow.reset();
        ASSERT_FALSE(spectrum.isNull()) << "the main window destroyed a window it does not own";
        EXPECT_EQ(spectrum->parentWidget(), nullptr);
        EXPECT_TRUE(spectrum->isHidden());
        s.reset();
        EXPECT_TRUE(spectrum.isNull());
    }
}

TEST_F(ProgramEntryTest, ClosingTheMainWindowEndsTheProgramWhileOtherWindowsAreOpen)
{
    // The message loop as the entry runs it; a guard ends it if the program
    // would keep running.
    auto run = [](const std::function<void()>& inLoop) {
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            QApplication::quit();
        });
        guard.start(5000);
        QTimer::singleShot(0, inLoop);
        QApplication::exec();
        return !guardFired;
    };
    std::unique_ptr<TProgramServices> s = Create();
    TMainWindow& w = *s->MainWindow;
    w.show();
    s->AboutBox->show();
    s->DoseCoefficientWindow->show();
    // Closing another window first ends nothing; closing the main window
    // ends the loop although the About box is still open.
    bool runningAfterAboutClosed = false;
    EXPECT_TRUE(run([&] {
        s->DoseCoefficientWindow->close();
        QTimer::singleShot(100, [&] {
            runningAfterAboutClosed = true;
            w.close();
        });
    }));
    EXPECT_TRUE(runningAfterAboutClosed);
}

// The program's own start: the main window's first frame needs neither the
// other single windows nor the instrument list; both follow it, wired as
// when they are made at once.
TEST_F(ProgramEntryTest, TheMainWindowShowsBeforeTheOtherWindowsAndTheList)
{
    std::unique_ptr<TProgramServices> s = CreateProgramServicesShowingFirst();
    ConfigFixture::SetUp();
    TMainWindow& w = *s->MainWindow;
    EXPECT_FALSE(s->AboutBox);
    EXPECT_FALSE(s->SpectrumWindow);
    EXPECT_FALSE(s->dmRegServerApi);
    EXPECT_FALSE(s->Engine->IsInitialized());
    // The hidden chart and calculation pages too.
    EXPECT_FALSE(w.frmclc);
    EXPECT_FALSE(w.tsCalc->findChild<TFrameCalc*>());
    EXPECT_FALSE(w.FrmChart);
    EXPECT_FALSE(w.PanelDock);
    EXPECT_FALSE(w.grdpnlValues);
    EXPECT_FALSE(w.tsChart->findChild<TChartFrame*>());
    // Before they come, the window's commands find nothing and do nothing.
    w.actAbout->trigger();
    w.DisplaySpectrum();

    int frames = 0;
    QObject::connect(&w, &TMainWindow::firstFrameShown, [&] { ++frames; });
    w.show();
    for (int i = 0; i < 500 && !s->SpectrumWindow; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(frames, 1);
    ASSERT_TRUE(s->SpectrumWindow);
    ASSERT_TRUE(w.frmclc);
    EXPECT_EQ(w.frmclc->parentWidget(), w.tsCalc);
    ASSERT_TRUE(w.FrmChart);
    EXPECT_TRUE(w.tsChart->isAncestorOf(w.FrmChart));
    EXPECT_TRUE(w.tsChart->isAncestorOf(w.grdpnlValues));
    // The chart menu and tool bar commands reach the chart frame made now.
    EXPECT_FALSE(w.actChartToolbar->isChecked());
    w.actChartToolbar->trigger();
    EXPECT_FALSE(w.FrmChart->ChartToolbar()->isHidden());
    EXPECT_TRUE(w.actChartToolbar->isChecked());
    w.actChartToolbar->trigger();
    EXPECT_TRUE(w.FrmChart->ChartToolbar()->isHidden());
    EXPECT_TRUE(s->Engine->IsInitialized());
    // No service package here: the list says so on itself.
    EXPECT_FALSE(w.frmnstrmntlst->toolTip().isEmpty());
    EXPECT_EQ(w.Spectrum(), s->SpectrumWindow.get());
    EXPECT_EQ(s->PellixControlWindow->RegServerApi(), s->dmRegServerApi.get());
    EXPECT_EQ(s->WearixControlWindow->DoseWindow(), s->DoseCoefficientWindow.get());
    w.actAbout->trigger();
    EXPECT_TRUE(s->AboutBox->isVisible());
    w.actAbout->trigger();

    // Data shown later reach the spectrum window docked beside the chart.
    ASSERT_TRUE(w.OpenFile(DataFile(), false));
    w.DisplaySpectrum();
    QApplication::processEvents();
    EXPECT_TRUE(w.SpectrumVisible());
    EXPECT_TRUE(w.PanelDock->Docks(s->SpectrumWindow.get()));

    // A second exposure starts nothing again.
    w.hide();
    w.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(frames, 1);
    s->MainWindow.reset();
    s.reset();
}

// Data that come before the first frame (a file argument on a slow screen)
// find the calculation page made at once, with what the start hands it.
TEST_F(ProgramEntryTest, DataBeforeTheFirstFrameMakeTheCalculationPageAtOnce)
{
    seedUserSettings([](TAppConfig& c) {
        c.SetLegacyOn(0);
        c.SetZrsIp(QStringLiteral("127.0.0.1"));
        c.SetZrsPort(QStringLiteral("9"));
        c.SetTemplate(QStringLiteral("Protocol.xlsx"));
    });
    std::unique_ptr<TProgramServices> s = CreateProgramServicesShowingFirst();
    ConfigFixture::SetUp();
    TMainWindow& w = *s->MainWindow;
    ASSERT_FALSE(w.frmclc);
    const QString file = DataFile();
    ASSERT_TRUE(w.OpenFile(file, false));
    ASSERT_TRUE(w.frmclc);
    EXPECT_EQ(w.frmclc->FileName(), QFileInfo(file).fileName());
    EXPECT_EQ(w.frmclc->IntegralDataSet().size(), w.SharedData().IntegralDataSet().size());
    EXPECT_FALSE(w.frmclc->IntegralDataSet().empty());
    TFrameCalc* made = w.frmclc;

    // Shown later: the page is the same, and it gets the settings' template.
    int frames = 0;
    QObject::connect(&w, &TMainWindow::firstFrameShown, [&] { ++frames; });
    w.show();
    for (int i = 0; i < 500 && !s->SpectrumWindow; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(frames, 1);
    EXPECT_EQ(w.frmclc, made);
    EXPECT_EQ(w.frmclc->Template(), QStringLiteral("Protocol.xlsx"));
    s->MainWindow.reset();
    s.reset();
}

// Data that come before the first frame find the chart page (chart, dock
// panel, footer) made at once and showing them, as when it is made with the
// window; the first frame keeps that page.
TEST_F(ProgramEntryTest, DataBeforeTheFirstFrameMakeTheChartPageAtOnce)
{
    const QString file = DataFile();
    std::unique_ptr<TProgramServices> at = Create();
    TMainWindow& atOnce = *at->MainWindow;
    ASSERT_TRUE(atOnce.OpenFile(file, false));

    std::unique_ptr<TProgramServices> s = CreateProgramServicesShowingFirst();
    ConfigFixture::SetUp();
    TMainWindow& w = *s->MainWindow;
    ASSERT_FALSE(w.FrmChart);
    ASSERT_TRUE(w.OpenFile(file, false));
    ASSERT_TRUE(w.FrmChart);
    ASSERT_TRUE(w.grdpnlValues);
    ASSERT_TRUE(w.PanelDock);
    EXPECT_TRUE(w.tsChart->isAncestorOf(w.FrmChart));
    EXPECT_EQ(&w.FrmChart->MeasurementData(), &w.SharedData().MeasurementData());
    EXPECT_EQ(w.FrmChart->CampaignStartIndex(), atOnce.FrmChart->CampaignStartIndex());
    EXPECT_EQ(w.FrmChart->CampaignLength(), atOnce.FrmChart->CampaignLength());
    EXPECT_EQ(w.FrmChart->chtMain->graphCount(), atOnce.FrmChart->chtMain->graphCount());
    for (QLabel* TDataFooter::*label : {&TDataFooter::lblDevNumber, &TDataFooter::lblPeriod,
                                        &TDataFooter::lblTotalRecords, &TDataFooter::lblTotalRecordsItem})
        EXPECT_EQ((w.grdpnlValues->*label)->text(), (atOnce.grdpnlValues->*label)->text());
    EXPECT_TRUE(w.grdpnlValues->lblDevNumber->text().contains(QStringLiteral("4711")));
    EXPECT_EQ(w.PanelDock->fPanelDockWidth, atOnce.PanelDock->fPanelDockWidth);
    EXPECT_EQ(w.jvpgcntrlMain->currentWidget(), w.tsChart);
    at.reset();
    TChartFrame* made = w.FrmChart;

    int frames = 0;
    QObject::connect(&w, &TMainWindow::firstFrameShown, [&] { ++frames; });
    w.show();
    for (int i = 0; i < 500 && !s->SpectrumWindow; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(frames, 1);
    EXPECT_EQ(w.FrmChart, made);
    EXPECT_EQ(w.tsChart->findChildren<TChartFrame*>().size(), 1);
    EXPECT_TRUE(w.PanelDock->Docks(s->SpectrumWindow.get()));
    s->MainWindow.reset();
    s.reset();
}

// The start picture drawn on another thread is the one the client area
// draws itself.
TEST(ClientArea, TheStartPictureDrawnOnAnotherThreadIsTheSame)
{
    TClientArea own;
    TClientArea handed(nullptr, std::async(std::launch::async, [] { return DrawStartPicture(); }).share());
    ASSERT_FALSE(own.Picture().isNull());
    EXPECT_EQ(handed.Picture(), own.Picture());
    // A picture that could not be drawn there is drawn here.
    std::promise<QImage> failed;
    failed.set_value(QImage());
    TClientArea fallback(nullptr, failed.get_future().share());
    EXPECT_EQ(fallback.Picture(), own.Picture());
}

}  // namespace
