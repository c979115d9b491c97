/*
 * The modal set-up window of a Wearix instrument: a grid of command buttons above a panel of
 * set-up fields, three two-way mode groups and a unit check box. Each button handler calls one
 * Wearix* command over Link() and passes its result code, with a success text, to ShowError. A
 * show made by the program (not a spontaneous one) refills every control from SetupValues and
 * InitValues, so the caller sets these before showing. ApplyDeviceType enables, hides and labels
 * controls by InitValues.DeviceType through WearixPanelLayout. The dose and analog-sensor windows
 * are created on first use when none is held yet.
 */
#include "WearixControlPanel.h"

#include "AnalogSensorControlPanel.h"
#include "DoseCoefficients.h"
#include "Errors.h"
#include "Localizer.h"
#include "Prompts.h"
#include "Tovek_DeviceIdentification.h"
#include "WearixPanelLogic.h"

#include "NamedWidgets.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>


namespace {

// Makes a line edit with an object name and a width capped at 90, so the value column of the
// set-up grid stays narrow.
QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(90);
    return e;
}

// A group of two radio buttons: set and clear of one mode bit.
QGroupBox* ModeGroup(QWidget* parent, const char* name, QRadioButton*& set, const char* setName,
                     QRadioButton*& clear, const char* clearName)
{
    // Both radio buttons are children of the same group box, so Qt's auto-exclusivity lets only
    // one of the pair be checked. The set button is placed above the clear button.
    auto* g = NewNamed<QGroupBox>(parent, name);
    auto* box = new QVBoxLayout(g);
    set = NewRadio(g, setName);
    clear = NewRadio(g, clearName);
    box->addWidget(set);
    box->addWidget(clear);
    return g;
}

// The hint serves as both the caption and the tooltip of the button.
void SetButtonText(QPushButton* b, const QString& hint)
{
    b->setText(hint);
    b->setToolTip(hint);
}

}  // namespace

// Builds the controls, wires each button to its handler, and ends with Retranslate. Retranslate
// also applies the device type of whatever InitValues holds at construction.
TWearixControlWindow::TWearixControlWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WearixControlWindow"));
    setModal(true);

    btnSetClock = NewButton(this, "btnSetClock");
    btnLoadSetup = NewButton(this, "btnLoadSetup");
    btnTransferSetup = NewButton(this, "btnTransferSetup");
    btnClearAndStart = NewButton(this, "btnClearAndStart");
    btnStop = NewButton(this, "btnStop");
    btnSwitchOff = NewButton(this, "btnSwitchOff");
    btnAnalogSensorSetup = NewButton(this, "btnAnalogSensorSetup");
    auto* buttons = new QGridLayout;
    buttons->addWidget(btnSetClock, 0, 0);
    buttons->addWidget(btnLoadSetup, 0, 1);
    buttons->addWidget(btnTransferSetup, 0, 2);
    buttons->addWidget(btnClearAndStart, 1, 0);
    buttons->addWidget(btnStop, 1, 1);
    buttons->addWidget(btnSwitchOff, 1, 2);
    buttons->addWidget(btnAnalogSensorSetup, 2, 0);

    pnlSetup = new QGroupBox(this);
    pnlSetup->setObjectName(QStringLiteral("pnlSetup"));
    auto* grid = new QGridLayout(pnlSetup);
    m_lblUserID = new QLabel(pnlSetup);
    m_lblCountryCode = new QLabel(pnlSetup);
    m_lblRegionCode = new QLabel(pnlSetup);
    m_lblEntryCode = new QLabel(pnlSetup);
    m_lblAlarmLevel = new QLabel(pnlSetup);
    m_lblSampleInterval = new QLabel(pnlSetup);
    m_lblMinutes = new QLabel(pnlSetup);
    edtUserID = NewEdit(pnlSetup, "edtUserID");
    edtCountryCode = NewEdit(pnlSetup, "edtCountryCode");
    edtRegionCode = NewEdit(pnlSetup, "edtRegionCode");
    edtEntryCode = NewEdit(pnlSetup, "edtEntryCode");
    edtAlarmLevel = NewEdit(pnlSetup, "edtAlarmLevel");
    edtSampleInterval = NewEdit(pnlSetup, "edtSampleInterval");
    btnDoseCoefficient = NewButton(pnlSetup, "btnDoseCoefficient");
    grid->addWidget(m_lblUserID, 0, 0);
    grid->addWidget(edtUserID, 0, 1);
    grid->addWidget(m_lblCountryCode, 1, 0);
    grid->addWidget(edtCountryCode, 1, 1);
    grid->addWidget(m_lblRegionCode, 2, 0);
    grid->addWidget(edtRegionCode, 2, 1);
    grid->addWidget(m_lblEntryCode, 3, 0);
    grid->addWidget(edtEntryCode, 3, 1);
    grid->addWidget(m_lblAlarmLevel, 4, 0);
    grid->addWidget(edtAlarmLevel, 4, 1);
    // The alarm unit label is fixed text and is not retranslated.
    grid->addWidget(new QLabel(QStringLiteral("µSv"), pnlSetup), 4, 2);
    grid->addWidget(m_lblSampleInterval, 5, 0);
    grid->addWidget(edtSampleInterval, 5, 1);
    grid->addWidget(m_lblMinutes, 5, 2);
    grid->addWidget(btnDoseCoefficient, 6, 1);
    grpMode0 = ModeGroup(pnlSetup, "grpMode0", rbMode0Set, "rbMode0Set", rbMode0Clear, "rbMode0Clear");
    grpMode1 = ModeGroup(pnlSetup, "grpMode1", rbMode1Set, "rbMode1Set", rbMode1Clear, "rbMode1Clear");
    grpMode2 = ModeGroup(pnlSetup, "grpMode2", rbMode2Set, "rbMode2Set", rbMode2Clear, "rbMode2Clear");
    // Each mode group spans two grid rows in the fourth column, beside the edits.
    grid->addWidget(grpMode0, 0, 3, 2, 1);
    grid->addWidget(grpMode1, 2, 3, 2, 1);
    grid->addWidget(grpMode2, 4, 3, 2, 1);
    chkUsUnits = new QCheckBox(pnlSetup);
    chkUsUnits->setObjectName(QStringLiteral("chkUsUnits"));
    grid->addWidget(chkUsUnits, 6, 3);

    btnClose = NewButton(this, "btnClose");
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(btnClose);

    auto* main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(pnlSetup);
    main->addLayout(closeRow);
    // The window takes its layout's size hint and cannot be resized. It shrinks or grows when
    // ApplyDeviceType hides or shows the dose button or the unit box.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Lets eventFilter see the alarm edit losing focus, which runs the range check in
    // AlarmLevelExit.
    edtAlarmLevel->installEventFilter(this);
    connect(btnSetClock, &QPushButton::clicked, this, [this] { SetClockClick(); });
    connect(btnLoadSetup, &QPushButton::clicked, this, [this] { LoadSetupClick(); });
    connect(btnTransferSetup, &QPushButton::clicked, this, [this] { TransferSetupClick(); });
    connect(btnClearAndStart, &QPushButton::clicked, this, [this] { ClearAndStartClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(btnSwitchOff, &QPushButton::clicked, this, [this] { SwitchOffClick(); });
    connect(btnAnalogSensorSetup, &QPushButton::clicked, this, [this] { AnalogSensorSetupClick(); });
    connect(btnDoseCoefficient, &QPushButton::clicked, this, [this] { DoseCoefficientClick(); });
    // Close only rejects the dialog. Settings reach the instrument only through the transfer
    // button.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    Retranslate();
}

TWearixControlWindow::~TWearixControlWindow()
{
}

// Created lazily and parented to this window, so Qt deletes it together with the window.
TDoseCoefficientWindow* TWearixControlWindow::DoseWindow()
{
    if (m_doseWindow) return m_doseWindow;
    m_doseWindow = new TDoseCoefficientWindow(this);
    return m_doseWindow;
}

TAnalogSensorControlWindow* TWearixControlWindow::AnalogWindow()
{
    if (m_analogWindow) return m_analogWindow;
    m_analogWindow = new TAnalogSensorControlWindow(this);
    return m_analogWindow;
}

// Returns the handed-over link if there is one. Otherwise it returns a fallback link that this
// window owns and creates only once.
TInstrumentLink& TWearixControlWindow::Link()
{
    if (m_link) return *m_link;
    // Without a connection handed over, the commands find none and say so.
    if (!m_unconnectedLink) m_unconnectedLink = new TInstrumentLink(this);
    return *m_unconnectedLink;
}

void TWearixControlWindow::Retranslate()
{
    SetButtonText(btnClearAndStart, Tr("Clear Data and Start Measurement"));
    SetButtonText(btnLoadSetup, Tr("Load Setup from Instrument"));
    SetButtonText(btnSwitchOff, Tr("Switch Off"));
    SetButtonText(btnSetClock, Tr("Set Real Time Clock"));
    SetButtonText(btnTransferSetup, Tr("Transfer Setup to Instrument"));
    SetButtonText(btnAnalogSensorSetup, Tr("Analog Sensor Setup"));
    SetButtonText(btnStop, Tr("Stop Measurement"));
    btnClose->setText(Tr("&Close"));
    pnlSetup->setTitle(Tr("Setup"));
    m_lblUserID->setText(Tr("User ID"));
    m_lblCountryCode->setText(Tr("Country Code"));
    m_lblRegionCode->setText(Tr("Region Code"));
    m_lblEntryCode->setText(Tr("Entry Code"));
    m_lblAlarmLevel->setText(Tr("Alarm Level"));
    m_lblSampleInterval->setText(Tr("Sampling Interval"));
    m_lblMinutes->setText(Tr("Minutes"));
    btnDoseCoefficient->setText(QStringLiteral("F + g"));
    btnDoseCoefficient->setToolTip(Tr("Change Dose Conversion Coefficient"));
    chkUsUnits->setText(Tr("US unit system"));
    // Runs after the fixed texts because it overwrites the window title and the mode captions with
    // texts chosen for the device type.
    ApplyDeviceType();
}

void TWearixControlWindow::ApplyDeviceType()
{
    // The caption is the device name, then " SN: ", then the serial number; device number 1234
    // gives "<name> SN: 1234".
    setWindowTitle(QString::fromStdString(GetDeviceName(1, InitValues.DeviceType)) + Tr(" SN: ") +
                   QString::number(InitValues.DeviceNumber));
    // WearixPanelLayout alone decides which buttons and fields suit this type; nothing here checks
    // the type itself.
    const TWearixPanelLayout l = WearixPanelLayout(InitValues.DeviceType);
    btnClearAndStart->setEnabled(l.StartAndSwitchOffEnabled);
    btnSwitchOff->setEnabled(l.StartAndSwitchOffEnabled);
    btnAnalogSensorSetup->setEnabled(l.AnalogSensorEnabled);
    edtUserID->setEnabled(l.UserIdEnabled);
    edtAlarmLevel->setEnabled(l.AlarmLevelEnabled);
    btnDoseCoefficient->setVisible(l.DoseButtonShown);
    grpMode0->setEnabled(l.Mode0Enabled);
    grpMode0->setTitle(l.Mode0Caption);
    rbMode0Set->setText(l.Mode0Set);
    rbMode0Clear->setText(l.Mode0Clear);
    grpMode1->setEnabled(l.Mode1Enabled);
    // The button-lock group keeps the same captions for every type; only whether it is enabled
    // depends on the type.
    grpMode1->setTitle(Tr("Button"));
    rbMode1Set->setText(Tr("Locked"));
    rbMode1Clear->setText(Tr("Unlocked"));
    grpMode2->setEnabled(l.Mode2Enabled);
    grpMode2->setTitle(l.Mode2Caption);
    rbMode2Set->setText(l.Mode2Set);
    rbMode2Clear->setText(l.Mode2Clear);
    chkUsUnits->setVisible(l.UsUnitsShown);
}

void TWearixControlWindow::FillControls()
{
    // InitValues may have changed since the last showing, so the type-dependent state is applied
    // again before the values are filled.
    ApplyDeviceType();
    const TWxSetupValues& s = SetupValues;
    edtUserID->setText(QString::number(s.UserID));
    edtCountryCode->setText(QString::number(s.CountryCode));
    edtRegionCode->setText(QString::number(s.RegionCode));
    edtEntryCode->setText(QString::number(s.EntryCode));
    edtSampleInterval->setText(QString::number(s.SampleInterval));
    edtAlarmLevel->setText(QString::number(s.AlarmLevel));
    (s.SetupByte & wxSetupModeBit0 ? rbMode0Set : rbMode0Clear)->setChecked(true);
    (s.SetupByte & wxSetupButtonLocked ? rbMode1Set : rbMode1Clear)->setChecked(true);
    (s.SetupByte & wxSetupModeBit2 ? rbMode2Set : rbMode2Clear)->setChecked(true);
    // Filled for every type: the box is written back with the settings, so
    // an unfilled box would clear the instrument's unit choice.
    chkUsUnits->setChecked((s.SetupByte & wxSetupUsUnits) != 0);
}

void TWearixControlWindow::SetClockClick()
{
    std::string text;
    // WearixSetClock fills text with the clock value it wrote; that text only appears in the
    // success message.
    const int r = WearixSetClock(Link(), text);
    ShowError(r, Tr("Clock set to: ") + QString::fromStdString(text));
}

void TWearixControlWindow::LoadSetupClick()
{
    // A failed read leaves the shown settings as they were.
    TWxSetupValues s = SetupValues;
    // Reads into a copy so that a failed read cannot overwrite SetupValues.
    const int r = WearixReadSetup(Link(), s);
    if (r == 0) SetupValues = s;
    ShowError(r, Tr("Setup loaded!"));
    // The controls are refilled only after the message, and only on success. A failure keeps any
    // edits the user has typed.
    if (r == 0) FillControls();
}

void TWearixControlWindow::TransferSetupClick()
{
    // The raw texts and choices go to WearixSetupFromInput together with the current SetupValues.
    // On refusal only its problem text is shown and nothing is sent.
    TWearixSetupInput in;
    in.UserID = edtUserID->text();
    in.CountryCode = edtCountryCode->text();
    in.RegionCode = edtRegionCode->text();
    in.EntryCode = edtEntryCode->text();
    in.AlarmLevel = edtAlarmLevel->text();
    in.SampleInterval = edtSampleInterval->text();
    in.Mode0Set = rbMode0Set->isChecked();
    in.ButtonLocked = rbMode1Set->isChecked();
    in.Mode2Set = rbMode2Set->isChecked();
    in.UsUnits = chkUsUnits->isChecked();
    // The alarm range check applies only when the alarm edit is enabled for this device type.
    in.AlarmLevelLimited = edtAlarmLevel->isEnabled();
    TWxSetupValues s;
    QString problem;
    if (!WearixSetupFromInput(in, SetupValues, s, problem)) {
        GetPrompts().MessageDlg(problem, TMsgDlgType::mtInformation, mbOK, mbOK);
        return;
    }
    const int r = WearixWriteSetup(Link(), s);
    // SetupValues follows the instrument only after a successful write, so it keeps matching the
    // last values read or written.
    if (r == 0) SetupValues = s;
    ShowError(r, Tr("Setup successful!"));
}

void TWearixControlWindow::SwitchOffClick()
{
    int r = WearixSwitchOff(Link());
    // The instrument answers a switch-off during a measurement with an
    // unexpected status; the user needs the hint to stop first.
    if (r == wxUnexpectedResponse) r = wxInvalidOperation;
    ShowError(r, Tr("Instrument switched off!"));
}

void TWearixControlWindow::ClearAndStartClick()
{
    // Clearing destroys the stored data, so the default button of the prompt is No and any other
    // answer leaves the instrument untouched.
    if (GetPrompts().MessageDlg(Tr("Do you really want to clear all data?"), TMsgDlgType::mtWarning, mbYes | mbNo,
                                mbNo, Tr("Clear data")) != mrYes)
        return;
    ShowError(WearixClearAndStart(Link()), Tr("Measurement started!"));
}

void TWearixControlWindow::StopClick()
{
    if (GetPrompts().MessageDlg(Tr("Stop measurement?"), TMsgDlgType::mtWarning, mbYes | mbNo, mbNo,
                                Tr("Stop Measurement")) != mrYes)
        return;
    ShowError(WearixStopMeasurement(Link()), Tr("Sample stopped!"));
}

void TWearixControlWindow::AlarmLevelExit()
{
    // A whole number inside wxAlarmLevelMin..wxAlarmLevelMax is written back as the number that
    // was parsed. Any other text shows the range message first.
    const auto v = ParseWholeNumber(edtAlarmLevel->text());
    if (v && *v >= wxAlarmLevelMin && *v <= wxAlarmLevelMax) {
        edtAlarmLevel->setText(QString::number(Word(*v)));
        return;
    }
    GetPrompts().MessageDlg(Tr("Value must be between 0 and 20000"), TMsgDlgType::mtInformation, mbOK, mbOK);
    // A number beyond a limit is taken as that limit; a text that is no
    // whole number stays for the user to correct (the transfer refuses it),
    // rather than turning into a level nobody typed.
    if (v) edtAlarmLevel->setText(QString::number(*v < wxAlarmLevelMin ? wxAlarmLevelMin : wxAlarmLevelMax));
}

// Fresh init values are read before the dose window opens; if the read fails, only the error is
// shown and the window stays closed.
void TWearixControlWindow::DoseCoefficientClick()
{
    TDoseCoefficientWindow* dw = DoseWindow();
    TWxInitValues iv = dw->InitValues;
    const int r = WearixReadInitValues(Link(), iv);
    if (r != 0) {
        ShowError(r);
        return;
    }
    dw->InitValues = iv;
    dw->exec();
    // Closing the dose window in any way other than its set button writes nothing. An error
    // reported by that window is shown in place of the write.
    if (!dw->ClosedBySetButton) return;
    if (dw->Error != 0) {
        ShowError(dw->Error);
        return;
    }
    ShowError(WearixChangeDoseConversion(Link(), dw->InitValues), Tr("Dose coefficients written!"));
}

void TWearixControlWindow::AnalogSensorSetupClick()
{
    // The analog window receives freshly read settings, this window's caption and the same link.
    // It sends its own commands while it is open.
    TAnalogSensorControlWindow* aw = AnalogWindow();
    TAnalogSensorSetup s = aw->AnalogSensorSetup;
    const int r = WearixReadAnalogSetup(Link(), s);
    if (r != 0) {
        ShowError(r);
        return;
    }
    aw->AnalogSensorSetup = s;
    aw->setWindowTitle(windowTitle());
    aw->SetLink(&Link());
    aw->exec();
}

void TWearixControlWindow::showEvent(QShowEvent* event)
{
    // Spontaneous show events, such as a restore from minimized, leave the controls alone, so
    // typed values survive.
    if (!event->spontaneous()) FillControls();
    QDialog::showEvent(event);
}

bool TWearixControlWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A box of our own taking the focus (the range message among them) is no
    // leaving of the edit.
    if (watched == edtAlarmLevel && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tab, a click elsewhere or similar focus changes run the range check; popup and
        // window-switch focus changes skip it.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) AlarmLevelExit();
    }
    // The event is always passed on; the filter never consumes it.
    return QDialog::eventFilter(watched, event);
}

void TWearixControlWindow::changeEvent(QEvent* event)
{
    // A language change resets every text, including the type-dependent captions, through
    // ApplyDeviceType.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}
