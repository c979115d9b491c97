// The multi-frame transfer: request frames, end conditions, frame errors,
// time-outs and the frame buffer's capacity. Most cases run over a scripted
// byte link (exact and fast); the silence case also runs over TCP against the
// simulated instrument to see the reconnection.

#include "TcpIpAccess.h"
#include "WearixCommunication.h"
#include "WearixSimulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace {

using Bytes = std::vector<Byte>;

Bytes Frame(bool status, const Bytes& payload)
{
    Bytes f{'B'};
    // The length byte holds the payload size minus one, so 1 to 128 bytes fit in seven bits, and a
    // status frame also sets bit 0x80. Example: Status({0}) gives 'B', 0x80, 0x7F, 0x00, then sum
    // bytes 0x00 0x00, then 'E'.
    Byte len = Byte(payload.size() - 1);
    if (status) len |= 0x80;
    f.push_back(len);
    f.push_back(Byte(~len));
    // The sum is kept in an unsigned int, but only its low 16 bits go on the wire, low byte first.
    unsigned sum = 0;
    for (Byte b : payload) {
        f.push_back(b);
        sum += b;
    }
    f.push_back(Byte(sum & 0xFF));
    f.push_back(Byte((sum >> 8) & 0xFF));
    f.push_back('E');
    return f;
}
// These are shorthands for a status frame (bit 0x80 set) and a data frame (bit clear).
Bytes Status(const Bytes& p) { return Frame(true, p); }
Bytes Data(const Bytes& p) { return Frame(false, p); }

// Replies queued in advance; running out of bytes is a read time-out.
class ScriptLink : public TInstrumentLink {
public:
    // When false, the transfer must refuse the request before writing anything;
    // UnsendableRequestsWriteNothing expects 261 and an empty written buffer.
    bool connected = true;
    Bytes written;
    // ClearInput discards these bytes. Any read made before that call finds them ahead of the real
    // reply, so a transfer that skips clearing would take them as its answer.
    std::deque<Byte> stale;  // arrived before the request (an earlier reply's rest)
    std::deque<Byte> input;
    // This records the order of "clear" and "write" calls, so a test can check that old input is
    // dropped before the request goes out.
    std::vector<std::string> calls;
    int reconnects = 0;
    int drains = 0;
    int readTimeout = 0;

    void Add(const Bytes& b) { input.insert(input.end(), b.begin(), b.end()); }
    bool IsConnected() override { return connected; }
    void SetReadTimeout(int ms) override { readTimeout = ms; }
    bool Write(const Byte* data, std::size_t size) override
    {
        written.insert(written.end(), data, data + size);
        calls.push_back("write");
        return true;
    }
    bool ReadExact(Byte* data, std::size_t size) override
    {
        // Stale bytes are pushed onto the front from the back, which keeps their order. Example:
        // stale [a, b] pushes b, then a, so input reads a, b, and then the reply.
        while (!stale.empty()) {
            input.push_front(stale.back());
            stale.pop_back();
        }
        // A short read also throws away what was left. A reply cut off mid-frame is therefore lost
        // as a whole, the same as silence.
        if (input.size() < size) {
            input.clear();
            return false;
        }
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = input.front();
            input.pop_front();
        }
        return true;
    }
    void Reconnect() override { ++reconnects; }
    // Only the stale bytes go here; the queued input stands for the reply still to come, so it
    // stays.
    void ClearInput() override
    {
        calls.push_back("clear");
        stale.clear();
    }
    // This drops everything still queued; tests count the calls to check that a frame error drains
    // the line exactly once.
    void DrainInput() override
    {
        ++drains;
        input.clear();
    }
};

// Each progress call is stored as text, so a whole show/update/hide sequence can be compared in
// one check.
class RecordingProgress : public IWearixProgress {
public:
    std::vector<QString> events;
    void ShowProgress(const QString& m) override { events.push_back("show " + m); }
    void UpdateProgress(const QString& m) override { events.push_back("update " + m); }
    void HideProgress() override { events.push_back("hide"); }
};

// The command code is payload byte 0, TxLen gives the bytes sent, and Flag is 1.
TWearixRequest Command(Byte c, Byte len = 1)
{
    TWearixRequest r;
    r.Flag = 1;
    r.TxLen = len;
    r.Payload[0] = c;
    return r;
}

}  // namespace

TEST(WearixTransfer, RequestFrameOnTheWire)
{
    ScriptLink link;
    link.Add(Status({0}));
    TWearixFrameBuffer frames;
    ASSERT_EQ(WearixTransfer(link, Command(12), 1, frames, 4), 0);
    // Expected bytes: 'B', length 0 with 0x80 set, inverse 0x7F, command 12, sum 12 and 0, then
    // 'E'.
    EXPECT_EQ(link.written, (Bytes{0x42, 0x80, 0x7F, 0x0C, 0x0C, 0x00, 0x45}));
    EXPECT_EQ(link.readTimeout, 32000);

    // 128 bytes: length byte 0xFF, inverse 0x00, sum over all 128.
    TWearixRequest big = Command(0xFF, 128);
    // Payload byte 0 is already 0xFF from Command, so the sum is 128 × 255 = 32640 = 0x7F80, sent
    // as 0x80, 0x7F.
    for (int i = 1; i < 128; ++i) big.Payload[std::size_t(i)] = 0xFF;
    const Bytes f = BuildWearixRequestFrame(big);
    // 134 = start 1 + length and inverse 2 + payload 128 + sum 2 + end 1.
    ASSERT_EQ(f.size(), 134u);
    EXPECT_EQ(f[1], 0xFF);
    EXPECT_EQ(f[2], 0x00);
    EXPECT_EQ(f[131] | (f[132] << 8), (128 * 255) & 0xFFFF);
}

TEST(WearixTransfer, LeftOversOfAnEarlierReplyAreNotTakenAsTheAnswer)
{
    // The end status of a stream read with MaxFrames 1 is still on the line.
    ScriptLink link;
    const Bytes leftOver = Status({4});
    // If these stale bytes were read, frame 1 would be the leftover status 4 with Length 1, not
    // the five-byte answer.
    link.stale.assign(leftOver.begin(), leftOver.end());
    link.Add(Status({0, 2, 7, 0x39, 0x30}));
    TWearixFrameBuffer frames;
    ASSERT_EQ(WearixTransfer(link, Command('@'), 1, frames, 4), 0);
    EXPECT_EQ(frames.Frame(1).Length, 5);
    EXPECT_EQ(frames.Frame(1).Payload[0], 0);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"clear", "write"}));
}

TEST(WearixTransfer, UnsendableRequestsWriteNothing)
{
    struct Case {
        const char* name;
        int txLen;
        bool connected;
    } cases[] = {{"empty", 0, true}, {"129 bytes", 129, true}, {"not connected", 1, false}};
    for (const Case& c : cases) {
        ScriptLink link;
        link.connected = c.connected;
        TWearixRequest r = Command('@');
        r.TxLen = Byte(c.txLen);  // 129 wraps to 129 as a byte
        TWearixFrameBuffer frames;
        EXPECT_EQ(WearixTransfer(link, r, 1, frames, 4), 261) << c.name;
        EXPECT_TRUE(link.written.empty()) << c.name;
    }
}

TEST(WearixTransfer, EndConditionsTable)
{
    struct Case {
        const char* name;
        Word maxFrames;
        std::vector<Bytes> replies;
        int result;
        int frameCount;
        std::size_t leftUnread;  // frames the transfer must not consume
    };
    // leftUnread 1 means the transfer must stop before the last queued frame. Example: "count
    // stops at MaxFrames" reads Status 0 and Data 1, then stops at two, leaving Status 4's seven
    // bytes. MaxFrames 0 reads until status 4, and status 0xF0 after the start ends the stream
    // with result 1, the 0xF0 frame still counted.
    const std::vector<Case> cases = {
        {"one frame: a data frame counts too", 1, {Data({7, 8}), Status({4})}, 0, 1, 1},
        {"stream ended by status 4", 0, {Status({0}), Data({1, 2, 3}), Data({4}), Status({4})}, 0, 4, 0},
        {"status 1 inside a stream goes on", 0, {Status({0}), Status({1}), Data({9}), Status({4})}, 0, 4, 0},
        {"status 4 with MaxFrames 1 is one frame", 1, {Status({4})}, 0, 1, 0},
        {"instrument link time-out", 0, {Status({0}), Data({1}), Status({0xF0}), Data({2})}, 1, 3, 1},
        {"data frame starting with 0xF0 is data", 0, {Status({0}), Data({0xF0, 1}), Status({4})}, 0, 3, 0},
        {"single status 0xF0", 1, {Status({0xF0})}, 1, 1, 0},
        {"count stops at MaxFrames", 2, {Status({0}), Data({1}), Status({4})}, 0, 2, 1},
    };
    for (const Case& c : cases) {
        ScriptLink link;
        std::size_t lastLen = 0;
        for (const Bytes& f : c.replies) {
            link.Add(f);
            lastLen = f.size();
        }
        TWearixFrameBuffer frames;
        // With 999 preset, the checks show that FrameCount is set by the transfer on both result 0
        // and result 1.
        frames.FrameCount = 999;
        EXPECT_EQ(WearixTransfer(link, Command('a'), c.maxFrames, frames, 4), c.result) << c.name;
        EXPECT_EQ(frames.FrameCount, c.frameCount) << c.name;
        // Comparing against the last frame's size is enough, since at most that frame may remain
        // unread.
        EXPECT_EQ(link.input.size(), c.leftUnread ? lastLen : 0u) << c.name;
        EXPECT_EQ(link.reconnects, 0) << c.name;
    }
}

TEST(WearixTransfer, SlotsKeepLengthKindAndPayload)
{
    ScriptLink link;
    Bytes full(128);
    for (int i = 0; i < 128; ++i) full[std::size_t(i)] = Byte(i);
    link.Add(Status({0}));
    link.Add(Data(full));
    link.Add(Status({4, 9}));
    TWearixFrameBuffer frames;
    ASSERT_EQ(WearixTransfer(link, Command(96), 0, frames, 4), 0);
    ASSERT_EQ(frames.FrameCount, 3);
    // Slots are numbered from 1; IsStatus follows bit 0x80 of the length byte.
    EXPECT_EQ(frames.Frame(1).IsStatus, 1);
    EXPECT_EQ(frames.Frame(2).IsStatus, 0);
    EXPECT_EQ(frames.Frame(2).Length, 128);
    EXPECT_EQ(frames.Frame(2).Payload[127], 127);
    EXPECT_EQ(frames.Frame(3).Length, 2);
    EXPECT_EQ(frames.Frame(3).Payload[1], 9);
}

TEST(WearixTransfer, FrameErrorsLeaveTheCountAndDrainTheRest)
{
    auto badSum = [](Bytes f) {
        // size − 3 is the low sum byte, since the high sum byte and 'E' follow it.
        f[f.size() - 3] ^= 1;
        return f;
    };
    auto badEnd = [](Bytes f) {
        f.back() = 'X';
        return f;
    };
    auto badStart = [](Bytes f) {
        f[0] = 'X';
        return f;
    };
    auto badInverse = [](Bytes f) {
        // Byte 2 is the inverted length, so the header check must fail even though the length
        // itself is intact.
        f[2] ^= 1;
        return f;
    };
    struct Case {
        const char* name;
        std::function<Bytes(Bytes)> damage;
    } cases[] = {{"bad sum", badSum}, {"bad end", badEnd}, {"bad start", badStart}, {"bad inverse", badInverse}};
    for (const Case& c : cases) {
        // Six good frames, then the seventh damaged, with more to come.
        ScriptLink link;
        link.Add(Status({0}));
        // Status 0 plus five data frames make six good frames; frames after the damaged one stay
        // queued, so only the drain clears them.
        for (int i = 0; i < 5; ++i) link.Add(Data({Byte(i), 1, 2}));
        link.Add(c.damage(Data({50, 51})));
        link.Add(Data({60}));
        link.Add(Status({4}));
        TWearixFrameBuffer frames;
        // The preset 77 must survive: a frame error keeps the earlier count instead of reporting
        // the good frames read so far.
        frames.FrameCount = 77;
        EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 8) << c.name;
        EXPECT_EQ(frames.FrameCount, 77) << c.name;
        EXPECT_EQ(link.drains, 1) << c.name;
        EXPECT_EQ(link.reconnects, 0) << c.name;
    }

    // A damaged link time-out report is a damaged frame.
    ScriptLink link;
    // The result is 8, not the time-out's 1, so the frame checks come before the status value is
    // looked at.
    link.Add(badSum(Status({0xF0})));
    TWearixFrameBuffer frames;
    EXPECT_EQ(WearixTransfer(link, Command('@'), 1, frames, 4), 8);
}

TEST(WearixTransfer, SilenceGivesNoResponseAfterReconnecting)
{
    // Data({1,2,3}) is nine bytes, and the three cuts fall before it, inside its three-byte head,
    // and inside its payload. Each cut must give result 2, keep the count, and reconnect once.
    for (std::size_t cut : {std::size_t(0), std::size_t(2), std::size_t(5)}) {
        ScriptLink link;
        link.Add(Status({0}));
        Bytes partial = Data({1, 2, 3});
        partial.resize(cut);  // nothing, a part of the head, a part of the body
        link.Add(partial);
        TWearixFrameBuffer frames;
        frames.FrameCount = 5;
        EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 2) << cut;
        EXPECT_EQ(frames.FrameCount, 5) << cut;
        EXPECT_EQ(link.reconnects, 1) << cut;
    }
}

TEST(WearixTransfer, FrameBufferCapacity)
{
    const Bytes small = Data({1});
    // Exactly 11,000 frames, the last the end status: accepted.
    {
        ScriptLink link;
        // Capacity − 1 data frames plus the end status fill the buffer exactly.
        for (int i = 0; i < WearixFrameCapacity - 1; ++i) link.Add(small);
        link.Add(Status({4}));
        TWearixFrameBuffer frames;
        EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 0);
        EXPECT_EQ(frames.FrameCount, WearixFrameCapacity);
    }
    // One frame more: refused, nothing stored past the capacity.
    {
        ScriptLink link;
        for (int i = 0; i < WearixFrameCapacity; ++i) link.Add(small);
        link.Add(Status({4}));
        TWearixFrameBuffer frames;
        EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 262);
        // Here the refusal leaves the count at 0, and Slots never grows past the capacity.
        EXPECT_EQ(frames.FrameCount, 0);
        EXPECT_EQ(frames.Slots.size(), std::size_t(WearixFrameCapacity));
        EXPECT_EQ(link.drains, 1);
    }
}

TEST(WearixTransfer, ProgressOnlyForStreamsAndAlwaysHidden)
{
    RecordingProgress progress;
    {
        ScriptLink link;
        link.WearixProgress = &progress;
        link.Add(Status({0}));
        TWearixFrameBuffer frames;
        // MaxFrames 1 is a single command, so no progress call may happen.
        WearixTransfer(link, Command('@'), 1, frames, 4);
        EXPECT_TRUE(progress.events.empty());
    }
    {
        ScriptLink link;
        link.WearixProgress = &progress;
        link.Add(Status({0}));
        link.Add(Data({1}));
        link.Add(Status({4}));
        TWearixFrameBuffer frames;
        WearixTransfer(link, Command('a'), 0, frames, 4);
        // The stream shows "Messages:", then updates once per frame received, and hides at the
        // end.
        EXPECT_EQ(progress.events, (std::vector<QString>{"show Messages:", "update Messages: 1", "update Messages: 2",
                                                         "update Messages: 3", "hide"}));
    }
    for (bool silent : {true, false}) {
        progress.events.clear();
        ScriptLink link;
        link.WearixProgress = &progress;
        // true gives a connected link that never answers; false gives an unconnected link. Either
        // way, the last progress event must be hide.
        link.connected = silent;
        TWearixFrameBuffer frames;
        WearixTransfer(link, Command('a'), 0, frames, 4);
        ASSERT_FALSE(progress.events.empty());
        EXPECT_EQ(progress.events.back(), "hide");
    }
}

TEST(WearixTransfer, OverTcpSilenceMidStreamReconnects)
{
    WearixSimulator sim;
    ASSERT_TRUE(sim.Start());
    sim.FillRecords(40);
    SimFault f;
    f.Kind = SimFaultKind::Silence;
    f.Command = 'a';
    // The simulator goes silent at frame index 3 of command 'a'; the 300 ms frame read time-out
    // keeps the wait short.
    f.FrameIndex = 3;
    sim.AddFault(f);
    TInstrumentLink link(TTcpTimeouts{}.SetConnectMs(2000).SetFrameReadMs(300));
    ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));

    TWearixFrameBuffer frames;
    EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 2);
    // The server thread accepts the new connection on its own time.
    for (int i = 0; i < 200 && sim.ConnectionCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A second connection to the simulator proves that the transfer reconnected after reporting no
    // response (2).
    EXPECT_EQ(sim.ConnectionCount(), 2);
    EXPECT_TRUE(TcpIsConnected(link));

    // The new connection carries the next request normally.
    EXPECT_EQ(WearixTransfer(link, Command('a'), 0, frames, 4), 0);
    // More than three frames means the stream got past the point where it went silent before.
    EXPECT_GT(frames.FrameCount, 3);
    TcpDisconnect(link);
}
