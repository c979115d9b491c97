#include "FrmInstrumentList.h"

#include "Guarded.h"
#include "Localizer.h"
#include "Prompts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <array>

// Mouse traces of the frame: off unless asked for
// (QT_LOGGING_RULES="corvantilex.instrumentlist.debug=true").
Q_LOGGING_CATEGORY(lcInstrumentList, "corvantilex.instrumentlist", QtInfoMsg)

namespace {

// The state pictures by the list's icon index (InstrumentList::IconOfState).
const std::array<const char*, 8> kStatePictures = {
    ":/instrument-states/missing.svg",            // a dashed ring with a question mark
    ":/instrument-states/available.svg",          // a green disc with a tick
    ":/instrument-states/reserved-elsewhere.svg", // a red disc with a padlock: another application holds it
    ":/instrument-states/reserved-here.svg",      // a blue disc with an open padlock: this application holds it
    ":/instrument-states/greyed.svg",             // a pale grey disc
    ":/instrument-states/unused.svg",             // a faint ring
    ":/instrument-states/not-responding.svg",     // an amber triangle with an exclamation mark
    ":/instrument-states/unused.svg",
};

}  // namespace

// ---------------------------------------------------------------------------

void TInstrumentCombo::showPopup()
{
    if (OnDropDown) OnDropDown();
    if (OnDroppedDown) OnDroppedDown(true);
    QComboBox::showPopup();
}

void TInstrumentCombo::hidePopup()
{
    m_hiding = true;
    QComboBox::hidePopup();
    m_hiding = false;
    if (OnDroppedDown) OnDroppedDown(false);
}

// ---------------------------------------------------------------------------

// The resources live in a static library: they are registered before the
// first picture is asked for.
static void InitStateResources()
{
    Q_INIT_RESOURCE(InstrumentStates);
}

QIcon TfrmInstrumentList::StateIcon(int state)
{
    static std::array<QIcon, 8> icons = [] {
        InitStateResources();
        std::array<QIcon, 8> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = QIcon(QString::fromLatin1(kStatePictures[i]));
        return made;
    }();
    return icons[std::size_t(InstrumentList::IconOfState(state))];
}

TfrmInstrumentList::TfrmInstrumentList(QWidget* parent) : QFrame(parent), m_list(std::make_unique<InstrumentList>())
{
    setObjectName(QStringLiteral("frmInstrumentList"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    cbbInstruments = new TInstrumentCombo(this);
    cbbInstruments->setObjectName(QStringLiteral("cbbInstruments"));
    cbbInstruments->setEditable(false);
    cbbInstruments->setMaxVisibleItems(35);
    cbbInstruments->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbInstruments->setMinimumContentsLength(24);
    cbbInstruments->setContextMenuPolicy(Qt::PreventContextMenu);
    cbbInstruments->installEventFilter(this);
    layout->addWidget(cbbInstruments);
    // The open list can also close without the combo box being told (the
    // program loses the focus, another window takes the mouse): its hiding
    // ends "dropped down", or the list would stop showing new states.
    m_popup = cbbInstruments->view()->window();
    m_popup->installEventFilter(this);

    lblServiceSlow = new QLabel(this);
    lblServiceSlow->setObjectName(QStringLiteral("lblServiceSlow"));
    lblServiceSlow->hide();
    layout->addWidget(lblServiceSlow);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    Scan = pm1->addAction(QString());
    Scan->setObjectName(QStringLiteral("Scan"));
    StealChosenDevice = pm1->addAction(QString());
    StealChosenDevice->setObjectName(QStringLiteral("StealChosenDevice"));
    Hideremotedevices1 = pm1->addAction(QString());
    Hideremotedevices1->setObjectName(QStringLiteral("Hideremotedevices1"));
    Hideremotedevices1->setCheckable(true);

    connect(Scan, &QAction::triggered, this, [this] { ScanClick(); });
    connect(StealChosenDevice, &QAction::triggered, this, [this] { StealChosenDeviceClick(); });
    connect(Hideremotedevices1, &QAction::triggered, this, [this] { Hideremotedevices1Click(); });
    connect(cbbInstruments, &QComboBox::activated, this, [this](int i) { cbbInstrumentsSelect(i); });
    cbbInstruments->OnDropDown = [this] { cbbInstrumentsDropDown(); };
    cbbInstruments->OnDroppedDown = [this](bool down) {
        if (down)
            m_list->SetComboDroppedDown(true);
        else
            ListClosed();
    };

    connect(m_list.get(), &InstrumentList::comboChanged, this, [this] { SyncCombo(); });
    connect(m_list.get(), &InstrumentList::serviceSlowChanged, this, [this] { SyncCombo(); });
    connect(m_list.get(), &InstrumentList::hideRemoteDevicesChanged, this,
            [this](bool hide) { Hideremotedevices1->setChecked(hide); });
    connect(m_list.get(), &InstrumentList::busyChanged, this, [this](bool busy) {
        if (busy == m_busy) return;
        m_busy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    Retranslate();
    SyncCombo();
}

TfrmInstrumentList::~TfrmInstrumentList()
{
    // The list must not call back into a frame half torn down.
    disconnect(m_list.get(), nullptr, this, nullptr);
    if (m_popup) m_popup->removeEventFilter(this);
    cbbInstruments->OnDropDown = nullptr;
    cbbInstruments->OnDroppedDown = nullptr;
    m_list->OnChange = nullptr;
    m_list->OnSelect = nullptr;
    m_list->OnError = nullptr;
    try {
        m_list->FormDestroy();
    } catch (...) {
    }
    if (m_busy) QApplication::restoreOverrideCursor();
}

void TfrmInstrumentList::FormDestroy()
{
    m_list->FormDestroy();
}

void TfrmInstrumentList::Guarded(const std::function<void()>& action)
{
    ::Guarded(
        action,
        [](const QString& message) { GetPrompts().MessageDlg(message, TMsgDlgType::mtError, mbOK, mbOK); },
        InstrumentList::ErrorTextOf);
}

void TfrmInstrumentList::SyncCombo()
{
    lblServiceSlow->setVisible(m_list->ServiceSlow());
    lblServiceSlow->setToolTip(m_list->ComboHint());
    // What the user is looking at in the open list does not change under him.
    if (m_list->ComboDroppedDown()) return;
    const QSignalBlocker block(cbbInstruments);
    const auto& items = m_list->ComboItems();
    bool same = cbbInstruments->count() == int(items.size());
    for (int i = 0; same && i < cbbInstruments->count(); ++i) {
        const TComboItem& it = items[std::size_t(i)];
        same = cbbInstruments->itemText(i) == it.Text && cbbInstruments->itemData(i).toString() == it.DevId &&
               cbbInstruments->itemData(i, Qt::UserRole + 1).toInt() == it.ImageIndex;
    }
    if (!same) {
        cbbInstruments->clear();
        for (const TComboItem& it : items) {
            cbbInstruments->addItem(StateIcon(it.ImageIndex), it.Text, it.DevId);
            cbbInstruments->setItemData(cbbInstruments->count() - 1, it.ImageIndex, Qt::UserRole + 1);
        }
    }
    cbbInstruments->setCurrentIndex(m_list->ComboItemIndex());
    cbbInstruments->setToolTip(m_list->ComboHint());
    cbbInstruments->setEnabled(m_list->ComboEnabled());
    cbbInstruments->update();
}

void TfrmInstrumentList::ListClosed()
{
    // The combo box takes the user's choice from its list only after it has
    // closed the list, as the list's current row at that moment. Showing at
    // once what came in while it was open would rebuild the items under that
    // row, and the device marked before would be taken instead: the choice
    // goes first, against the items the user saw, then the new states.
    if (m_closePosted) return;
    m_closePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closePosted = false;
            // Opened again meanwhile: it stays as it is until it closes.
            if (m_popup && m_popup->isVisible()) return;
            if (m_list->ComboDroppedDown()) m_list->SetComboDroppedDown(false);
            SyncCombo();
        },
        Qt::QueuedConnection);
}

void TfrmInstrumentList::Retranslate()
{
    Scan->setText(Tr("Scan for local devices"));
    StealChosenDevice->setText(Tr("Steal chosen device"));
    Hideremotedevices1->setText(Tr("Hide remote devices"));
    Hideremotedevices1->setChecked(m_list->HideRemoteDevices());
    cbbInstruments->setToolTip(m_list->ComboHint());
    lblServiceSlow->setText(Tr("Service slow to answer"));
    lblServiceSlow->setToolTip(m_list->ComboHint());
}

void TfrmInstrumentList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QFrame::changeEvent(event);
}

void TfrmInstrumentList::customEvent(QEvent* event)
{
    if (event->type() == QEvent::Type(QEvent::User + 1)) {
        pm1->popup(QCursor::pos());
        return;
    }
    QFrame::customEvent(event);
}

bool TfrmInstrumentList::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden by the window system, not closed by the combo box: no choice
    // follows, the new states show at once.
    if (watched == m_popup && event->type() == QEvent::Hide && m_list->ComboDroppedDown() &&
        !cbbInstruments->Hiding()) {
        m_list->SetComboDroppedDown(false);
        SyncCombo();
    }
    if (watched == cbbInstruments && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int button = me->button() == Qt::RightButton ? 1 : me->button() == Qt::MiddleButton ? 2 : 0;
        const QPoint pos = me->position().toPoint();
        qCDebug(lcInstrumentList).noquote()
            << QStringLiteral("Msg: %1 - x: %2 - y: %3 - wparam: %4 - lparam: %5 - key: %6")
                   .arg(int(event->type()))
                   .arg(pos.x())
                   .arg(pos.y())
                   .arg(int(me->buttons()))
                   .arg((pos.y() << 16) | (pos.x() & 0xFFFF))
                   .arg(button);
        if (me->button() == Qt::RightButton) {
            QApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + 1)));
            qCDebug(lcInstrumentList).noquote() << QString::number(ShowMenuMessage);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfrmInstrumentList::ScanClick()
{
    Guarded([this] { m_list->ScanClick(); });
}

void TfrmInstrumentList::StealChosenDeviceClick()
{
    Guarded([this] { m_list->StealChosenDeviceClick(); });
}

void TfrmInstrumentList::Hideremotedevices1Click()
{
    m_list->Hideremotedevices1Click(Hideremotedevices1->isChecked());
}

void TfrmInstrumentList::cbbInstrumentsSelect(int index)
{
    Guarded([this, index] { m_list->SelectComboItem(index); });
}

void TfrmInstrumentList::cbbInstrumentsDropDown()
{
    Guarded([this] { m_list->cbbInstrumentsDropDown(); });
}
