/*
 * Runs a modal set-up dialog for one instrument: a category tree on the left selects a page in a
 * stack on the right, with both in the same category order. When shown, the dialog reads init,
 * setup and network values over Link() and fills the controls from them and from the layout
 * derived from them; fFilling keeps that filling from counting as user changes. Buttons on the
 * pages send single commands at once and report each result code. OK (Setup) checks every field
 * first, then writes setup values, network settings and init values in that order. Setting the
 * clock goes through the registration service, and the single-shot timer blocks closing until the
 * instrument is reserved and reconnected.
 */
#include "PellixControlPanel.h"

#include "Errors.h"
#include "Format.h"
#include "Guarded.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "RegServerApi.h"
#include "TcpIpAccess.h"

#include "NamedWidgets.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>


namespace {

// Masks the password edit with U+25CF whatever the platform style uses.
class TPasswordMaskStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the password-character hint is replaced; every other hint goes to the underlying style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return 0x25CF;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Each limit is one less than its field size. The edits use it as a character maximum, while
// ReportTooLong checks it against the UTF-8 byte length.
constexpr int maxSsid = plxSsidField - 1;          // 32
constexpr int maxPassword = plxPasswordField - 1;  // 63
constexpr int maxIpAddress = plxIpAddressField - 1;  // 23

// Pages are appended in call order. That index must match the tree item order and the TCategory
// values, because tvSetupChange and CurrentCategory map between them by index.
QWidget* NewPage(QStackedWidget* list, const char* name)
{
    auto* p = new QWidget(list);
    p->setObjectName(QString::fromLatin1(name));
    list->addWidget(p);
    return p;
}

// Both helpers look up the model table by device type. They decide whether setup values and
// network settings are read and written.
bool HasSetupValues(Byte type) { return ModelPlxSetup(type).WindowSetupValues; }
bool HasWlan(Byte type) { return ModelPlxSetup(type).Wlan; }

}  // namespace

// The timer is single-shot and is started only by SetRTC. Retranslate must follow BuildControls
// because it sets texts on the controls built there.
TPellixControlWindow::TPellixControlWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PellixControlWindow"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    tmr1.setObjectName(QStringLiteral("tmr1"));
    tmr1.setSingleShot(true);
    connect(&tmr1, &QTimer::timeout, this, [this] { Guarded([this] { tmr1Timer(); }); });
    BuildControls();
    Retranslate();
}

TPellixControlWindow::~TPellixControlWindow()
{
    // Stops a pending clock timer so its slot cannot fire during destruction.
    tmr1.stop();
}

// Failures inside the window's handlers are reported through Fail as an error box.
template <class F>
void TPellixControlWindow::Guarded(F&& f)
{
    ::Guarded(std::forward<F>(f), [this](const QString& message) { Fail(message); });
}

void TPellixControlWindow::BuildControls()
{
    // Wraps each button's handler in the window's Guarded, so an exception becomes a message box
    // instead of leaving the slot.
    const auto onClick = [this](QAbstractButton* button, void (TPellixControlWindow::*handler)()) {
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    tvSetup = new QTreeWidget(this);
    tvSetup->setObjectName(QStringLiteral("tvSetup"));
    tvSetup->setHeaderHidden(true);
    tvSetup->setRootIsDecorated(false);
    tvSetup->setColumnCount(1);
    tvSetup->setFixedWidth(150);
    // There is one top-level item per category, created in category order. The item's index is
    // also the index of its page.
    for (int i = 0; i < plxCategoryCount; ++i) FNodes[i] = new QTreeWidgetItem(tvSetup);
    connect(tvSetup, &QTreeWidget::currentItemChanged, this, [this] { Guarded([this] { tvSetupChange(); }); });

    lstSetup = new QStackedWidget(this);
    lstSetup->setObjectName(QStringLiteral("lstSetup"));
    pgStart = NewPage(lstSetup, "pgStart");
    pgInfo = NewPage(lstSetup, "pgInfo");
    pgLock = NewPage(lstSetup, "pgLock");
    pgIntervals = NewPage(lstSetup, "pgIntervals");
    pgAlarm = NewPage(lstSetup, "pgAlarm");
    pgUnits = NewPage(lstSetup, "pgUnits");
    pgPump = NewPage(lstSetup, "pgPump");
    pgRadon = NewPage(lstSetup, "pgRadon");
    pgLucas = NewPage(lstSetup, "pgLucas");
    pgWiFi = NewPage(lstSetup, "pgWiFi");
    pgModbus = NewPage(lstSetup, "pgModbus");
    connect(lstSetup, &QStackedWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { lstSetupPageShown(index); }); });

    // Start/Stop
    btnStart = NewButton(pgStart, "btnStart");
    btnStop = NewButton(pgStart, "btnStop");
    btnClearData = NewButton(pgStart, "btnClearData");
    btnSetRTC = NewButton(pgStart, "btnSetRTC");
    // A range of 0 to 0 makes an endless busy bar. It is shown only while the clock is being set,
    // and ActivityRunning reads its visibility.
    aiActivity = new QProgressBar(pgStart);
    aiActivity->setObjectName(QStringLiteral("aiActivity"));
    aiActivity->setRange(0, 0);
    aiActivity->setTextVisible(false);
    aiActivity->setVisible(false);
    {
        auto* l = new QVBoxLayout(pgStart);
        for (QWidget* w : {static_cast<QWidget*>(btnStart), static_cast<QWidget*>(btnStop),
                           static_cast<QWidget*>(btnClearData), static_cast<QWidget*>(btnSetRTC),
                           static_cast<QWidget*>(aiActivity)})
            l->addWidget(w);
        l->addStretch();
    }
    onClick(btnStart, &TPellixControlWindow::btnStartClick);
    onClick(btnStop, &TPellixControlWindow::btnStopClick);
    onClick(btnClearData, &TPellixControlWindow::btnClearDataClick);
    onClick(btnSetRTC, &TPellixControlWindow::SetRTC);

    // Info
    btnRecentValues = NewButton(pgInfo, "btnRecentValues");
    btnCheckBattery = NewButton(pgInfo, "btnCheckBattery");
    {
        auto* l = new QVBoxLayout(pgInfo);
        l->addWidget(btnRecentValues);
        l->addWidget(btnCheckBattery);
        l->addStretch();
    }
    onClick(btnRecentValues, &TPellixControlWindow::btnRecentValuesClick);
    onClick(btnCheckBattery, &TPellixControlWindow::btnCheckBatteryClick);

    // Lock
    btnLock = NewButton(pgLock, "btnLock");
    btnUnlock = NewButton(pgLock, "btnUnlock");
    {
        auto* l = new QVBoxLayout(pgLock);
        l->addWidget(btnLock);
        l->addWidget(btnUnlock);
        l->addStretch();
    }
    onClick(btnLock, &TPellixControlWindow::btnLockClick);
    onClick(btnUnlock, &TPellixControlWindow::btnUnlockClick);

    // Intervals
    btnOneHour = NewButton(pgIntervals, "btnOneHour");
    btnThreeHours = NewButton(pgIntervals, "btnThreeHours");
    grpSampleInterval = NewNamed<QGroupBox>(pgIntervals, "grpSampleInterval");
    edtSampleInterval = new QLineEdit(grpSampleInterval);
    edtSampleInterval->setObjectName(QStringLiteral("edtSampleInterval"));
    // The "60" is a placeholder; FillControls replaces it with the instrument's interval.
    edtSampleInterval->setText(QStringLiteral("60"));
    lblMinutes = new QLabel(grpSampleInterval);
    lblMinutes->setObjectName(QStringLiteral("lblMinutes"));
    {
        auto* g = new QHBoxLayout(grpSampleInterval);
        g->addWidget(edtSampleInterval);
        g->addWidget(lblMinutes);
        auto* l = new QVBoxLayout(pgIntervals);
        l->addWidget(btnOneHour);
        l->addWidget(btnThreeHours);
        l->addWidget(grpSampleInterval);
        l->addStretch();
    }
    onClick(btnOneHour, &TPellixControlWindow::btnOneHourClick);
    onClick(btnThreeHours, &TPellixControlWindow::btnThreeHoursClick);

    // Alarms
    grpBuzzer = NewNamed<QGroupBox>(pgAlarm, "grpBuzzer");
    rbBuzzerOff = NewRadio(grpBuzzer, "rbBuzzerOff");
    rbBuzzerAlarm = NewRadio(grpBuzzer, "rbBuzzerAlarm");
    rbBuzzerPo216 = NewRadio(grpBuzzer, "rbBuzzerPo216");
    rbBuzzerPo216Po218 = NewRadio(grpBuzzer, "rbBuzzerPo216Po218");
    FBuzzerGroup = new QButtonGroup(this);
    // Ids 0 to 3 are the buzzer values that FillControls selects and Setup reads back through
    // checkedId().
    FBuzzerGroup->addButton(rbBuzzerOff, 0);
    FBuzzerGroup->addButton(rbBuzzerAlarm, 1);
    FBuzzerGroup->addButton(rbBuzzerPo216, 2);
    FBuzzerGroup->addButton(rbBuzzerPo216Po218, 3);
    rbBuzzerOff->setChecked(true);
    grpAlarmLevel = NewNamed<QGroupBox>(pgAlarm, "grpAlarmLevel");
    edtAlarmLevel = new QLineEdit(grpAlarmLevel);
    edtAlarmLevel->setObjectName(QStringLiteral("edtAlarmLevel"));
    edtAlarmLevel->setText(QStringLiteral("200"));
    lblAlarmUnit = new QLabel(grpAlarmLevel);
    lblAlarmUnit->setObjectName(QStringLiteral("lblAlarmUnit"));
    {
        auto* b = new QVBoxLayout(grpBuzzer);
        for (QRadioButton* r : {rbBuzzerOff, rbBuzzerAlarm, rbBuzzerPo216, rbBuzzerPo216Po218}) b->addWidget(r);
        auto* a = new QHBoxLayout(grpAlarmLevel);
        a->addWidget(edtAlarmLevel);
        a->addWidget(lblAlarmUnit);
        auto* l = new QVBoxLayout(pgAlarm);
        l->addWidget(grpBuzzer);
        l->addWidget(grpAlarmLevel);
        l->addStretch();
    }

    // Two-choice groups.
    auto pair = [](QWidget* page, QGroupBox*& group, const char* groupName, QRadioButton*& first,
                   const char* firstName, QRadioButton*& second, const char* secondName) {
        group = NewNamed<QGroupBox>(page, groupName);
        first = NewRadio(group, firstName);
        second = NewRadio(group, secondName);
        first->setChecked(true);
        auto* g = new QVBoxLayout(group);
        g->addWidget(first);
        g->addWidget(second);
        auto* l = new QVBoxLayout(page);
        l->addWidget(group);
        l->addStretch();
    };
    // Each call builds a group with two radio buttons, checks the first and gives the page its
    // layout.
    pair(pgUnits, grpUnits, "grpUnits", rbSI, "rbSI", rbUS, "rbUS");
    pair(pgPump, grpPump, "grpPump", rbContinuous, "rbContinuous", rbInterval, "rbInterval");
    pair(pgRadon, grpRadon, "grpRadon", rbFast, "rbFast", rbSlow, "rbSlow");
    // Only the unit radios react to clicks: switching units converts the alarm edit's text.
    onClick(rbSI, &TPellixControlWindow::rbSIClick);
    onClick(rbUS, &TPellixControlWindow::rbUSClick);

    // Lucas cell
    grpLucas = NewNamed<QGroupBox>(pgLucas, "grpLucas");
    rbSizeS = NewRadio(grpLucas, "rbSizeS");
    rbSizeM = NewRadio(grpLucas, "rbSizeM");
    rbSizeL = NewRadio(grpLucas, "rbSizeL");
    rbSizeXL = NewRadio(grpLucas, "rbSizeXL");
    FLucasGroup = new QButtonGroup(this);
    // Ids 0 to 3 match choice.LucasSize in FillControls and in Setup.
    FLucasGroup->addButton(rbSizeS, 0);
    FLucasGroup->addButton(rbSizeM, 1);
    FLucasGroup->addButton(rbSizeL, 2);
    FLucasGroup->addButton(rbSizeXL, 3);
    rbSizeS->setChecked(true);
    {
        auto* g = new QVBoxLayout(grpLucas);
        for (QRadioButton* r : {rbSizeS, rbSizeM, rbSizeL, rbSizeXL}) g->addWidget(r);
        auto* l = new QVBoxLayout(pgLucas);
        l->addWidget(grpLucas);
        l->addStretch();
    }

    // Wi-Fi
    auto edit = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(pgWiFi);
        e->setObjectName(QString::fromLatin1(name));
        // A limit of 0, used for the port, sets no maximum length.
        if (maxLength > 0) e->setMaxLength(maxLength);
        // The window filters these edits' events so eventFilter can check each value when focus
        // leaves the field.
        e->installEventFilter(this);
        return e;
    };
    auto label = [this](const char* name) {
        auto* l = new QLabel(pgWiFi);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblSSID = label("lblSSID");
    edtSSID = edit("edtSSID", maxSsid);
    lblPassword = label("lblPassword");
    edtPassword = edit("edtPassword", maxPassword);
    edtPassword->setEchoMode(QLineEdit::Password);
    auto* maskStyle = new TPasswordMaskStyle();
    // setStyle does not take ownership, so parenting the style to the edit deletes the style
    // together with the edit.
    maskStyle->setParent(edtPassword);
    edtPassword->setStyle(maskStyle);
    // The edit's own context menu is replaced by pmPassword, which offers only the show/hide
    // toggle.
    edtPassword->setContextMenuPolicy(Qt::CustomContextMenu);
    pmPassword = new QMenu(this);
    pmPassword->setObjectName(QStringLiteral("pmPassword"));
    mnuToggleView = pmPassword->addAction(QString());
    mnuToggleView->setObjectName(QStringLiteral("mnuToggleView"));
    connect(mnuToggleView, &QAction::triggered, this, [this] { Guarded([this] { mnuToggleViewClick(); }); });
    connect(edtPassword, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint& at) { pmPassword->popup(edtPassword->mapToGlobal(at)); });
    lblIPAddress = label("lblIPAddress");
    edtIPAddress = edit("edtIPAddress", maxIpAddress);
    lblPort = label("lblPort");
    edtPort = edit("edtPort", 0);
    btnSetWlan = NewButton(pgWiFi, "btnSetWlan");
    {
        auto* f = new QFormLayout(pgWiFi);
        f->addRow(lblSSID, edtSSID);
        f->addRow(lblPassword, edtPassword);
        f->addRow(lblIPAddress, edtIPAddress);
        f->addRow(lblPort, edtPort);
        f->addRow(btnSetWlan);
    }
    onClick(btnSetWlan, &TPellixControlWindow::btnSetWlanClick);

    // Modbus
    grpBusAddress = NewNamed<QGroupBox>(pgModbus, "grpBusAddress");
    seBusAddress = new QLineEdit(grpBusAddress);
    seBusAddress->setObjectName(QStringLiteral("seBusAddress"));
    seBusAddress->setText(QStringLiteral("1"));
    grpBaudRate = NewNamed<QGroupBox>(pgModbus, "grpBaudRate");
    cbbBaudRate = new QComboBox(grpBaudRate);
    cbbBaudRate->setObjectName(QStringLiteral("cbbBaudRate"));
    // Index 0 is 9600 and index 1 is 19200. Setup writes that index as bit 0 of UniCon4.
    cbbBaudRate->addItems({QStringLiteral("9600"), QStringLiteral("19200")});
    lblBps = new QLabel(grpBaudRate);
    lblBps->setObjectName(QStringLiteral("lblBps"));
    {
        auto* a = new QHBoxLayout(grpBusAddress);
        a->addWidget(seBusAddress);
        auto* b = new QHBoxLayout(grpBaudRate);
        b->addWidget(cbbBaudRate);
        b->addWidget(lblBps);
        auto* l = new QVBoxLayout(pgModbus);
        l->addWidget(grpBusAddress);
        l->addWidget(grpBaudRate);
        l->addStretch();
    }
    // Only user edits count as changes. While FillControls runs, fFilling is set and the change is
    // ignored.
    connect(seBusAddress, &QLineEdit::textChanged, this, [this] {
        if (!fFilling) fInitValuesChanged = true;
    });
    connect(cbbBaudRate, &QComboBox::currentIndexChanged, this, [this] {
        if (!fFilling) fInitValuesChanged = true;
    });

    // OK / Cancel
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel never becomes the default, so Enter always goes to OK.
    btnCancel->setAutoDefault(false);
    onClick(btnOK, &TPellixControlWindow::Setup);
    // Cancel goes through this class's reject override, which refuses to close while the clock
    // timer runs.
    connect(btnCancel, &QPushButton::clicked, this, &TPellixControlWindow::reject);

    auto* top = new QHBoxLayout();
    top->addWidget(tvSetup);
    top->addWidget(lstSetup, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);
}

void TPellixControlWindow::Retranslate()
{
    // Literal calls so the catalogue check sees every caption.
    const QString translated[plxCategoryCount] = {Tr("Start/Stop"), Tr("Info"),      Tr("Lock"),
                                                  Tr("Intervals"),  Tr("Alarms"),    Tr("Units"),
                                                  Tr("Pump Mode"),  Tr("Radon Mode"), Tr("Lucas Cell"),
                                                  Tr("Wi-Fi"),      Tr("Modbus")};
    // The captions are in category order, so index i labels node i.
    for (int i = 0; i < plxCategoryCount; ++i) FNodes[i]->setText(0, translated[i]);

    btnStart->setText(Tr("Start sampling"));
    btnStop->setText(Tr("Stop sampling"));
    btnClearData->setText(Tr("Clear Data"));
    btnSetRTC->setText(Tr("Set Real Time Clock"));
    btnRecentValues->setText(Tr("Recent readings"));
    btnCheckBattery->setText(Tr("Check Battery"));
    btnLock->setText(Tr("Lock Button/Switch"));
    btnUnlock->setText(Tr("Unlock Button/Switch"));
    btnOneHour->setText(Tr("Set Sampling Interval to 1 hour"));
    btnThreeHours->setText(Tr("Set Sampling Interval to 3 hours"));
    grpSampleInterval->setTitle(Tr("Sampling Interval"));
    lblMinutes->setText(Tr("Minutes"));
    grpBuzzer->setTitle(Tr("Buzzer"));
    rbBuzzerOff->setText(Tr("OFF"));
    rbBuzzerAlarm->setText(Tr("Alarm"));
    rbBuzzerPo216->setText(QStringLiteral("Po-216"));
    rbBuzzerPo216Po218->setText(QStringLiteral("Po-216/Po-218"));
    grpAlarmLevel->setTitle(Tr("Alarm Level"));
    grpUnits->setTitle(Tr("Units"));
    rbSI->setText(Tr("SI Style"));
    rbUS->setText(Tr("US Style"));
    grpPump->setTitle(Tr("Pump Mode"));
    rbContinuous->setText(Tr("Continuous"));
    rbInterval->setText(Tr("Interval"));
    grpRadon->setTitle(Tr("Radon Mode"));
    rbFast->setText(Tr("Fast"));
    rbSlow->setText(Tr("Slow"));
    grpLucas->setTitle(Tr("Lucas Cell"));
    rbSizeS->setText(Tr("Size S"));
    rbSizeM->setText(Tr("Size M"));
    rbSizeL->setText(Tr("Size L"));
    rbSizeXL->setText(Tr("Size XL"));
    lblSSID->setText(Tr("SSID"));
    lblPassword->setText(Tr("Password"));
    lblIPAddress->setText(Tr("IP address"));
    lblPort->setText(Tr("Port"));
    btnSetWlan->setText(Tr("Set and restart WLAN"));
    btnSetWlan->setToolTip(Tr("WLAN parameters will be set when closing the setup window."));
    // fToggleState 0 means the password has not been toggled since construction. 1 means it is
    // shown and 2 means it is hidden, as mnuToggleViewClick sets.
    if (fToggleState == 0) mnuToggleView->setText(Tr("Toggle view"));
    else mnuToggleView->setText(fToggleState == 1 ? Tr("View") : Tr("Hide"));
    grpBusAddress->setTitle(Tr("Bus address"));
    grpBaudRate->setTitle(Tr("Baud rate"));
    lblBps->setText(Tr("bps"));
    btnOK->setText(Tr("OK"));
    btnCancel->setText(Tr("Cancel"));
    // The unit label and the caption depend on current state, so they are rebuilt with the texts.
    UpdateAlarmUnitLabel();
    UpdateCaption();
}

// The caption shows the instrument name, its serial number, the software version byte and the
// host.
void TPellixControlWindow::UpdateCaption()
{
    setWindowTitle(Format(Tr("%s, SN %d/%d @ %s"),
                          {Instrument.DevName, Instrument.SerialNumber, int(InitValues.SoftwareVersion),
                           Instrument.Host}));
}

void TPellixControlWindow::UpdateAlarmUnitLabel()
{
    // The label follows the units that fAlarmEdit holds for the current text, not the radio
    // button.
    lblAlarmUnit->setText(fAlarmEdit.UsUnits() ? Tr("pCi/L") : Tr("Bq/m³"));
}

void TPellixControlWindow::changeEvent(QEvent* event)
{
    // A language switch rebuilds every text in the dialog.
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}

QTreeWidgetItem* TPellixControlWindow::Node(TCategory category) const
{
    return FNodes[static_cast<int>(category)];
}

TCategory TPellixControlWindow::CurrentCategory() const
{
    // Relies on page index and category order being the same.
    return static_cast<TCategory>(lstSetup->currentIndex());
}

// A disabled node is refused. Otherwise the result tells whether tvSetupChange actually switched
// the stack to that page.
bool TPellixControlWindow::SelectCategory(TCategory category)
{
    QTreeWidgetItem* node = Node(category);
    if (node->isDisabled()) return false;
    tvSetup->setCurrentItem(node);
    return CurrentCategory() == category;
}

void TPellixControlWindow::tvSetupChange()
{
    QTreeWidgetItem* node = tvSetup->currentItem();
    // Disabled or missing items leave the current page unchanged.
    if (!node || node->isDisabled()) return;
    const int index = tvSetup->indexOfTopLevelItem(node);
    if (index >= 0) lstSetup->setCurrentIndex(index);
}

void TPellixControlWindow::lstSetupPageShown(int index)
{
    // Opening the Modbus page outside filling marks init values as changed, so OK writes them back
    // even if neither field was edited.
    if (lstSetup->widget(index) == pgModbus && !fFilling) fInitValuesChanged = true;
}

bool TPellixControlWindow::ActivityRunning() const { return !aiActivity->isHidden(); }

TInstrumentLink& TPellixControlWindow::Link()
{
    // Without a handed-over link, every command uses one unconnected link that the window creates
    // once and parents to itself.
    if (FLink) return *FLink;
    // Without a connection handed over, the commands find none and say so.
    if (!FUnconnectedLink) FUnconnectedLink = new TInstrumentLink(this);
    return *FUnconnectedLink;
}

TdmRegServerApi* TPellixControlWindow::RegServerApi()
{
    // A window nobody handed the program's service to talks through one of
    // its own.
    if (!FRegServerApi) FRegServerApi = new TdmRegServerApi(this);
    return FRegServerApi;
}

// ---------------------------------------------------------------------------
// Showing

void TPellixControlWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring a minimized window, do not re-read the instrument.
    // fInitRunning blocks a nested show while a message box from the reads is open.
    if (event->spontaneous() || fInitRunning) return;
    fInitRunning = true;
    // Each step has its own guard, so the dialog still opens on the Start page when reading fails.
    Guarded([this] { InitSetupWindow(); });
    Guarded([this] { FormActivate(); });
    fInitRunning = false;
}

void TPellixControlWindow::InitSetupWindow()
{
    // Texts of another instrument (or of an earlier showing) are never
    // offered for writing to this one.
    fSSID.clear();
    fPassword.clear();
    fIPAddress.clear();
    fPort = 0;
    // This first fill shows the handed-in values with the cleared WLAN texts, and it is what stays
    // on screen if a read below fails.
    FillControls();

    // The init values come first because their device type decides whether setup values and
    // network settings exist to be read.
    int code = PlxReadInitValues(Link(), InitValues);
    const Byte type = InitValues.DeviceType;
    // One failure at a time: after a failed read the link is unlikely to
    // answer the next one, and each code keeps its own message.
    if (code == 0 && HasSetupValues(type)) code = PlxReadSetupValues(Link(), SetupValues);
    if (code == 0 && HasWlan(type)) {
        QString ssid, password, ip;
        Word port = 0;
        code = PlxReadNetworkSettings(Link(), ssid, password, ip, port);
        // The WLAN members change only on a successful read, so a failed read leaves them empty.
        if (code == 0) {
            fSSID = ssid;
            fPassword = password;
            fIPAddress = ip;
            fPort = port;
        }
    }
    if (code != 0) {
        ShowResult(code, QString());
        return;
    }
    // The second fill uses the freshly read records.
    FillControls();
}

void TPellixControlWindow::FormActivate()
{
    // Each showing opens on the Start page with its tree node selected and the tree focused.
    lstSetup->setCurrentWidget(pgStart);
    tvSetup->setCurrentItem(Node(TCategory::Start));
    Node(TCategory::Start)->setSelected(true);
    tvSetup->setFocus();
}

void TPellixControlWindow::FillControls()
{
    // While filling, the change signals and the focus-out checks stay quiet. fInitValuesChanged
    // and fSetWlan restart as false, so consent from an earlier showing is dropped.
    fFilling = true;
    fInitValuesChanged = false;
    fSetWlan = false;
    pgModbus->setEnabled(true);
    UpdateCaption();

    const Integer type = InitValues.DeviceType;
    const Byte sw = InitValues.SoftwareVersion;
    // The device type, software version and setup word decide which nodes are enabled and which
    // controls are visible.
    const TPlxWindowLayout layout = PlxWindowLayout(type, sw, SetupValues.SetupWord);
    for (int i = 0; i < plxCategoryCount; ++i) FNodes[i]->setDisabled(!layout.NodeEnabled[i]);
    btnSetRTC->setVisible(layout.ClockVisible);
    btnStart->setVisible(layout.StartVisible);
    btnStop->setVisible(layout.StopVisible);
    btnOneHour->setVisible(layout.OneHourVisible);
    btnThreeHours->setVisible(layout.ThreeHourVisible);
    grpSampleInterval->setVisible(layout.IntervalGroupVisible);
    btnCheckBattery->setVisible(layout.BatteryVisible);
    btnRecentValues->setVisible(layout.RecentVisible);
    for (QWidget* w : {static_cast<QWidget*>(edtSSID), static_cast<QWidget*>(edtPassword),
                       static_cast<QWidget*>(edtIPAddress), static_cast<QWidget*>(edtPort)})
        w->setVisible(layout.WlanEditsVisible);
    grpBuzzer->setVisible(layout.BuzzerVisible);
    grpBaudRate->setVisible(layout.BaudGroupVisible);
    pgModbus->setEnabled(layout.ModbusPageEnabled);
    // The switch state is not read, so neither lock button starts pressed.
    SetLockDown(nullptr);

    if (layout.BusFromUniCon4) {
        // For example, UniCon4 0x0501 gives bus address 5 and baud index 1 (19200).
        fBusAddressHeld = InitValues.UniCon4 >> 8;
        cbbBaudRate->setCurrentIndex(InitValues.UniCon4 & 1);
    } else if (layout.BusInSoftwareVersion) {
        // The instrument keeps its bus address in this byte.
        fBusAddressHeld = InitValues.SoftwareVersion;
        cbbBaudRate->setCurrentIndex(0);
    } else {
        fBusAddressHeld = plxMinBusAddress;
        cbbBaudRate->setCurrentIndex(0);
    }
    // The shown address is raised to at least plxMinBusAddress. The shown text is kept so Setup
    // can tell whether the user typed a new one.
    fBusAddressShown = QString::number(std::max(plxMinBusAddress, fBusAddressHeld));
    seBusAddress->setText(fBusAddressShown);

    edtSampleInterval->setText(QString::number(SetupValues.SampleInterval));
    const TPlxSetupChoice choice = DecodeSetupWord(SetupValues.SetupWord);
    FBuzzerGroup->button(choice.Buzzer)->setChecked(true);
    (choice.FastRadon ? rbFast : rbSlow)->setChecked(true);
    (choice.IntervalPump ? rbInterval : rbContinuous)->setChecked(true);
    (choice.UsUnits ? rbUS : rbSI)->setChecked(true);
    FLucasGroup->button(choice.LucasSize)->setChecked(true);

    // The level is stored in Bq/m³ and shown in the units that the setup word chose.
    edtAlarmLevel->setText(fAlarmEdit.Show(SetupValues.AlarmLevel, choice.UsUnits));
    UpdateAlarmUnitLabel();

    edtSSID->setText(fSSID);
    edtPassword->setText(fPassword);
    edtIPAddress->setText(fIPAddress);
    edtPort->setText(QString::number(fPort));
    fFilling = false;
}

void TPellixControlWindow::SetLockDown(QPushButton* down)
{
    // fLockDown remembers which button shows the switch's last confirmed state.
    fLockDown = down;
    const bool grouped = down != nullptr;
    for (QPushButton* b : {btnLock, btnUnlock}) {
        // Auto-exclusivity is off while checking, so both buttons can end up unchecked. When down
        // is null they become plain non-checkable buttons.
        b->setAutoExclusive(false);
        b->setCheckable(grouped);
        b->setChecked(b == down);
        b->setAutoExclusive(grouped);
    }
}

// ---------------------------------------------------------------------------
// Messages

void TPellixControlWindow::ShowResult(int code, const QString& successText)
{
    // Code 0 shows the success text; an empty text is passed on as it is.
    if (code == 0) {
        ShowError(0, successText);
        return;
    }
    // A sum of link bits has no message of its own: each bit is shown.
    if (code > 0 && code < 256 && (code & (code - 1)) != 0) {
        for (int bit = 1; bit < 256; bit <<= 1)
            if (code & bit) ShowError(bit);
        return;
    }
    ShowError(code);
}

bool TPellixControlWindow::ConfirmDestructive(const QString& caption, const QString& text)
{
    // No is the default button, so pressing Enter does not confirm.
    return GetPrompts().MessageDlg(text, TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, caption) == mrYes;
}

void TPellixControlWindow::Info(const QString& text)
{
    GetPrompts().MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}

void TPellixControlWindow::Fail(const QString& text)
{
    GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// ---------------------------------------------------------------------------
// Commands

void TPellixControlWindow::btnStartClick() { ShowResult(PlxStartMeasurement(Link()), Tr("Sampling started!")); }

void TPellixControlWindow::btnStopClick()
{
    if (!ConfirmDestructive(Tr("Stop sampling"), Tr("Do you really want to stop sampling?"))) return;
    ShowResult(PlxStopMeasurement(Link()), Tr("Sampling stopped!"));
}

void TPellixControlWindow::btnClearDataClick()
{
    if (!ConfirmDestructive(Tr("Clear data"), Tr("Do you really want to clear all data?"))) return;
    ShowResult(PlxClearData(Link()), Tr("Data memory cleared!"));
}

void TPellixControlWindow::btnRecentValuesClick()
{
    TPlxRecentValues values;
    const int code = PlxReadRecentValues(Link(), values);
    // The readings text is built only on success; a failure shows the code's message alone.
    ShowResult(code, code == 0 ? PlxRecentValuesText(InitValues.DeviceType, SetupValues.SetupWord, values)
                               : QString());
}

void TPellixControlWindow::btnCheckBatteryClick()
{
    Real volts = 0;
    const int code = PlxReadBatteryVoltage(Link(), volts);
    // The voltage is formatted only after a successful read.
    ShowResult(code, code == 0 ? PlxBatteryText(volts) : QString());
}

void TPellixControlWindow::btnLockClick()
{
    const int code = PlxLockSwitch(Link());
    // The pressed state tells the switch's state, so it follows only a
    // command the instrument took.
    // A click has already toggled a grouped button: put back what holds.
    SetLockDown(code == 0 ? btnLock : fLockDown);
    ShowResult(code, Tr("Switch locked!"));
}

void TPellixControlWindow::btnUnlockClick()
{
    const int code = PlxUnlockSwitch(Link());
    // On failure the click's toggle is undone, as in btnLockClick.
    SetLockDown(code == 0 ? btnUnlock : fLockDown);
    ShowResult(code, Tr("Switch unlocked!"));
}

void TPellixControlWindow::SetIntervalButton(int minutes, bool longInterval, const QString& successText)
{
    int code;
    // Models whose layout sets IntervalBySetupValues take the minutes as a byte of the setup
    // values. The other models have dedicated short and long commands that leave the edit as it
    // is.
    if (PlxWindowLayout(InitValues.DeviceType, InitValues.SoftwareVersion, SetupValues.SetupWord)
            .IntervalBySetupValues) {
        // The edit and the record follow only an interval the instrument took.
        TPlxSetupValues setup = SetupValues;
        // 60 and 180 both fit the byte; Setup allows 1 to 255.
        setup.SampleInterval = static_cast<Byte>(minutes);
        code = PlxWriteSetupValues(Link(), setup);
        if (code == 0) {
            SetupValues = setup;
            edtSampleInterval->setText(QString::number(minutes));
        }
    } else {
        code = longInterval ? PlxSetLongInterval(Link()) : PlxSetShortInterval(Link());
    }
    ShowResult(code, successText);
}

void TPellixControlWindow::btnOneHourClick() { SetIntervalButton(60, false, Tr("Sample interval set to 1 hour!")); }

void TPellixControlWindow::btnThreeHoursClick()
{
    SetIntervalButton(180, true, Tr("Sample interval set to 3 hours!"));
}

void TPellixControlWindow::rbSIClick()
{
    // fAlarmEdit knows the units of the text in the edit. The text is converted and the label
    // updated only when the units really change.
    if (!fAlarmEdit.UsUnits()) return;  // already SI: nothing to convert
    edtAlarmLevel->setText(fAlarmEdit.SwitchUnits(edtAlarmLevel->text(), false));
    UpdateAlarmUnitLabel();
}

void TPellixControlWindow::rbUSClick()
{
    if (fAlarmEdit.UsUnits()) return;
    edtAlarmLevel->setText(fAlarmEdit.SwitchUnits(edtAlarmLevel->text(), true));
    UpdateAlarmUnitLabel();
}

// ---------------------------------------------------------------------------
// WLAN

bool TPellixControlWindow::WlanLimit(QLineEdit* edit, int& limit, QString& label) const
{
    // Only the three text fields have limits; any other edit, the port included, returns false.
    if (edit == edtSSID) {
        limit = maxSsid;
        label = lblSSID->text();
    } else if (edit == edtPassword) {
        limit = maxPassword;
        label = lblPassword->text();
    } else if (edit == edtIPAddress) {
        limit = maxIpAddress;
        label = lblIPAddress->text();
    } else {
        return false;
    }
    return true;
}

bool TPellixControlWindow::ReportTooLong(QLineEdit* edit)
{
    int limit = 0;
    QString label;
    // The limit counts UTF-8 bytes. For example, 32 characters with one two-byte character make 33
    // bytes, which is refused for the SSID even though the edit's maxLength of 32 accepted them.
    if (!WlanLimit(edit, limit, label) || Utf8Length(edit->text()) <= limit) return false;
    Info(Format(Tr("Maximum length of %s is %d bytes (UTF-8 encoded).  Please shorten your string!"),
                {label, limit}));
    return true;
}

void TPellixControlWindow::WlanEditExit(QLineEdit* edit)
{
    if (edit == edtPort) {
        // The port is only checked here; the value is parsed again when OK writes it.
        if (!ParsePort(edtPort->text())) Info(Tr("Port must be an Integer between 0 and 65535"));
        return;
    }
    ReportTooLong(edit);
}

bool TPellixControlWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus leaving one of the four WLAN edits is checked. The event is always passed on and
    // never consumed.
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A box or menu of our own taking the focus is no leaving.
        if (edit && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !fFilling &&
            (edit == edtSSID || edit == edtPassword || edit == edtIPAddress || edit == edtPort))
            Guarded([this, edit] { WlanEditExit(edit); });
    }
    return QDialog::eventFilter(watched, event);
}

void TPellixControlWindow::mnuToggleViewClick()
{
    // Flips between masked and plain text and names the menu entry after the new state.
    fPasswordShown = !fPasswordShown;
    edtPassword->setEchoMode(fPasswordShown ? QLineEdit::Normal : QLineEdit::Password);
    fToggleState = fPasswordShown ? 1 : 2;
    mnuToggleView->setText(fPasswordShown ? Tr("View") : Tr("Hide"));
}

void TPellixControlWindow::btnSetWlanClick()
{
    // Models without WLAN ignore the button.
    if (!HasWlan(InitValues.DeviceType)) return;
    // This only records the consent; Setup does the write. Answering No clears any earlier
    // consent.
    fSetWlan = ConfirmDestructive(
        Tr("Set and restart WLAN"),
        Tr("This action will cause a restart of the WLAN module with the new parameters as soon as the setup window is closed. This will break the WLAN connection for about 30 seconds. Do you want to proceed?"));
}

// ---------------------------------------------------------------------------
// OK

void TPellixControlWindow::Refuse(TCategory page, QWidget* field, const QString& message)
{
    // After the message, the page of the refused field is opened and the field focused, and no
    // write is done.
    Info(message);
    SelectCategory(page);
    field->setFocus();
}

// Validates the interval, alarm level, WLAN values and bus address in that order, stopping at the
// first refused field, then writes to the instrument.
void TPellixControlWindow::Setup()
{
    const Byte type = InitValues.DeviceType;
    const TPlxWindowLayout layout = PlxWindowLayout(type, InitValues.SoftwareVersion, SetupValues.SetupWord);
    // Every field is checked before anything is sent: a refused field leaves
    // the instrument as it was, the fields that were fine included. The
    // values go into copies that replace the records once written.
    TPlxSetupValues setup = SetupValues;

    // 1. Sampling interval: one byte at the instrument. Anything but a whole
    // number of minutes in range (an empty edit too) is refused rather than
    // sent as some default the user never saw. A model without the edit in
    // reach keeps the interval it holds.
    if (HasSetupValues(type) && layout.Enabled(TCategory::Intervals) && layout.IntervalGroupVisible) {
        // An empty or out-of-range text gives no value and is refused below.
        const auto interval = SampleIntervalFromText(edtSampleInterval->text());
        if (!interval) {
            Refuse(TCategory::Intervals, edtSampleInterval,
                   Tr("The sampling interval must be a whole number of minutes from 1 to 255."));
            return;
        }
        setup.SampleInterval = *interval;
    }

    // 2. Set-up word from the controls.
    TPlxSetupChoice choice;
    // checkedId() is -1 when no button is checked, and that is clamped to 0.
    choice.Buzzer = std::max(0, FBuzzerGroup->checkedId());
    choice.FastRadon = rbFast->isChecked();
    choice.IntervalPump = rbInterval->isChecked();
    choice.UsUnits = rbUS->isChecked();
    choice.LucasSize = std::max(0, FLucasGroup->checkedId());
    // The Modbus bit follows whether the layout enabled the Modbus page.
    choice.Modbus = pgModbus->isEnabled();

    // 3. Alarm level, stored in Bq/m³. A model without the alarm page keeps
    // the level it holds: its edit is out of the user's reach.
    if (HasSetupValues(type) && layout.Enabled(TCategory::Alarms)) {
        // The units may have changed without a click (never through the
        // window's own controls): the text is read in the units chosen.
        if (fAlarmEdit.UsUnits() != choice.UsUnits) {
            edtAlarmLevel->setText(fAlarmEdit.SwitchUnits(edtAlarmLevel->text(), choice.UsUnits));
            UpdateAlarmUnitLabel();
        }
        // The level is read in the now-current units and is empty when the text does not parse or
        // is out of range.
        const auto level = fAlarmEdit.Level(edtAlarmLevel->text());
        if (!level) {
            Refuse(TCategory::Alarms, edtAlarmLevel,
                   choice.UsUnits
                       ? Format(Tr("The alarm level must be a number from 0 to %s %s, with a point as the decimal separator."),
                                {MaxAlarmLevelText(true), Tr("pCi/L")})
                       : Format(Tr("The alarm level must be a whole number from 0 to %s %s."),
                                {MaxAlarmLevelText(false), Tr("Bq/m³")}));
            return;
        }
        setup.AlarmLevel = *level;
    }
    // The set-up word is encoded only after the alarm step, which may have converted the edit's
    // units.
    setup.SetupWord = EncodeSetupWord(choice);

    // 4. WLAN texts and port, when they are to be written.
    Word port = 0;
    if (fSetWlan) {
        const auto typedPort = ParsePort(edtPort->text());
        if (!typedPort) {
            Refuse(TCategory::WiFi, edtPort, Tr("Port must be an Integer between 0 and 65535"));
            return;
        }
        port = *typedPort;
        // The first text that is too long opens the Wi-Fi page with that field focused.
        for (QLineEdit* e : {edtSSID, edtPassword, edtIPAddress})
            if (ReportTooLong(e)) {
                SelectCategory(TCategory::WiFi);
                e->setFocus();
                return;
            }
    }

    // 5. Bus address and baud rate.
    TPlxInitValues init = InitValues;
    // The init values are rebuilt only after a Modbus edit or a visit to the Modbus page.
    if (fInitValuesChanged) {
        int address = fBusAddressHeld;
        // If the text is unchanged, the held address is written back, even one below the shown
        // minimum, and the range check is skipped.
        if (seBusAddress->text() != fBusAddressShown) {
            const TBusAddressRange range = BusAddressRange(layout, InitValues.SoftwareVersion);
            const auto typed = BusAddressFromText(seBusAddress->text(), range);
            if (!typed) {
                QString message = Format(Tr("The bus address must be a whole number from %d to %d."),
                                         {range.Min, range.Max});
                if (range.Limited)
                    message += QLatin1Char('\n') +
                               Format(Tr("This instrument keeps its bus address in the byte of its firmware version, and its calibration values take another form from %d on: the address stays on its side of %d."),
                                      {plxCalibrationVersion, plxCalibrationVersion});
                Refuse(TCategory::Modbus, seBusAddress, message);
                return;
            }
            address = *typed;
        }
        // Bits of UniCon4 beside the address and the baud rate go back as read.
        if (layout.BusFromUniCon4)
            init.UniCon4 = static_cast<Word>((address << 8) | (InitValues.UniCon4 & 0xFE) |
                                             (cbbBaudRate->currentIndex() == 1 ? 1 : 0));
        // The UniCon4 line above keeps the other bits; for example, address 5, read value 0x0A13
        // and 19200 give 0x0513. Models that keep the address in the software version byte get it
        // there instead.
        if (layout.BusInSoftwareVersion) init.SoftwareVersion = static_cast<Byte>(address);
    }

    // 6. The writes, in order; the first failure keeps the window open.
    if (HasSetupValues(type)) {
        // The setup values are written whenever the model has them, even when nothing changed.
        const int code = PlxWriteSetupValues(Link(), setup);
        if (code != 0) {
            ShowResult(code, QString());
            return;
        }
        // A record is replaced only after its write succeeds. If a later write fails, the earlier
        // writes stay on the instrument and in the records.
        SetupValues = setup;
    }
    if (fSetWlan) {
        const int code = PlxWriteNetworkSettings(Link(), edtSSID->text(), edtPassword->text(), edtIPAddress->text(), port);
        if (code != 0) {
            ShowResult(code, QString());
            return;
        }
        fSSID = edtSSID->text();
        fPassword = edtPassword->text();
        fIPAddress = edtIPAddress->text();
        fPort = port;
    }
    // The init values go last.
    if (fInitValuesChanged) {
        const int code = PlxWriteInitValues(Link(), init);
        if (code != 0) {
            ShowResult(code, QString());
            return;
        }
        InitValues = init;
    }
    // The dialog closes only after every write has succeeded.
    accept();
}

// ---------------------------------------------------------------------------
// Clock

void TPellixControlWindow::SetClockWaitState(bool waiting)
{
    btnOK->setEnabled(!waiting);
    btnCancel->setEnabled(!waiting);
    // The link is closed while the service sets the clock: no command may
    // reopen it meanwhile.
    tvSetup->setEnabled(!waiting);
    lstSetup->setEnabled(!waiting);
    // Showing the busy bar makes ActivityRunning report true.
    aiActivity->setVisible(waiting);
}

void TPellixControlWindow::SetRTC()
{
    const TSetRtcResult result = RegServerApi()->SetRtc(Instrument, &Link());
    // The service reports success as the error code "0". Any other code shows its text and closes
    // the dialog as rejected.
    if (result.Error.ErrorCode != QLatin1String("0")) {
        Fail(Tr(JsonTextValue(result.Error.ErrorText)) + QLatin1Char('\n') +
             Tr("Please close the setup window and try again!"));
        done(QDialog::Rejected);
        return;
    }
    // The timer runs for the wait the service returned, as ClockTimerMs turns it into milliseconds
    // with FClockTimes. Until it fires, the pages, OK and Cancel are locked.
    tmr1.setInterval(ClockTimerMs(result.Wait, FClockTimes));
    tmr1.start();
    SetClockWaitState(true);
    const QString offset = JsonTextValue(result.UtcOffset);
    QString text = Format(Tr("Set clock with UTC offset of %s hours."), {offset});
    // The delay line is added only when the reported wait is positive.
    if (ClockWaitSeconds(result.Wait) > 0)
        text += QLatin1Char('\n') + Format(Tr("Will take effect in %s s."), {JsonTextValue(result.Wait)});
    Info(text);
}

void TPellixControlWindow::tmr1Timer()
{
    tmr1.stop();
    // After the wait, the instrument is reserved again through the service.
    const TApiError error = RegServerApi()->Reserve(Instrument);
    const bool failed = error.ErrorCode != QLatin1String("0");
    if (failed)
        Fail(Tr("Setting the clock failed.") + QLatin1Char('\n') + Tr(JsonTextValue(error.ErrorText)) +
             QLatin1Char('\n') + Tr("Please try again!"));
    // The connection is attempted even after a failed reservation, before the window closes.
    const bool connected =
        TcpConnect(Link(), Instrument.ComSocket.ComIp, static_cast<Word>(Instrument.ComSocket.ComPort));
    SetClockWaitState(false);
    if (failed) {
        done(QDialog::Rejected);
        return;
    }
    // A refused connection is reported, but the window stays open.
    if (!connected) ShowError(tcpNotConnected);
}

// ---------------------------------------------------------------------------
// Closing

void TPellixControlWindow::reject()
{
    // While the clock is being set the instrument is not ours: the timer
    // must reserve it again before the window may close.
    if (tmr1.isActive()) return;
    // The Escape key also ends up here, so it is refused while the timer runs. SetRTC and
    // tmr1Timer close with done(), which does not go through this override.
    QDialog::reject();
}

void TPellixControlWindow::closeEvent(QCloseEvent* event)
{
    // The window's close button is ignored while the clock timer runs.
    if (tmr1.isActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
