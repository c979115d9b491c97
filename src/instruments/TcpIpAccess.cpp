/*
 * Carries request and reply frames to an instrument over one QTcpSocket owned by TInstrumentLink.
 * TcpConnect opens the connection and stores the host and port, so that TcpReconnect can reopen it
 * after a failure. TcpTransfer encodes a request with FrameCodec and writes it. It then reads the
 * head for the payload length, reads the payload and tail, and checks the tail. A write or read
 * failure reconnects once and reports no response, while a malformed frame drains the rest of the
 * input and reports a frame error. The connect and read time-outs are state on the link, and
 * TcpConnect and TcpTransfer each set them for the calls that follow.
 */
#include "TcpIpAccess.h"

#include "DateUtils.h"
#include "FrameCodec.h"
#include "Localizer.h"
#include "Prompts.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

namespace {

// IP version 0, which GetAddressIpVersion gives for a host name, lets the socket take either
// protocol.
QAbstractSocket::NetworkLayerProtocol ProtocolOf(int ipVersion)
{
    switch (ipVersion) {
    case 4: return QAbstractSocket::IPv4Protocol;
    case 6: return QAbstractSocket::IPv6Protocol;
    default: return QAbstractSocket::AnyIPProtocol;
    }
}

// Closes the connection and throws away what was received.
void CloseAndClear(TInstrumentLink& link)
{
    QTcpSocket* s = link.TCPClient;
    // A graceful close is tried first, for at most DisconnectMs. The abort after it always runs,
    // also on a socket that was never connected.
    if (s->state() != QAbstractSocket::UnconnectedState) {
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState && !s->waitForDisconnected(link.Timeouts.DisconnectMs))
            s->abort();
    }
    s->abort();  // also empties the read buffer
}

bool OpenConnection(TInstrumentLink& link)
{
    QTcpSocket* s = link.TCPClient;
    // A blank host fails at once without touching the socket.
    if (link.Host.trimmed().isEmpty()) return false;
    s->connectToHost(link.Host.trimmed(), link.Port, QIODevice::ReadWrite, ProtocolOf(link.IPVersion));
    if (!s->waitForConnected(link.ConnectTimeout)) {
        s->abort();
        return false;
    }
    // This makes small command frames go out without the Nagle delay.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return s->state() == QAbstractSocket::ConnectedState;
}

// The failed transfer: reconnect once and report no response.
int FailTransfer(TInstrumentLink& link)
{
    // The reconnect runs with the connect time-out that TcpTransfer set, its TransferMs.
    link.Reconnect();
    return tcpNoResponse;
}

}  // namespace

TInstrumentLink::TInstrumentLink(QObject* parent) : TInstrumentLink(TTcpTimeouts{}, parent) {}

TInstrumentLink::TInstrumentLink(const TTcpTimeouts& timeouts, QObject* parent) : QObject(parent), Timeouts(timeouts)
{
    setObjectName(QStringLiteral("TcpIpForm"));
    // The socket is a child of the link and is deleted with it.
    TCPClient = new QTcpSocket(this);
    TCPClient->setObjectName(QStringLiteral("TCPClient"));
    // An instrument answers on the local network: a proxy configured for the
    // rest of the program must never carry its frames.
    TCPClient->setProxy(QNetworkProxy::NoProxy);
    ConnectTimeout = Timeouts.ConnectMs;
    ReadTimeout = Timeouts.ReadMs;
}

TInstrumentLink::~TInstrumentLink()
{
    if (TCPClient) TCPClient->abort();
}

QString TInstrumentLink::Caption() const
{
    return Tr("Connection via TCP/IP");
}

TDateTime TInstrumentLink::Now() const
{
    // A Clock function, when set, replaces the system time.
    return Clock ? Clock() : DateUtils::Now();
}

bool TInstrumentLink::IsConnected()
{
    return TCPClient->state() == QAbstractSocket::ConnectedState;
}

void TInstrumentLink::SetReadTimeout(int ms)
{
    ReadTimeout = ms;
}

bool TInstrumentLink::Write(const Byte* data, std::size_t len)
{
    QTcpSocket* s = TCPClient;
    if (!IsConnected()) return false;
    qint64 written = 0;
    // Writes queue into the socket's buffer; the loop ends only when write refuses or everything
    // is queued.
    while (written < static_cast<qint64>(len)) {
        const qint64 w = s->write(reinterpret_cast<const char*>(data) + written, static_cast<qint64>(len) - written);
        if (w < 0) return false;
        written += w;
    }
    s->flush();  // usually sends it all at once, without waiting
    const QDeadlineTimer deadline(ReadTimeout);
    // Waits until every byte has been handed on, all within one ReadTimeout. A dropped connection
    // or an expired deadline ends with false.
    while (s->bytesToWrite() > 0) {
        if (s->state() != QAbstractSocket::ConnectedState) return false;
        if (!s->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    }
    return true;
}

bool TInstrumentLink::ReadExact(Byte* dst, std::size_t len)
{
    QTcpSocket* s = TCPClient;
    // One deadline covers the whole read. With a ReadTimeout of 2000 and the first bytes arriving
    // after 1500 ms, 500 ms remain for the rest. A length of 0 returns true at once.
    const QDeadlineTimer deadline(ReadTimeout);
    std::size_t got = 0;
    while (got < len) {
        if (s->bytesAvailable() == 0) {
            if (s->state() != QAbstractSocket::ConnectedState) return false;
            const qint64 left = deadline.remainingTime();
            if (left == 0 || !s->waitForReadyRead(static_cast<int>(left))) {
                // The peer may have closed after sending the last bytes.
                if (s->bytesAvailable() == 0) return false;
            }
        }
        const qint64 r = s->read(reinterpret_cast<char*>(dst) + got, static_cast<qint64>(len - got));
        if (r < 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

void TInstrumentLink::Reconnect()
{
    TcpReconnect(*this);
}

void TInstrumentLink::ClearInput()
{
    if (TCPClient->bytesAvailable() > 0) TCPClient->readAll();
}

void TInstrumentLink::DrainInput()
{
    QTcpSocket* s = TCPClient;
    // Input is cleared as long as data keeps arriving within DrainQuietMs of the last chunk, but
    // never for longer than DrainMaxMs in all. This way the rest of a broken frame is gone before
    // the next request.
    const QDeadlineTimer total(Timeouts.DrainMaxMs);
    for (;;) {
        ClearInput();
        if (s->state() != QAbstractSocket::ConnectedState || total.hasExpired()) return;
        const int quiet = static_cast<int>(std::min<qint64>(Timeouts.DrainQuietMs, total.remainingTime()));
        if (!s->waitForReadyRead(quiet)) {
            ClearInput();
            return;
        }
    }
}

int GetAddressIpVersion(const QString& Host)
{
    QHostAddress address;
    // A host name is not an address and gives 0, as does any other protocol.
    if (!address.setAddress(Host.trimmed())) return 0;
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return 4;
    case QAbstractSocket::IPv6Protocol: return 6;
    default: return 0;
    }
}

bool TcpConnect(TInstrumentLink& Link, const QString& Host, Word Port)
{
    Link.Host = Host;
    Link.Port = Port;
    // Any earlier connection is closed first, even when the host is the same.
    CloseAndClear(Link);
    Link.IPVersion = GetAddressIpVersion(Host);
    Link.ConnectTimeout = Link.Timeouts.ConnectMs;
    if (!OpenConnection(Link)) return false;
    // After connecting, reads use ReadAfterConnectMs until the first transfer sets TransferMs.
    Link.ReadTimeout = Link.Timeouts.ReadAfterConnectMs;
    return true;
}

void TcpDisconnect(TInstrumentLink& Link)
{
    CloseAndClear(Link);
}

bool TcpIsConnected(TInstrumentLink& Link)
{
    return Link.IsConnected();
}

void TcpReconnect(TInstrumentLink& Link)
{
    // The host and port are those stored by TcpConnect.
    CloseAndClear(Link);
    // With the connect time-out in force: a failed transfer has set it to
    // the transfer's own.
    if (OpenConnection(Link)) return;
    // A failed reopen is reported through OnError when the link has one, otherwise in a message
    // box. The caller gets no result either way.
    const QString text = ErrorMessageText(tcpNotConnected);
    if (Link.OnError) {
        int answer = mrNone;
        Link.OnError(&Link, text, mbOK, answer);
    } else {
        GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK);
    }
}

int TcpTransfer(TInstrumentLink& Link, Byte& Flag, Byte TxLen, TTransferBuffer& Buffer)
{
    std::size_t rxLen = 0;
    return TcpTransfer(Link, Flag, TxLen, Buffer, rxLen);
}

int TcpTransfer(TInstrumentLink& Link, Byte& Flag, Byte TxLen, TTransferBuffer& Buffer, std::size_t& RxLen)
{
    using namespace FrameCodec;
    // RxLen is 0 on every failure.
    RxLen = 0;
    Link.SetReadTimeout(Link.Timeouts.TransferMs);
    Link.ConnectTimeout = Link.Timeouts.TransferMs;
    // An empty request, or one longer than MaxPayload, is refused with the same code as a closed
    // connection before anything is sent.
    if (!Link.IsConnected() || TxLen == 0 || TxLen > MaxPayload) return tcpNotConnected;

    // A reply that arrived after its request had already failed must not be
    // taken for the answer to this one.
    Link.ClearInput();
    const std::vector<Byte> request = EncodeFrame(Buffer.data(), TxLen, Flag == 1);
    if (!Link.Write(request.data(), request.size())) return FailTransfer(Link);

    Byte head[HeadSize];
    if (!Link.ReadExact(head, HeadSize)) return FailTransfer(Link);
    std::size_t n = 0;
    bool kind = false;
    if (!DecodeHead(head, n, kind)) {
        Link.DrainInput();
        return tcpFrameError;
    }
    // Flag now tells the caller the reply's kind, and PlxReadAllRecords reads a 1 as a reply code.
    Flag = kind ? 1 : 0;

    Byte rest[MaxPayload + TailSize];
    // The payload and tail are read in one go, sized by the length from the head.
    if (!Link.ReadExact(rest, n + TailSize)) return FailTransfer(Link);
    std::copy(rest, rest + n, Buffer.begin());
    const int result = CheckTail(rest, n, kind);
    if (result == frFrameError) {
        Link.DrainInput();
        return tcpFrameError;
    }
    // Any other tail result is returned as it is, with RxLen set to the payload length.
    RxLen = n;
    return result;
}
