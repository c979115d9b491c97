// The download's progress window as the transfer drives it: shown only for
// streams, counting the awaited frame, hidden again on every way out.

#include "WearixProgressDisplay.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A link that answers with the queued bytes, and goes silent after them.
class QueueLink : public IWearixLink {
public:
    std::deque<Byte> input;
    QString labelSeen;
    TProgressDisplay* display = nullptr;
    bool visibleWhileReading = false;

    void AddStatus(Byte b)
    {
        for (Byte x : {Byte('B'), Byte(0x80), Byte(0x7F), b, b, Byte(0), Byte('E')}) input.push_back(x);
    }
    bool IsConnected() override { return true; }
    void SetReadTimeout(int) override {}
    bool Write(const Byte*, std::size_t) override { return true; }
    bool ReadExact(Byte* data, std::size_t size) override
    {
        if (display) {
            visibleWhileReading = display->isVisible();
            labelSeen = display->MessageLabel->text();
        }
        if (input.size() < size) return false;
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = input.front();
            input.pop_front();
        }
        return true;
    }
    void Reconnect() override {}
};

TWearixRequest Stream()
{
    TWearixRequest r;
    r.TxLen = 1;
    r.Payload[0] = 'a';
    return r;
}

}  // namespace

TEST(WearixProgressDisplay, ShownDuringAStreamAndHiddenAfterwards)
{
    {
        TProgressDisplay display;
        EXPECT_EQ(GetWearixProgress(), &display);
        EXPECT_EQ(ProgressDisplay, &display);
        EXPECT_EQ(display.windowTitle(), "Data Download");
        EXPECT_EQ(display.MessageLabel->text(), "Messages:");

        QueueLink link;
        link.display = &display;
        link.AddStatus(0);
        link.AddStatus(0);
        link.AddStatus(4);
        TWearixFrameBuffer frames;
        ASSERT_EQ(WearixTransfer(link, Stream(), 0, frames, 4), 0);
        EXPECT_TRUE(link.visibleWhileReading);
        EXPECT_EQ(link.labelSeen, "Messages: 3");
        EXPECT_FALSE(display.isVisible());
        EXPECT_EQ(display.size(), QSize(200, 80));
        EXPECT_TRUE(display.windowFlags() & Qt::WindowStaysOnTopHint);

        // A silent instrument: still hidden at the end.
        QueueLink silent;
        silent.display = &display;
        EXPECT_EQ(WearixTransfer(silent, Stream(), 0, frames, 4), 2);
        EXPECT_TRUE(silent.visibleWhileReading);
        EXPECT_FALSE(display.isVisible());

        // Single commands never show it.
        QueueLink single;
        single.display = &display;
        single.AddStatus(0);
        ASSERT_EQ(WearixTransfer(single, Stream(), 1, frames, 4), 0);
        EXPECT_FALSE(single.visibleWhileReading);
    }
    EXPECT_EQ(GetWearixProgress(), nullptr);
    EXPECT_EQ(ProgressDisplay, nullptr);
}
