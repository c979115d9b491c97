#pragma once
// The modal window in which a reserved Wearix-family instrument is set up:
// clock, settings, switch-off, clearing and starting or stopping a
// measurement, and the way to the dose-coefficient and analog-sensor
// windows. The caller connects a link, hands it over (SetLink) and fills
// InitValues and SetupValues before each showing.

#include "WearixAccess.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

class TDoseCoefficientWindow;
class TAnalogSensorControlWindow;

class TWearixControlWindow : public QDialog {
    Q_OBJECT
public:
    explicit TWearixControlWindow(QWidget* parent = nullptr);
    ~TWearixControlWindow() override;

    TWxInitValues InitValues;
    TWxSetupValues SetupValues;

    // The connection the commands go over (not owned; it must stay open
    // while the window shows; the analog-sensor window opened from here
    // uses it too). Without one the commands report that no
    // instrument is connected.
    void SetLink(TInstrumentLink* link) { m_link = link; }
    TInstrumentLink& Link();


    // The windows opened from here; the program's instances unless set.
    void SetDoseWindow(TDoseCoefficientWindow* w) { m_doseWindow = w; }
    void SetAnalogWindow(TAnalogSensorControlWindow* w) { m_analogWindow = w; }
    TDoseCoefficientWindow* DoseWindow();
    TAnalogSensorControlWindow* AnalogWindow();

    QPushButton* btnClearAndStart = nullptr;
    QPushButton* btnLoadSetup = nullptr;
    QPushButton* btnSwitchOff = nullptr;
    QPushButton* btnSetClock = nullptr;
    QPushButton* btnTransferSetup = nullptr;
    QPushButton* btnAnalogSensorSetup = nullptr;
    QPushButton* btnStop = nullptr;
    // Closes the window; every command has already been sent by its own button.
    QPushButton* btnClose = nullptr;

    QGroupBox* pnlSetup = nullptr;
    QLineEdit* edtUserID = nullptr;
    QLineEdit* edtCountryCode = nullptr;
    QLineEdit* edtRegionCode = nullptr;
    QLineEdit* edtEntryCode = nullptr;
    QLineEdit* edtAlarmLevel = nullptr;
    QLineEdit* edtSampleInterval = nullptr;
    QPushButton* btnDoseCoefficient = nullptr;  // "F + g"
    QGroupBox* grpMode0 = nullptr;
    QRadioButton* rbMode0Set = nullptr;
    QRadioButton* rbMode0Clear = nullptr;
    QGroupBox* grpMode1 = nullptr;
    QRadioButton* rbMode1Set = nullptr;  // "Locked"
    QRadioButton* rbMode1Clear = nullptr;
    QGroupBox* grpMode2 = nullptr;
    QRadioButton* rbMode2Set = nullptr;
    QRadioButton* rbMode2Clear = nullptr;
    QCheckBox* chkUsUnits = nullptr;

    // Caption, control states of the device type and the values.
    void FillControls();

    void SetClockClick();
    void LoadSetupClick();
    void TransferSetupClick();
    void SwitchOffClick();
    void ClearAndStartClick();
    void StopClick();
    void AlarmLevelExit();
    void DoseCoefficientClick();
    void AnalogSensorSetupClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Retranslate();
    void ApplyDeviceType();
    TDoseCoefficientWindow* m_doseWindow = nullptr;
    TAnalogSensorControlWindow* m_analogWindow = nullptr;
    QPointer<TInstrumentLink> m_link;
    TInstrumentLink* m_unconnectedLink = nullptr;
    QLabel* m_lblUserID = nullptr;
    QLabel* m_lblCountryCode = nullptr;
    QLabel* m_lblRegionCode = nullptr;
    QLabel* m_lblEntryCode = nullptr;
    QLabel* m_lblAlarmLevel = nullptr;
    QLabel* m_lblSampleInterval = nullptr;
    QLabel* m_lblMinutes = nullptr;
};
