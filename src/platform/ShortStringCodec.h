#pragma once
// The 256-byte short string of the data files and instruments: a length
// byte and up to 255 characters in Windows-1252. Characters that code page
// cannot hold are written as '?'; the five bytes it leaves undefined read
// back as the control characters of the same value, so nothing read is lost.

#include <QByteArray>
#include <QString>

#include <cstddef>

// Windows-1252 bytes <-> text.
QString DecodeWindows1252(const char* data, std::size_t length);
QString DecodeWindows1252(const QByteArray& bytes);
// At most maxLength bytes (one per character; a character outside the BMP
// counts once and becomes one '?').
QByteArray EncodeWindows1252(const QString& text, std::size_t maxLength = std::size_t(-1));

// For TShortString (GlobalDefinitions.h) or any record with a Byte Length
// and a char array Chars. The length byte is trusted only up to the array.
template <class ShortString>
QString ShortStringToQString(const ShortString& s)
{
    const std::size_t n = std::size_t(s.Length) < s.Chars.size() ? std::size_t(s.Length) : s.Chars.size();
    return DecodeWindows1252(s.Chars.data(), n);
}

// Fills the record: unused characters zeroed, text cut at the capacity.
template <class ShortString>
void QStringToShortString(const QString& text, ShortString& out)
{
    const QByteArray b = EncodeWindows1252(text, out.Chars.size());
    out.Chars.fill(0);
    for (qsizetype i = 0; i < b.size(); ++i) out.Chars[std::size_t(i)] = b[i];
    out.Length = static_cast<decltype(out.Length)>(b.size());
}

template <class ShortString>
ShortString MakeShortString(const QString& text)
{
    ShortString s{};
    QStringToShortString(text, s);
    return s;
}
