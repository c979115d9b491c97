// Frame decoding: every frame found in the input, one after the other, as
// the link takes them from a byte stream.
#include "FrameCodec.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace FrameCodec;
    std::size_t pos = 0;
    while (pos < size) {
        TDecodedFrame f;
        const int rc = DecodeFrame(data + pos, size - pos, f);
        if (rc == frIncomplete) break;
        if (rc == frFrameError) {
            ++pos;
            continue;
        }
        if (f.FrameLength == 0 || f.FrameLength > size - pos || f.Payload.empty() || f.Payload.size() > MaxPayload)
            std::abort();
        // What was decoded encodes to the same bytes.
        if (rc == frOk) {
            const std::vector<Byte> again = EncodeFrame(f.Payload.data(), f.Payload.size(), f.Kind);
            if (again.size() != f.FrameLength || std::memcmp(again.data(), data + pos, again.size()) != 0) std::abort();
        }
        pos += f.FrameLength;
    }
    // The head and tail checks on their own, as the link uses them.
    if (size >= HeadSize) {
        std::size_t len = 0;
        bool kind = false;
        if (DecodeHead(data, len, kind) && size >= HeadSize + len + TailSize) (void)CheckTail(data + HeadSize, len, kind);
    }
    return 0;
}
