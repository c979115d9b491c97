// The main window on the offscreen platform: start-up with and without
// settings, the action list, files shown with footer and campaign box, the
// dock panel, the chart menu and the window's shortcuts.

#include "MainWindow.h"

#include "DataFooter.h"

#include "DockPanel.h"

#include "../configuration/ConfigFixture.h"
#include "ChartKit.h"
#include "About.h"
#include "AnalogSensorControlPanel.h"
#include "AsciiExport.h"
#include "CorvantilexPrinter.h"
#include "DoseCoefficients.h"
#include "Errors.h"
#include "PellixControlPanel.h"
#include "PhysicalUnits.h"
#include "PlxComProgressWindow.h"
#include "RegServerApi.h"
#include "WearixControlPanel.h"
#include "WearixProgressDisplay.h"
#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "FakePrompts.h"
#include "FrmInstrumentList.h"
#include "OlderFileFormats.h"
#include "ProgramEntry.h"
#include "RawDataBuilders.h"
#include "SpectrumDisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>

#include <qcustomplot.h>

#include <utility>

using namespace RawData;

namespace {

class MainWindowTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        ApplicationTitle = "Tovek Corvantilex 8";
    }
    void TearDown() override
    {
        // The spectrum window goes first, as a window the main window does
        // not own.
        services.SpectrumWindow.reset();
        window.reset();
        ApplicationTitle.clear();
        ConfigFixture::TearDown();
    }

    // Settings in the user's registry, as a finished wizard leaves them.
    void seed(const std::function<void(TAppConfig&)>& change = {})
    {
        auto c = bare();
        c->SetValues(sample());
        c->SetZrsIp(QString());
        c->SetDataDirectory(env.path("data"));
        c->SetLegacyOn(0);
        c->SetLanguage(0);
        c->SetSystemOfUnits(0);
        if (change) change(*c);
        c->Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
        ASSERT_TRUE(c->SaveCurrentSettings());
    }

    TMainWindow& make()
    {
        window = std::make_unique<TMainWindow>(&services);
        return *window;
    }

    // A spectrum window among the services the main window reaches.
    TSpectrumWindow& spectrumWindow()
    {
        services.SpectrumWindow = std::make_unique<TSpectrumWindow>();
        return *services.SpectrumWindow;
    }

    QString write(const QString& name, const TCorvantilexBasicData& data)
    {
        const QString p = env.path(name);
        EXPECT_EQ(WriteQdxFile(p, data), 0);
        return p;
    }

    FakePrompts prompts;
    TProgramServices services;
    std::unique_ptr<TMainWindow> window;
};

// A key press as the keyboard delivers it: shortcuts get their chance first.
void KeyClick(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

void DoubleClick(QWidget* w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TCorvantilexBasicData ThreeCampaigns()
{
    Builder b(2, 4, 22);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(4711);
    const TRealTime t0 = Time(2024, 3, 1, 10, 0);
    for (int m : {0, 10, 20, 45, 55, 90, 100}) b.Record(After(t0, m), 10, Counter(100 + m));
    return b.Build();
}

}  // namespace

TEST_F(MainWindowTest, FirstStartRunsTheWizardAndStartsQuietly)
{
    wizard.action = [this](TAppConfig& c) {
        TConfigWizardAnswers a;
        a.Path = cftAuto;
        a.DataDirectory = env.path("data");
        a.ConfigDirectory = env.path("conf");
        c.ApplyWizardAnswers(a);
        c.MoveSettingsForWizard(a);
    };
    TMainWindow& w = make();
    ASSERT_EQ(wizard.firstStarts, (std::vector<bool>{true}));
    ASSERT_NE(w.ApplicationSettings(), nullptr);
    EXPECT_EQ(w.ApplicationSettings()->ZrsIp(), QStringLiteral("localhost"));
    EXPECT_EQ(w.ApplicationSettings()->ZrsPort(), QStringLiteral("8008"));
    EXPECT_EQ(w.frmnstrmntlst->ZrsIp(), QStringLiteral("localhost"));
    // No engine here: the list says why it is off, and no box was shown.
    EXPECT_FALSE(w.frmnstrmntlst->isEnabled());
    EXPECT_FALSE(w.frmnstrmntlst->toolTip().isEmpty());
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(w.Controller().PlaceholderOnly());
    EXPECT_EQ(w.PanelDock->fPanelDockWidth, 420);
    EXPECT_GE(w.minimumWidth(), 700);
    EXPECT_GE(w.minimumHeight(), 600);

    w.show();
    EXPECT_EQ(w.windowTitle(), QString::fromStdString(ApplicationTitle));
    EXPECT_TRUE(w.jvpgcntrlMain->isHidden());
    EXPECT_FALSE(w.jvpgcntrlMain->isTabVisible(w.jvpgcntrlMain->indexOf(w.tsRecent)));
    errors.clear();
    EXPECT_TRUE(w.FormClose());
}

TEST_F(MainWindowTest, SeededSettingsSkipTheWizard)
{
    seed([](TAppConfig& c) { c.SetLegacyOn(1); });
    TMainWindow& w = make();
    EXPECT_TRUE(wizard.firstStarts.empty());
    EXPECT_TRUE(w.AcExportText->isVisible());
    EXPECT_TRUE(w.AcPrintReport->isVisible());
    EXPECT_EQ(w.ApplicationSettings()->ZrsIp(), QStringLiteral("localhost"));
    EXPECT_TRUE(w.FormClose());
    // The defaults were written back and saved.
    auto again = create();
    EXPECT_EQ(again->ZrsIp(), QStringLiteral("localhost"));

    window.reset();
    seed([](TAppConfig& c) { c.SetLegacyOn(2); });
    TMainWindow& w2 = make();
    EXPECT_FALSE(w2.AcExportText->isVisible());
    EXPECT_FALSE(w2.AcPrintReport->isVisible());
}

TEST_F(MainWindowTest, ActionList)
{
    seed();
    TMainWindow& w = make();
    struct Row {
        QAction* action;
        const char* caption;
        const char* category;
        QKeySequence shortcut;
        bool enabled;
        bool visible;
        const char* hint;
    };
    const std::vector<Row> rows = {
        {w.AcFileOpen, "&Open file", "File", QKeySequence("Ctrl+O"), true, true, "Open"},
        {w.AcFileSaveAs, "Save &as...", "File", QKeySequence("Ctrl+A"), false, true, "Save As"},
        {w.AcExportText, "&Export", "File", QKeySequence("Ctrl+X"), false, false, "Export into text file"},
        {w.AcPrintReport, "Print &report", "File", QKeySequence("Ctrl+R"), false, false,
         "Create a report and send it to printer or file"},
        {w.actCalibration, "&View calibration parameters", "File", QKeySequence(), false, true,
         "Display a window with calibration data of the instrument"},
        {w.AcFileExit, "E&xit", "File", QKeySequence("Ctrl+Q"), true, true, "Exit"},
        {w.AcInstrumentSetup, "S&etup", "Instrument", QKeySequence("Ctrl+E"), false, true,
         "Check and change instrument settings"},
        {w.AcGetData, "&Get data", "Instrument", QKeySequence("Ctrl+G"), false, true,
         "Download data from instrument to PC"},
        {w.actSpectrum, "S&pectrum", "View", QKeySequence("Ctrl+P"), false, false, "Show Alpha Spectrum"},
        {w.actToolbar, "Main &toolbar", "View", QKeySequence("Ctrl+T"), true, true, "Show toolbar"},
        {w.actChartToolbar, "&Chart toolbar", "View", QKeySequence(), true, true, "Chart toolbar"},
        {w.actWizard, "Re-run setup &wizard", "Help", QKeySequence(), true, true, "Re-run setup wizard"},
        {w.actManual, "&Read manual", "Help", QKeySequence(), true, true, "Open the online help"},
        {w.actAbout, "&About", "Help", QKeySequence(), true, true, "About"},
        {w.actcamp, "actcamp", "", QKeySequence("F2"), true, true, "actcamp"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(TMainWindow::ActionCategory(r.action), QString::fromUtf8(r.category));
        EXPECT_EQ(r.action->shortcut(), r.shortcut);
        EXPECT_EQ(r.action->isEnabled(), r.enabled);
        EXPECT_EQ(r.action->isVisible(), r.visible);
        EXPECT_EQ(r.action->toolTip(), QString::fromUtf8(r.hint));
    }
    EXPECT_EQ(w.AcFileOpen->statusTip(), QStringLiteral("Opens an existing file"));
    EXPECT_TRUE(w.actToolbar->isChecked());
    EXPECT_FALSE(w.actChartToolbar->isChecked());

    QStringList menus;
    for (QAction* m : w.ActionMainMenuBar1->actions()) menus << m->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Instrument", "&Chart", "&View", "&Help"}));
    auto texts = [](const QList<QAction*>& list) {
        QStringList out;
        for (QAction* a : list) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(texts(w.mnuFile->actions()), (QStringList{"&Open file", "Save &as...", "&Export", "Print &report",
                                                         "&View calibration parameters", "E&xit"}));
    EXPECT_EQ(texts(w.mnuChart->actions()), (QStringList{"&Edit chart (experimental)", "&Print preview",
                                                          "&Copy to clipboard", "&Save chart"}));
    EXPECT_EQ(texts(w.mnuView->actions()), (QStringList{"S&pectrum", "Main &toolbar", "&Chart toolbar"}));
    EXPECT_EQ(texts(w.mnuHelp->actions()), (QStringList{"Re-run setup &wizard", "&Read manual", "-", "&About"}));
    EXPECT_EQ(texts(w.ActionToolBar1->actions()), (QStringList{"S&etup", "&Get data", "-", "Save &as...",
                                                                "&Open file", "Print &report", "&Export", "-",
                                                                "S&pectrum"}));
    EXPECT_EQ(w.AcExportText->iconText(), QStringLiteral("Export"));

    // The main tool bar toggles.
    w.show();
    w.actToolbar->trigger();
    EXPECT_TRUE(w.pnlToolbar->isHidden());
    EXPECT_FALSE(w.actToolbar->isChecked());
    w.actToolbar->trigger();
    EXPECT_TRUE(w.actToolbar->isChecked());
}

TEST_F(MainWindowTest, OpeningAFileShowsItWithFooterAndCampaigns)
{
    seed();
    TMainWindow& w = make();
    w.show();
    const QString file = write("QTX4711--20240301T0950--20240301T1140.qdx", ThreeCampaigns());
    prompts.filesAnswers.push_back({file});
    w.AcFileOpen->trigger();
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(w.windowTitle(), QString::fromStdString(ApplicationTitle) +
                                   QStringLiteral(" [QTX4711--20240301T0950--20240301T1140.qdx]"));
    EXPECT_FALSE(w.jvpgcntrlMain->isHidden());
    EXPECT_EQ(w.jvpgcntrlMain->currentWidget(), w.tsChart);
    EXPECT_TRUE(w.AcFileSaveAs->isEnabled());
    EXPECT_TRUE(w.actCalibration->isEnabled());
    EXPECT_TRUE(w.actSpectrum->isVisible());
    EXPECT_FALSE(w.pnlCampaigns->isHidden());
    ASSERT_EQ(w.cbbCampaigns->count(), 4);
    EXPECT_EQ(w.cbbCampaigns->itemText(0), QStringLiteral("all"));
    EXPECT_EQ(w.cbbCampaigns->itemText(3), QStringLiteral("3"));
    EXPECT_EQ(w.grdpnlValues->lblTotalCampaigns->text(), QStringLiteral("of 3"));
    EXPECT_TRUE(w.grdpnlValues->lblDevNumber->text().contains(QStringLiteral("4711")));
    EXPECT_EQ(w.grdpnlValues->lblTotalRecords->text(), QStringLiteral("7"));
    EXPECT_EQ(w.grdpnlValues->lblTotalRecordsItem->text(), QStringLiteral("Total Records:"));

    // Campaign 2 through the box.
    w.cbbCampaigns->setCurrentIndex(2);
    EXPECT_EQ(w.SharedData().StartIndex(), 3);
    EXPECT_EQ(w.SharedData().LengthOfCampaign(), 2);
    EXPECT_EQ(w.grdpnlValues->lblTotalRecordsItem->text(), QStringLiteral("Campaign Duration:"));

    // F2 gives the campaign box the focus.
    w.activateWindow();
    w.jvpgcntrlMain->setFocus();
    w.actcamp->trigger();
    EXPECT_EQ(w.focusWidget(), w.cbbCampaigns);

    // The chart menu follows the tab.
    EXPECT_TRUE(w.actChartEdit->isEnabled());
    w.jvpgcntrlMain->setCurrentWidget(w.tsCalc);
    for (QAction* a : {w.actChartEdit, w.actChartPreview, w.actChartCopy, w.actChartSave}) EXPECT_FALSE(a->isEnabled());
    w.jvpgcntrlMain->setCurrentWidget(w.tsChart);
    EXPECT_TRUE(w.actChartSave->isEnabled());
}

TEST_F(MainWindowTest, AnOpenIsDrawnOnceFromTheOneEvaluatedSet)
{
    seed();
    TMainWindow& w = make();
    w.show();
    QApplication::processEvents();
    // Nothing is drawn for the start-up placeholder: the chart is not shown.
    int replots = 0;
    QObject::connect(w.FrmChart->chtMain, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    QApplication::processEvents();
    EXPECT_EQ(replots, 0);

    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    // The layout settles in the event loop; the chart is drawn once, after it.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(replots, 1);
    EXPECT_FALSE(w.FrmChart->ReplotPending());

    // The frames read the controller's set; none holds a copy.
    const TMeasurementData* set = &w.SharedData().MeasurementData();
    EXPECT_EQ(&w.FrmChart->MeasurementData(), set);
    w.Controller().SetDataLoaded(true);
    w.frmclc->SetAllowSignal(false);
    w.frmclc->SetEvaluationWindow(w.Controller().FilePeriod());
    w.frmclc->SetExtendedIntegrSet({w.Controller().FilePeriod()});
    w.IntegrationSetChanged(w.frmclc);
    EXPECT_EQ(&w.frmclc->MeasurementData(), set);
    EXPECT_EQ(&w.FrmChart->MeasurementData(), set);
    // One raw set under both names.
    EXPECT_EQ(&std::as_const(w.Controller()).IncomingBasicData(), &w.Controller().AccumulatedBasicData());

    // A resize is drawn once, too.
    replots = 0;
    w.resize(w.width() - 60, w.height() - 40);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(replots, 1);
}

// Ctrl+P opens the docked spectrum beside the chart and closes it again: the
// panel, the splitter and the window's own redraws each resize or ask, yet
// each plot that changes is drawn once per switch, and a closed spectrum not
// at all.
TEST_F(MainWindowTest, ASpectrumSwitchDrawsEachPlotOnce)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.resize(1200, 800);
    w.show();
    w.DockSpectrumWindow();
    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    const auto settle = [] {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    };
    settle();
    int chart = 0, spectral = 0;
    QObject::connect(w.FrmChart->chtMain, &QCustomPlot::afterReplot, [&chart] { ++chart; });
    QObject::connect(spectrum.chtSpectrum, &QCustomPlot::afterReplot, [&spectral] { ++spectral; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        chart = spectral = 0;
        w.actSpectrum->trigger();
        settle();
        ASSERT_TRUE(w.SpectrumVisible());
        EXPECT_EQ(chart, 1);
        EXPECT_EQ(spectral, 1);
        // Drawn for the plot's final size: the region band fits it.
        EXPECT_EQ(spectrum.chtSpectrum->viewport().size(), spectrum.chtSpectrum->size());
        EXPECT_DOUBLE_EQ(spectrum.chtSpectrum->yAxis2->range().upper, spectrum.chtSpectrum->axisRect()->height());

        chart = spectral = 0;
        w.actSpectrum->trigger();
        settle();
        ASSERT_FALSE(w.SpectrumVisible());
        EXPECT_EQ(chart, 1);
        EXPECT_EQ(spectral, 0);
    }
    services.SpectrumWindow.reset();
}

// The composition root makes every single window and service once and wires
// them to each other: each is reached through the services object.
TEST_F(MainWindowTest, ProgramServicesAreMadeOnceAndWired)
{
    seed();
    std::unique_ptr<TProgramServices> s = CreateProgramServices();
    ASSERT_TRUE(s->MainWindow);
    TMainWindow& w = *s->MainWindow;
    EXPECT_EQ(w.Services(), s.get());
    EXPECT_EQ(w.Spectrum(), s->SpectrumWindow.get());
    EXPECT_EQ(w.About(), s->AboutBox.get());
    EXPECT_EQ(s->WearixControlWindow->DoseWindow(), s->DoseCoefficientWindow.get());
    EXPECT_EQ(s->WearixControlWindow->AnalogWindow(), s->AnalogSensorControlWindow.get());
    ASSERT_TRUE(s->dmRegServerApi);
    EXPECT_EQ(s->PellixControlWindow->RegServerApi(), s->dmRegServerApi.get());
    const QObject* singles[] = {s->dmErrors.get(), s->dmPhysicalUnits.get(), s->dmAsciiExport.get(),
                                s->PlxComProgressWindow.get(), s->ProgressDisplay.get()};
    for (const QObject* single : singles)
        EXPECT_NE(single, nullptr);
    EXPECT_TRUE(s->PrinterWindow);

    // The About action shows and hides the services' box.
    w.actAbout->trigger();
    EXPECT_TRUE(s->AboutBox->isVisible());
    EXPECT_TRUE(w.actAbout->isChecked());
    w.actAbout->trigger();
    EXPECT_FALSE(s->AboutBox->isVisible());

    QPointer<TSpectrumWindow> spectrum = s->SpectrumWindow.get();
    s->MainWindow.reset();
    // A main window that does not hand the docked window back destroys it.
    if (!spectrum) (void)s->SpectrumWindow.release();
    s.reset();
}

// Without services (a window made alone) nothing is reached and nothing fails.
TEST_F(MainWindowTest, WithoutServicesTheSingleWindowsAreAbsent)
{
    seed();
    TMainWindow w;
    EXPECT_EQ(w.Spectrum(), nullptr);
    EXPECT_EQ(w.About(), nullptr);
    w.actAbout->trigger();
    w.DisplaySpectrum();
    EXPECT_FALSE(w.SpectrumVisible());
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(MainWindowTest, DockPanelCollapsesAndReopens)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.resize(1200, 800);
    w.DockSpectrumWindow();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.OpenFile(write("q.qdx", ThreeCampaigns()), false);

    w.DisplaySpectrum();
    EXPECT_TRUE(w.SpectrumVisible());
    EXPECT_TRUE(w.actSpectrum->isChecked());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 420);
    EXPECT_TRUE(w.PanelDock->LabelDock->isHidden());
    // Docked means inside the main window, in the panel, not a window of its own.
    EXPECT_EQ(spectrum.window(), &w);
    EXPECT_TRUE(w.PanelDock->isAncestorOf(&spectrum));
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top != &w && top->isVisible() && top->isAncestorOf(&spectrum)) << top->objectName().toStdString();

    // A wider panel (within its two fifths of the tab) is kept.
    w.PanelDock->SetPanelDockWidth(450);
    w.DisplaySpectrum();  // closes it
    EXPECT_FALSE(w.SpectrumVisible());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    EXPECT_EQ(w.PanelDock->fPanelDockWidth, 450);
    w.DisplaySpectrum();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 450);
    // Never more than two fifths: the chart keeps the larger part.
    w.PanelDock->SetPanelDockWidth(900);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), w.PanelDock->PanelDockLimit());
    EXPECT_LE(w.PanelDock->PanelDockWidth(), w.SplitterDock->width() * 2 / 5);
    w.PanelDock->SetPanelDockWidth(450);

    // Floating leaves an empty panel that a double click collapses; a drag
    // back into a collapsed panel opens it at least 420 wide.
    spectrum.setFloating(true);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.PanelDock->fPanelDockWidth = 300;
    w.PanelDock->OpenDock(&spectrum);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 420);
    EXPECT_FALSE(w.PanelDock->LabelDock->isHidden());
    DoubleClick(w.PanelDock->LabelDock);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    // Docked back with the float button: the panel opens again.
    w.PanelDock->fPanelDockWidth = 450;
    spectrum.setFloating(false);
    EXPECT_TRUE(w.PanelDock->HasVisibleDockedClient());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 450);
    EXPECT_TRUE(w.PanelDock->LabelDock->isHidden());
    w.CloseSpectrumWindow();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    services.SpectrumWindow.reset();
}

// A smaller window squeezes the open panel to its share of the tab; made
// large again, the window gives the panel back the width it opens to.
TEST_F(MainWindowTest, DockPanelGrowsBackWhenTheWindowIsEnlarged)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.resize(1200, 800);
    w.DockSpectrumWindow();
    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    w.DisplaySpectrum();
    w.PanelDock->SetPanelDockWidth(450);
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    settle();
    ASSERT_EQ(w.PanelDock->PanelDockWidth(), 450);

    w.resize(TMainWindow::MinimumWidth, 650);
    settle();
    EXPECT_LT(w.PanelDock->PanelDockWidth(), 450);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), w.PanelDock->PanelDockLimit());
    EXPECT_EQ(w.SplitterDock->sizes().value(1), w.PanelDock->PanelDockWidth());
    EXPECT_EQ(w.PanelDock->fPanelDockWidth, 450);

    w.resize(1200, 800);
    settle();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 450);
    EXPECT_EQ(w.SplitterDock->sizes().value(1), 450);
    EXPECT_TRUE(w.PanelDock->HasVisibleDockedClient());

    // Closed while squeezed, the spectrum opens the panel as wide as before.
    w.resize(TMainWindow::MinimumWidth, 650);
    settle();
    w.CloseSpectrumWindow();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.resize(1200, 800);
    settle();
    // A collapsed panel stays collapsed when the window grows.
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.DisplaySpectrum();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 450);
    w.CloseSpectrumWindow();
    services.SpectrumWindow.reset();
    (void)spectrum;
}

// A drag of the floating window by its title bar: the first move opens the
// collapsed, empty panel (at least 420 wide) with its drop hint, a move over
// the panel lights the hint, a drop there docks the window, a drop elsewhere
// leaves it floating and collapses the panel again.
TEST_F(MainWindowTest, DraggingTheFloatingSpectrumOntoThePanelDocksIt)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.resize(1200, 800);
    w.OpenFile(write("q.qdx", ThreeCampaigns()), false);
    w.DisplaySpectrum();
    ASSERT_TRUE(w.PanelDock->HasVisibleDockedClient());
    spectrum.setFloating(true);
    ASSERT_TRUE(spectrum.isFloating());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.PanelDock->fPanelDockWidth = 300;

    const QPoint outside = w.FrmChart->mapToGlobal(QPoint(50, 50));
    spectrum.DockDragMoved(outside);
    EXPECT_TRUE(spectrum.DockDragging());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 420);
    EXPECT_FALSE(w.PanelDock->LabelDock->isHidden());
    EXPECT_EQ(w.PanelDock->LabelDock->text(), "Drop window here or double click to minimize!");
    EXPECT_FALSE(w.PanelDock->DockDropHover());
    // The splitter really gave the panel its width.
    EXPECT_EQ(w.SplitterDock->sizes().value(1), 420);
    const QPoint onPanel = w.PanelDock->PanelDockScreenRect().center();
    spectrum.DockDragMoved(onPanel);
    EXPECT_TRUE(w.PanelDock->DockDropHover());
    spectrum.DockDragMoved(outside);
    EXPECT_FALSE(w.PanelDock->DockDropHover());

    // Let go beside the panel: still floating, the empty panel collapses
    // and remembers its width.
    spectrum.DockDragEnded(outside);
    EXPECT_FALSE(spectrum.DockDragging());
    EXPECT_TRUE(spectrum.isFloating());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    EXPECT_EQ(w.PanelDock->fPanelDockWidth, 420);

    // Once more, let go on the panel: docked, the panel keeps its width.
    spectrum.DockDragMoved(outside);
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 420);
    spectrum.DockDragMoved(w.PanelDock->PanelDockScreenRect().topLeft() + QPoint(10, 10));
    spectrum.DockDragEnded(w.PanelDock->PanelDockScreenRect().topLeft() + QPoint(10, 10));
    EXPECT_FALSE(spectrum.isFloating());
    EXPECT_TRUE(w.PanelDock->HasVisibleDockedClient());
    EXPECT_TRUE(w.PanelDock->LabelDock->isHidden());
    EXPECT_FALSE(w.PanelDock->DockDropHover());
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 420);
    EXPECT_TRUE(w.actSpectrum->isChecked());

    // Closing the docked window collapses the panel; showing it again
    // re-opens the panel at the remembered width.
    w.PanelDock->SetPanelDockWidth(460);
    w.CloseSpectrumWindow();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), TDockPanel::CollapsedWidth);
    w.DisplaySpectrum();
    EXPECT_EQ(w.PanelDock->PanelDockWidth(), 460);
    services.SpectrumWindow.reset();
}

TEST_F(MainWindowTest, TextFieldsKeepSelectAllAndCut)
{
    seed();
    TMainWindow& w = make();
    w.show();
    w.OpenFile(write("q.qdx", ThreeCampaigns()), false);
    w.Controller().SetDataLoaded(true);
    ASSERT_TRUE(w.AcFileSaveAs->isEnabled());
    auto* edit = new QLineEdit(w.tsChart);
    edit->setText(QStringLiteral("hello world"));
    edit->show();
    w.activateWindow();
    edit->setFocus();
    int saves = 0;
    QObject::connect(w.AcFileSaveAs, &QAction::triggered, [&] { ++saves; });
    KeyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("hello world"));
    KeyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(prompts.log.empty());
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileBusy)
{
    seed();
    TMainWindow& w = make();
    w.show();
    {
        TBusyGuard busy(w.Controller());
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(prompts.messages().size(), 1u);
    }
    EXPECT_TRUE(w.close());
}

TEST_F(MainWindowTest, IntegrationSetChangedBySender)
{
    seed();
    TMainWindow& w = make();
    w.show();
    const TPeriod none{};
    // Only the placeholder: nothing happens.
    w.frmclc->SetExtendedIntegrSet({{1, 2}});
    w.IntegrationSetChanged(w.frmclc);
    EXPECT_TRUE(w.SharedData().ExtendedIntegrSet().empty());

    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    w.Controller().SetDataLoaded(true);
    const TPeriod window = w.Controller().FilePeriod();
    const TPeriod first{RealTimeToDateTime(Time(2024, 3, 1, 10, 0)), RealTimeToDateTime(Time(2024, 3, 1, 10, 20))};
    const TPeriod second{RealTimeToDateTime(Time(2024, 3, 1, 11, 20)), RealTimeToDateTime(Time(2024, 3, 1, 11, 40))};

    struct Case {
        const char* name;
        TSenderHandle sender;
        TIntegrationSet periods;
        bool corrupt;
        TIntegrationSet expectedShared;
        int messages;
    };
    int stranger = 0;
    const std::vector<Case> cases = {
        {"calculation frame", w.frmclc, {first}, false, {first}, 0},
        {"the window itself", w.Handle(), {second}, false, {second}, 0},
        {"unknown sender", &stranger, {first}, false, {second}, 1},
        {"evaluation fails", w.frmclc, {first}, true, {second}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.corrupt) {
            TMeasurementData bad = w.SharedData().MeasurementData();
            bad.Header.Calibration.UniCon1 = 0;
            w.SharedData().SetMeasurementData(bad);
        }
        w.frmclc->SetAllowSignal(false);  // no signal while the test sets the frame up
        w.frmclc->SetEvaluationWindow(window);
        w.frmclc->SetExtendedIntegrSet(k.periods);
        prompts.log.clear();
        w.IntegrationSetChanged(k.sender);
        EXPECT_EQ(int(prompts.messages().size()), k.messages);
        EXPECT_EQ(w.SharedData().ExtendedIntegrSet(), k.expectedShared);
        EXPECT_TRUE(w.frmclc->AllowSignal());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (k.corrupt) {
            // The frame shows what the statistics describe.
            EXPECT_EQ(w.frmclc->extendedIntegrSet(), k.expectedShared);
            EXPECT_EQ(w.frmclc->IntegralDataSet().size(), w.SharedData().IntegralDataSet().size());
        } else if (k.messages == 0) {
            EXPECT_TRUE(w.Controller().PeriodResultsAvailable());
            EXPECT_EQ(w.frmclc->IntegralDataSet().size(), 2u);
        }
    }
    (void)none;
}

TEST_F(MainWindowTest, CommandLineFileIsShownAfterTheDelay)
{
    seed();
    TMainWindow& w = make();
    w.show();
    w.StartDeferred({write("QTX4711_q.qdx", ThreeCampaigns())}, 0);
    for (int i = 0; i < 50 && !w.Controller().DataLoaded(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w.Controller().DataLoaded());
    EXPECT_TRUE(w.Controller().DataSaved());
    EXPECT_TRUE(w.AcFileSaveAs->isEnabled());
    EXPECT_TRUE(w.actCalibration->isEnabled());
    EXPECT_TRUE(w.actSpectrum->isVisible());
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" [QTX4711_q.qdx]")));
    EXPECT_TRUE(prompts.messages().empty());
    // No save question: the data are in their file.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(MainWindowTest, ChartCursorShowsTheSpectrumOfTheRecordInTheShownCampaign)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.DockSpectrumWindow();
    // Only the placeholder: the cursor changes nothing.
    w.ChartIndexChanged(w.FrmChart);
    EXPECT_TRUE(spectrum.isHidden());

    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    w.DisplaySpectrum();
    ASSERT_TRUE(w.SpectrumVisible());
    w.cbbCampaigns->setCurrentIndex(3);  // records 5 and 6
    ASSERT_EQ(w.SharedData().StartIndex(), 5);
    w.FrmChart->SetChartIndex(0);
    w.ChartIndexChanged(w.FrmChart);
    EXPECT_EQ(w.SharedData().ChartIndex(), 5);
    EXPECT_EQ(spectrum.SpectrumData().LeftIndex, 5);
    EXPECT_EQ(spectrum.SpectrumData().RightIndex, 5);

    // A double click in campaign 2 while all records are shown.
    w.cbbCampaigns->setCurrentIndex(0);
    w.SharedData().SetStartIndex(3);
    w.SharedData().SetLengthOfCampaign(2);
    w.FrmChart->SetExtMeasData(w.SharedData());
    w.CampaignSelected(w.FrmChart);
    EXPECT_EQ(w.cbbCampaigns->currentIndex(), 2);
    EXPECT_EQ(w.SharedData().StartIndex(), 3);
    EXPECT_EQ(w.SharedData().LengthOfCampaign(), 2);

    // A Wearix: cursor moves never change the spectrum.
    TCorvantilexBasicData wearix = Generated(1, 4, 12);
    ASSERT_TRUE(w.OpenFile(write("wx.qdx", wearix), false));
    if (!w.SpectrumVisible()) w.DisplaySpectrum();
    const Integer before = w.SharedData().ChartIndex();
    w.FrmChart->SetChartIndex(3);
    w.ChartIndexChanged(w.FrmChart);
    EXPECT_EQ(w.SharedData().ChartIndex(), before);
    w.CloseSpectrumWindow();
    services.SpectrumWindow.reset();
}

TEST_F(MainWindowTest, AbandonedCloseLeavesWindowControllerAndSpectrumAgreeing)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.DockSpectrumWindow();
    prompts.filesAnswers.push_back({write("q.qdx", ThreeCampaigns())});
    w.AcFileOpen->trigger();
    ASSERT_TRUE(w.Controller().DataLoaded());
    w.DisplaySpectrum();
    ASSERT_TRUE(w.SpectrumVisible());

    // Each way a close is abandoned after Yes: the comment question
    // cancelled, the folder that cannot be made, the overwrite declined.
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<QString> inputs;
        std::vector<QString> files;
        bool badFolder;
    };
    const QString existing = write("existing.qdx", ThreeCampaigns());
    const Case cases[] = {
        {"comment cancelled", {mrYes}, {}, {}, false},
        {"folder cannot be made", {mrYes, mrOk}, {QStringLiteral("c")}, {}, true},
        {"overwrite declined", {mrYes, mrNo}, {QStringLiteral("c")}, {existing}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.cbbCampaigns->setCurrentIndex(3);  // records 5 and 6
        ASSERT_EQ(w.SharedData().StartIndex(), 5);
        const QString footer = w.grdpnlValues->lblTotalRecords->text();
        w.Controller().SetDataSaved(false);
        TAppConfig& settings = *w.Controller().Settings();
        const QString dataDir = settings.DataDirectory();
        if (c.badFolder) settings.SetDataDirectory(QStringLiteral("/proc/none/x"));
        prompts.messageAnswers.assign(c.answers.begin(), c.answers.end());
        prompts.inputAnswers.assign(c.inputs.begin(), c.inputs.end());
        prompts.fileAnswers.assign(c.files.begin(), c.files.end());

        EXPECT_FALSE(w.close());
        settings.SetDataDirectory(dataDir);

        // Box, controller, chart and footer show the campaign shown before.
        EXPECT_EQ(w.cbbCampaigns->currentIndex(), 3);
        EXPECT_EQ(w.Controller().CampaignItem(), 3);
        EXPECT_EQ(w.SharedData().StartIndex(), 5);
        EXPECT_EQ(w.SharedData().LengthOfCampaign(), 2);
        EXPECT_EQ(w.FrmChart->CampaignStartIndex(), 5);
        EXPECT_EQ(w.FrmChart->CampaignLength(), 2);
        EXPECT_EQ(w.grdpnlValues->lblTotalRecords->text(), footer);
        // The cursor on the chart's first record shows that record's spectrum.
        w.FrmChart->SetChartIndex(0);
        w.ChartIndexChanged(w.FrmChart);
        EXPECT_EQ(spectrum.SpectrumData().LeftIndex, 5);
    }
    // Between Yes and the abandoned save, the box and the chart showed all
    // records together; a save that goes through closes.
    w.Controller().SetDataSaved(false);
    prompts.messageAnswers = {mrYes, mrOk};
    prompts.inputAnswers = {QStringLiteral("c")};
    prompts.fileAnswers = {env.path("closing.qdx")};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.cbbCampaigns->currentIndex(), 0);
    EXPECT_EQ(w.FrmChart->CampaignStartIndex(), 0);
    EXPECT_EQ(w.FrmChart->CampaignLength(), 7);
    w.CloseSpectrumWindow();
}

TEST_F(MainWindowTest, ReportImagesLeaveWindowAndDockAsTheyWere)
{
    seed();
    TMainWindow& w = make();
    TSpectrumWindow& spectrum = spectrumWindow();
    w.show();
    w.resize(1100, 760);
    w.DockSpectrumWindow();
    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    w.DisplaySpectrum();
    // Within the share the panel may have at the report images' size too.
    w.PanelDock->SetPanelDockWidth(400);
    const QSize before = w.size();

    // Docked beside the chart, and then closed (as after opening a file):
    // both pictures are there at the report's own size every time.
    for (const bool docked : {true, false}) {
        SCOPED_TRACE(docked ? "docked" : "closed");
        if (!docked) w.CloseSpectrumWindow();
        QApplication::processEvents();
        const int chartWidth = w.FrmChart->chtMain->width();
        w.frmclc->SetChartImageFileName(QString());
        w.frmclc->SetSpectrumImageFileName(QString());
        w.PrepareReportImages(w.frmclc);
        const QImage chart(w.frmclc->ChartImageFileName());
        const QImage spectrumImage(w.frmclc->SpectrumImageFileName());
        EXPECT_EQ(chart.size(), ChartKit::ReportChartSize);
        EXPECT_EQ(spectrumImage.size(), ChartKit::ReportSpectrumSize);
        EXPECT_EQ(w.PanelDock->HasVisibleDockedClient(), docked);
        EXPECT_FALSE(spectrum.isFloating());
        EXPECT_EQ(w.SpectrumVisible(), docked);
        if (docked) EXPECT_EQ(w.PanelDock->PanelDockWidth(), 400);
        EXPECT_EQ(w.size(), before);
        EXPECT_EQ(w.FrmChart->chtMain->width(), chartWidth);
        EXPECT_FALSE(w.FrmChart->HideToolsCursor());
    }
    services.SpectrumWindow.reset();
}

TEST_F(MainWindowTest, ExportAndReportFollowSavedDataAndPeriodResults)
{
    seed([](TAppConfig& c) { c.SetLegacyOn(1); });
    TMainWindow& w = make();
    w.show();
    ASSERT_TRUE(w.OpenFile(write("q.qdx", ThreeCampaigns()), false));
    w.Controller().SetDataLoaded(true);
    w.Controller().SetDataSaved(true);
    EXPECT_FALSE(w.AcExportText->isEnabled());
    const TPeriod window = w.Controller().FilePeriod();
    w.frmclc->SetAllowSignal(false);
    w.frmclc->SetEvaluationWindow(window);
    w.frmclc->SetExtendedIntegrSet(
        {{RealTimeToDateTime(Time(2024, 3, 1, 10, 0)), RealTimeToDateTime(Time(2024, 3, 1, 10, 20))}});
    w.IntegrationSetChanged(w.frmclc);
    EXPECT_TRUE(w.AcExportText->isEnabled());
    EXPECT_TRUE(w.AcPrintReport->isEnabled());
    // A period without a record: no results, no export.
    w.frmclc->SetAllowSignal(false);
    w.frmclc->SetExtendedIntegrSet(
        {{RealTimeToDateTime(Time(2024, 3, 1, 10, 21)), RealTimeToDateTime(Time(2024, 3, 1, 10, 22))}});
    w.IntegrationSetChanged(w.frmclc);
    EXPECT_FALSE(w.Controller().PeriodResultsAvailable());
    EXPECT_FALSE(w.AcExportText->isEnabled());
    w.Controller().SetDataSaved(false);
    EXPECT_FALSE(w.AcPrintReport->isEnabled());
}
