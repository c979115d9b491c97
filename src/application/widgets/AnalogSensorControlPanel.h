#pragma once
// Set-up and test of the analog outputs of the KAR and KAP sensors: output
// ranges and alarm levels, the digital output mode, the present readings
// (once or every n seconds), start and stop, and the DAC and switch outputs
// for testing the wiring. The caller hands over the sensor's link (SetLink),
// reads the output settings into AnalogSensorSetup, sets the caption and
// shows the window modally.

#include "WearixAccess.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <array>

// The reading timer: "Interval" seconds (1 to 86400); tests shorten the unit
// (TimerSettings).
struct TAnalogSensorTimerSettings {
    int MsPerSecond = 1000;
    TAnalogSensorTimerSettings& SetMsPerSecond(int v) { MsPerSecond = v; return *this; }
};

class TAnalogSensorControlWindow : public QDialog {
    Q_OBJECT
public:
    explicit TAnalogSensorControlWindow(QWidget* parent = nullptr);
    ~TAnalogSensorControlWindow() override;

    TAnalogSensorSetup AnalogSensorSetup;

    // The connection the commands go over (not owned; it must stay open
    // while the window shows). Without one the commands report that no
    // instrument is connected.
    void SetLink(TInstrumentLink* link) { m_link = link; }
    TInstrumentLink& Link();
    // The reading timer's settings.
    TAnalogSensorTimerSettings& TimerSettings() { return m_timerSettings; }

    // Output groups.
    QGroupBox* grpAnalogOutput1 = nullptr;
    QGroupBox* grpAnalogOutput2 = nullptr;
    QLineEdit* edtAOut1Range = nullptr;
    QLineEdit* edtAOut1Alarm = nullptr;
    QLineEdit* edtAOut2Range = nullptr;
    QLineEdit* edtAOut2Alarm = nullptr;
    QGroupBox* grpDigitalOutputMode = nullptr;
    QRadioButton* rbAlarm = nullptr;
    QRadioButton* rbPulse = nullptr;
    std::array<QCheckBox*, 6> chkDOut{};  // ROI1..ROI5, rH/T
    // Present values.
    QGroupBox* pnlActualValues = nullptr;
    QLabel* lblRadon = nullptr;
    QLabel* lblThoron = nullptr;
    QLabel* lblTemperature = nullptr;
    QLabel* lblHumidity = nullptr;
    QLabel* lblAOut1mV = nullptr;
    QLabel* lblAOut1mA = nullptr;
    QLabel* lblAOut2mV = nullptr;
    QLabel* lblAOut2mA = nullptr;
    QLineEdit* edtInterval = nullptr;
    QCheckBox* chkTimer = nullptr;
    QLabel* shpTimerStatus = nullptr;
    QPushButton* btnStartOperation = nullptr;
    QPushButton* btnStopOperation = nullptr;
    QPushButton* btnReadActualValues = nullptr;
    // Tests of the outputs.
    QGroupBox* grpDacTest = nullptr;
    QLineEdit* edtDac1 = nullptr;
    QLineEdit* edtDac2 = nullptr;
    QPushButton* btnSetDac = nullptr;
    QGroupBox* grpSwitchTest = nullptr;
    QRadioButton* rbSwitchOn = nullptr;
    QRadioButton* rbSwitchOff = nullptr;
    QPushButton* btnSetSwitch = nullptr;
    QPushButton* btnTransferSetup = nullptr;
    QPushButton* btnLoadSetup = nullptr;
    // Closes the window (and with it the timer); every command has already
    // been sent by its own button.
    QPushButton* btnClose = nullptr;
    QTimer* Timer = nullptr;

    // Green while the timer runs, red otherwise.
    bool TimerStatusGreen() const { return m_statusGreen; }

    void FillControls();
    // The settings the controls describe. An edit that holds no value the
    // sensor can keep (an empty one too) is named in a message and gives
    // false, with `setup` untouched.
    bool SetupFromControls(TAnalogSensorSetup& setup);
    // Reads the present values; while the timer runs no message is shown.
    void ReadActualValues();

    void TransferSetupClick();
    void LoadSetupClick();
    void StartOperationClick();
    void StopOperationClick();
    void SetDacClick();
    void SetSwitchClick();
    void TimerToggled(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();
    void SetStatusShape(bool green);
    // An output's range or alarm edit as the sensor keeps it; false after a
    // message naming the field.
    bool OutputValue(const QLineEdit* edit, const QGroupBox* group, const QString& caption, Integer& value);
    void UpdateDOutEnabled();
    std::array<QLabel*, 6> m_unitLabels{};
    std::array<QLabel*, 6> m_valueCaptions{};
    QLabel* m_dac1Caption = nullptr;
    QLabel* m_dac2Caption = nullptr;
    QLabel* m_intervalCaption = nullptr;
    QLabel* m_intervalUnit = nullptr;
    std::array<QLabel*, 4> m_outputCaptions{};
    bool m_statusGreen = false;
    bool m_busy = false;
    TAnalogSensorTimerSettings m_timerSettings;
    QPointer<TInstrumentLink> m_link;
    TInstrumentLink* m_unconnectedLink = nullptr;
};
