#pragma once
// The instrument link's frame: 'B', length byte (payload length minus one in
// bits 0 to 6, bit 7 the frame kind), the length byte inverted, 1 to 128
// payload bytes, the 16-bit payload sum low byte first, 'E'.
// Pure functions over byte buffers; the link and both instrument families
// build and check their frames with them.

#include "GlobalDefinitions.h"

#include <cstddef>
#include <vector>

namespace FrameCodec {

inline constexpr Byte FrameStart = 0x42;  // 'B'
inline constexpr Byte FrameEnd = 0x45;    // 'E'
inline constexpr Byte KindBit = 0x80;
inline constexpr std::size_t MaxPayload = 128;
inline constexpr std::size_t HeadSize = 3;   // 'B', length, inverse
inline constexpr std::size_t TailSize = 3;   // sum low, sum high, 'E'
inline constexpr std::size_t Overhead = HeadSize + TailSize;
// First payload byte of a status frame that reports a time-out on the
// instrument's internal link.
inline constexpr Byte LinkTimeoutMark = 0xF0;

// Result codes shared with the link.
inline constexpr int frOk = 0;
inline constexpr int frLinkTimeout = 1;
inline constexpr int frIncomplete = 2;
inline constexpr int frFrameError = 8;

// 16-bit sum of the bytes (modulo 65536).
Word PayloadSum(const Byte* data, std::size_t len);

// The whole frame; empty when len is 0 or above 128.
std::vector<Byte> EncodeFrame(const Byte* payload, std::size_t len, bool kind);

// Checks the three head bytes. On success gives the payload length (1..128)
// and the kind bit.
bool DecodeHead(const Byte* head, std::size_t& payloadLen, bool& kind);

// Checks the rest of a frame whose head gave payloadLen and kind: `rest`
// holds the payload, the two sum bytes and the end byte. Returns frOk,
// frFrameError (sum or end byte), or frLinkTimeout for a status frame whose
// first payload byte is 0xF0 (that report wins over a damaged tail).
int CheckTail(const Byte* rest, std::size_t payloadLen, bool kind);

struct TDecodedFrame {
    bool Kind = false;
    std::vector<Byte> Payload;
    std::size_t FrameLength = 0;  // bytes the frame took from the input
};

// Decodes one frame from the start of a buffer: frOk or frLinkTimeout with
// `out` filled, frIncomplete when more bytes are needed, frFrameError for a
// bad head or tail.
int DecodeFrame(const Byte* data, std::size_t len, TDecodedFrame& out);

}  // namespace FrameCodec
