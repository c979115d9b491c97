#pragma once
// A TCP connection to an instrument and the request/reply exchange of one
// frame each way. Used blocking from the GUI thread: every read waits with
// its own deadline, and a read that runs out is a failure, not a short
// read. Transport failures never leave as exceptions: they become result
// codes after one reconnection attempt.
//
// The connection is an object, TInstrumentLink, that its user creates for
// one download or one set-up and hands to every Pellix and Wearix routine.
// Besides the socket it carries what those routines report to or ask of
// their surroundings: the progress windows, the clock and the time-outs.

#include "Errors.h"
#include "GlobalDefinitions.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <string>

class QTcpSocket;
class IPlxDownloadProgress;
class IWearixProgress;

// Time-outs of a link, in milliseconds.
struct TTcpTimeouts {
    int ConnectMs = 10000;            // connecting, also on reconnection
    int ReadMs = 10000;               // stored read time-out before the first connect
    int ReadAfterConnectMs = 1000;    // read time-out set by a successful TcpConnect
    int TransferMs = 32000;           // read time-out of every frame exchange
    int FrameReadMs = 32000;          // read time-out of each frame of a Wearix reply
    int DrainQuietMs = 100;           // after a frame error: the line counts as clear after this much quiet
    int DrainMaxMs = 2000;            // ... but draining never takes longer than this
    int DisconnectMs = 1000;          // waiting for an orderly close

    TTcpTimeouts& SetConnectMs(int v) { ConnectMs = v; return *this; }
    TTcpTimeouts& SetReadMs(int v) { ReadMs = v; return *this; }
    TTcpTimeouts& SetReadAfterConnectMs(int v) { ReadAfterConnectMs = v; return *this; }
    TTcpTimeouts& SetTransferMs(int v) { TransferMs = v; return *this; }
    TTcpTimeouts& SetFrameReadMs(int v) { FrameReadMs = v; return *this; }
    TTcpTimeouts& SetDrainQuietMs(int v) { DrainQuietMs = v; return *this; }
    TTcpTimeouts& SetDrainMaxMs(int v) { DrainMaxMs = v; return *this; }
};

// Records one Pellix download can hold: what one data set holds (its record
// count is 16 bits wide).
inline constexpr int PlxRecordCapacity = 65535;

// One connection to one instrument: the TCP client with its stored
// settings, and the sinks the instrument routines report to. Never shown.
//
// The byte primitives are virtual so that a test can put any byte source
// behind the frame exchanges; the program uses the TCP client.
class TInstrumentLink : public QObject {
public:
    explicit TInstrumentLink(QObject* parent = nullptr);
    explicit TInstrumentLink(const TTcpTimeouts& timeouts, QObject* parent = nullptr);
    ~TInstrumentLink() override;
    TInstrumentLink(const TInstrumentLink&) = delete;
    TInstrumentLink& operator=(const TInstrumentLink&) = delete;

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

    // The time-outs in force (tests shorten them).
    TTcpTimeouts Timeouts;

    // The download's progress windows; null: the download runs headless.
    IPlxDownloadProgress* PellixProgress = nullptr;
    IWearixProgress* WearixProgress = nullptr;
    // The computer's clock as the instrument routines see it (setting an
    // instrument's clock, the year of a download); empty: the real clock.
    std::function<TDateTime()> Clock;
    TDateTime Now() const;
    // The program version sent to a Pellix with command 12; empty: the
    // build's product version.
    std::string ProgramVersion;
    // Records a Pellix download keeps at most (tests lower it to reach the
    // limit quickly); never above PlxRecordCapacity.
    int RecordCapacity = PlxRecordCapacity;

    // Byte primitives of the frame exchanges.
    virtual bool IsConnected();
    virtual void SetReadTimeout(int ms);
    // Writes a whole block; false when the link fails.
    virtual bool Write(const Byte* data, std::size_t len);
    // Reads exactly len bytes within the read time-out; false on time-out or
    // a broken link (the bytes already read are then meaningless).
    virtual bool ReadExact(Byte* dst, std::size_t len);
    // Re-establishes the connection after a transport failure; reports its
    // own failure to the user.
    virtual void Reconnect();
    // Discards the bytes already received, without waiting: left-overs of an
    // earlier reply must not be read as the answer to the next request.
    virtual void ClearInput();
    // Discards whatever arrives until the line has been quiet for
    // DrainQuietMs (bounded by DrainMaxMs), so a damaged reply's remainder
    // is never read as the next reply.
    virtual void DrainInput();
};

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

// Connects Link to Host (address or host name) and Port; any failure gives
// false.
bool TcpConnect(TInstrumentLink& Link, const QString& Host, Word Port);
// Closes the connection and clears the input; failures are swallowed.
void TcpDisconnect(TInstrumentLink& Link);
// After a transport failure: closes and connects again to the last host;
// a failure is reported to the user (OnError or an error box).
void TcpReconnect(TInstrumentLink& Link);
bool TcpIsConnected(TInstrumentLink& Link);

// One request frame out, one reply frame back. Flag: in 1 = command frame;
// out the reply's kind bit. On 0 (and 1) the reply payload stands at the
// start of Buffer and RxLen holds its length; on any other result RxLen is 0
// and Buffer must not be used.
int TcpTransfer(TInstrumentLink& Link, Byte& Flag, Byte TxLen, TTransferBuffer& Buffer, std::size_t& RxLen);
int TcpTransfer(TInstrumentLink& Link, Byte& Flag, Byte TxLen, TTransferBuffer& Buffer);
