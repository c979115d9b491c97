#pragma once
// The instrument-list frame: a combo box of the devices the registration
// service knows, each with the icon of its reservation state, and a shortcut
// menu (scan, steal, hide remote devices). All decisions live in
// InstrumentList; the frame mirrors its combo model and forwards the user's
// actions. Handlers never let an error escape: it is shown as a message.

#include "InstrumentList.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;

// A combo box that tells before its list drops down and after it closes.
class TInstrumentCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;      // before the list opens
    std::function<void(bool)> OnDroppedDown;
    void showPopup() override;
    void hidePopup() override;
    // Inside hidePopup, while the list closes.
    bool Hiding() const { return m_hiding; }

private:
    bool m_hiding = false;
};

class TfrmInstrumentList : public QFrame {
    Q_OBJECT
public:
    explicit TfrmInstrumentList(QWidget* parent = nullptr);
    ~TfrmInstrumentList() override;

    // The message the frame posts to itself to open its shortcut menu.
    static constexpr int ShowMenuMessage = 1025;

    InstrumentList& List() { return *m_list; }

    // The interface the main window uses (see InstrumentList).
    QString App() const { return m_list->App(); }
    void SetApp(const QString& v) { m_list->SetApp(v); }
    QString ZrsIp() const { return m_list->ZrsIp(); }
    void SetZrsIp(const QString& v) { m_list->SetZrsIp(v); }
    QString ZrsPort() const { return m_list->ZrsPort(); }
    void SetZrsPort(const QString& v) { m_list->SetZrsPort(v); }
    QString DevFilter() const { return m_list->DevFilter(); }
    void SetDevFilter(const QString& v) { m_list->SetDevFilter(v); }
    bool HideRemoteDevices() const { return m_list->HideRemoteDevices(); }
    void SetHideRemoteDevices(bool v) { m_list->SetHideRemoteDevices(v); }
    const TDeviceList& AvailableInstruments() const { return m_list->AvailableInstruments(); }
    const TDeviceList& MarkedInstruments() const { return m_list->MarkedInstruments(); }
    void SetMarkedInstruments(const TDeviceList& v) { m_list->SetMarkedInstruments(v); }
    const TInstruments& ConnectedInstruments() const { return m_list->ConnectedInstruments(); }
    void SetOnChange(std::function<void()> f) { m_list->OnChange = std::move(f); }
    void SetOnError(TErrorEvent f) { m_list->OnError = std::move(f); }
    void SetOnSelect(TListSelectEvent f) { m_list->OnSelect = std::move(f); }
    void FormCreate() { m_list->FormCreate(); }
    bool Initialize(PythonEngine& engine) { return m_list->Initialize(engine); }
    void GetDeviceList() { m_list->GetDeviceList(); }
    // Throws as InstrumentList::GetConnection does; the caller shows it.
    void GetConnection(const QString& DevId, bool show_error) { m_list->GetConnection(DevId, show_error); }
    void ReleaseInstrument(const TInstrument& i) { m_list->ReleaseInstrument(i); }
    void ReleaseDevId(const QString& id) { m_list->ReleaseDevId(id); }
    void FormDestroy();
    void StartSignOfLife() { m_list->StartSignOfLife(); }
    void StopSignOfLife() { m_list->StopSignOfLife(); }
    QString Error() const { return m_list->Error(); }
    int ErrorCode() const { return m_list->ErrorCode(); }
    QString EncodedId() const { return m_list->EncodedId(); }
    std::vector<TInstrumentOffline> getInstrument(const QString& DevId) const { return m_list->getInstrument(DevId); }
    bool isConnected(const QString& DevId) const { return m_list->isConnected(DevId); }
    bool isAvailable(const QString& DevId) const { return m_list->isAvailable(DevId); }
    QString InstrIdToDevId(const QString& InstrId) const { return m_list->InstrIdToDevId(InstrId); }
    int getDeviceState(const QString& DevId) const { return m_list->getDeviceState(DevId); }
    QTimer& timer() { return m_list->timer(); }
    void SetTimerEnabled(bool on) { m_list->SetTimerEnabled(on); }

    // The icon of a device state (0..7), drawn from our own SVG pictures.
    static QIcon StateIcon(int state);

    // Components, named as in the form.
    TInstrumentCombo* cbbInstruments = nullptr;
    QMenu* pm1 = nullptr;
    QAction* Scan = nullptr;
    QAction* StealChosenDevice = nullptr;
    QAction* Hideremotedevices1 = nullptr;
    // Shown while the registration service is slow to answer.
    QLabel* lblServiceSlow = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncCombo();
    // The combo box closed its list (a choice, Escape, a click elsewhere).
    void ListClosed();
    void Retranslate();
    void Guarded(const std::function<void()>& action);
    void ScanClick();
    void StealChosenDeviceClick();
    void Hideremotedevices1Click();
    void cbbInstrumentsSelect(int index);
    void cbbInstrumentsDropDown();

    std::unique_ptr<InstrumentList> m_list;
    QWidget* m_popup = nullptr;  // the combo box's drop-down window
    bool m_busy = false;
    bool m_closePosted = false;
};
