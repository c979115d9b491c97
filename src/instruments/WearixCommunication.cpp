#include "WearixCommunication.h"

#include "ByteIO.h"
#include "FrameCodec.h"
#include "Localizer.h"

#include <algorithm>

namespace {

// Hides the progress window on every way out of the transfer.
class ProgressGuard {
public:
    explicit ProgressGuard(IWearixProgress* p) : m_p(p) {}
    ~ProgressGuard()
    {
        if (m_p) m_p->HideProgress();
    }
    IWearixProgress* get() const { return m_p; }

private:
    IWearixProgress* m_p;
};

}  // namespace

std::vector<Byte> BuildWearixRequestFrame(const TWearixRequest& request)
{
    return FrameCodec::EncodeFrame(request.Payload.data(), request.TxLen, request.Flag == 1);
}

int WearixTransfer(TInstrumentLink& link, const TWearixRequest& Request, Word MaxFrames, TWearixFrameBuffer& Frames,
                   Byte EndCode)
{
    const QString messages = Tr("Messages:");
    ProgressGuard progress(MaxFrames == 0 ? link.WearixProgress : nullptr);
    if (progress.get()) progress.get()->ShowProgress(messages);

    link.SetReadTimeout(link.Timeouts.FrameReadMs);
    if (!link.IsConnected() || Request.TxLen == 0 || Request.TxLen > WearixMaxPayload) return wxTxOutOfRange;

    // Cancelled while an earlier stream of the download ended: this one is
    // not asked for.
    if (progress.get() && progress.get()->Abort()) return wxTransferCancelled;

    const std::vector<Byte> request = BuildWearixRequestFrame(Request);
    link.ClearInput();
    if (!link.Write(request.data(), request.size())) {
        link.Reconnect();
        return wxNoResponse;
    }

    // Slots are filled in place; the buffer is handed back with only the
    // frames of this reply.
    Frames.Slots.clear();
    int k = 0;
    int result = wxOk;
    bool frameError = false;
    bool ended = false;
    std::array<Byte, WearixMaxPayload + FrameCodec::TailSize> rest{};
    do {
        if (progress.get()) progress.get()->UpdateProgress(QStringLiteral("%1 %2").arg(messages, QString::number(k + 1)));

        Byte header[FrameCodec::HeadSize];
        if (!link.ReadExact(header, FrameCodec::HeadSize)) {
            link.Reconnect();
            return wxNoResponse;
        }
        std::size_t length = 0;
        bool isStatus = false;
        if (!FrameCodec::DecodeHead(header, length, isStatus)) {
            frameError = true;
            break;
        }
        if (k == WearixFrameCapacity) {
            // A further frame would overrun the buffer; what is stored stays
            // intact and the reply is rejected as a whole.
            link.DrainInput();
            return wxStreamTooLong;
        }
        ++k;
        Frames.Slots.emplace_back();
        TWearixFrame& slot = Frames.Slots.back();
        slot.Length = Byte(length);
        slot.IsStatus = isStatus ? 1 : 0;
        if (!link.ReadExact(rest.data(), length + FrameCodec::TailSize)) {
            link.Reconnect();
            return wxNoResponse;
        }
        std::copy_n(rest.begin(), length, slot.Payload.begin());
        const Byte first = slot.Payload[0];
        if (slot.IsStatus && first == EndCode) ended = true;
        // Only the instrument's answer can report its link time-out; a data
        // frame is payload, whatever its first byte.
        if (slot.IsStatus && first == WearixLinkTimeoutByte) {
            result = wxLinkTimeout;
            ended = true;
        }
        // Unlike the single-frame link, a damaged tail fails the reply even
        // when the frame reports a time-out, so the tail is checked here
        // rather than with FrameCodec::CheckTail.
        const Word received = Word(ReadUIntAt(rest, static_cast<long long>(length), 2));
        if (received != FrameCodec::PayloadSum(rest.data(), length) || rest[length + 2] != FrameCodec::FrameEnd)
            frameError = true;
        if (progress.get() && !frameError) {
            progress.get()->FrameStored(Request.Payload[0], k, slot);
            if (!ended && progress.get()->Abort()) {
                // The instrument is still sending: its remainder must not be
                // read as the answer to a later command.
                link.DrainInput();
                return wxTransferCancelled;
            }
        }
    } while (!frameError && !ended && k != MaxFrames);

    if (frameError) {
        link.DrainInput();
        return wxFrameError;
    }
    Frames.FrameCount = Word(k);
    return result;
}
