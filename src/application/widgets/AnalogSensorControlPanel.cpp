/*
 * Builds the analog sensor dialog in code and turns each button into one instrument command over a
 * link: writing and reading the output setup, reading present values, starting and stopping a
 * measurement, and setting the DAC and switch outputs for testing. AnalogSensorSetup is the shared
 * record. A non-spontaneous show copies it into the controls, SetupFromControls builds a candidate
 * from them, and the record is replaced only when a command returns 0. Each command runs under
 * BusyScope on m_busy, so a click or timer tick during an exchange is dropped. While chkTimer is
 * checked, Timer repeats ReadActualValues at the interval typed; a hide stops it.
 */
#include "AnalogSensorControlPanel.h"

#include "Errors.h"
#include "Format.h"
#include "Localizer.h"
#include "WearixPanelLogic.h"

#include "NamedWidgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>


namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(80);
    return e;
}

QLabel* NewLabel(QWidget* parent, const char* name = nullptr) { return NewNamed<QLabel>(parent, name); }

// Marks the window busy with an instrument command for its lifetime.
class BusyScope {
public:
    // The flag is set on construction and cleared on destruction, so every return path of a
    // command, early ones included, frees the window again. Copying is deleted because a copy
    // would clear the flag a second time when it ends.
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

TAnalogSensorControlWindow::TAnalogSensorControlWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AnalogSensorControlWindow"));
    setModal(true);

    // Output settings.
    auto outputGroup = [this](const char* name, QLineEdit*& range, QLineEdit*& alarm, int captionIndex) {
        // captionIndex 0 fills caption slots 0 and 1 of m_outputCaptions and index 1 fills slots 2
        // and 3; even slots are Range and odd ones Alarm, which is how Retranslate labels them.
        auto* g = NewNamed<QGroupBox>(this, name);
        auto* grid = new QGridLayout(g);
        range = NewEdit(g, captionIndex == 0 ? "edtAOut1Range" : "edtAOut2Range", QStringLiteral("1000"));
        alarm = NewEdit(g, captionIndex == 0 ? "edtAOut1Alarm" : "edtAOut2Alarm", QStringLiteral("200"));
        m_outputCaptions[std::size_t(captionIndex * 2)] = NewLabel(g);
        m_outputCaptions[std::size_t(captionIndex * 2 + 1)] = NewLabel(g);
        grid->addWidget(m_outputCaptions[std::size_t(captionIndex * 2)], 0, 0);
        grid->addWidget(range, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Bq/m³"), g), 0, 2);
        grid->addWidget(m_outputCaptions[std::size_t(captionIndex * 2 + 1)], 1, 0);
        grid->addWidget(alarm, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("Bq/m³"), g), 1, 2);
        return g;
    };
    grpAnalogOutput1 = outputGroup("grpAnalogOutput1", edtAOut1Range, edtAOut1Alarm, 0);
    grpAnalogOutput2 = outputGroup("grpAnalogOutput2", edtAOut2Range, edtAOut2Alarm, 1);

    grpDigitalOutputMode = NewNamed<QGroupBox>(this, "grpDigitalOutputMode");
    {
        auto* grid = new QGridLayout(grpDigitalOutputMode);
        rbAlarm = NewRadio(grpDigitalOutputMode, "rbAlarm");
        rbPulse = NewRadio(grpDigitalOutputMode, "rbPulse");
        rbAlarm->setChecked(true);
        grid->addWidget(rbAlarm, 0, 0);
        grid->addWidget(rbPulse, 1, 0);
        static const char* const names[] = {"chkROI1", "chkROI2", "chkROI3", "chkROI4", "chkROI5", "chkRhT"};
        // Box i goes to row i % 3 and column 1 + i / 3; for example, i = 4 lands in row 1, column
        // 2. Box i also stands for bit i of DOUTMode in FillControls and SetupFromControls.
        for (std::size_t i = 0; i < chkDOut.size(); ++i) {
            chkDOut[i] = new QCheckBox(grpDigitalOutputMode);
            chkDOut[i]->setObjectName(QString::fromLatin1(names[i]));
            // Disabled from the start because Alarm is checked; UpdateDOutEnabled enables the
            // boxes only while Pulse is chosen.
            chkDOut[i]->setEnabled(false);
            grid->addWidget(chkDOut[i], int(i % 3), 1 + int(i / 3));
        }
    }

    btnTransferSetup = NewButton(this, "btnTransferSetup");
    btnLoadSetup = NewButton(this, "btnLoadSetup");

    // Present values.
    pnlActualValues = NewNamed<QGroupBox>(this, "pnlActualValues");
    {
        auto* grid = new QGridLayout(pnlActualValues);
        for (auto& c : m_valueCaptions) c = NewLabel(pnlActualValues);
        lblRadon = NewLabel(pnlActualValues, "lblRadon");
        lblThoron = NewLabel(pnlActualValues, "lblThoron");
        lblTemperature = NewLabel(pnlActualValues, "lblTemperature");
        lblHumidity = NewLabel(pnlActualValues, "lblHumidity");
        lblAOut1mV = NewLabel(pnlActualValues, "lblAOut1mV");
        lblAOut1mA = NewLabel(pnlActualValues, "lblAOut1mA");
        lblAOut2mV = NewLabel(pnlActualValues, "lblAOut2mV");
        lblAOut2mA = NewLabel(pnlActualValues, "lblAOut2mA");
        // Only these six values get a caption row. The two mA labels are placed separately in
        // column 2 of rows 4 and 5, beside their mV values.
        QLabel* values[] = {lblRadon, lblThoron, lblTemperature, lblHumidity, lblAOut1mV, lblAOut2mV};
        for (int i = 0; i < 6; ++i) {
            values[i]->setMinimumWidth(110);
            grid->addWidget(m_valueCaptions[std::size_t(i)], i, 0);
            grid->addWidget(values[i], i, 1);
        }
        lblAOut1mA->setMinimumWidth(80);
        lblAOut2mA->setMinimumWidth(80);
        grid->addWidget(lblAOut1mA, 4, 2);
        grid->addWidget(lblAOut2mA, 5, 2);
        m_intervalCaption = NewLabel(pnlActualValues);
        edtInterval = NewEdit(pnlActualValues, "edtInterval", QStringLiteral("30"));
        m_intervalUnit = NewLabel(pnlActualValues);
        grid->addWidget(m_intervalCaption, 6, 0);
        grid->addWidget(edtInterval, 6, 1);
        grid->addWidget(m_intervalUnit, 6, 2);
        chkTimer = new QCheckBox(pnlActualValues);
        chkTimer->setObjectName(QStringLiteral("chkTimer"));
        shpTimerStatus = NewLabel(pnlActualValues, "shpTimerStatus");
        // A 14 by 14 label with the 7 pixel border radius set in SetStatusShape shows as a round
        // lamp.
        shpTimerStatus->setFixedSize(14, 14);
        grid->addWidget(chkTimer, 7, 0);
        grid->addWidget(shpTimerStatus, 7, 1);
        btnStartOperation = NewButton(pnlActualValues, "btnStartOperation");
        btnStopOperation = NewButton(pnlActualValues, "btnStopOperation");
        btnReadActualValues = NewButton(pnlActualValues, "btnReadActualValues");
        grid->addWidget(btnStartOperation, 8, 0);
        grid->addWidget(btnStopOperation, 8, 1);
        grid->addWidget(btnReadActualValues, 8, 2);
    }

    grpDacTest = NewNamed<QGroupBox>(this, "grpDacTest");
    {
        auto* grid = new QGridLayout(grpDacTest);
        m_dac1Caption = NewLabel(grpDacTest);
        m_dac2Caption = NewLabel(grpDacTest);
        edtDac1 = NewEdit(grpDacTest, "edtDac1", QStringLiteral("0"));
        edtDac2 = NewEdit(grpDacTest, "edtDac2", QStringLiteral("0"));
        btnSetDac = NewButton(grpDacTest, "btnSetDac");
        grid->addWidget(m_dac1Caption, 0, 0);
        grid->addWidget(edtDac1, 0, 1);
        grid->addWidget(m_dac2Caption, 1, 0);
        grid->addWidget(edtDac2, 1, 1);
        grid->addWidget(btnSetDac, 2, 1);
    }
    grpSwitchTest = NewNamed<QGroupBox>(this, "grpSwitchTest");
    {
        auto* box = new QHBoxLayout(grpSwitchTest);
        rbSwitchOn = NewRadio(grpSwitchTest, "rbSwitchOn");
        rbSwitchOff = NewRadio(grpSwitchTest, "rbSwitchOff");
        rbSwitchOn->setChecked(true);
        btnSetSwitch = NewButton(grpSwitchTest, "btnSetSwitch");
        box->addWidget(rbSwitchOn);
        box->addWidget(rbSwitchOff);
        box->addWidget(btnSetSwitch);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(grpAnalogOutput1);
    left->addWidget(grpAnalogOutput2);
    left->addWidget(grpDigitalOutputMode);
    // One above the other: side by side, their German texts made the window
    // wider than an 800 pixel screen.
    auto* setupButtons = new QVBoxLayout;
    setupButtons->addWidget(btnTransferSetup);
    setupButtons->addWidget(btnLoadSetup);
    left->addLayout(setupButtons);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(pnlActualValues);
    right->addWidget(grpDacTest);
    right->addWidget(grpSwitchTest);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    btnClose = NewButton(this, "btnClose");
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    closeRow->addWidget(btnClose);
    auto* main = new QVBoxLayout(this);
    main->addLayout(columns);
    main->addLayout(closeRow);
    // The window takes its layout's size and cannot be resized by the user; retranslated captions
    // change its size through the layout.
    main->setSizeConstraint(QLayout::SetFixedSize);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));

    // rbPulse toggles both when it is checked and when rbAlarm takes over, so either choice
    // updates the boxes.
    connect(rbPulse, &QRadioButton::toggled, this, [this] { UpdateDOutEnabled(); });
    connect(btnTransferSetup, &QPushButton::clicked, this, [this] { TransferSetupClick(); });
    connect(btnLoadSetup, &QPushButton::clicked, this, [this] { LoadSetupClick(); });
    connect(btnReadActualValues, &QPushButton::clicked, this, [this] { ReadActualValues(); });
    connect(btnStartOperation, &QPushButton::clicked, this, [this] { StartOperationClick(); });
    connect(btnStopOperation, &QPushButton::clicked, this, [this] { StopOperationClick(); });
    connect(btnSetDac, &QPushButton::clicked, this, [this] { SetDacClick(); });
    connect(btnSetSwitch, &QPushButton::clicked, this, [this] { SetSwitchClick(); });
    connect(chkTimer, &QCheckBox::toggled, this, [this](bool on) { TimerToggled(on); });
    // Timer ticks take the same path as the button, including the busy check.
    connect(Timer, &QTimer::timeout, this, [this] { ReadActualValues(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Starts red, matching the stopped timer.
    SetStatusShape(false);
    Retranslate();
}

TAnalogSensorControlWindow::~TAnalogSensorControlWindow()
{
    // Stopped before the base destructor deletes the child widgets and the timer itself.
    Timer->stop();
}

void TAnalogSensorControlWindow::Retranslate()
{
    grpAnalogOutput1->setTitle(Tr("Analog Output 1 (Radon/EEC)"));
    grpAnalogOutput2->setTitle(Tr("Analog Output 2 (Thoron/Po-218)"));
    for (std::size_t i = 0; i < m_outputCaptions.size(); ++i)
        m_outputCaptions[i]->setText(i % 2 == 0 ? Tr("Range") : Tr("Alarm"));
    grpDigitalOutputMode->setTitle(Tr("Digital Output Mode"));
    rbAlarm->setText(Tr("Alarm"));
    rbPulse->setText(Tr("Pulse"));
    for (std::size_t i = 0; i < 5; ++i) chkDOut[i]->setText(QStringLiteral("ROI%1").arg(i + 1));
    chkDOut[5]->setText(QStringLiteral("rH/T"));
    pnlActualValues->setTitle(Tr("Actual Values"));
    m_valueCaptions[0]->setText(Tr("Radon/EEC"));
    m_valueCaptions[1]->setText(Tr("Thoron/Po-218"));
    m_valueCaptions[2]->setText(Tr("Temperature"));
    m_valueCaptions[3]->setText(Tr("Humidity"));
    m_valueCaptions[4]->setText(Tr("Analog Out 1"));
    m_valueCaptions[5]->setText(Tr("Analog Out 2"));
    m_intervalCaption->setText(Tr("Interval"));
    m_intervalUnit->setText(Tr("sec"));
    chkTimer->setText(Tr("Timer"));
    btnStartOperation->setText(Tr("Start Operation"));
    btnStopOperation->setText(Tr("Stop Operation"));
    btnReadActualValues->setText(Tr("Read Actual Values"));
    grpDacTest->setTitle(Tr("DAC Test"));
    m_dac1Caption->setText(QStringLiteral("AOut1 [mV]"));
    m_dac2Caption->setText(QStringLiteral("AOut2 [mV]"));
    btnSetDac->setText(Tr("Set DAC"));
    grpSwitchTest->setTitle(Tr("Switch Test"));
    rbSwitchOn->setText(Tr("ON"));
    rbSwitchOff->setText(Tr("OFF"));
    btnSetSwitch->setText(Tr("Set Switch"));
    btnTransferSetup->setText(Tr("Transfer Setup to Instrument"));
    btnLoadSetup->setText(Tr("Load Setup from Instrument"));
    btnClose->setText(Tr("&Close"));
}

void TAnalogSensorControlWindow::SetStatusShape(bool green)
{
    m_statusGreen = green;
    shpTimerStatus->setStyleSheet(green ? QStringLiteral("background-color: lime; border-radius: 7px;")
                                        : QStringLiteral("background-color: red; border-radius: 7px;"));
}

void TAnalogSensorControlWindow::UpdateDOutEnabled()
{
    const bool pulse = rbPulse->isChecked();
    for (QCheckBox* c : chkDOut) c->setEnabled(pulse);
}

void TAnalogSensorControlWindow::FillControls()
{
    // Bit i of DOUTMode sets box i, and then the doutPulse bit picks the radio button.
    // UpdateDOutEnabled is called directly because rbPulse's toggled signal fires only on a
    // change.
    for (std::size_t i = 0; i < chkDOut.size(); ++i)
        chkDOut[i]->setChecked((AnalogSensorSetup.DOUTMode & (1u << i)) != 0);
    if (AnalogSensorSetup.DOUTMode & doutPulse)
        rbPulse->setChecked(true);
    else
        rbAlarm->setChecked(true);
    UpdateDOutEnabled();
    edtAOut1Range->setText(QString::number(AnalogSensorSetup.AOUT1Range));
    edtAOut2Range->setText(QString::number(AnalogSensorSetup.AOUT2Range));
    edtAOut1Alarm->setText(QString::number(AnalogSensorSetup.AOUT1AlarmLevel));
    edtAOut2Alarm->setText(QString::number(AnalogSensorSetup.AOUT2AlarmLevel));
}

// Reads one output edit into value. Text that is no whole number from 0 to 32767000, or that the
// sensor cannot keep as typed, shows a message and returns false, and value is left as it was. The
// message names the field as 'group title, caption', e.g. 'Analog Output 1 (Radon/EEC), Range'.
bool TAnalogSensorControlWindow::OutputValue(const QLineEdit* edit, const QGroupBox* group, const QString& caption,
                                             Integer& value)
{
    const QString field = group->title() + QStringLiteral(", ") + caption;
    const auto v = WholeNumberInRange(edit->text(), 0, analogMaxOutputValue);
    if (!v) {
        GetPrompts().MessageDlg(FieldRangeProblem(field, 0, analogMaxOutputValue), TMsgDlgType::mtInformation, mbOK,
                                mbOK);
        return false;
    }
    // Beyond 15 bits the sensor keeps whole thousands: any other number would
    // be set up as a value the user did not type.
    if (DecodeAnalogValue(EncodeAnalogValue(Integer(*v))) != *v) {
        GetPrompts().MessageDlg(Format(Tr("%s: above 32767 the value must be a whole number of thousands."), {field}),
                                TMsgDlgType::mtInformation, mbOK, mbOK);
        return false;
    }
    value = Integer(*v);
    return true;
}

bool TAnalogSensorControlWindow::SetupFromControls(TAnalogSensorSetup& setup)
{
    // Bit i comes from box i, and doutPulse is added for Pulse. Disabled boxes keep their checked
    // state, so their bits are also taken while Alarm is chosen.
    int mode = 0;
    for (std::size_t i = 0; i < chkDOut.size(); ++i)
        if (chkDOut[i]->isChecked()) mode |= 1 << i;
    if (rbPulse->isChecked()) mode |= doutPulse;
    // Every edit is judged before anything is taken: a refused one leaves
    // the settings as they were.
    TAnalogSensorSetup s = setup;
    s.DOUTMode = Byte(mode);
    // The edits are checked in the order Output 1 Range, Output 1 Alarm, Output 2 Range, Output 2
    // Alarm; || stops at the first refused one, so only one message appears.
    if (!OutputValue(edtAOut1Range, grpAnalogOutput1, Tr("Range"), s.AOUT1Range) ||
        !OutputValue(edtAOut1Alarm, grpAnalogOutput1, Tr("Alarm"), s.AOUT1AlarmLevel) ||
        !OutputValue(edtAOut2Range, grpAnalogOutput2, Tr("Range"), s.AOUT2Range) ||
        !OutputValue(edtAOut2Alarm, grpAnalogOutput2, Tr("Alarm"), s.AOUT2AlarmLevel))
        return false;
    setup = s;
    return true;
}

TInstrumentLink& TAnalogSensorControlWindow::Link()
{
    if (m_link) return *m_link;
    // Without a connection handed over, the commands find none and say so.
    if (!m_unconnectedLink) m_unconnectedLink = new TInstrumentLink(this);
    return *m_unconnectedLink;
}

void TAnalogSensorControlWindow::TransferSetupClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    // Starting from the stored record keeps the fields the window has no control for.
    // AnalogSensorSetup changes only when the write returns 0, and ShowError receives the code
    // together with the success text.
    TAnalogSensorSetup setup = AnalogSensorSetup;
    if (!SetupFromControls(setup)) return;
    const int r = WearixWriteAnalogSetup(Link(), setup);
    if (r == 0) AnalogSensorSetup = setup;
    ShowError(r, Tr("Setup successful"));
}

void TAnalogSensorControlWindow::LoadSetupClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    // Read into a scratch record: a failed read leaves the shown settings.
    TAnalogSensorSetup setup = AnalogSensorSetup;
    const int r = WearixReadAnalogSetup(Link(), setup);
    if (r == 0) AnalogSensorSetup = setup;
    ShowError(r, Tr("Setup loaded"));
    // The controls are refilled only on success and after the message, so a failed load leaves the
    // edits as the user typed them.
    if (r == 0) FillControls();
}

void TAnalogSensorControlWindow::ReadActualValues()
{
    // A command waits for the sensor; a timer tick arriving meanwhile (a box
    // of the link runs its own event loop) is dropped rather than starting a
    // second exchange inside the first.
    if (m_busy) return;
    const BusyScope busy(m_busy);
    TAnalogSensorValues v;
    const int r = WearixReadAnalogValues(Link(), v);
    // The labels change only on a successful read; a failed one leaves the previous values in
    // view.
    if (r == 0) {
        lblRadon->setText(AnalogConcentrationText(v.Radon, v.RadonError));
        lblThoron->setText(AnalogConcentrationText(v.Thoron, v.ThoronError));
        lblTemperature->setText(AnalogTemperatureText(v.Temp));
        lblHumidity->setText(AnalogHumidityText(v.Hum));
        lblAOut1mV->setText(AnalogOutputMvText(v.AOut1));
        lblAOut1mA->setText(AnalogOutputMaText(v.AOut1));
        lblAOut2mV->setText(AnalogOutputMvText(v.AOut2));
        lblAOut2mA->setText(AnalogOutputMaText(v.AOut2));
    }
    // Readings of the running timer stay silent, failures included: a box
    // every few seconds would bury the window.
    if (!Timer->isActive()) ShowError(r, Tr("Instantaneous data loaded!"));
}

void TAnalogSensorControlWindow::StartOperationClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    ShowError(WearixClearAndStart(Link()), Tr("Measurement started!"));
}

void TAnalogSensorControlWindow::StopOperationClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    ShowError(WearixStopMeasurement(Link()), Tr("Measurement stopped!"));
}

void TAnalogSensorControlWindow::SetDacClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    // Anything but a whole number in the output word (an empty edit too)
    // would drive the output to a voltage other than the one typed.
    Word dac[2] = {};
    // The field names match the untranslated captions Retranslate sets for the DAC edits.
    const std::pair<const QLineEdit*, QString> edits[] = {{edtDac1, QStringLiteral("AOut1 [mV]")},
                                                          {edtDac2, QStringLiteral("AOut2 [mV]")}};
    for (int i = 0; i < 2; ++i) {
        // 0 to 65535 is the whole range of a Word. The first bad edit ends the command before
        // anything is sent.
        const auto v = WholeNumberInRange(edits[i].first->text(), 0, 65535);
        if (!v) {
            GetPrompts().MessageDlg(FieldRangeProblem(edits[i].second, 0, 65535), TMsgDlgType::mtInformation, mbOK,
                                    mbOK);
            return;
        }
        dac[i] = Word(*v);
    }
    ShowError(WearixSetDacOutputs(Link(), dac[0], dac[1]), Tr("DAC Output updated!"));
}

void TAnalogSensorControlWindow::SetSwitchClick()
{
    if (m_busy) return;
    const BusyScope busy(m_busy);
    // ON sends 1 and OFF sends 0.
    ShowError(WearixSetSwitchOutput(Link(), rbSwitchOn->isChecked() ? 1 : 0), Tr("Switch Output updated!"));
}

void TAnalogSensorControlWindow::TimerToggled(bool on)
{
    // Unchecking stops the timer and turns the lamp red; no reading is started.
    if (!on) {
        Timer->stop();
        SetStatusShape(false);
        return;
    }
    // An interval that is no whole number of seconds in range is refused,
    // not replaced by a default the user never typed: the timer stays off.
    const auto seconds = AnalogTimerSeconds(edtInterval->text());
    if (!seconds) {
        {
            // Signals are blocked while unchecking, so this handler is not entered again for the
            // unchecked state.
            const QSignalBlocker block(chkTimer);
            chkTimer->setChecked(false);
        }
        Timer->stop();
        SetStatusShape(false);
        GetPrompts().MessageDlg(FieldRangeProblem(Tr("Interval"), analogMinTimerSeconds, analogMaxTimerSeconds),
                                TMsgDlgType::mtInformation, mbOK, mbOK);
        return;
    }
    // Rewriting the edit with the parsed number shows exactly the interval the timer runs at.
    edtInterval->setText(QString::number(*seconds));
    SetStatusShape(true);
    // MsPerSecond turns seconds into the timer's milliseconds. The first reading comes one
    // interval after checking, not at once.
    Timer->start(*seconds * m_timerSettings.MsPerSecond);
}

void TAnalogSensorControlWindow::showEvent(QShowEvent* event)
{
    // Only a show requested by the program refills the controls from AnalogSensorSetup. A
    // spontaneous one, such as restoring a minimised window, keeps what the user typed.
    if (!event->spontaneous()) FillControls();
    QDialog::showEvent(event);
}

void TAnalogSensorControlWindow::hideEvent(QHideEvent* event)
{
    // A hide requested by the program ends timed reading. Unchecking reaches TimerToggled(false)
    // when the box was checked, and the explicit stop and red lamp cover the case where it was
    // not.
    if (!event->spontaneous()) {
        Timer->stop();
        chkTimer->setChecked(false);
        SetStatusShape(false);
    }
    QDialog::hideEvent(event);
}

void TAnalogSensorControlWindow::changeEvent(QEvent* event)
{
    // Captions are set again in the new language; the values in the edits and labels stay as they
    // are.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}
