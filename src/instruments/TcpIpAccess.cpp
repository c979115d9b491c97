#include "TcpIpAccess.h"

#include "FrameCodec.h"
#include "Localizer.h"
#include "Prompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

#include <vector>

TTcpTimeouts& TcpTimeouts()
{
    static TTcpTimeouts timeouts;
    return timeouts;
}

namespace {
QPointer<TTcpIpForm> g_form;

QAbstractSocket::NetworkLayerProtocol ProtocolOf(int ipVersion)
{
    switch (ipVersion) {
    case 4: return QAbstractSocket::IPv4Protocol;
    case 6: return QAbstractSocket::IPv6Protocol;
    default: return QAbstractSocket::AnyIPProtocol;
    }
}

QTcpSocket* Client()
{
    return TcpIpForm()->TCPClient;
}

bool Connected()
{
    return Client()->state() == QAbstractSocket::ConnectedState;
}

// Closes the connection and throws away what was received.
void CloseAndClear()
{
    QTcpSocket* s = Client();
    if (s->state() != QAbstractSocket::UnconnectedState) {
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState && !s->waitForDisconnected(TcpTimeouts().DisconnectMs))
            s->abort();
    }
    s->abort();  // also empties the read buffer
}

bool OpenConnection()
{
    TTcpIpForm* form = TcpIpForm();
    QTcpSocket* s = form->TCPClient;
    if (form->Host.trimmed().isEmpty()) return false;
    s->connectToHost(form->Host.trimmed(), form->Port, QIODevice::ReadWrite, ProtocolOf(form->IPVersion));
    if (!s->waitForConnected(form->ConnectTimeout)) {
        s->abort();
        return false;
    }
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return s->state() == QAbstractSocket::ConnectedState;
}

// The failed transfer: reconnect once and report no response.
int FailTransfer()
{
    TcpReconnect();
    return tcpNoResponse;
}
}  // namespace

TTcpIpForm::TTcpIpForm(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TcpIpForm"));
    TCPClient = new QTcpSocket(this);
    TCPClient->setObjectName(QStringLiteral("TCPClient"));
    // An instrument answers on the local network: a proxy configured for the
    // rest of the program must never carry its frames.
    TCPClient->setProxy(QNetworkProxy::NoProxy);
    ConnectTimeout = TcpTimeouts().ConnectMs;
    ReadTimeout = TcpTimeouts().ReadMs;
    if (!g_form) g_form = this;
}

TTcpIpForm::~TTcpIpForm()
{
    if (TCPClient) TCPClient->abort();
}

QString TTcpIpForm::Caption() const
{
    return Tr("Connection via TCP/IP");
}

TTcpIpForm* TcpIpForm()
{
    if (!g_form) g_form = new TTcpIpForm(QCoreApplication::instance());
    return g_form;
}

int GetAddressIpVersion(const QString& Host)
{
    QHostAddress address;
    if (!address.setAddress(Host.trimmed())) return 0;
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return 4;
    case QAbstractSocket::IPv6Protocol: return 6;
    default: return 0;
    }
}

bool TcpConnect(const QString& Host, Word Port)
{
    TTcpIpForm* form = TcpIpForm();
    form->Host = Host;
    form->Port = Port;
    CloseAndClear();
    form->IPVersion = GetAddressIpVersion(Host);
    form->ConnectTimeout = TcpTimeouts().ConnectMs;
    if (!OpenConnection()) return false;
    form->ReadTimeout = TcpTimeouts().ReadAfterConnectMs;
    return true;
}

void TcpDisconnect()
{
    CloseAndClear();
}

bool TcpIsConnected()
{
    return Connected();
}

void TcpReconnect()
{
    TTcpIpForm* form = TcpIpForm();
    CloseAndClear();
    // With the connect time-out in force: a failed transfer has set it to
    // the transfer's own.
    if (OpenConnection()) return;
    const QString text = ErrorMessageText(tcpNotConnected);
    if (form->OnError) {
        int answer = mrNone;
        form->OnError(form, text, mbOK, answer);
    } else {
        GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK);
    }
}

void TcpSetReadTimeout(int ms)
{
    TcpIpForm()->ReadTimeout = ms;
}

int TcpReadTimeout()
{
    return TcpIpForm()->ReadTimeout;
}

bool TcpWrite(const Byte* data, std::size_t len)
{
    QTcpSocket* s = Client();
    if (!Connected()) return false;
    qint64 written = 0;
    while (written < static_cast<qint64>(len)) {
        const qint64 w = s->write(reinterpret_cast<const char*>(data) + written, static_cast<qint64>(len) - written);
        if (w < 0) return false;
        written += w;
    }
    s->flush();  // usually sends it all at once, without waiting
    const QDeadlineTimer deadline(TcpIpForm()->ReadTimeout);
    while (s->bytesToWrite() > 0) {
        if (s->state() != QAbstractSocket::ConnectedState) return false;
        if (!s->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    }
    return true;
}

bool TcpReadExact(Byte* dst, std::size_t len)
{
    QTcpSocket* s = Client();
    const QDeadlineTimer deadline(TcpIpForm()->ReadTimeout);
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

void TcpClearInput()
{
    QTcpSocket* s = Client();
    if (s->bytesAvailable() > 0) s->readAll();
}

void TcpDrainInput()
{
    QTcpSocket* s = Client();
    const QDeadlineTimer total(TcpTimeouts().DrainMaxMs);
    for (;;) {
        TcpClearInput();
        if (s->state() != QAbstractSocket::ConnectedState || total.hasExpired()) return;
        const int quiet = static_cast<int>(std::min<qint64>(TcpTimeouts().DrainQuietMs, total.remainingTime()));
        if (!s->waitForReadyRead(quiet)) {
            TcpClearInput();
            return;
        }
    }
}

int TcpTransfer(Byte& Flag, Byte TxLen, TTransferBuffer& Buffer)
{
    std::size_t rxLen = 0;
    return TcpTransfer(Flag, TxLen, Buffer, rxLen);
}

int TcpTransfer(Byte& Flag, Byte TxLen, TTransferBuffer& Buffer, std::size_t& RxLen)
{
    using namespace FrameCodec;
    RxLen = 0;
    TTcpIpForm* form = TcpIpForm();
    form->ReadTimeout = TcpTimeouts().TransferMs;
    form->ConnectTimeout = TcpTimeouts().TransferMs;
    if (!Connected() || TxLen == 0 || TxLen > MaxPayload) return tcpNotConnected;

    // A reply that arrived after its request had already failed must not be
    // taken for the answer to this one.
    TcpClearInput();
    const std::vector<Byte> request = EncodeFrame(Buffer.data(), TxLen, Flag == 1);
    if (!TcpWrite(request.data(), request.size())) return FailTransfer();

    Byte head[HeadSize];
    if (!TcpReadExact(head, HeadSize)) return FailTransfer();
    std::size_t n = 0;
    bool kind = false;
    if (!DecodeHead(head, n, kind)) {
        TcpDrainInput();
        return tcpFrameError;
    }
    Flag = kind ? 1 : 0;

    Byte rest[MaxPayload + TailSize];
    if (!TcpReadExact(rest, n + TailSize)) return FailTransfer();
    std::copy(rest, rest + n, Buffer.begin());
    const int result = CheckTail(rest, n, kind);
    if (result == frFrameError) {
        TcpDrainInput();
        return tcpFrameError;
    }
    RxLen = n;
    return result;
}
