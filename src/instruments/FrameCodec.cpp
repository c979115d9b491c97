/*
 * Builds and checks the instrument link's frames over plain byte buffers, with no state of their
 * own. EncodeFrame wraps a payload; DecodeFrame reads one frame from the start of a buffer, first
 * through DecodeHead and then CheckTail, and both sides sum the payload with PayloadSum. A caller
 * that gets frIncomplete passes the buffer again once more bytes have come.
 */
#include "FrameCodec.h"

#include "ByteIO.h"

namespace FrameCodec {

Word PayloadSum(const Byte* data, std::size_t len)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < len; ++i) sum += data[i];
    return static_cast<Word>(sum & 0xFFFF);
}

std::vector<Byte> EncodeFrame(const Byte* payload, std::size_t len, bool kind)
{
    if (len == 0 || len > MaxPayload) return {};
    std::vector<Byte> frame;
    frame.reserve(len + Overhead);
    // The byte holds len minus one, so 128 fits in seven bits. For example, 5 bytes of kind true
    // give 0x84, followed by 0x7B.
    const Byte lenByte = static_cast<Byte>((len - 1) | (kind ? KindBit : 0));
    frame.push_back(FrameStart);
    frame.push_back(lenByte);
    frame.push_back(static_cast<Byte>(~lenByte));
    frame.insert(frame.end(), payload, payload + len);
    const Word sum = PayloadSum(payload, len);
    frame.push_back(static_cast<Byte>(sum & 0xFF));
    frame.push_back(static_cast<Byte>(sum >> 8));
    frame.push_back(FrameEnd);
    return frame;
}

bool DecodeHead(const Byte* head, std::size_t& payloadLen, bool& kind)
{
    // The cast is needed because ~ widens to int, and without it the comparison would never match.
    if (head[0] != FrameStart || head[2] != static_cast<Byte>(~head[1])) return false;
    payloadLen = (head[1] & 0x7Fu) + 1u;
    kind = (head[1] & KindBit) != 0;
    return true;
}

int CheckTail(const Byte* rest, std::size_t payloadLen, bool kind)
{
    int result = frOk;
    const Word sum = PayloadSum(rest, payloadLen);
    const Word got = static_cast<Word>(ReadUIntAt({rest, payloadLen + 2}, static_cast<long long>(payloadLen), 2));
    if (sum != got || rest[payloadLen + 2] != FrameEnd) result = frFrameError;
    // This is checked last so that a time-out report replaces a damaged tail.
    if (kind && rest[0] == LinkTimeoutMark) result = frLinkTimeout;
    return result;
}

int DecodeFrame(const Byte* data, std::size_t len, TDecodedFrame& out)
{
    if (len < HeadSize) return frIncomplete;
    std::size_t n = 0;
    bool kind = false;
    if (!DecodeHead(data, n, kind)) return frFrameError;
    // For example, a 10-byte payload needs all 16 bytes before the tail is read.
    if (len < n + Overhead) return frIncomplete;
    const int r = CheckTail(data + HeadSize, n, kind);
    if (r == frFrameError) return r;
    out.Kind = kind;
    out.Payload.assign(data + HeadSize, data + HeadSize + n);
    out.FrameLength = n + Overhead;
    return r;
}

}  // namespace FrameCodec
