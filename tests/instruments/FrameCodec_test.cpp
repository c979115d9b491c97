/*
 * Checks the frame codec by encoding against fixed frames and against the simulator's SimFrame
 * encoder, decoding frames back to payload, kind and length, rejecting damaged or short input, and
 * reading the three head bytes on their own. The frames shown are laid out as a start byte, a
 * length-and-kind byte, its bitwise inverse, the payload, a 16-bit sum stored low byte first, and
 * an end byte.
 */
#include "FrameCodec.h"
#include "SimServerBase.h"

#include <gtest/gtest.h>

#include <random>

using namespace FrameCodec;
using Bytes = std::vector<Byte>;

TEST(FrameCodec, EncodesGoldenFrames)
{
    const Byte cmd12[] = {0x0C};
    // A status frame sets the top bit of the second byte (0x80 here, 0x00 for data), and the third
    // byte is its inverse; the one-byte sum 0x000C is stored as 0x0C, 0x00.
    EXPECT_EQ(EncodeFrame(cmd12, 1, true), (Bytes{0x42, 0x80, 0x7F, 0x0C, 0x0C, 0x00, 0x45}));
    EXPECT_EQ(EncodeFrame(cmd12, 1, false), (Bytes{0x42, 0x00, 0xFF, 0x0C, 0x0C, 0x00, 0x45}));

    // Sum wraps at 16 bits only: 128 x 0xFF = 0x7F80.
    const Bytes full(128, 0xFF);
    const Bytes frame = EncodeFrame(full.data(), full.size(), true);
    // Six bytes of framing wrap the payload, so 128 + 6 = 134, with the sum at indices 131 and
    // 132.
    ASSERT_EQ(frame.size(), 134u);
    // The length byte holds length minus one plus the status bit: 127 | 0x80 = 0xFF.
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_EQ(frame[2], 0x00);
    EXPECT_EQ(frame[131], 0x80);
    EXPECT_EQ(frame[132], 0x7F);
    EXPECT_EQ(frame[133], 0x45);
}

TEST(FrameCodec, RefusesEmptyAndOversizedPayloads)
{
    const Bytes big(129, 1);
    // Length zero and length 129 both yield an empty vector, while 128 is accepted above.
    EXPECT_TRUE(EncodeFrame(big.data(), 0, true).empty());
    EXPECT_TRUE(EncodeFrame(big.data(), 129, true).empty());
}

TEST(FrameCodec, AgreesWithTheSimulatorsCodec)
{
    // The fixed seed keeps the random payloads repeatable, and the lengths cover both ends of 1 to
    // 128.
    std::mt19937 rng(7);
    for (int len : {1, 2, 33, 127, 128}) {
        for (bool status : {false, true}) {
            Bytes payload(len);
            for (auto& b : payload) b = static_cast<Byte>(rng());
            SimFrame f{status, payload};
            const Bytes ours = EncodeFrame(payload.data(), payload.size(), status);
            EXPECT_EQ(ours, f.Encode()) << len;

            TDecodedFrame out;
            ASSERT_EQ(DecodeFrame(ours.data(), ours.size(), out), frOk);
            EXPECT_EQ(out.Payload, payload);
            EXPECT_EQ(out.Kind, status);
            EXPECT_EQ(out.FrameLength, ours.size());
        }
    }
}

TEST(FrameCodec, DecodeChecksEveryField)
{
    // The sum is 10 + 5 = 15, giving 0x0F, 0x00, and 0x81 marks a two-byte status frame.
    const Bytes good = {0x42, 0x81, 0x7E, 0x0A, 0x05, 0x0F, 0x00, 0x45};  // status [10, 5]
    struct Case {
        const char* name;
        Bytes frame;
        int expected;
    };
    auto with = [&](std::size_t pos, Byte v) {
        Bytes f = good;
        f[pos] = v;
        return f;
    };
    // A short buffer yields frIncomplete, not frFrameError, and a status frame whose first payload
    // byte is 0xF0 yields frLinkTimeout before the sum is checked.
    const Case cases[] = {
        {"good", good, frOk},
        {"bad start", with(0, 0x41), frFrameError},
        {"bad inverse", with(2, 0x7F), frFrameError},
        {"bad sum low", with(5, 0x10), frFrameError},
        {"bad sum high", with(6, 0x01), frFrameError},
        {"bad end", with(7, 0x46), frFrameError},
        {"head only", Bytes(good.begin(), good.begin() + 3), frIncomplete},
        {"tail missing", Bytes(good.begin(), good.end() - 1), frIncomplete},
        {"two bytes", Bytes{0x42, 0x81}, frIncomplete},
        // The instrument's link time-out report wins over a damaged tail.
        {"status F0 bad sum", Bytes{0x42, 0x80, 0x7F, 0xF0, 0x00, 0x00, 0x45}, frLinkTimeout},
        {"status F0", Bytes{0x42, 0x80, 0x7F, 0xF0, 0xF0, 0x00, 0x45}, frLinkTimeout},
        // In a data frame 0xF0 is data.
        {"data F0", Bytes{0x42, 0x00, 0xFF, 0xF0, 0xF0, 0x00, 0x45}, frOk},
        {"data F0 bad sum", Bytes{0x42, 0x00, 0xFF, 0xF0, 0x00, 0x00, 0x45}, frFrameError},
    };
    for (const auto& c : cases) {
        TDecodedFrame out;
        EXPECT_EQ(DecodeFrame(c.frame.data(), c.frame.size(), out), c.expected) << c.name;
    }
}

TEST(FrameCodec, HeadGivesLengthAndKind)
{
    std::size_t n = 0;
    bool kind = false;
    const Byte h1[] = {0x42, 0xFF, 0x00};
    ASSERT_TRUE(DecodeHead(h1, n, kind));
    EXPECT_EQ(n, 128u);
    EXPECT_TRUE(kind);
    const Byte h2[] = {0x42, 0x00, 0xFF};
    ASSERT_TRUE(DecodeHead(h2, n, kind));
    EXPECT_EQ(n, 1u);
    EXPECT_FALSE(kind);
}
