#include "Vorq_Tools.h"

#include <QString>
#include <QStringDecoder>
#include <cstring>

namespace {
Byte At(TByteView b, long pos)
{
    return (pos >= 0 && static_cast<std::size_t>(pos) < b.size()) ? b[static_cast<std::size_t>(pos)] : 0;
}
}  // namespace

std::optional<std::string> TryBytesToString(TByteView Buffer, int Index, int MaxLen)
{
    std::string raw;
    if (Index < 0 || MaxLen <= 0) return raw;
    for (long i = 0; i < MaxLen; ++i) {
        const long pos = Index + i;
        if (static_cast<std::size_t>(pos) >= Buffer.size()) break;
        const Byte b = Buffer[static_cast<std::size_t>(pos)];
        if (b == 0) break;
        raw.push_back(static_cast<char>(b));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

std::string BytesToString(TByteView Buffer, int Index, int MaxLen)
{
    return TryBytesToString(Buffer, Index, MaxLen).value_or(std::string());
}

Word GetWordValue(TByteView Buffer, int Pos, Byte Mode)
{
    const Byte a = At(Buffer, Pos), b = At(Buffer, long(Pos) + 1);
    return Mode == 1 ? static_cast<Word>(a | (b << 8)) : static_cast<Word>((a << 8) | b);
}

std::uint32_t GetLongValue(TByteView Buffer, int Pos, Byte Mode)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = At(Buffer, long(Pos) + i);
        v |= Mode == 1 ? byte << (8 * i) : byte << (8 * (3 - i));
    }
    return v;
}

float GetSingleValue(TByteView Buffer, Word Pos)
{
    const std::uint32_t bits = GetLongValue(Buffer, Pos, 0);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
