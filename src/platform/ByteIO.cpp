/*
 * Implements the bounds-checked reader, the appending writer and the positional integer read
 * declared in the header. ByteReader keeps a position and a sticky failure flag: seek, skip and
 * bytes each check the request before moving, and a refused request leaves the position unchanged.
 * ByteWriter holds a pointer to either a QByteArray or a byte vector and picks the matching append
 * on each call.
 */
#include "ByteIO.h"

#include <algorithm>

std::uint32_t ReadUIntAt(std::span<const std::uint8_t> bytes, long long pos, int width, std::endian order)
{
    // Byte k of the number (0 to 3), zero outside; pos + k never overflows.
    const auto byteAt = [&](int k) -> std::uint32_t {
        // A negative pos reaches the buffer only from k = -pos on: pos = -2 reads byte 0 of the
        // buffer for k = 2 and byte 1 for k = 3.
        if (pos < 0) {
            if (pos < -k) return 0;
            return std::size_t(pos + k) < bytes.size() ? bytes[std::size_t(pos + k)] : 0u;
        }
        const auto start = static_cast<unsigned long long>(pos);
        // Compares k with size - start instead of adding them, so a position near the top of the
        // range cannot wrap round into the buffer.
        if (start >= bytes.size() || std::size_t(k) >= bytes.size() - start) return 0;
        return bytes[std::size_t(start) + std::size_t(k)];
    };
    std::uint32_t v = 0;
    const int n = std::clamp(width, 0, 4);
    // Shifts in the most significant byte first: little-endian width 2 takes byte 1, then byte 0,
    // so bytes 34 12 give 0x1234.
    for (int i = 0; i < n; ++i) v = (v << 8) | byteAt(order == std::endian::little ? n - 1 - i : i);
    return v;
}

bool ByteReader::seek(std::size_t pos)
{
    // pos equal to the size is accepted and leaves the reader at its end.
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
        // dst is zeroed, so a caller that reads on after a failure gets zeros rather than stale
        // bytes.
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
