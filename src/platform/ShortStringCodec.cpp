/*
 * Converts between Windows-1252 bytes and text. Bytes below 0x80 and from 0xA0 up map to the code
 * point of the same value, the 32 bytes between are looked up in HighTable in both directions, and
 * any character found in neither becomes '?'.
 */
#include "ShortStringCodec.h"

namespace {

// 0x80..0x9F; the undefined places map to the same-valued control characters.
constexpr char16_t HighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One character to its byte: a linear search of the 32 table places, so every value the table
// holds maps back to its byte.
char EncodeChar(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (HighTable[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QString DecodeWindows1252(const char* data, std::size_t length)
{
    QString out;
    out.reserve(qsizetype(length));
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // Each byte yields exactly one UTF-16 unit, so the text has as many characters as there
        // were bytes.
        out += QChar(b >= 0x80 && b < 0xA0 ? HighTable[b - 0x80] : char16_t(b));
    }
    return out;
}

QString DecodeWindows1252(const QByteArray& bytes)
{
    return DecodeWindows1252(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray EncodeWindows1252(const QString& text, std::size_t maxLength)
{
    QByteArray out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && std::size_t(out.size()) < maxLength; ++i) {
        const QChar c = text[i];
        // Both units of a pair are consumed and one '?' written, so the pair counts once against
        // maxLength; a lone surrogate also becomes '?'.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            out += '?';
        } else if (c.isSurrogate()) {
            out += '?';
        } else {
            out += EncodeChar(c.unicode());
        }
    }
    return out;
}
