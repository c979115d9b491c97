#pragma once
// The one TCP connection to an instrument and the request/reply exchange of
// one frame each way. Used blocking from the GUI thread: every read waits
// with its own deadline, and a read that runs out is a failure, not a short
// read. Transport failures never leave as exceptions: they become result
// codes after one reconnection attempt.

#include "Errors.h"
#include "GlobalDefinitions.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>

class QTcpSocket;

// Time-outs of the link, in milliseconds.
struct TTcpTimeouts {
    int ConnectMs = 10000;            // connecting, also on reconnection
    int ReadMs = 10000;               // stored read time-out before the first connect
    int ReadAfterConnectMs = 1000;    // read time-out set by a successful TcpConnect
    int TransferMs = 32000;           // read time-out of every frame exchange
    int DrainQuietMs = 100;           // after a frame error: the line counts as clear after this much quiet
    int DrainMaxMs = 2000;            // ... but draining never takes longer than this
    int DisconnectMs = 1000;          // waiting for an orderly close

    TTcpTimeouts& SetConnectMs(int v) { ConnectMs = v; return *this; }
    TTcpTimeouts& SetReadMs(int v) { ReadMs = v; return *this; }
    TTcpTimeouts& SetReadAfterConnectMs(int v) { ReadAfterConnectMs = v; return *this; }
    TTcpTimeouts& SetTransferMs(int v) { TransferMs = v; return *this; }
    TTcpTimeouts& SetDrainQuietMs(int v) { DrainQuietMs = v; return *this; }
    TTcpTimeouts& SetDrainMaxMs(int v) { DrainMaxMs = v; return *this; }
};

// The time-outs in force (tests shorten them).
TTcpTimeouts& TcpTimeouts();

// Holds the link's client and its stored settings; created once and never
// shown.
class TTcpIpForm : public QObject {
public:
    explicit TTcpIpForm(QObject* parent = nullptr);
    ~TTcpIpForm() override;

    QString Caption() const;

    QTcpSocket* TCPClient = nullptr;
    // When assigned, a failed reconnection is reported here instead of a box.
    TErrorEvent OnError;

    // The client's stored settings.
    QString Host;
    Word Port = 50000;
    int IPVersion = 6;  // 4 or 6; 0 for a host name (either family)
    int ConnectTimeout = 10000;
    int ReadTimeout = 10000;
};

// The program's link form; created on first use when the start-up has not
// created it. Never null.
TTcpIpForm* TcpIpForm();

// Buffer of a frame exchange: the request's payload going out, the reply's
// payload coming back.
using TTransferBuffer = std::array<Byte, 128>;

// Result codes of the link.
inline constexpr int tcpOk = 0;
inline constexpr int tcpLinkTimeout = 1;
inline constexpr int tcpNoResponse = 2;
inline constexpr int tcpFrameError = 8;
inline constexpr int tcpNotConnected = 16;

// 4 for an IPv4 address text, 6 for an IPv6 address text, 0 for anything
// else (a host name, which is resolved when connecting).
int GetAddressIpVersion(const QString& Host);

// Connects to Host (address or host name) and Port; any failure gives false.
bool TcpConnect(const QString& Host, Word Port);
// Closes the connection and clears the input; failures are swallowed.
void TcpDisconnect();
// After a transport failure: closes and connects again to the last host;
// a failure is reported to the user (OnError or an error box).
void TcpReconnect();
bool TcpIsConnected();

// One request frame out, one reply frame back. Flag: in 1 = command frame;
// out the reply's kind bit. On 0 (and 1) the reply payload stands at the
// start of Buffer and RxLen holds its length; on any other result RxLen is 0
// and Buffer must not be used.
int TcpTransfer(Byte& Flag, Byte TxLen, TTransferBuffer& Buffer, std::size_t& RxLen);
int TcpTransfer(Byte& Flag, Byte TxLen, TTransferBuffer& Buffer);

// Link primitives for transfers that read several reply frames.
void TcpSetReadTimeout(int ms);
int TcpReadTimeout();
// Writes a whole block; false when the link fails.
bool TcpWrite(const Byte* data, std::size_t len);
// Reads exactly len bytes within the read time-out; false on time-out or a
// broken link (the bytes already read are then meaningless).
bool TcpReadExact(Byte* dst, std::size_t len);
// Discards whatever arrives until the line has been quiet for
// DrainQuietMs (bounded by DrainMaxMs), so a damaged reply's remainder is
// never read as the next reply.
void TcpDrainInput();
// Discards the bytes already received, without waiting.
void TcpClearInput();
