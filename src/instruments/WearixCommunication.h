#pragma once
// Multi-frame transfer of the Wearix family: one request frame, then reply
// frames collected into a frame buffer until the instrument ends the reply.
//
// The transfer talks to the instrument through the link the caller hands
// it (TcpIpAccess.h); tests can put any byte source behind it. Progress
// reaches a window only through the link's IWearixProgress, so the logic
// runs without a display.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GlobalDefinitions.h"
#include "TcpIpAccess.h"

inline constexpr int WearixMaxPayload = 128;
inline constexpr int WearixFrameCapacity = 11000;

// Result codes of the transfer (texts in the error table).
inline constexpr int wxOk = 0;
inline constexpr int wxLinkTimeout = 1;
inline constexpr int wxNoResponse = 2;
inline constexpr int wxFrameError = 8;
// The reply ran past the frame buffer: no valid reply is that long.
inline constexpr int wxStreamTooLong = 262;
inline constexpr int wxTxOutOfRange = 261;
// The user cancelled a stream in its progress window ("Cancelled by user").
inline constexpr int wxTransferCancelled = 266;

// Instrument's answer to a single command: first payload byte of a status
// frame.
inline constexpr Byte WearixLinkTimeoutByte = 0xF0;
inline constexpr Byte WearixEndOfStream = 4;

struct TWearixRequest {
    Byte TxLen = 0;
    Byte Flag = 1;
    std::array<Byte, WearixMaxPayload> Payload{};
};

struct TWearixFrame {
    Byte Length = 0;    // payload bytes, 1..128
    Byte IsStatus = 0;  // 1: status frame, 0: data frame
    std::array<Byte, WearixMaxPayload> Payload{};
};

// The reply store. Slots are numbered from 1 as the instrument's frames
// arrive; storage grows with the reply up to WearixFrameCapacity, so a single
// command does not pay for 11000 slots.
struct TWearixFrameBuffer {
    std::vector<TWearixFrame> Slots;  // Slots[0] is frame 1
    Word FrameCount = 0;

    const TWearixFrame& Frame(int number) const { return Slots[std::size_t(number - 1)]; }
};

// The download's progress window, as the transfer sees it (the link's
// WearixProgress; none shows nothing).
class IWearixProgress {
public:
    virtual ~IWearixProgress() = default;
    virtual void ShowProgress(const QString& message) = 0;
    // Sets the message and repaints at once (the GUI thread is blocked).
    virtual void UpdateProgress(const QString& message) = 0;
    virtual void HideProgress() = 0;
    // Frame `number` (from 1) of the reply to `command` has arrived intact,
    // so a window that knows the stream can show how far it is.
    virtual void FrameStored(Byte command, int number, const TWearixFrame& frame)
    {
        (void)command;
        (void)number;
        (void)frame;
    }
    // The user asked to stop: the transfer ends with wxTransferCancelled
    // after the frame in hand, and a later stream of the same download is
    // not started.
    virtual bool Abort() const { return false; }
    // A new download begins: a stop asked for an earlier one is forgotten.
    // (Not each stream: a Cancel that arrives as one stream ends must stop
    // the download, not vanish when the next stream starts.)
    virtual void BeginDownload() {}
};
// The request frame on the wire: 'B', length byte (TxLen-1, bit 7 for a
// command), its inverse, payload, 16-bit sum low byte first, 'E'.
std::vector<Byte> BuildWearixRequestFrame(const TWearixRequest& request);

// Sends the request over Link and collects reply frames, each awaited for
// the link's FrameReadMs. MaxFrames 1: exactly one
// reply frame; MaxFrames 0: frames until a status frame starting with
// EndCode (the progress window shows meanwhile). Result 0, 1 (the instrument
// reported a link time-out), 2 (no response; the link has been
// re-established), 8 (frame error), 261 (not sendable), 262 (the reply ran past
// the frame buffer's capacity).
int WearixTransfer(TInstrumentLink& Link, const TWearixRequest& Request, Word MaxFrames, TWearixFrameBuffer& Frames,
                   Byte EndCode);
