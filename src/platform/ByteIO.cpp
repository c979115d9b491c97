#include "ByteIO.h"

#include <algorithm>

bool ByteReader::seek(std::size_t pos)
{
    if (pos > m_size) {
        m_failed = true;
        return false;
    }
    m_pos = pos;
    return true;
}

bool ByteReader::skip(std::size_t n)
{
    if (!has(n)) {
        m_failed = true;
        return false;
    }
    m_pos += n;
    return true;
}

bool ByteReader::bytes(void* dst, std::size_t n)
{
    if (!has(n)) {
        m_failed = true;
        if (n) std::memset(dst, 0, n);
        return false;
    }
    if (n) std::memcpy(dst, m_data + m_pos, n);
    m_pos += n;
    return true;
}

void ByteWriter::bytes(const void* src, std::size_t n)
{
    if (!n) return;
    const auto* p = static_cast<const std::uint8_t*>(src);
    if (auto* qa = std::get_if<QByteArray*>(&m_out))
        (*qa)->append(reinterpret_cast<const char*>(p), qsizetype(n));
    else
        std::get<std::vector<std::uint8_t>*>(m_out)->insert(std::get<std::vector<std::uint8_t>*>(m_out)->end(), p, p + n);
}

void ByteWriter::zeros(std::size_t n)
{
    if (auto* qa = std::get_if<QByteArray*>(&m_out))
        (*qa)->append(qsizetype(n), '\0');
    else
        std::get<std::vector<std::uint8_t>*>(m_out)->resize(std::get<std::vector<std::uint8_t>*>(m_out)->size() + n, 0);
}

std::size_t ByteWriter::size() const
{
    if (auto* qa = std::get_if<QByteArray*>(&m_out)) return std::size_t((*qa)->size());
    return std::get<std::vector<std::uint8_t>*>(m_out)->size();
}
