// The instrument-list frame offscreen: the combo box mirrors the list with
// icons and hints, the shortcut menu works, an open list is left alone, and
// no handler lets an error escape.
#include "FrmInstrumentList.h"

#include "EventLoopWatch.h"
#include "FakePrompts.h"
#include "StandInPath.h"
#include "Localizer.h"
#include "PellixDownload.h"
#include "PellixSimulator.h"
#include "PlxComProgressWindow.h"
#include "RegServerStandIn.h"
#include "TcpIpAccess.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTimer>

namespace {

QJsonObject Dev(const QString& id, const QString& name, int state = 1, const QString& holder = QString())
{
    QJsonObject d = RegServerStandIn::Device(id, name, state);
    if (!holder.isEmpty()) d["holder"] = holder;
    return d;
}

class FrmInstrumentListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        ASSERT_TRUE(server.Configure(QJsonObject{
            {"devices", QJsonArray{Dev("QL1.a", "Pellix A"), Dev("QL2.b", "Pellix B", 1, "Other - op-2 - PC-2"),
                                   Dev("QL3.c", "Pellix C", 6)}}}));
        frame = std::make_unique<TfrmInstrumentList>();
        frame->SetZrsIp("127.0.0.1");
        frame->SetZrsPort(QString::number(server.Port()));
        frame->SetApp("Corvantilex - op-1 - LAB-PC-01");
        frame->List().Timings().SetSettleMs(0);
        frame->FormCreate();
        frame->show();
        ASSERT_TRUE(frame->Initialize(engine));
    }
    void TearDown() override { frame.reset(); }

    FakePrompts prompts;
    RegServerStandIn server;
    StandInEngine engine;
    std::unique_ptr<TfrmInstrumentList> frame;
};

TEST_F(FrmInstrumentListTest, ComboShowsDevicesWithStateIconsAndHints)
{
    QComboBox* cbb = frame->cbbInstruments;
    ASSERT_EQ(cbb->count(), 3);
    EXPECT_EQ(cbb->itemText(1), "Pellix B");
    EXPECT_EQ(cbb->itemData(1).toString(), "QL2.b");
    EXPECT_EQ(cbb->itemIcon(1).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(2).pixmap(16).toImage());
    EXPECT_EQ(cbb->itemIcon(2).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(6).pixmap(16).toImage());
    EXPECT_EQ(cbb->currentIndex(), 0);
    EXPECT_EQ(cbb->maxVisibleItems(), 35);
    EXPECT_EQ(cbb->toolTip(), "Choose a measuring device");

    std::vector<std::pair<int, QString>> selected;
    frame->SetOnSelect([&](QObject*, int i, const QString&, const QString& id, int) { selected.emplace_back(i, id); });
    emit cbb->activated(1);
    EXPECT_EQ(cbb->toolTip(), "Occupied by op-2 @ PC-2 with Other");
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back(), std::make_pair(1, QString("QL2.b")));
    EXPECT_EQ(frame->MarkedInstruments().DevIds, QStringList{"QL2.b"});
}

TEST_F(FrmInstrumentListTest, StateIconsAreDrawnAndDistinct)
{
    std::vector<QImage> images;
    for (int s = 0; s < 8; ++s) {
        const QIcon icon = TfrmInstrumentList::StateIcon(s);
        ASSERT_FALSE(icon.isNull()) << s;
        images.push_back(icon.pixmap(16).toImage());
    }
    for (int a : {0, 1, 2, 3, 4, 6})
        for (int b : {0, 1, 2, 3, 4, 6})
            if (a < b) {
                EXPECT_NE(images[std::size_t(a)], images[std::size_t(b)]) << a << " " << b;
            }
}

TEST_F(FrmInstrumentListTest, OpenListStaysAsItIsUntilItCloses)
{
    QComboBox* cbb = frame->cbbInstruments;
    cbb->showPopup();
    EXPECT_TRUE(frame->List().ComboDroppedDown());
    server.Configure(QJsonObject{{"devices", QJsonArray{Dev("QL9.z", "Newcomer")}}});
    frame->List().timerTimer();
    frame->GetDeviceList();
    EXPECT_EQ(cbb->count(), 3);
    EXPECT_EQ(cbb->itemText(0), "Pellix A");
    cbb->hidePopup();
    // A choice made in the list is taken first (see below).
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->List().ComboDroppedDown());
    frame->List().timerTimer();
    // The chosen device vanished: kept last, shown missing.
    ASSERT_EQ(cbb->count(), 2);
    EXPECT_EQ(cbb->itemText(0), "Newcomer");
    EXPECT_EQ(cbb->itemText(1), "Pellix A");
    EXPECT_EQ(cbb->currentIndex(), 1);
    EXPECT_EQ(cbb->itemIcon(1).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(0).pixmap(16).toImage());
}

// The combo box reads the user's choice from its open list only after the
// list has closed, and closing shows what the service reported meanwhile
// (here: the first device's state changed while the list was open). The
// choice must still be the device the user picked, by key or by mouse, not
// the one marked before.
TEST_F(FrmInstrumentListTest, AChoiceInTheOpenListHoldsWhenNewStatesCameInMeanwhile)
{
    QComboBox* cbb = frame->cbbInstruments;
    QAbstractItemView* view = cbb->view();
    frame->SetTimerEnabled(false);
    std::vector<QString> selected;
    frame->SetOnSelect([&](QObject*, int, const QString&, const QString& id, int) { selected.push_back(id); });
    for (const bool byMouse : {false, true}) {
        SCOPED_TRACE(byMouse ? "mouse" : "keyboard");
        frame->List().SelectComboItem(0);
        cbb->setCurrentIndex(0);
        ASSERT_EQ(frame->MarkedInstruments().DevIds, QStringList{"QL1.a"});
        cbb->showPopup();
        ASSERT_TRUE(frame->List().ComboDroppedDown());
        const int state = byMouse ? 1 : 6;
        server.Configure(QJsonObject{{"devices", QJsonArray{Dev("QL1.a", "Pellix A", state), Dev("QL2.b", "Pellix B"),
                                                            Dev("QL3.c", "Pellix C", 6)}}});
        frame->GetDeviceList();
        view->setCurrentIndex(cbb->model()->index(1, cbb->modelColumn(), cbb->rootModelIndex()));
        if (byMouse) {
            // The combo box takes a release that follows its opening
            // closely for the click that opened it.
            RunEventsUntil([] { return false; }, QApplication::doubleClickInterval() + 50);
            const QPoint at = view->visualRect(view->currentIndex()).center();
            QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &release);
        } else {
            QKeyEvent enter(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
        }
        ASSERT_TRUE(RunEventsUntil([&] { return !frame->List().ComboDroppedDown(); }, 2000));
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->MarkedInstruments().DevIds, QStringList{"QL2.b"});
        ASSERT_FALSE(selected.empty());
        EXPECT_EQ(selected.back(), "QL2.b");
        EXPECT_EQ(cbb->currentIndex(), 1);
        EXPECT_EQ(cbb->itemData(cbb->currentIndex()).toString(), "QL2.b");
        // What came in while the list was open shows now.
        EXPECT_EQ(cbb->itemIcon(0).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(state).pixmap(16).toImage());
    }
}

TEST_F(FrmInstrumentListTest, AListClosedWithoutTheComboBoxKnowingShowsTheNewStatesAtOnce)
{
    // The open list can be closed by the window system (the program loses
    // the focus): the combo box is not told, only its drop-down window is
    // hidden. Refreshes must go on, and what came in meanwhile shows at once
    // (the timer is off here: no later refresh would bring it).
    QComboBox* cbb = frame->cbbInstruments;
    frame->SetTimerEnabled(false);
    cbb->showPopup();
    ASSERT_TRUE(frame->List().ComboDroppedDown());
    server.Configure(QJsonObject{{"devices", QJsonArray{Dev("QL1.a", "Pellix A", 1, "Other - op-2 - PC-2"),
                                                        Dev("QL2.b", "Pellix B"), Dev("QL3.c", "Pellix C", 6)}}});
    frame->GetDeviceList();
    EXPECT_EQ(cbb->itemIcon(0).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(1).pixmap(16).toImage());
    cbb->view()->window()->hide();
    EXPECT_FALSE(frame->List().ComboDroppedDown());
    EXPECT_EQ(cbb->itemIcon(0).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(2).pixmap(16).toImage());
    EXPECT_EQ(cbb->itemIcon(1).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(1).pixmap(16).toImage());
    EXPECT_EQ(cbb->toolTip(), "Occupied by op-2 @ PC-2 with Other");
    // And the next refresh is not skipped as if the list were still open.
    server.Configure(QJsonObject{{"devices", QJsonArray{Dev("QL1.a", "Pellix A"), Dev("QL2.b", "Pellix B"),
                                                        Dev("QL3.c", "Pellix C", 6)}}});
    frame->List().timerTimer();
    EXPECT_EQ(cbb->itemIcon(0).pixmap(16).toImage(), TfrmInstrumentList::StateIcon(1).pixmap(16).toImage());
    EXPECT_EQ(cbb->toolTip(), "Choose a measuring device");
}

TEST(FrmInstrumentListSlowService, AnEightSecondAnswerHoldsNothingUpAndShowsTheServiceSlow)
{
    FakePrompts prompts;
    RegServerStandIn server;
    StandInEngine engine;
    ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
    QJsonObject device = Dev("QL1.a", "Pellix A");
    device["ip"] = "127.0.0.1";
    device["port"] = 5025;
    const QJsonObject hang{{"mode", "hang"}, {"seconds", 8}};
    ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{device}}, {"faults", QJsonObject{{"devices", hang}}}}));
    auto owned = std::make_unique<TfrmInstrumentList>();
    TfrmInstrumentList& frame = *owned;
    frame.List().SetRepliesAwaited(false);  // as in the program
    frame.List().Timings().SetSlowMs(300);
    frame.List().Timings().SetRefreshMs(100);
    frame.SetZrsIp("127.0.0.1");
    frame.SetZrsPort(QString::number(server.Port()));
    frame.SetApp("Corvantilex - op-1 - LAB-PC-01");
    frame.FormCreate();
    frame.show();

    // The package's own set-up (an import, no service call) is waited for
    // at start; from then on nothing waits for the service.
    ASSERT_TRUE(frame.Initialize(engine));
    EventLoopWatch watch;
    frame.SetTimerEnabled(true);
    // The user asks for the device at once; the reservation waits behind
    // the slow read of the list, in that order.
    bool reserved = false;
    bool slowAtReservation = true;
    bool labelAtReservation = true;
    int listItemsAtReservation = -1;
    frame.List().GetConnection("QL1.a", true, [&](std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        reserved = true;
        slowAtReservation = frame.List().ServiceSlow();
        labelAtReservation = frame.lblServiceSlow->isVisible();
        listItemsAtReservation = frame.cbbInstruments->count();
    });
    EXPECT_FALSE(reserved);

    // Slow is shown as slow, not as a service that is not running.
    EXPECT_TRUE(RunEventsUntil([&] { return frame.lblServiceSlow->isVisible(); }, 3000));
    EXPECT_TRUE(frame.cbbInstruments->toolTip().contains("slow to answer"));
    EXPECT_TRUE(frame.lblServiceSlow->toolTip().contains("slow to answer"));
    EXPECT_TRUE(prompts.messages().empty());

    EXPECT_TRUE(RunEventsUntil([&] { return reserved; }, 20000));
    EXPECT_LT(watch.MaxGapMs(), 200) << "the window's thread was held up";
    EXPECT_EQ(listItemsAtReservation, 1);
    EXPECT_FALSE(slowAtReservation);
    EXPECT_FALSE(labelAtReservation);
    ASSERT_EQ(frame.ConnectedInstruments().size(), 1u);
    EXPECT_EQ(frame.ConnectedInstruments()[0].ComSocket.ComPort, 5025);
    EXPECT_TRUE(prompts.messages().empty());
    // The timer asked nothing more while the list read was waiting: one read,
    // the reservation and the read that follows it.
    int reads = 0;
    for (const auto& e : server.Log())
        if (e.toObject()["path"].toString() == "/adapter/devices") ++reads;
    EXPECT_LE(reads, 2);

    // The read after the reservation hangs again: leaving gives the device
    // back but does not wait for the service longer than the closing time.
    frame.List().Timings().SetClosingMs(500);
    QElapsedTimer closing;
    closing.start();
    owned.reset();
    EXPECT_LT(closing.elapsed(), 3000);
}

// The window's thread busy with an answer of the service (a download or a
// set-up window run from the reservation's answer, the "not running"
// question) is no slow service: the label shows only while a call of the
// service itself waits past the limit.
class FrmInstrumentListBusyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        ASSERT_TRUE(sim.Start());
        {
            auto lock = sim.Lock();
            sim.State().Records = PellixSimulator::Generate(60, 10);
            sim.State().Measuring = false;
        }
        QJsonObject device = Dev("QL4711.lab", "Pellix 4711");
        device["ip"] = "127.0.0.1";
        device["port"] = sim.Port();
        device["family"] = 2;
        device["type"] = 4;
        ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{device}}}));
        frame = std::make_unique<TfrmInstrumentList>();
        frame->List().SetRepliesAwaited(false);  // as in the program
        frame->List().Timings().SetSlowMs(200);
        frame->List().Timings().SetRefreshMs(100);
        frame->SetZrsIp("127.0.0.1");
        frame->SetZrsPort(QString::number(server.Port()));
        frame->SetApp("Corvantilex - op-1 - LAB-PC-01");
        frame->FormCreate();
        frame->show();
        ASSERT_TRUE(frame->Initialize(engine));
        QObject::connect(&watch, &QTimer::timeout, [this] { labelSeen = labelSeen || frame->lblServiceSlow->isVisible(); });
        watch.start(10);
        ASSERT_TRUE(RunEventsUntil([&] { return frame->List().CallsPending() == 0; }, 10000));
        // Only now: a refresh every 100 ms leaves hardly a moment without a
        // call under way on a loaded machine.
        frame->SetTimerEnabled(true);
    }
    void TearDown() override
    {
        watch.stop();
        frame.reset();
    }
    // Reserves the device and runs work from the answer, as Get data does.
    void RunFromTheAnswer(const std::function<void()>& work)
    {
        bool done = false;
        frame->List().GetConnection("QL4711.lab", true, [&](std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            work();
            done = true;
        });
        ASSERT_TRUE(RunEventsUntil([&] { return done; }, 30000));
    }

    FakePrompts prompts;
    RegServerStandIn server;
    StandInEngine engine;
    PellixSimulator sim;
    std::unique_ptr<TfrmInstrumentList> frame;
    QTimer watch;
    bool labelSeen = false;
};

TEST_F(FrmInstrumentListBusyTest, ADownloadOrASetUpWindowShowsNoSlowService)
{
    sim.SetFrameDelay(std::chrono::milliseconds(20));
    int records = 0;
    QElapsedTimer took;
    RunFromTheAnswer([&] {
        ASSERT_EQ(frame->ConnectedInstruments().size(), 1u);
        const TInstrument instrument = frame->ConnectedInstruments().back();
        TPlxComProgressWindow window;
        TInstrumentLink link;
        link.PellixProgress = &window;
        ASSERT_TRUE(TcpConnect(link, instrument.ComSocket.ComIp, Word(instrument.ComSocket.ComPort)));
        took.start();
        TCorvantilexBasicData data;
        EXPECT_EQ(ReadPlxData(link, data), 0);
        records = data.NumberOfRecords;
        TcpDisconnect(link);
        frame->ReleaseInstrument(instrument);
    });
    EXPECT_EQ(records, 60);
    ASSERT_GT(took.elapsed(), 600) << "the download must outlast the slow limit";
    EXPECT_FALSE(labelSeen);

    RunFromTheAnswer([&] {
        QDialog setup;
        QTimer::singleShot(800, &setup, &QDialog::accept);
        setup.exec();
    });
    EXPECT_FALSE(labelSeen);
    EXPECT_TRUE(prompts.messages().empty());

    // A call that really waits is shown.
    ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{"devices", QJsonObject{{"mode", "hang"}, {"seconds", 2}}}}}}));
    EXPECT_TRUE(RunEventsUntil([&] { return frame->lblServiceSlow->isVisible(); }, 5000));
    ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject()}}));
    EXPECT_TRUE(RunEventsUntil([&] { return !frame->lblServiceSlow->isVisible(); }, 5000));
}

TEST(FrmInstrumentListServiceDown, TheNotRunningQuestionShowsNoSlowService)
{
    FakePrompts prompts;
    StandInEngine engine;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    TfrmInstrumentList frame;
    frame.List().SetRepliesAwaited(false);
    frame.List().Timings().SetSlowMs(200);
    frame.SetZrsIp("127.0.0.1");
    frame.SetZrsPort(QString::number(deadPort));
    frame.SetApp("Corvantilex - op-1 - LAB-PC-01");
    frame.FormCreate();
    frame.show();
    bool labelDuringQuestion = false;
    bool asked = false;
    // The user reads the box for a while, then answers Ignore.
    prompts.defaultMessageAnswer = mrIgnore;
    prompts.onMessage = [&](const PromptLogEntry&) {
        RunEventsUntil([] { return false; }, 700);
        labelDuringQuestion = frame.lblServiceSlow->isVisible();
        asked = true;
    };
    ASSERT_TRUE(frame.Initialize(engine));
    ASSERT_TRUE(RunEventsUntil([&] { return asked; }, 10000));
    EXPECT_FALSE(labelDuringQuestion);
    EXPECT_FALSE(frame.lblServiceSlow->isVisible());
}

TEST_F(FrmInstrumentListTest, ShortcutMenuOpensOnRightClickAndItsItemsWork)
{
    EXPECT_EQ(frame->Scan->text(), "Scan for local devices");
    EXPECT_EQ(frame->StealChosenDevice->text(), "Steal chosen device");
    EXPECT_EQ(frame->Hideremotedevices1->text(), "Hide remote devices");

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(frame->cbbInstruments, &press);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->pm1->isVisible());
    frame->pm1->hide();

    frame->Hideremotedevices1->trigger();
    EXPECT_TRUE(frame->HideRemoteDevices());
    frame->SetHideRemoteDevices(false);
    EXPECT_FALSE(frame->Hideremotedevices1->isChecked());

    // Steal the held device.
    emit frame->cbbInstruments->activated(1);
    frame->StealChosenDevice->trigger();
    EXPECT_EQ(frame->AvailableInstruments().DevStates.value(1), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(FrmInstrumentListTest, FailingHandlersShowTheErrorAndRestoreTheCursor)
{
    server.Configure(QJsonObject{{"faults", QJsonObject{{"scan", QJsonObject{{"mode", "http500"}}}}}});
    frame->Scan->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A refused reservation raised inside a selection handler is shown too.
    frame->SetOnSelect([](QObject*, int, const QString&, const QString&, int) {
        throw EInstrumentListError("Device is occupied");
    });
    emit frame->cbbInstruments->activated(0);
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[1].text, "Device is occupied");
}

TEST_F(FrmInstrumentListTest, DestroyingTheFrameReleasesItsInstruments)
{
    frame->GetConnection("QL1.a", true);
    ASSERT_EQ(frame->ConnectedInstruments().size(), 1u);
    EXPECT_TRUE(frame->cbbInstruments->isEnabled());
    frame.reset();
    for (const auto& d : server.Devices())
        if (d.toObject()["id"].toString() == "QL1.a") {
            EXPECT_TRUE(d.toObject()["holder"].isNull());
        }
}

TEST_F(FrmInstrumentListTest, SwitchingTheLanguageRetranslatesMenuAndHint)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);
    localizer.SetCultureIndex(de);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Scan->text(), QString::fromUtf8("Nach lokalen Ger\xc3\xa4ten suchen"));
    EXPECT_EQ(frame->cbbInstruments->toolTip(), QString::fromUtf8("W\xc3\xa4hlen Sie ein Messger\xc3\xa4t"));
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->Scan->text(), "Scan for local devices");
}

}  // namespace
