#include "ByteIO.h"
#include "ShortStringCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

TEST(ByteIO, WritesLittleEndianAndReadsBack)
{
    QByteArray buf;
    ByteWriter w(buf);
    w.u8(0xAB);
    w.u16(0x1234);
    w.i32(-2);
    w.u64(0x0102030405060708ull);
    w.f64(1.5);
    w.f32(-0.25f);
    w.boolean(true);
    w.zeros(3);
    const QByteArray expected = QByteArray::fromHex(
        "ab"
        "3412"
        "feffffff"
        "0807060504030201"
        "000000000000f83f"
        "000080be"
        "01"
        "000000");
    EXPECT_EQ(buf.toHex(), expected.toHex());
    EXPECT_EQ(w.size(), std::size_t(expected.size()));

    ByteReader r(buf);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.f64(), 1.5);
    EXPECT_EQ(r.f32(), -0.25f);
    EXPECT_TRUE(r.boolean());
    EXPECT_TRUE(r.skip(3));
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.ok());
}

TEST(ByteIO, VectorTargetMatchesByteArrayTarget)
{
    std::vector<std::uint8_t> v{0x99};  // appends after what is there
    ByteWriter w(v);
    w.i16(-1);
    w.u32(7);
    EXPECT_EQ(v, (std::vector<std::uint8_t>{0x99, 0xff, 0xff, 7, 0, 0, 0}));
}

TEST(ByteIO, ReadingPastTheEndFailsWithoutReading)
{
    const QByteArray three = QByteArray::fromHex("010203");
    ByteReader r(three);
    EXPECT_EQ(r.u16(), 0x0201);
    // Two bytes wanted, one left: nothing consumed, zero returned, failure sticks.
    std::uint16_t v = 0xFFFF;
    EXPECT_FALSE(r.read(v));
    EXPECT_EQ(v, 0);
    EXPECT_EQ(r.pos(), 2u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 3);  // a read that fits still works, but ok() stays false
    EXPECT_FALSE(r.ok());

    ByteReader s(three);
    char dst[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(s.bytes(dst, 4));
    EXPECT_EQ(std::string(dst, 4), std::string(4, '\0'));
    EXPECT_FALSE(ByteReader(three).skip(4));
    EXPECT_FALSE(ByteReader(three).seek(4));
    EXPECT_TRUE(ByteReader(three).seek(3));
    // A size near the address range does not wrap the bounds check.
    ByteReader t(three);
    t.u8();
    EXPECT_FALSE(t.skip(std::numeric_limits<std::size_t>::max()));
    EXPECT_EQ(ByteReader(nullptr, 0).u32(), 0u);
}

// Numbers at an offset, as frames and records give their fields: either
// byte order, and bytes outside the buffer read as zero.
TEST(ByteIO, NumbersAtAnOffset)
{
    const std::array<std::uint8_t, 5> b{0x01, 0x02, 0x03, 0x04, 0xFF};
    struct Case {
        long long pos;
        int width;
        std::endian order;
        std::uint32_t value;
    } cases[] = {
        {0, 1, std::endian::little, 0x01},
        {0, 2, std::endian::little, 0x0201},
        {1, 3, std::endian::little, 0x040302},
        {0, 4, std::endian::little, 0x04030201},
        {1, 4, std::endian::little, 0xFF040302},
        {0, 2, std::endian::big, 0x0102},
        {1, 4, std::endian::big, 0x020304FF},
        // Partly or wholly outside the buffer.
        {3, 4, std::endian::little, 0x0000FF04},
        {3, 4, std::endian::big, 0x04FF0000},
        {-1, 2, std::endian::little, 0x0100},
        {5, 2, std::endian::little, 0},
        {std::numeric_limits<long long>::max(), 4, std::endian::little, 0},
        {std::numeric_limits<long long>::min(), 4, std::endian::big, 0},
        // No width reads nothing; more than four bytes reads four.
        {0, 0, std::endian::little, 0},
        {0, 8, std::endian::little, 0x04030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << "/" << c.width);
        EXPECT_EQ(ReadUIntAt(b, c.pos, c.width, c.order), c.value);
    }
    EXPECT_EQ(ReadUIntAt({}, 0, 4), 0u);
}

TEST(ShortStringCodec, Windows1252Table)
{
    struct C {
        QString text;
        const char* hex;
    };
    const C cases[] = {
        {QStringLiteral("Radon 222"), "5261646f6e20323232"},
        {QStringLiteral("µSv Größe"), "b55376204772f6df65"},
        {QStringLiteral("€„“–™Ÿ"), "80849396999f"},
        {QString(QChar(0x81)), "81"},  // an undefined byte round-trips
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeWindows1252(c.text).toHex(), QByteArray(c.hex)) << c.text.toStdString();
        EXPECT_EQ(DecodeWindows1252(QByteArray::fromHex(c.hex)), c.text) << c.hex;
    }
    // Not in the code page: one '?' per character, also outside the BMP.
    EXPECT_EQ(EncodeWindows1252(QStringLiteral("Rn ☢ Ω 😀!")), QByteArray("Rn ? ? ?!"));
    EXPECT_EQ(EncodeWindows1252(QStringLiteral("abcdef"), 4), QByteArray("abcd"));
}

// The data files' short string: one length byte and 255 characters.
struct TShortString {
    std::uint8_t Length = 0;
    std::array<char, 255> Chars{};
};

TEST(ShortStringCodec, ShortStringRecord)
{
    const TShortString s = MakeShortString<TShortString>(QStringLiteral("Keller Süd"));
    EXPECT_EQ(s.Length, 10);
    EXPECT_EQ(static_cast<unsigned char>(s.Chars[8]), 0xFC);
    EXPECT_EQ(ShortStringToQString(s), QStringLiteral("Keller Süd"));

    // Long text is cut at 255 and the rest of the array is zero.
    TShortString full;
    full.Chars.fill('x');
    QStringToShortString(QString(300, QLatin1Char('a')), full);
    EXPECT_EQ(full.Length, 255);
    QStringToShortString(QStringLiteral("ab"), full);
    EXPECT_EQ(full.Length, 2);
    EXPECT_EQ(full.Chars[2], '\0');
    EXPECT_EQ(full.Chars[254], '\0');
}

}  // namespace
