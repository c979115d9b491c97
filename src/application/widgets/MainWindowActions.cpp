// The main window's actions: the action list with its shortcuts, icons and
// handlers, the menus and the tool bar, their texts, and the rules that
// enable, check and show them.

#include "MainWindow.h"

#include "About.h"
#include "CorvantilexConfig.h"
#include "FrmChart.h"
#include "FrmInstrumentList.h"
#include "Guarded.h"
#include "InstrumentFlow.h"
#include "Localizer.h"
#include "ProgramEntry.h"
#include "SeriesDescriptions.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include <functional>
#include <utility>

namespace {

// Returns the text before the first '|', or the whole hint when it has no bar. For example,
// "Open|Opens an existing file" gives "Open", which RetranslateActions uses as the tool tip.
QString ShortHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

// Returns the text after the first '|', or the whole hint when it has no bar. "Open|Opens an
// existing file" gives "Opens an existing file", while "Export into text file" gives itself, so
// that hint serves as both tool tip and status tip.
QString LongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// Enabled and visible are always copied from the state. Checked is applied only to checkable
// actions, so the Checked field of a plain action's state has no effect.
void Apply(QAction* a, const TActionState& state)
{
    a->setEnabled(state.Enabled);
    a->setVisible(state.Visible);
    if (a->isCheckable()) a->setChecked(state.Checked);
}

}  // namespace

// Creates every action from one table and stores it in its member pointer. CreateMenusAndToolBar,
// RetranslateActions and UpdateActions dereference these members, so this must run before any of
// them.
void TMainWindow::CreateActions()
{
    // The chart menu runs the chart frame's own commands (the frame is made
    // when first needed).
    auto chart = [this](QAction* TChartFrame::*target) -> std::function<void()> {
        // The frame's action is looked up only when the menu item is triggered, so ChartFrame() is
        // called on the first click rather than at start-up. The frame's own action then runs its
        // own handler.
        return [this, target] { (ChartFrame()->*target)->trigger(); };
    };
    auto key = [](QKeyCombination k) { return QKeySequence(k); };
    // action holds the address of the member that the loop below fills. An icon of -1 and an empty
    // run are the row's "none" values.
    struct Row {
        QAction** action;
        const char* name;
        const char* category;
        QKeySequence shortcut;
        int icon;                   // a QStyle::StandardPixmap, -1 for none
        std::function<void()> run;  // empty: bound elsewhere
    };
    // Row order sets the order of fActionList and of the window's actions. An empty {} shortcut
    // means no shortcut at all.
    const Row rows[] = {
        {&AcFileOpen, "AcFileOpen", "File", key(Qt::CTRL | Qt::Key_O), QStyle::SP_DialogOpenButton,
         [this] { AcFileOpenExecute(); }},
        {&AcFileSaveAs, "AcFileSaveAs", "File", key(Qt::CTRL | Qt::Key_A), QStyle::SP_DialogSaveButton,
         [this] { AcFileSaveAsExecute(); }},
        {&AcExportText, "AcExportText", "File", key(Qt::CTRL | Qt::Key_X), QStyle::SP_FileIcon, [this] { AsciiExport(); }},
        {&AcPrintReport, "AcPrintReport", "File", key(Qt::CTRL | Qt::Key_R), QStyle::SP_FileDialogDetailedView,
         [this] { PrintProtocol(); }},
        {&actCalibration, "actCalibration", "File", {}, -1, [this] { actCalibrationExecute(); }},
        {&AcFileExit, "AcFileExit", "File", key(Qt::CTRL | Qt::Key_Q), -1, [this] { close(); }},
        {&AcInstrumentSetup, "AcInstrumentSetup", "Instrument", key(Qt::CTRL | Qt::Key_E),
         QStyle::SP_FileDialogInfoView, [this] { AcInstrumentSetupExecute(this); }},
        {&AcGetData, "AcGetData", "Instrument", key(Qt::CTRL | Qt::Key_G), QStyle::SP_ArrowDown,
         [this] { AcGetDataExecute(this); }},
        {&actSpectrum, "actSpectrum", "View", key(Qt::CTRL | Qt::Key_P), QStyle::SP_FileDialogContentsView,
         [this] { DisplaySpectrum(); }},
        {&actToolbar, "actToolbar", "View", key(Qt::CTRL | Qt::Key_T), -1,
         [this] {
             // Flips the panel's visibility. UpdateActions then sets the check mark from
             // isHidden(), so the mark follows the panel's real state instead of the click.
             pnlToolbar->setVisible(pnlToolbar->isHidden());
             UpdateActions();
         }},
        {&actChartToolbar, "actChartToolbar", "View", {}, -1,
         [this] {
             // ChartFrame() may create the frame here. When the frame has no tool bar, nothing is
             // toggled, but the check marks are still refreshed.
             if (QWidget* bar = ChartFrame()->ChartToolbar()) bar->setVisible(bar->isHidden());
             UpdateActions();
         }},
        {&actWizard, "actWizard", "Help", {}, -1, [this] { actWizardExecute(); }},
        {&actManual, "actManual", "Help", {}, -1, [this] { actManualExecute(this); }},
        // actAbout is bound to the About box by whoever creates the box.
        {&actAbout, "actAbout", "Help", {}, -1, {}},
        {&actcamp, "actcamp", "", key(Qt::Key_F2), -1, [this] { actcampExecute(); }},
        {&actChartEdit, "actChartEdit", "Chart", {}, -1, chart(&TChartFrame::actEdit)},
        {&actChartPreview, "actChartPreview", "Chart", {}, -1, chart(&TChartFrame::actPreview)},
        {&actChartCopy, "actChartCopy", "Chart", {}, -1, chart(&TChartFrame::actCopy)},
        {&actChartSave, "actChartSave", "Chart", {}, -1, chart(&TChartFrame::actSave)},
    };
    for (const Row& r : rows) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(r.name));
        a->setProperty("category", QString::fromLatin1(r.category));
        // Rows with an empty sequence get no shortcut, so the action keeps none.
        if (!r.shortcut.isEmpty()) a->setShortcut(r.shortcut);
        // WindowShortcut lets a key work while any widget of the main window has focus, not only
        // when a menu is open.
        a->setShortcutContext(Qt::WindowShortcut);
        // The -1 sentinel skips the icon. Any other value is cast back to a
        // QStyle::StandardPixmap.
        if (r.icon >= 0) a->setIcon(style()->standardIcon(QStyle::StandardPixmap(r.icon)));
        // The handler is copied into the slot and run through Guarded. A row with an empty run,
        // such as actAbout, gets no connection here.
        if (r.run) connect(a, &QAction::triggered, this, [run = r.run] { Guarded(run); });
        // fActionList keeps every action in row order. The instrument commands walk this list to
        // suspend and restore all actions during a download.
        fActionList.push_back(a);
        // Adding the action to the window keeps its shortcut live even when it sits in no menu, as
        // F2 for actcamp does.
        addAction(a);
        *r.action = a;
    }

    // Initial states.
    for (QAction* a : {AcFileSaveAs, AcExportText, AcPrintReport, actCalibration, AcInstrumentSetup, AcGetData})
        a->setEnabled(false);
    // Export, report and spectrum stay hidden until UpdateActions applies the computed states.
    for (QAction* a : {AcExportText, AcPrintReport, actSpectrum}) a->setVisible(false);
    // These four carry check marks that UpdateActions sets from the spectrum state, the two tool
    // bars and the About box.
    for (QAction* a : {actSpectrum, actToolbar, actChartToolbar, actAbout}) a->setCheckable(true);
    actToolbar->setChecked(true);
    fSpectrumGroup = new QActionGroup(this);
    // With the None policy the group enforces no exclusivity; it only holds actSpectrum.
    fSpectrumGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    fSpectrumGroup->addAction(actSpectrum);
}

// Menus are created with empty titles that RetranslateActions fills in later. The same QAction
// objects sit in the menus and on the tool bar, so one setEnabled or setVisible changes both
// places.
void TMainWindow::CreateMenusAndToolBar()
{
    // menuBar() creates the window's menu bar if it has none yet.
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    mnuFile = ActionMainMenuBar1->addMenu(QString());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    for (QAction* a : {AcFileOpen, AcFileSaveAs, AcExportText, AcPrintReport, actCalibration, AcFileExit})
        mnuFile->addAction(a);
    mnuInstrument = ActionMainMenuBar1->addMenu(QString());
    mnuInstrument->setObjectName(QStringLiteral("mnuInstrument"));
    mnuInstrument->addAction(AcInstrumentSetup);
    mnuInstrument->addAction(AcGetData);
    mnuChart = ActionMainMenuBar1->addMenu(QString());
    mnuChart->setObjectName(QStringLiteral("mnuChart"));
    for (QAction* a : {actChartEdit, actChartPreview, actChartCopy, actChartSave}) mnuChart->addAction(a);
    mnuView = ActionMainMenuBar1->addMenu(QString());
    mnuView->setObjectName(QStringLiteral("mnuView"));
    for (QAction* a : {actSpectrum, actToolbar, actChartToolbar}) mnuView->addAction(a);
    mnuHelp = ActionMainMenuBar1->addMenu(QString());
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(actWizard);
    mnuHelp->addAction(actManual);
    // The separator sets About apart from the wizard and the manual.
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);

    // ActionToolBar1 must already exist. Tool-bar order here is independent of the menu order
    // above.
    ActionToolBar1->addAction(AcInstrumentSetup);
    ActionToolBar1->addAction(AcGetData);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(AcFileSaveAs);
    ActionToolBar1->addAction(AcFileOpen);
    ActionToolBar1->addAction(AcPrintReport);
    ActionToolBar1->addAction(AcExportText);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(actSpectrum);
}

// Sets the caption, tool tip and status tip of each action, then the menu titles. An empty hint
// gives a tool tip made from the caption without '&' and an empty status tip. For example,
// "&About" gives the tool tip "About".
void TMainWindow::RetranslateActions()
{
    struct Text {
        QAction* action;
        QString caption;
        QString hint;
    };
    const Text texts[] = {
        {AcFileOpen, Tr("&Open file"), Tr("Open|Opens an existing file")},
        {AcFileSaveAs, Tr("Save &as..."), Tr("Save As|Saves the active file with a new name")},
        {AcExportText, Tr("&Export"), Tr("Export into text file")},
        {AcPrintReport, Tr("Print &report"), Tr("Create a report and send it to printer or file")},
        {actCalibration, Tr("&View calibration parameters"), Tr("Display a window with calibration data of the instrument")},
        {AcFileExit, Tr("E&xit"), Tr("Exit|Quits the application")},
        {AcInstrumentSetup, Tr("S&etup"), Tr("Check and change instrument settings")},
        {AcGetData, Tr("&Get data"), Tr("Download data from instrument to PC")},
        {actSpectrum, Tr("S&pectrum"), Tr("Show Alpha Spectrum")},
        {actToolbar, Tr("Main &toolbar"), Tr("Show toolbar")},
        {actChartToolbar, Tr("&Chart toolbar"), QString()},
        {actWizard, Tr("Re-run setup &wizard"), QString()},
        {actManual, Tr("&Read manual"), Tr("Open the online help")},
        {actAbout, Tr("&About"), QString()},
        {actcamp, QStringLiteral("actcamp"), QString()},
        {actChartEdit, Tr("&Edit chart (experimental)"), QString()},
        {actChartPreview, Tr("&Print preview"), QString()},
        {actChartCopy, Tr("&Copy to clipboard"), QString()},
        {actChartSave, Tr("&Save chart"), QString()},
    };
    for (const Text& t : texts) {
        t.action->setText(t.caption);
        // A two-part hint such as "Save As|Saves the active file with a new name" gives the tool
        // tip "Save As" and the status tip "Saves the active file with a new name".
        t.action->setToolTip(t.hint.isEmpty() ? QString(t.caption).remove(QLatin1Char('&')) : ShortHint(t.hint));
        t.action->setStatusTip(LongHint(t.hint));
    }
    // The tool bar names the export differently.
    AcExportText->setIconText(Tr("E&xport").remove(QLatin1Char('&')));

    // The menus must exist, so CreateMenusAndToolBar has to run first.
    mnuFile->setTitle(Tr("&File"));
    mnuInstrument->setTitle(Tr("&Instrument"));
    mnuChart->setTitle(Tr("&Chart"));
    mnuView->setTitle(Tr("&View"));
    mnuHelp->setTitle(Tr("&Help"));
}

// Reads the "category" property that CreateActions set. A null action gives an empty string, and
// so does actcamp, whose category is empty.
QString TMainWindow::ActionCategory(const QAction* action)
{
    return action ? action->property("category").toString() : QString();
}

// True only when the list exists, is enabled and has exactly one device marked. Zero or several
// marked devices give false.
bool TMainWindow::OneInstrumentMarked() const
{
    return frmnstrmntlst && frmnstrmntlst->isEnabled() && frmnstrmntlst->MarkedInstruments().DevIds.size() == 1;
}

// Gathers a snapshot of controller and window state for ComputeActionStates. fController is
// dereferenced without a check. Without settings, LegacyOn falls back to 0.
TActionInputs TMainWindow::ActionInputs() const
{
    const TMainController& c = *fController;
    TActionInputs in;
    in.DataLoaded = c.DataLoaded();
    in.DataSaved = c.DataSaved();
    in.PeriodResultsAvailable = c.PeriodResultsAvailable();
    in.OneInstrumentMarked = OneInstrumentMarked();
    // The spectrum counts as valid only for real data, that is, not a placeholder, with valid
    // shared data and the sensor matrix flag set.
    in.SpectrumValid = !c.PlaceholderOnly() && c.SharedData().Valid() &&
                       c.SharedData().MeasurementData().SensorValidityMatrix.SpectrumValid;
    in.SpectrumVisible = SpectrumVisible();
    in.LegacyOn = fApplicationSettings ? fApplicationSettings->LegacyOn() : 0;
    in.Busy = c.Busy();
    return in;
}

void TMainWindow::UpdateActions()
{
    const TActionStates s = ComputeActionStates(ActionInputs());
    // Only these nine actions take computed states. The view toggles, About and the chart actions
    // are set below from the widgets themselves.
    const std::pair<QAction*, const TActionState*> table[] = {
        {AcFileOpen, &s.FileOpen},           {AcFileSaveAs, &s.FileSaveAs},   {AcExportText, &s.ExportText},
        {AcPrintReport, &s.PrintReport},     {actCalibration, &s.Calibration}, {AcFileExit, &s.FileExit},
        {AcInstrumentSetup, &s.InstrumentSetup}, {AcGetData, &s.GetData},     {actSpectrum, &s.Spectrum},
    };
    for (const auto& [action, state] : table) Apply(action, *state);
    // The tool-bar check mark is read back from the panel, not from the action.
    actToolbar->setChecked(!pnlToolbar->isHidden());
    // Until the chart frame is made its tool bar is hidden.
    if (QWidget* bar = FrmChart ? FrmChart->ChartToolbar() : nullptr) actChartToolbar->setChecked(!bar->isHidden());
    // A missing About box leaves the action unchecked.
    actAbout->setChecked(About() && About()->isVisible());
    frmChartactionsChartUpdate();
}

// The chart actions, and the chart frame's own actions when the frame exists, are enabled only
// while the page control is shown and the chart tab is current.
void TMainWindow::frmChartactionsChartUpdate()
{
    const bool onChart = !jvpgcntrlMain->isHidden() && jvpgcntrlMain->currentWidget() == tsChart;
    for (QAction* a : {actChartEdit, actChartPreview, actChartCopy, actChartSave}) a->setEnabled(onChart);
    if (FrmChart)
        for (QAction* a : FrmChart->actionsChart()) a->setEnabled(onChart);
}

// Recomputes every state but applies only the spectrum row, leaving the other actions as they are.
void TMainWindow::actSpectrumUpdate()
{
    // The spectrum's row alone: it follows the window's showing and hiding,
    // also while a download holds the other actions.
    Apply(actSpectrum, ComputeActionStates(ActionInputs()).Spectrum);
}

// F2 moves focus to the campaign combo, but only while the campaign panel exists and is shown;
// otherwise it does nothing.
void TMainWindow::actcampExecute()
{
    if (pnlCampaigns && !pnlCampaigns->isHidden()) cbbCampaigns->setFocus();
}

// UpdateActions afterwards re-reads the box's visibility for the About check mark.
void TMainWindow::actAboutExecute()
{
    if (TAboutBox* about = About()) about->ToggleVisible();
    UpdateActions();
}

// std::as_const selects the const overload of IncomingBasicData.
void TMainWindow::actCalibrationExecute()
{
    ShowInitParameter(std::as_const(*fController).IncomingBasicData(), fController->ActualPhysicalUnits());
}

// Without settings nothing runs. The wizard gets a visibility query, the controller's units and a
// refresh callback that goes through Guarded.
void TMainWindow::actWizardExecute()
{
    if (!fApplicationSettings) return;
    // Run again from the Help menu, the wizard refreshes the display in the
    // units it set.
    const TWizardMainWindow shown{[this] { return isVisible(); }, &fController->ActualPhysicalUnitsRef(),
                                  [this] { Guarded([this] { RefreshUnits(this); }); }};
    fApplicationSettings->RerunConfigWizard(shown);
}
