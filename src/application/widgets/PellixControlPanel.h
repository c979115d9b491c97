#pragma once
// The set-up window of a reserved Pellix monitor. The caller connects a
// link, hands it over (SetLink), may read the init and set-up values into
// InitValues and SetupValues, sets Instrument and shows the window
// modally; the window reads the instrument again when it is shown, sends
// one command per button over the link and writes the settings on OK.
// Afterwards the caller closes the link and releases the instrument.
//
// Every command's result goes to ShowError with its success text. The WLAN
// password is kept only in the edit and the instrument's record: it never
// appears in a message, a caption or a log, and the edit masks it unless the
// user asks to view it.

#include "InstrumentTypes.h"
#include "PellixAccess.h"
#include "PellixControlLogic.h"
#include "TcpIpAccess.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TdmRegServerApi;

class TPellixControlWindow : public QDialog {
    Q_OBJECT
public:
    explicit TPellixControlWindow(QWidget* parent = nullptr);
    ~TPellixControlWindow() override;

    // Fields the caller fills before showing.
    TPlxInitValues InitValues;
    TPlxSetupValues SetupValues;
    TInstrument Instrument;

    // The connection the commands go over (not owned; it must stay open
    // while the window shows). Without one the commands report that no
    // instrument is connected.
    void SetLink(TInstrumentLink* link) { FLink = link; }
    TInstrumentLink& Link();

    // The registration-server client for the clock setting (not owned; the
    // window makes one of its own when none is set).
    void SetRegServerApi(TdmRegServerApi* api) { FRegServerApi = api; }
    TdmRegServerApi* RegServerApi();
    TPellixClockTimes& ClockTimes() { return FClockTimes; }

    // State of one showing.
    bool SetWlanRequested() const { return fSetWlan; }
    bool InitValuesChangeMarked() const { return fInitValuesChanged; }
    bool ClockWaitRunning() const { return tmr1.isActive(); }
    bool ActivityRunning() const;
    TCategory CurrentCategory() const;
    // Selects a tree node as the user would (a disabled node is refused).
    bool SelectCategory(TCategory category);
    QTreeWidgetItem* Node(TCategory category) const;

    // Controls, named as the user knows them.
    QTreeWidget* tvSetup = nullptr;
    QStackedWidget* lstSetup = nullptr;
    QWidget* pgStart = nullptr;
    QWidget* pgInfo = nullptr;
    QWidget* pgLock = nullptr;
    QWidget* pgIntervals = nullptr;
    QWidget* pgAlarm = nullptr;
    QWidget* pgUnits = nullptr;
    QWidget* pgPump = nullptr;
    QWidget* pgRadon = nullptr;
    QWidget* pgLucas = nullptr;
    QWidget* pgWiFi = nullptr;
    QWidget* pgModbus = nullptr;

    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnClearData = nullptr;
    QPushButton* btnSetRTC = nullptr;
    QProgressBar* aiActivity = nullptr;
    QPushButton* btnRecentValues = nullptr;
    QPushButton* btnCheckBattery = nullptr;
    QPushButton* btnLock = nullptr;
    QPushButton* btnUnlock = nullptr;
    QPushButton* btnOneHour = nullptr;
    QPushButton* btnThreeHours = nullptr;
    QGroupBox* grpSampleInterval = nullptr;
    QLabel* lblMinutes = nullptr;
    QLineEdit* edtSampleInterval = nullptr;
    QGroupBox* grpBuzzer = nullptr;
    QRadioButton* rbBuzzerOff = nullptr;
    QRadioButton* rbBuzzerAlarm = nullptr;
    QRadioButton* rbBuzzerPo216 = nullptr;
    QRadioButton* rbBuzzerPo216Po218 = nullptr;
    QGroupBox* grpAlarmLevel = nullptr;
    QLineEdit* edtAlarmLevel = nullptr;
    QLabel* lblAlarmUnit = nullptr;
    QGroupBox* grpUnits = nullptr;
    QRadioButton* rbSI = nullptr;
    QRadioButton* rbUS = nullptr;
    QGroupBox* grpPump = nullptr;
    QRadioButton* rbContinuous = nullptr;
    QRadioButton* rbInterval = nullptr;
    QGroupBox* grpRadon = nullptr;
    QRadioButton* rbFast = nullptr;
    QRadioButton* rbSlow = nullptr;
    QGroupBox* grpLucas = nullptr;
    QRadioButton* rbSizeS = nullptr;
    QRadioButton* rbSizeM = nullptr;
    QRadioButton* rbSizeL = nullptr;
    QRadioButton* rbSizeXL = nullptr;
    QLabel* lblSSID = nullptr;
    QLineEdit* edtSSID = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblIPAddress = nullptr;
    QLineEdit* edtIPAddress = nullptr;
    QLabel* lblPort = nullptr;
    QLineEdit* edtPort = nullptr;
    QPushButton* btnSetWlan = nullptr;
    QMenu* pmPassword = nullptr;
    QAction* mnuToggleView = nullptr;
    QGroupBox* grpBusAddress = nullptr;
    // A plain edit: a spin box mends typed text on its own (drops a point,
    // clips digits, puts back the old value), so what it writes would not be
    // what the user typed. OK checks the text.
    QLineEdit* seBusAddress = nullptr;
    QGroupBox* grpBaudRate = nullptr;
    QComboBox* cbbBaudRate = nullptr;
    QLabel* lblBps = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer tmr1;

public slots:
    void InitSetupWindow();
    void FormActivate();
    void FillControls();
    void btnStartClick();
    void btnStopClick();
    void btnClearDataClick();
    void SetRTC();
    void btnRecentValuesClick();
    void btnCheckBatteryClick();
    void btnLockClick();
    void btnUnlockClick();
    void btnOneHourClick();
    void btnThreeHoursClick();
    void rbSIClick();
    void rbUSClick();
    void WlanEditExit(QLineEdit* edit);
    void mnuToggleViewClick();
    void btnSetWlanClick();
    void Setup();
    void tmr1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void reject() override;

private:
    void BuildControls();
    void Retranslate();
    void UpdateCaption();
    void UpdateAlarmUnitLabel();
    void SetLockDown(QPushButton* down);
    void SetClockWaitState(bool waiting);
    void tvSetupChange();
    void lstSetupPageShown(int index);
    // Shows a command's result: the success text for 0, each single code
    // of a sum of link bits, or the code.
    void ShowResult(int code, const QString& successText);
    bool ConfirmDestructive(const QString& caption, const QString& text);
    void Info(const QString& text);
    void Fail(const QString& text);
    // Runs a handler so that nothing thrown leaves a slot.
    template <class F>
    void Guarded(F&& f);
    // The byte limit of a WLAN edit and its label, false for other edits.
    bool WlanLimit(QLineEdit* edit, int& limit, QString& label) const;
    // Message for a WLAN text longer than its field; false when it fits.
    bool ReportTooLong(QLineEdit* edit);
    // A field OK refuses: its message, its page and the focus on it.
    void Refuse(TCategory page, QWidget* field, const QString& message);
    // The 1-hour and 3-hour buttons.
    void SetIntervalButton(int minutes, bool longInterval, const QString& successText);

    QString fSSID;
    QString fPassword;
    QString fIPAddress;
    Word fPort = 0;
    bool fSetWlan = false;
    bool fInitValuesChanged = false;
    bool fFilling = false;
    TAlarmLevelEdit fAlarmEdit;
    // The bus address as the instrument holds it (types 4, 10 and 14 to 16)
    // and the text shown for it: an address the user leaves as shown is
    // written back as held, even where the box cannot show it (0).
    int fBusAddressHeld = plxMinBusAddress;
    QString fBusAddressShown;
    bool fPasswordShown = false;
    int fToggleState = 0;  // 0 never toggled, 1 shown, 2 masked again
    bool fInitRunning = false;
    QPushButton* fLockDown = nullptr;  // the lock button shown pressed, if any
    TPellixClockTimes FClockTimes;
    TdmRegServerApi* FRegServerApi = nullptr;
    QPointer<TInstrumentLink> FLink;
    TInstrumentLink* FUnconnectedLink = nullptr;
    QButtonGroup* FBuzzerGroup = nullptr;
    QButtonGroup* FLucasGroup = nullptr;
    std::array<QTreeWidgetItem*, plxCategoryCount> FNodes{};
};
