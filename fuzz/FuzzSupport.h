#pragma once
// Shared pieces of the fuzz targets: a byte reader over the input, prompts
// that answer silently, a scratch folder, and the evaluation every reader's
// output goes through.

#include "GlobalDefinitions.h"
#include "Prompts.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Fuzz {

// Takes values from the front of the input; past its end everything is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_p(data), m_n(size) {}
    std::size_t Left() const { return m_n - m_i; }
    std::uint8_t U8() { return m_i < m_n ? m_p[m_i++] : 0; }
    std::uint16_t U16() { return std::uint16_t(U8() | (U8() << 8)); }
    std::uint32_t U32() { return std::uint32_t(U16()) | (std::uint32_t(U16()) << 16); }
    std::int64_t I64() { return std::int64_t(std::uint64_t(U32()) | (std::uint64_t(U32()) << 32)); }
    double F64()
    {
        const std::uint64_t bits = std::uint64_t(I64());
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    bool Bool() { return (U8() & 1) != 0; }
    // A length byte and that many bytes.
    QByteArray Bytes()
    {
        const std::size_t len = std::min<std::size_t>(U8(), Left());
        QByteArray b(reinterpret_cast<const char*>(m_p + m_i), qsizetype(len));
        m_i += len;
        return b;
    }
    QString Utf8() { return QString::fromUtf8(Bytes()); }
    QByteArray Rest()
    {
        QByteArray b(reinterpret_cast<const char*>(m_p + m_i), qsizetype(Left()));
        m_i = m_n;
        return b;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
    std::size_t m_i = 0;
};

// Once per process: a core application, silent prompts, a fixed format
// setting and a private scratch folder.
void Init();
// A file name in the scratch folder (tmpfs where there is one).
QString ScratchFile(const char* name);
void WriteFile(const QString& path, const QByteArray& bytes);

// What the program does with a set it has read: evaluation, an evaluation
// window and periods from the input, the statistics, the periods read back
// from the records, the chart cursor, and writing the set back as ".qdx"
// (which must read back to the same records).
void EvaluateAndWriteBack(const TCorvantilexBasicData& data, Input& in);

}  // namespace Fuzz
