#pragma once
// Little-endian reading and writing of the instruments' and data files'
// binary layouts. The reader never reads outside its buffer: a read that
// would run past the end yields zero, reads nothing and marks the reader as
// failed (sticky), so a decoder checks ok() once after a block of fields.
// ReadUIntAt reads one number at a position, for frames and records whose
// fields are given by offset.

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

// The unsigned number of `width` bytes (1 to 4) at pos, little-endian unless
// order says big-endian. Bytes outside the buffer (before it or past its end)
// read as zero, so a short buffer is never read outside.
std::uint32_t ReadUIntAt(std::span<const std::uint8_t> bytes, long long pos, int width,
                         std::endian order = std::endian::little);

class ByteReader {
public:
    ByteReader(const void* data, std::size_t size) : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}
    explicit ByteReader(const QByteArray& data) : ByteReader(data.constData(), std::size_t(data.size())) {}
    explicit ByteReader(const std::vector<std::uint8_t>& data) : ByteReader(data.data(), data.size()) {}

    // False once any read, skip or seek went past the end.
    bool ok() const { return !m_failed; }
    std::size_t pos() const { return m_pos; }
    std::size_t size() const { return m_size; }
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    // Whether n more bytes can be read (does not mark failure).
    bool has(std::size_t n) const { return n <= m_size - m_pos; }
    bool seek(std::size_t pos);
    bool skip(std::size_t n);
    // Copies n bytes; past the end: dst is zeroed and false returned.
    bool bytes(void* dst, std::size_t n);

    // Any integer or floating-point type (1, 2, 4 or 8 bytes), little-endian.
    template <class T>
    bool read(T& out)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        std::uint8_t raw[sizeof(T)];
        if (!bytes(raw, sizeof(T))) {
            out = T{};
            return false;
        }
        if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
        std::memcpy(&out, raw, sizeof(T));
        return true;
    }
    template <class T>
    T get()
    {
        T v{};
        read(v);
        return v;
    }
    std::uint8_t u8() { return get<std::uint8_t>(); }
    std::uint16_t u16() { return get<std::uint16_t>(); }
    std::uint32_t u32() { return get<std::uint32_t>(); }
    std::uint64_t u64() { return get<std::uint64_t>(); }
    std::int8_t i8() { return get<std::int8_t>(); }
    std::int16_t i16() { return get<std::int16_t>(); }
    std::int32_t i32() { return get<std::int32_t>(); }
    std::int64_t i64() { return get<std::int64_t>(); }
    float f32() { return get<float>(); }
    double f64() { return get<double>(); }
    // One byte, any non-zero value is true.
    bool boolean() { return u8() != 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// Appends little-endian values to a QByteArray or a byte vector it does not own.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray& out) : m_out(&out) {}
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(&out) {}

    void bytes(const void* src, std::size_t n);
    void zeros(std::size_t n);
    std::size_t size() const;

    template <class T>
    void write(T v)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
        bytes(raw, sizeof(T));
    }
    void u8(std::uint8_t v) { write(v); }
    void u16(std::uint16_t v) { write(v); }
    void u32(std::uint32_t v) { write(v); }
    void u64(std::uint64_t v) { write(v); }
    void i8(std::int8_t v) { write(v); }
    void i16(std::int16_t v) { write(v); }
    void i32(std::int32_t v) { write(v); }
    void i64(std::int64_t v) { write(v); }
    void f32(float v) { write(v); }
    void f64(double v) { write(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }

private:
    std::variant<QByteArray*, std::vector<std::uint8_t>*> m_out;
};
