// Requesting, downloading and setting up instruments through the instrument
// flow: the simulated Pellix and Wearix behind the stand-in service.

#include "InstrumentFlowFixture.h"

#include "EventLoopWatch.h"

#include "DesktopServices.h"
#include "Errors.h"
#include "Format.h"
#include "Localizer.h"
#include "PellixDownload.h"
#include "SharedData.h"
#include "ShortStringCodec.h"
#include "Tovek_DeviceIdentification.h"
#include "WearixProgressDisplay.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

TEST_F(InstrumentFlowTest, PellixDownloadIsTakenAndTheInstrumentReleased)
{
    Mark(kPellixId);
    flow.AcGetDataExecute();

    ASSERT_TRUE(host.taken.has_value());
    EXPECT_TRUE(host.taken->Valid);
    EXPECT_EQ(host.taken->NumberOfRecords, 20);
    EXPECT_EQ(host.taken->Header.DeviceFamily, 2);
    EXPECT_EQ(host.taken->Header.DeviceNumber, 4711);
    EXPECT_TRUE(host.busyDuringTake);
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_EQ(host.lastInstrument.DevId, kPellixId);
    EXPECT_EQ(flow.NextFunction(), TNextFunction::None);
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    EXPECT_TRUE(list.ConnectedInstruments().empty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, PellixResultsAreShownBitByBit)
{
    EXPECT_EQ(PellixResultMessages(2 + 8), (std::vector<int>{2, 8}));
    EXPECT_EQ(PellixResultMessages(257), (std::vector<int>{257}));
    EXPECT_EQ(PellixResultMessages(2 + 32 + 128), (std::vector<int>{2, 32}));
    EXPECT_EQ(PellixResultMessages(16), (std::vector<int>{16}));
    EXPECT_TRUE(PellixResultMessages(0).empty());
    EXPECT_TRUE(PellixResultMessages(128).empty());
}

// A failed download's message: the failure, then that no records were kept
// and what the chart shows meanwhile.
QString KeptNothing(int code, const QString& shown = QString())
{
    return ErrorMessageText(code) + QStringLiteral("\n\n") + Tr("No records were kept.") +
           (shown.isEmpty() ? QString() : QLatin1Char(' ') + shown);
}

// Each case starts from loaded, saved data on display.
struct DownloadCase {
    const char* name;
    std::function<void(InstrumentFlowTest&)> arrange;
    std::vector<QString> messages;
    bool taken;
    bool earlierData = true;  // data were loaded before the download
};

TEST_F(InstrumentFlowTest, PellixDownloadOutcomes)
{
    const auto records = [](std::size_t n) { return PellixSimulator::Generate(n, 10); };
    const std::vector<DownloadCase> cases = {
        {"time-out after records out of order",
         [&](InstrumentFlowTest& t) {
             auto r = records(6);
             std::swap(r[2], r[3]);
             auto lock = t.pellix.Lock();
             t.pellix.State().Records = r;
             SimFault f;
             f.Kind = SimFaultKind::Silence;
             f.Command = 7;
             f.SkipRequests = 4;
             t.pellix.AddFault(f);
         },
         // One message for the stop, then the time-order warning.
         {IncompleteDownloadMessage(TPlxDownloadOutcome{5, false, false, 2}), ErrorMessageText(32)},
         true},
        {"newer program needed",
         [](InstrumentFlowTest& t) {
             auto lock = t.pellix.Lock();
             t.pellix.State().NeedsNewerProgram = true;
         },
         {KeptNothing(257)},
         false},
        {"no records",
         [](InstrumentFlowTest& t) {
             auto lock = t.pellix.Lock();
             t.pellix.State().Records.clear();
         },
         {Tr("No data available!")},
         false},
        {"frame error in the middle",
         [](InstrumentFlowTest& t) {
             SimFault f;
             f.Kind = SimFaultKind::BadSum;
             f.Command = 7;
             f.SkipRequests = 8;
             t.pellix.AddFault(f);
         },
         {IncompleteDownloadMessage(TPlxDownloadOutcome{9, false, false, 8})},
         true},
        {"frame error on the first record",
         [](InstrumentFlowTest& t) {
             SimFault f;
             f.Kind = SimFaultKind::BadSum;
             f.Command = 6;
             t.pellix.AddFault(f);
         },
         {KeptNothing(8)},
         false},
        // Not reached is the one message: no "No data available!" after it,
        // whether or not earlier data are loaded.
        {"connection refused",
         [](InstrumentFlowTest& t) { t.ConfigureDevices(1, t.wearix.Port()); },
         {KeptNothing(16)},
         false},
        {"connection refused, nothing loaded before",
         [](InstrumentFlowTest& t) { t.ConfigureDevices(1, t.wearix.Port()); },
         {KeptNothing(16)},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pellix.ClearFaults();
        {
            auto lock = pellix.Lock();
            pellix.State().Records = records(20);
            pellix.State().NeedsNewerProgram = false;
        }
        ConfigureDevices(pellix.Port(), wearix.Port());
        c.arrange(*this);
        prompts.log.clear();
        host = FakeFlowHost{};
        host.dataLoaded = host.dataSaved = host.pageVisible = true;
        host.dataLoaded = c.earlierData;

        Mark(kPellixId);
        WatchReleaseAtMessages(kPellixId);
        flow.AcGetDataExecute();
        prompts.onMessage = nullptr;

        QStringList expected;
        for (const auto& m : c.messages) expected << m;
        EXPECT_EQ(MessageTexts(), expected);
        // No message keeps the instrument from others while it waits.
        EXPECT_TRUE(heldAtMessage.isEmpty()) << heldAtMessage.join("|").toStdString();
        EXPECT_EQ(host.taken.has_value(), c.taken);
        // Earlier data are never offered again as a fresh download, and they
        // stay on display.
        EXPECT_EQ(host.takeCount, c.taken ? 1 : 0);
        EXPECT_TRUE(host.pageVisible);
        EXPECT_TRUE(host.dataSaved || c.taken);
        EXPECT_TRUE(Holder(kPellixId).isEmpty());
        ExpectAtRest();
    }
}

namespace {

// Stops a simulated instrument when the download reports a given count,
// as if its cable were pulled: the link cannot be re-established.
class PullCableAt : public IPlxDownloadProgress {
public:
    PullCableAt(SimServerBase& sim, QString text) : m_sim(sim), m_text(std::move(text)) {}
    void ShowProgress() override {}
    void SetProgressText(const QString& text) override
    {
        if (text == m_text) m_sim.Stop();
    }
    bool Abort() const override { return false; }
    void HideProgress() override {}

private:
    SimServerBase& m_sim;
    QString m_text;
};

class PullWearixCableAt : public IWearixProgress {
public:
    PullWearixCableAt(SimServerBase& sim, int frame) : m_sim(sim), m_frame(frame) {}
    void ShowProgress(const QString&) override {}
    void UpdateProgress(const QString&) override {}
    void HideProgress() override {}
    void FrameStored(Byte command, int number, const TWearixFrame&) override
    {
        if (command == 'a' && number == m_frame) m_sim.Stop();
    }

private:
    SimServerBase& m_sim;
    int m_frame;
};

}  // namespace

TEST_F(InstrumentFlowTest, LostInstrumentIsOneMessageAndPartialDataAreMarked)
{
    PullCableAt pull(pellix, QStringLiteral("Records: 5"));
    host.pellixProgress = &pull;
    Mark(kPellixId);
    flow.AcGetDataExecute();
    host.pellixProgress = nullptr;

    // Six records arrived before the link broke and could not be restored:
    // one message names the failure (no response, or not connected when the
    // link is seen closed before the next request) and the count.
    const TPlxDownloadOutcome outcome{6, false, false, 2};
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0] == IncompleteDownloadMessage(outcome) ||
                MessageTexts()[0] == IncompleteDownloadMessage(TPlxDownloadOutcome{6, false, false, 16}))
        << MessageTexts()[0].toStdString();
    EXPECT_TRUE(MessageTexts()[0].contains(QStringLiteral("6 records")));
    ASSERT_TRUE(host.taken.has_value());
    EXPECT_EQ(host.taken->NumberOfRecords, 6);
    EXPECT_EQ(QString::fromStdString(host.taken->DownloadNote), IncompleteDownloadNote(outcome));
    EXPECT_EQ(ShortStringToQString(host.taken->Comment), IncompleteDownloadNote(outcome));
    ExpectAtRest();

    // The unsaved partial set is named in the save question; the instrument
    // is now unreachable, which is one message too.
    prompts.log.clear();
    prompts.messageAnswers = {mrNo};
    flow.AcGetDataExecute();
    ASSERT_EQ(MessageTexts().size(), 2);
    EXPECT_EQ(MessageTexts()[0], IncompleteDownloadNote(outcome) + QStringLiteral("\n") +
                                     Tr("You did not save your data to a file. Save now?"));
    EXPECT_EQ(MessageTexts()[1], KeptNothing(16, Tr("The chart still shows the data loaded before.")));
    EXPECT_EQ(host.takeCount, 1);
    ExpectAtRest();

    // A Wearix whose cable is pulled in the middle of its record stream: the
    // link closes at frame 20, and by then the instrument is gone.
    wearix.FillRecords(400);
    SimFault close;
    close.Kind = SimFaultKind::Close;
    close.Command = 'a';
    close.FrameIndex = 20;
    wearix.AddFault(close);
    PullWearixCableAt pullWearix(wearix, 10);
    host.wearixProgress = &pullWearix;
    prompts.log.clear();
    Mark(kWearixId);
    flow.AcGetDataExecute();
    host.wearixProgress = nullptr;
    // Nothing of it is kept, and the Pellix data stay on display: the
    // message says whose they are.
    EXPECT_EQ(MessageTexts(),
              QStringList{KeptNothing(2, QStringLiteral("The chart still shows the earlier data of %1, SN: 4711, not data of "
                                                        "Wearix 17.")
                                             .arg(QString::fromStdString(GetDeviceName(2, 4))))});
    EXPECT_EQ(host.takeCount, 1);
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, WearixDownloadAndTheStopQuestion)
{
    Mark(kWearixId);
    flow.AcGetDataExecute();
    ASSERT_TRUE(host.taken.has_value());
    EXPECT_EQ(host.taken->Header.DeviceFamily, 1);
    EXPECT_EQ(host.taken->NumberOfRecords, 5);
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_TRUE(Holder(kWearixId).isEmpty());
    ExpectAtRest();

    // Measuring: No keeps it measuring and nothing is loaded.
    {
        auto lock = wearix.Lock();
        wearix.Model().Measuring = true;
    }
    host = FakeFlowHost{};
    host.dataLoaded = host.dataSaved = true;
    prompts.messageAnswers = {mrNo};
    wearix.ClearLog();
    WatchReleaseAtMessages(kWearixId, {Tr("Stop measurement?")});
    flow.AcGetDataExecute();
    prompts.onMessage = nullptr;
    EXPECT_EQ(MessageTexts(), (QStringList{Tr("Stop measurement?"), KeptNothing(266)}));
    EXPECT_TRUE(heldAtMessage.isEmpty()) << heldAtMessage.join("|").toStdString();
    EXPECT_FALSE(host.taken.has_value());
    for (int c : wearix.Commands()) EXPECT_NE(c, '3');
    EXPECT_TRUE(Holder(kWearixId).isEmpty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, AFailedWearixDownloadSaysNothingWasKeptAndWhoseDataStay)
{
    {
        auto lock = wearix.Lock();
        wearix.Model().DeviceNumber = 17;  // as the service knows it
    }
    Mark(kWearixId);
    flow.AcGetDataExecute();
    ASSERT_EQ(host.takeCount, 1);
    host.dataSaved = true;

    // The same instrument fails the next time: its earlier data stay shown.
    SimFault silence;
    silence.Kind = SimFaultKind::Silence;
    silence.Command = 'a';
    wearix.AddFault(silence);
    flow.AcGetDataExecute();
    EXPECT_EQ(MessageTexts(), QStringList{KeptNothing(2, Tr("The chart still shows the data loaded before."))});
    EXPECT_EQ(host.takeCount, 1);
    EXPECT_TRUE(host.dataSaved);
    ExpectAtRest();

    // Another instrument's data on display are named, with the one chosen
    // now; with nothing on display the message says only that nothing was
    // kept.
    wearix.ClearFaults();
    Mark(kPellixId);
    flow.AcGetDataExecute();
    ASSERT_EQ(host.takeCount, 2);
    for (const bool shown : {true, false}) {
        wearix.AddFault(silence);
        host.dataLoaded = shown;
        host.dataSaved = true;
        prompts.log.clear();
        Mark(kWearixId);
        flow.AcGetDataExecute();
        const QString pellixName = QString::fromStdString(GetDeviceName(2, 4)) + QStringLiteral(", SN: 4711");
        EXPECT_EQ(MessageTexts(),
                  QStringList{shown ? KeptNothing(2, Format(Tr("The chart still shows the earlier data of %s, not "
                                                               "data of %s."),
                                                            {pellixName, QStringLiteral("Wearix 17")}))
                                    : KeptNothing(2)});
        EXPECT_EQ(host.takeCount, 2);
        EXPECT_EQ(host.loaded.Header.DeviceFamily, 2);
    }
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, CancelInTheWearixProgressWindow)
{
    TProgressDisplay display;
    host.wearixProgress = &display;
    Mark(kWearixId);
    host.dataLoaded = host.dataSaved = host.pageVisible = true;
    // The user presses Cancel as soon as the window lets events through.
    QTimer::singleShot(0, [&] { display.btnCancel->click(); });
    flow.AcGetDataExecute();
    EXPECT_EQ(MessageTexts(), QStringList{KeptNothing(266)});
    EXPECT_FALSE(host.taken.has_value());
    EXPECT_FALSE(display.isVisible());
    EXPECT_TRUE(host.pageVisible);
    EXPECT_TRUE(Holder(kWearixId).isEmpty());
    ExpectAtRest();

    // The next download is not cancelled.
    prompts.log.clear();
    flow.AcGetDataExecute();
    EXPECT_TRUE(host.taken.has_value());
    EXPECT_TRUE(MessageTexts().isEmpty());
}

TEST_F(InstrumentFlowTest, WearixCancelAsTheSpectrumEndsStopsTheDownload)
{
    // Cancel pressed while the spectrum stream's end frame is awaited: the
    // record stream must not start (it used to, and ran to its end).
    TProgressDisplay display;
    host.wearixProgress = &display;
    wearix.FillRecords(300);
    Mark(kWearixId);
    bool clicked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clicked && display.isVisible() && display.StreamTotal() == 0 &&
            display.MessageLabel->text() == QStringLiteral("Messages: 4")) {
            clicked = true;
            display.btnCancel->click();
        }
    });
    poll.start();
    wearix.ClearLog();
    flow.AcGetDataExecute();
    poll.stop();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(MessageTexts(), QStringList{KeptNothing(266)});
    EXPECT_FALSE(host.taken.has_value());
    for (int c : wearix.Commands()) EXPECT_NE(c, 'a');
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, SaveQuestionBeforeADownload)
{
    Mark(kPellixId);
    host.dataLoaded = true;
    host.pageVisible = true;

    // Yes, but the save is abandoned: nothing is reserved.
    prompts.messageAnswers = {mrYes};
    host.saveAsResult = false;
    server.ClearLog();
    flow.AcGetDataExecute();
    EXPECT_EQ(host.saveAsCalls, 1);
    EXPECT_FALSE(host.taken.has_value());
    EXPECT_EQ(flow.NextFunction(), TNextFunction::None);
    EXPECT_TRUE(host.pageVisible);
    for (const auto& e : server.Log()) EXPECT_FALSE(e.toObject()["path"].toString().contains("socket"));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, Tr("You did not save your data to a file. Save now?"));

    // No: the data count as saved and the download goes ahead.
    prompts.log.clear();
    prompts.messageAnswers = {mrNo};
    flow.AcGetDataExecute();
    EXPECT_EQ(host.saveAsCalls, 1);
    EXPECT_TRUE(host.taken.has_value());

    // Saved data: no question.
    prompts.log.clear();
    host.dataSaved = true;
    flow.AcGetDataExecute();
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(InstrumentFlowTest, EvaluationFailureIsShownAsError258)
{
    Mark(kPellixId);
    host.throwOnTake = true;
    flow.AcGetDataExecute();
    EXPECT_EQ(host.takeCount, 1);
    EXPECT_EQ(MessageTexts(), QStringList{ErrorMessageText(258)});
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, RequestBelongsToItsDevice)
{
    // The Wearix is still reserved from an earlier request that never ran.
    list.GetConnection(kWearixId, true);
    ASSERT_EQ(list.ConnectedInstruments().size(), 1u);

    // The Pellix is held by someone else: the refusal ends the request and
    // nothing is downloaded from the Wearix that the list reports last.
    ConfigureDevices(pellix.Port(), wearix.Port(), "Other - op-2 - PC-2");
    Mark(kPellixId);
    wearix.ClearLog();
    flow.AcGetDataExecute();
    EXPECT_FALSE(host.taken.has_value());
    EXPECT_EQ(flow.NextFunction(), TNextFunction::None);
    EXPECT_TRUE(flow.PendingDevId().isEmpty());
    EXPECT_TRUE(wearix.Commands().empty());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.contains("occupied"));
    ExpectAtRest();

    // A device that does not answer the service: error 2, the request stays
    // open for that device only...
    prompts.log.clear();
    ConfigureDevices(pellix.Port(), wearix.Port(), QString(), 6);
    Mark(kPellixId);
    flow.AcGetDataExecute();
    EXPECT_EQ(MessageTexts(), QStringList{ErrorMessageText(2)});
    EXPECT_EQ(flow.NextFunction(), TNextFunction::LoadData);
    EXPECT_EQ(flow.PendingDevId(), kPellixId);
    // ...a report of the other device does not run it...
    flow.InstrumentListChange();
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.taken.has_value());
    EXPECT_EQ(flow.NextFunction(), TNextFunction::LoadData);
    // ...and marking another device drops it.
    Mark(kWearixId);
    EXPECT_EQ(flow.NextFunction(), TNextFunction::None);
    EXPECT_TRUE(flow.PendingDevId().isEmpty());
    ExpectAtRest();
    list.ReleaseDevId(kWearixId);
}

TEST_F(InstrumentFlowTest, LateReservationRunsFromTheEventLoop)
{
    // The request was left open (the device did not answer the service).
    ConfigureDevices(pellix.Port(), wearix.Port(), QString(), 6);
    Mark(kPellixId);
    flow.AcGetDataExecute();
    ASSERT_EQ(flow.NextFunction(), TNextFunction::LoadData);
    prompts.log.clear();

    // The device answers now; the list reports it during a reservation made
    // elsewhere. The download runs afterwards, from the event loop.
    ConfigureDevices(pellix.Port(), wearix.Port());
    list.GetConnection(kPellixId, true);
    EXPECT_FALSE(host.taken.has_value());
    QCoreApplication::processEvents();
    ASSERT_TRUE(host.taken.has_value());
    EXPECT_EQ(host.taken->NumberOfRecords, 20);
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, ASlowReservationKeepsTheWindowFreeAndTheRequestInOrder)
{
    // As in the program, the list does not wait for the service's answers:
    // the request returns at once and stays busy until the slow
    // reservation is answered; then the download runs and the device is
    // given back.
    Mark(kPellixId);
    list.SetRepliesAwaited(false);
    ASSERT_TRUE(server.Configure(QJsonObject{{"faults", QJsonObject{{"socket", QJsonObject{{"mode", "hang"}, {"seconds", 1.5}}}}}}));
    QElapsedTimer clock;
    clock.start();
    flow.AcGetDataExecute();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_TRUE(flow.Busy());
    EXPECT_EQ(host.busy, 1);
    EXPECT_EQ(host.suspended, 1);
    EXPECT_EQ(host.cursor, 1);
    EXPECT_FALSE(host.taken.has_value());
    // A second request while the first waits is refused, not queued.
    flow.AcGetDataExecute();
    flow.AcInstrumentSetupExecute();

    ASSERT_TRUE(RunEventsUntil([&] { return host.taken.has_value() && !flow.Busy(); }, 15000));
    EXPECT_EQ(host.taken->NumberOfRecords, 20);
    EXPECT_TRUE(host.busyDuringTake);
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_TRUE(RunEventsUntil([&] { return Holder(kPellixId).isEmpty(); }, 5000));
    int reservations = 0;
    for (const auto& e : server.Log())
        if (e.toObject()["path"].toString() == "/adapter/socket") ++reservations;
    EXPECT_EQ(reservations, 1);
    ExpectAtRest();
    EXPECT_GE(clock.elapsed(), 1400);
}

TEST_F(InstrumentFlowTest, PellixSetupReadsShowsAndReleases)
{
    Mark(kPellixId);
    bool linkOpenWhileShown = false;
    host.whileSetupShown = [&] {
        linkOpenWhileShown = host.setupLink && host.setupLink == flow.Link() && TcpIsConnected(*host.setupLink) &&
                             flow.InstrumentConnected();
    };
    host.pageVisible = true;
    flow.AcInstrumentSetupExecute();

    ASSERT_TRUE(host.pellixInit.has_value());
    EXPECT_EQ(host.pellixInit->DeviceNumber, 4711);
    EXPECT_EQ(host.pellixInit->DeviceType, 4);
    EXPECT_EQ(host.pellixSetup->SampleInterval, 60);
    EXPECT_EQ(host.pellixSetup->AlarmLevel, 300);
    EXPECT_TRUE(linkOpenWhileShown);
    EXPECT_TRUE(host.pageVisible);  // a set-up never hides the data
    EXPECT_TRUE(MessageTexts().isEmpty());
    // Init values once by the set-up entry and once for the window, then the
    // set-up values.
    std::vector<int> reads;
    for (int c : pellix.Commands())
        if (c == 12 || c == 16) reads.push_back(c);
    EXPECT_EQ(reads, (std::vector<int>{12, 12, 16}));
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    ExpectAtRest();

    // Refused by the instrument: the code is shown, no window.
    host = FakeFlowHost{};
    {
        auto lock = pellix.Lock();
        pellix.State().NeedsNewerProgram = true;
    }
    flow.AcInstrumentSetupExecute();
    EXPECT_FALSE(host.pellixInit.has_value());
    EXPECT_EQ(MessageTexts(), QStringList{ErrorMessageText(257)});
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, WearixSetupWithTheStopQuestion)
{
    Mark(kWearixId);
    flow.AcInstrumentSetupExecute();
    ASSERT_TRUE(host.wearixInit.has_value());
    EXPECT_EQ(host.wearixInit->DeviceNumber, 4711);
    EXPECT_EQ(host.wearixSetup->UserID, 17);
    EXPECT_TRUE(MessageTexts().isEmpty());
    ExpectAtRest();

    struct Case {
        int answer;
        QStringList messages;
        bool shown;
        bool stopSent;
    };
    for (const Case& c : {Case{mrNo, {Tr("Stop measurement?"), ErrorMessageText(266)}, false, false},
                          Case{mrYes, {Tr("Stop measurement?")}, true, true}}) {
        SCOPED_TRACE(c.answer);
        {
            auto lock = wearix.Lock();
            wearix.Model().Measuring = true;
        }
        // The instrument refuses the first identity read while it measures.
        wearix.ClearFaults();
        SimFault refuse;
        refuse.Kind = SimFaultKind::Replace;
        refuse.Command = '@';
        refuse.Replacement = SimFrame::Status({1});
        wearix.AddFault(refuse);
        host = FakeFlowHost{};
        prompts.log.clear();
        prompts.messageAnswers = {c.answer};
        wearix.ClearLog();
        flow.AcInstrumentSetupExecute();
        EXPECT_EQ(MessageTexts(), c.messages);
        EXPECT_EQ(host.wearixInit.has_value(), c.shown);
        bool stop = false;
        for (int x : wearix.Commands()) stop |= x == '3';
        EXPECT_EQ(stop, c.stopSent);
        ASSERT_EQ(prompts.messages().size() >= 1, true);
        EXPECT_EQ(prompts.messages()[0].defaultButton, mbNo);
        EXPECT_TRUE(Holder(kWearixId).isEmpty());
        ExpectAtRest();
    }
}

TEST_F(InstrumentFlowTest, SetupOfAnUnreachableInstrumentShows16)
{
    ConfigureDevices(1, wearix.Port());
    Mark(kPellixId);
    WatchReleaseAtMessages(kPellixId);
    flow.AcInstrumentSetupExecute();
    prompts.onMessage = nullptr;
    EXPECT_EQ(MessageTexts(), QStringList{ErrorMessageText(16)});
    EXPECT_TRUE(heldAtMessage.isEmpty()) << heldAtMessage.join("|").toStdString();
    EXPECT_FALSE(host.pellixInit.has_value());
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    ExpectAtRest();
}

TEST_F(InstrumentFlowTest, NothingStartsWhileBusyOrWithoutOneMarkedDevice)
{
    // A second request from inside a running download is refused.
    Mark(kPellixId);
    int inner = 0;
    host.whileSetupShown = [&] {
        ++inner;
        flow.AcGetDataExecute();
    };
    flow.AcInstrumentSetupExecute();
    EXPECT_EQ(inner, 1);
    EXPECT_FALSE(host.taken.has_value());
    ExpectAtRest();

    // Nothing marked: nothing happens.
    list.SelectComboItem(-1);
    server.ClearLog();
    flow.AcGetDataExecute();
    EXPECT_EQ(flow.NextFunction(), TNextFunction::None);
    for (const auto& e : server.Log()) EXPECT_FALSE(e.toObject()["path"].toString().contains("socket"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Widget-free pieces of the commands

TEST(MainActions, EnablingTable)
{
    struct Row {
        bool loaded, saved, period, marked, spectrum;
        int legacy;
        bool saveAs, report, reportVisible, instrument, spectrumVisible;
    };
    const Row rows[] = {
        {false, false, false, false, false, 1, false, false, true, false, false},
        {true, false, false, false, false, 1, true, false, true, false, false},
        {true, true, false, false, false, 1, true, false, true, false, false},
        {true, true, true, false, false, 1, true, true, true, false, false},
        {true, true, true, false, false, 0, true, false, false, false, false},
        {true, true, true, false, false, 2, true, false, false, false, false},
        {true, false, true, false, false, 1, true, false, true, false, false},
        {false, false, false, true, false, 0, false, false, false, true, false},
        {true, true, true, true, true, 1, true, true, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.loaded << r.saved << r.period << r.marked << r.spectrum << r.legacy);
        TActionInputs in;
        in.DataLoaded = r.loaded;
        in.DataSaved = r.saved;
        in.PeriodResultsAvailable = r.period;
        in.OneInstrumentMarked = r.marked;
        in.SpectrumValid = r.spectrum;
        in.LegacyOn = r.legacy;
        const TActionStates s = ComputeActionStates(in);
        EXPECT_TRUE(s.FileOpen.Enabled);
        EXPECT_TRUE(s.FileExit.Enabled);
        EXPECT_EQ(s.FileSaveAs.Enabled, r.saveAs);
        EXPECT_EQ(s.Calibration.Enabled, r.loaded);
        EXPECT_EQ(s.ExportText.Enabled, r.report);
        EXPECT_EQ(s.PrintReport.Enabled, r.report);
        EXPECT_EQ(s.ExportText.Visible, r.reportVisible);
        EXPECT_EQ(s.PrintReport.Visible, r.reportVisible);
        EXPECT_EQ(s.GetData.Enabled, r.instrument);
        EXPECT_EQ(s.InstrumentSetup.Enabled, r.instrument);
        EXPECT_EQ(s.Spectrum.Visible, r.spectrumVisible);
        EXPECT_EQ(s.Spectrum.Enabled, r.spectrumVisible);

        // While a download runs nothing can be started; quitting is asked
        // for (and answered) instead of ignored.
        in.Busy = true;
        const TActionStates b = ComputeActionStates(in);
        EXPECT_FALSE(b.GetData.Enabled || b.InstrumentSetup.Enabled || b.FileOpen.Enabled || b.FileSaveAs.Enabled ||
                     b.ExportText.Enabled || b.PrintReport.Enabled);
        EXPECT_TRUE(b.FileExit.Enabled);
    }
}

TEST(MainActions, ExportDialogNames)
{
    EXPECT_EQ(AsciiExportFilter(), "Text files|*.txt;*.csv");
    // Only the extension gives way: dots in the name or in a folder stay.
    const std::pair<const char*, const char*> proposals[] = {
        {"/data/2026/PX4711_2026-03-02.qdx", "PX4711_2026-03-02.txt"},
        {"/data/Keller.Haus3.qdx", "Keller.Haus3.txt"},
        {"/data/v1.2/run.backup.qdx", "run.backup.txt"},
        {"/data/v1.2/plain", "plain.txt"},
        {"", ".txt"},
    };
    for (const auto& [data, proposed] : proposals) EXPECT_EQ(AsciiExportProposedName(data), proposed) << data;
    // Data not saved yet: the dialog opens in the documents folder, never in
    // the program's working folder.
    FakePrompts prompts;
    prompts.inputAnswers = {QStringLiteral("comment")};
    TSharedData unsaved;
    EXPECT_FALSE(RunAsciiExport(unsaved, QString(), QString()));
    ASSERT_EQ(prompts.log.size(), 2u);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(prompts.log[1].dir,
              QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).filePath(QStringLiteral(".txt")));
    EXPECT_EQ(AsciiExportFileName("/tmp/out"), "/tmp/out.txt");
    EXPECT_EQ(AsciiExportFileName("/tmp/out.csv"), "/tmp/out.csv");
    EXPECT_EQ(AsciiExportFileName(""), "");
}

TEST(MainActions, ManualOpensOnlyWebAddresses)
{
    EXPECT_TRUE(IsWebAddress(ManualAddress()));
    EXPECT_TRUE(IsWebAddress("http://example.org/manual.pdf"));
    EXPECT_TRUE(IsWebAddress("HTTPS://example.org/m.pdf"));
    for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "https://", "ftp://x.org/m",
                            "manual.pdf", "", "http:///nohost"})
        EXPECT_FALSE(IsWebAddress(bad)) << bad;

    std::vector<QUrl> opened;
    SetWebAddressOpener([&](const QUrl& u) { opened.push_back(u); });
    EXPECT_TRUE(OpenManual());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");
    SetWebAddressOpener(nullptr);

    // A desktop without a browser says nothing itself: the program does.
    FakePrompts prompts;
    opened.clear();
    SetDesktopOpener([&](const QUrl& u) {
        opened.push_back(u);
        return false;
    });
    OpenManual();
    SetDesktopOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, AddressNotOpenedText(opened[0]));
    EXPECT_TRUE(prompts.messages()[0].text.startsWith("No web browser could be started to open " + ManualAddress()))
        << prompts.messages()[0].text.toStdString();
}
