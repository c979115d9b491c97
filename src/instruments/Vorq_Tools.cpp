/*
 * Reads zero-terminated UTF-8 text, 16- and 32-bit integers and 32-bit floats from a byte view of
 * an instrument reply, with the integer byte order chosen by Mode.
 */
#include "Vorq_Tools.h"

#include "ByteIO.h"

#include <QString>
#include <QStringDecoder>
#include <cstring>

std::optional<std::string> TryBytesToString(TByteView Buffer, int Index, int MaxLen)
{
    std::string raw;
    // A negative Index or a MaxLen of zero or less gives an empty text, not nullopt.
    if (Index < 0 || MaxLen <= 0) return raw;
    for (long i = 0; i < MaxLen; ++i) {
        const long pos = Index + i;
        // Reaching the end of the buffer ends the text just as a zero byte does; e.g. bytes
        // 'A','B',0 with MaxLen 10 give "AB".
        if (static_cast<std::size_t>(pos) >= Buffer.size()) break;
        const Byte b = Buffer[static_cast<std::size_t>(pos)];
        if (b == 0) break;
        raw.push_back(static_cast<char>(b));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
    // One invalid sequence anywhere rejects the whole text.
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

std::string BytesToString(TByteView Buffer, int Index, int MaxLen)
{
    return TryBytesToString(Buffer, Index, MaxLen).value_or(std::string());
}

Word GetWordValue(TByteView Buffer, int Pos, Byte Mode)
{
    // Example: bytes 12 34 read as 0x3412 with Mode 1 and as 0x1234 with any other Mode.
    return static_cast<Word>(ReadUIntAt(Buffer, Pos, 2, Mode == 1 ? std::endian::little : std::endian::big));
}

std::uint32_t GetLongValue(TByteView Buffer, int Pos, Byte Mode)
{
    return ReadUIntAt(Buffer, Pos, 4, Mode == 1 ? std::endian::little : std::endian::big);
}

float GetSingleValue(TByteView Buffer, Word Pos)
{
    // Mode 0 reads big-endian; the bits then become the float unchanged, so 3F 80 00 00 gives 1.0.
    const std::uint32_t bits = GetLongValue(Buffer, Pos, 0);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
