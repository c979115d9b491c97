/*
 * Tests drive the TCP instrument link against a Pellix simulator on loopback. They cover
 * address-version detection, request and reply framing, refusal of bad lengths and closed links,
 * recovery from corrupt, late or missing replies, reconnection and its single error report, and
 * two links kept apart. The fixture starts the simulator, connects with short time-outs and waits
 * until the simulator has accepted, so each fixture test begins with exactly one connection. Send
 * wraps TcpTransfer: it copies the request to the front of a zeroed buffer, and the reply comes
 * back in that same buffer. FakePrompts records message boxes, so tests can check that nothing, or
 * exactly one error, was shown.
 */
#include "FakePrompts.h"
#include "PellixSimulator.h"
#include "TcpIpAccess.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {
using Bytes = std::vector<Byte>;

class TcpIpAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 400 ms transfer time-out keeps the silence cases short enough that a failed command
        // plus its reconnection finishes under the 3000 ms the tests allow, while 2000 ms for
        // connecting leaves room for the reconnection itself.
        link.Timeouts.SetTransferMs(400).SetConnectMs(2000).SetDrainQuietMs(50);
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
        // Waiting until the simulator counts the connection makes ConnectionCount start at 1,
        // which the recovery and reconnection tests use as their baseline.
        ASSERT_TRUE(sim.WaitForConnections(1));
    }
    void TearDown() override
    {
        // Disconnecting a link that a test has already closed is harmless, as
        // ConnectsByNameAndReconnectsToAnotherInstrument checks by calling it twice.
        TcpDisconnect(link);
    }
    // Sends [cmd] and returns the result; the reply payload in reply.
    int Send(Bytes request, Bytes* reply = nullptr, Byte* flagOut = nullptr)
    {
        TTransferBuffer buf{};
        // The buffer is value-initialized, so every byte after the request is zero; the request
        // must not be longer than the buffer.
        std::copy(request.begin(), request.end(), buf.begin());
        // The flag is set to 1 before each call; a status reply leaves it at 1 and a data reply
        // clears it to 0, as the first two fixture tests show.
        Byte flag = 1;
        std::size_t rx = 0;
        // The length is narrowed to Byte; TcpTransfer refuses both 0 and 129 with 16, so requests
        // here stay a few bytes long.
        const int r = TcpTransfer(link, flag, static_cast<Byte>(request.size()), buf, rx);
        // TcpTransfer writes the reply payload over the request in buf and its length into rx;
        // only the first rx bytes are copied out, e.g. 8 for the reply to command 16.
        if (reply) reply->assign(buf.begin(), buf.begin() + static_cast<long>(rx));
        if (flagOut) *flagOut = flag;
        return r;
    }

    FakePrompts prompts;
    PellixSimulator sim;
    TInstrumentLink link;
};
}  // namespace

TEST(TcpIpAddress, IpVersionOfAddressTexts)
{
    const struct {
        const char* host;
        int version;
    } cases[] = {{"127.0.0.1", 4}, {"192.168.1.50", 4}, {"::1", 6}, {"fe80::1", 6},
                 {"2001:db8::5", 6}, {"localhost", 0}, {"", 0}, {"300.1.1.1", 0}};
    // The numeric IPv4 texts give 4 and the IPv6 texts give 6, while a host name, an empty text
    // and an out-of-range octet such as 300 all give 0.
    for (const auto& c : cases) EXPECT_EQ(GetAddressIpVersion(QString::fromLatin1(c.host)), c.version) << c.host;
}

TEST_F(TcpIpAccessTest, SendsTheRequestFrameAndReturnsTheReplyPayload)
{
    Bytes reply;
    Byte flag = 0;
    // Command 16 is answered with 8 payload bytes.
    ASSERT_EQ(Send({16}, &reply, &flag), 0);
    EXPECT_EQ(flag, 1);  // acknowledgements are status frames
    EXPECT_EQ(reply, (Bytes{10, 60, 0x12, 0x00, 0x2C, 0x01, 0x00, 0x00}));
    ASSERT_EQ(Send({12}), 0);
    const Bytes got = sim.ReceivedBytes();
    // Both requests are one byte long and the simulator logged 14 bytes for them, so each request
    // frame is 7 bytes and the frame of command 12 starts at offset 7.
    ASSERT_EQ(got.size(), 14u);
    EXPECT_EQ(Bytes(got.begin() + 7, got.end()), (Bytes{0x42, 0x80, 0x7F, 0x0C, 0x0C, 0x00, 0x45}));
}

TEST_F(TcpIpAccessTest, DataFramesClearTheFlag)
{
    // The comma operator keeps the guard returned by Lock() alive until the end of the full
    // expression, so the record list is replaced under the simulator's lock; one generated record
    // makes command 6 answer with a data frame.
    sim.Lock(), sim.State().Records = PellixSimulator::Generate(1);
    Byte flag = 1;
    ASSERT_EQ(Send({6}, nullptr, &flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(TcpIpAccessTest, RefusesBadLengthsAndClosedLinksWithoutSending)
{
    TTransferBuffer buf{};
    Byte flag = 1;
    // Lengths 0 and 129 are refused with 16 while the link is still open, so this refusal comes
    // from the length check and not from the link state.
    EXPECT_EQ(TcpTransfer(link, flag, 0, buf), 16);
    EXPECT_EQ(TcpTransfer(link, flag, 129, buf), 16);
    TcpDisconnect(link);
    buf[0] = 16;
    // After TcpDisconnect the same result 16 comes back, even for a valid one-byte request.
    EXPECT_EQ(TcpTransfer(link, flag, 1, buf), 16);
    EXPECT_TRUE(sim.ReceivedBytes().empty());
    // Refusals are silent: nothing reaches the simulator and no message box is shown.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(TcpIpAccessTest, ReplyChecksAndRecoveryForTheNextCommand)
{
    struct Case {
        const char* name;
        std::vector<SimFault> faults;
        int expected;
    };
    // Builds a fault of the given kind with every other field left at its default; the command is
    // filled in for each case below.
    auto f = [](SimFaultKind k) {
        SimFault x;
        x.Kind = k;
        return x;
    };
    SimFault f0 = f(SimFaultKind::Replace);
    // A status reply whose payload starts with 0xF0 yields 1, while a data frame with the same
    // first byte (f0data) yields 0, so that byte only counts in status frames.
    f0.Replacement = SimFrame::Status({0xF0});
    SimFault f0data = f(SimFaultKind::Replace);
    f0data.Replacement = SimFrame::Data({0xF0, 1});
    const Case cases[] = {
        {"bad start", {f(SimFaultKind::BadStart)}, 8},
        {"bad inverse", {f(SimFaultKind::BadInverse)}, 8},
        {"bad sum", {f(SimFaultKind::BadSum)}, 8},
        {"bad end", {f(SimFaultKind::BadEnd)}, 8},
        // The rest of a frame with a bad head is still arriving when the error is seen.
        {"bad start, dribbled", {f(SimFaultKind::BadStart), f(SimFaultKind::SplitBytes)}, 8},
        {"bad inverse, dribbled", {f(SimFaultKind::BadInverse), f(SimFaultKind::SplitBytes)}, 8},
        {"status F0", {f0}, 1},
        {"status F0 with bad sum", {f0, f(SimFaultKind::BadSum)}, 1},
        {"data frame starting F0", {f0data}, 0},
        {"dribbled byte by byte", {f(SimFaultKind::SplitBytes)}, 0},
        {"delayed within the time-out", {[] { SimFault d; d.Kind = SimFaultKind::Delay; d.DelayMs = 150; return d; }()}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        for (auto x : c.faults) {
            // Every fault is aimed at command 16, so the following command 17 gets a clean reply
            // and shows whether the link has resynchronised.
            x.Command = 16;
            sim.AddFault(x);
        }
        // Each frame-level fault (start, inverse, sum, end) gives 8, even when the bad head
        // arrives byte by byte; a status of 0xF0 gives 1, even with a bad sum; replies that are
        // dribbled or delayed but valid give 0.
        EXPECT_EQ(Send({16}), c.expected);
        // Whatever the bad reply left on the line, the next command reads its own reply.
        Bytes reply;
        ASSERT_EQ(Send({17}, &reply), 0);
        // Command 17 always answers with these seven payload bytes, so any byte left over from the
        // faulty reply would show up here as a mismatch.
        EXPECT_EQ(reply, (Bytes{10, 7, 5, 10, 15, 20, 25}));
    }
    // None of the reply faults made the link reconnect: the simulator still counts only the
    // connection from SetUp.
    EXPECT_EQ(sim.ConnectionCount(), 1);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(TcpIpAccessTest, SilenceGivesNoResponseAndOneReconnection)
{
    // All three kinds give result 2 followed by exactly one new connection; they run in turn on
    // the same link.
    for (SimFaultKind kind : {SimFaultKind::Silence, SimFaultKind::Truncate, SimFaultKind::Close}) {
        // The enum is cast to int because SCOPED_TRACE streams its argument.
        SCOPED_TRACE(int(kind));
        const int before = sim.ConnectionCount();
        SimFault f;
        f.Kind = kind;
        f.Command = 16;
        sim.AddFault(f);
        QElapsedTimer t;
        t.start();
        // Result 2 must come back within 3000 ms, a limit that covers the 400 ms transfer time-out
        // and the reconnection.
        EXPECT_EQ(Send({16}), 2);
        EXPECT_LT(t.elapsed(), 3000);
        EXPECT_TRUE(sim.WaitForConnections(before + 1));
        // The exact count catches a link that reconnected more than once.
        EXPECT_EQ(sim.ConnectionCount(), before + 1);
        EXPECT_TRUE(TcpIsConnected(link));
        Bytes reply;
        // The reconnected link carries the next command normally and returns the 7-byte reply.
        ASSERT_EQ(Send({17}, &reply), 0);
        EXPECT_EQ(reply.size(), 7u);
    }
    // Reconnections that succeed show no message.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(TcpIpAccessTest, FailedReconnectionIsReportedOnce)
{
    SimFault silence;
    silence.Kind = SimFaultKind::Silence;
    silence.Command = 16;
    sim.AddFault(silence);
    // The instrument goes away while the command waits.
    std::thread stopper([&] {
        // The simulator stops 100 ms into the 400 ms wait for a reply, so the reconnection that
        // follows the silence finds nothing listening.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sim.Stop();
    });
    EXPECT_EQ(Send({16}), 2);
    stopper.join();
    // The failed reconnection leaves the link closed and shows a single error box with only an OK
    // button.
    EXPECT_FALSE(TcpIsConnected(link));
    const auto msgs = prompts.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(msgs[0].buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(msgs[0].text.startsWith("Cannot connect."));
    // Not connected any more: refused without another box.
    EXPECT_EQ(Send({16}), 16);
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST_F(TcpIpAccessTest, OnErrorTakesTheReportWhenAssigned)
{
    QString reported;
    // With OnError set, the report goes to this callback instead of a message box, and the
    // callback sets the answer itself.
    link.OnError = [&](QObject*, const QString& text, TMsgDlgButtons, int& answer) {
        reported = text;
        answer = mrOk;
    };
    sim.Stop();
    // TcpReconnect is called directly against a stopped simulator, so the report arrives without
    // any transfer.
    TcpReconnect(link);
    EXPECT_TRUE(reported.startsWith("Cannot connect."));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST(TcpIpConnect, ConnectsByNameAndReconnectsToAnotherInstrument)
{
    TInstrumentLink link;
    PellixSimulator a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    // The host is given as a name; GetAddressIpVersion gives 0 for names, yet the connection
    // succeeds.
    ASSERT_TRUE(TcpConnect(link, "localhost", a.Port()));
    TTransferBuffer buf{};
    buf[0] = 17;
    Byte flag = 1;
    EXPECT_EQ(TcpTransfer(link, flag, 1, buf), 0);
    // Connecting a link that is already open moves it to the second simulator: each simulator logs
    // exactly one command 17.
    ASSERT_TRUE(TcpConnect(link, "127.0.0.1", b.Port()));
    EXPECT_EQ(link.IPVersion, 4);
    // The reply overwrote buf, so the request byte is written again before the next transfer.
    buf[0] = 17;
    flag = 1;
    EXPECT_EQ(TcpTransfer(link, flag, 1, buf), 0);
    EXPECT_EQ(a.Commands(), (std::vector<int>{17}));
    EXPECT_EQ(b.Commands(), (std::vector<int>{17}));
    TcpDisconnect(link);
    EXPECT_FALSE(TcpIsConnected(link));
    TcpDisconnect(link);  // twice is harmless
    // An empty host gives false.
    EXPECT_FALSE(TcpConnect(link, "", a.Port()));
}

TEST(TcpIpConnect, ConnectsOverIPv6)
{
    TInstrumentLink link;
    PellixSimulator sim;
    // Start(true) failing is taken to mean there is no IPv6 loopback, and the test is skipped
    // rather than failed.
    if (!sim.Start(true)) GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(TcpConnect(link, "::1", sim.Port()));
    EXPECT_EQ(link.IPVersion, 6);
    TTransferBuffer buf{};
    buf[0] = 17;
    Byte flag = 1;
    EXPECT_EQ(TcpTransfer(link, flag, 1, buf), 0);
    // buf[0] holds the first reply byte, 10, the same first byte as the reply to command 17 in the
    // fixture tests.
    EXPECT_EQ(buf[0], 10);
    TcpDisconnect(link);
}

TEST(TcpIpConnect, RefusedConnectionGivesFalse)
{
    TInstrumentLink link;
    Word port = 0;
    {
        // The simulator is destroyed at the end of this block, so the port it held has no listener
        // when TcpConnect tries it.
        PellixSimulator gone;
        ASSERT_TRUE(gone.Start());
        port = gone.Port();
    }
    EXPECT_FALSE(TcpConnect(link, "127.0.0.1", port));
    EXPECT_FALSE(TcpIsConnected(link));
}

TEST(TcpIpConnect, TwoLinksTalkToTwoInstrumentsOnTheirOwnTerms)
{
    FakePrompts prompts;
    PellixSimulator a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    // Only the first link gets a 300 ms transfer time-out; the second keeps the default, since
    // each link carries its own time-outs.
    TInstrumentLink first(TTcpTimeouts{}.SetTransferMs(300).SetConnectMs(2000));
    TInstrumentLink second(TTcpTimeouts{}.SetConnectMs(2000));
    QString reported;
    first.OnError = [&](QObject* source, const QString& text, TMsgDlgButtons, int& answer) {
        // The callback's source argument is the failing link itself.
        EXPECT_EQ(source, &first);
        reported = text;
        answer = mrOk;
    };
    ASSERT_TRUE(TcpConnect(first, "127.0.0.1", a.Port()));
    ASSERT_TRUE(TcpConnect(second, "127.0.0.1", b.Port()));

    TTransferBuffer buf{};
    Byte flag = 1;
    buf[0] = 17;
    EXPECT_EQ(TcpTransfer(first, flag, 1, buf), 0);
    buf[0] = 16;
    flag = 1;
    EXPECT_EQ(TcpTransfer(second, flag, 1, buf), 0);
    EXPECT_EQ(a.Commands(), (std::vector<int>{17}));
    EXPECT_EQ(b.Commands(), (std::vector<int>{16}));

    // The first instrument goes away: only its own link fails, with its own
    // time-out, and reports through its own OnError.
    SimFault silence;
    silence.Kind = SimFaultKind::Silence;
    silence.Command = 17;
    a.AddFault(silence);
    // The first simulator stops 100 ms into the silent wait, so the first link's reconnection
    // fails.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        a.Stop();
    });
    QElapsedTimer t;
    t.start();
    buf[0] = 17;
    flag = 1;
    EXPECT_EQ(TcpTransfer(first, flag, 1, buf), 2);
    stopper.join();
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_TRUE(reported.startsWith("Cannot connect."));
    EXPECT_FALSE(TcpIsConnected(first));
    // The second link stays connected and answers command 17; prompts stays empty because the only
    // failure was on the first link, and it went to that link's OnError.
    EXPECT_TRUE(TcpIsConnected(second));
    buf[0] = 17;
    flag = 1;
    EXPECT_EQ(TcpTransfer(second, flag, 1, buf), 0);
    EXPECT_EQ(buf[0], 10);
    EXPECT_TRUE(prompts.messages().empty());
    TcpDisconnect(second);
}
