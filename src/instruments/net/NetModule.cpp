// Qt Network for the instrument link and the registration service's client,
// loaded when first needed (NetApi.h).
#include "NetApi.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

namespace {

// Unchecked casts: a client must come from NewTcpClient and a reply from HttpRequest, or the calls
// below act on the wrong type.
QTcpSocket* Socket(QIODevice* client) { return static_cast<QTcpSocket*>(client); }
QNetworkReply* Reply(QIODevice* reply) { return static_cast<QNetworkReply*>(reply); }

// Maps a plain version number to Qt's protocol: 4 and 6 pin the address family, and any other
// value, 0 included, lets Qt use either.
QAbstractSocket::NetworkLayerProtocol ProtocolOf(int ipVersion)
{
    switch (ipVersion) {
    case 4: return QAbstractSocket::IPv4Protocol;
    case 6: return QAbstractSocket::IPv6Protocol;
    default: return QAbstractSocket::AnyIPProtocol;
    }
}

// The parent owns the socket through Qt's object tree; NoProxy makes it connect straight to the
// instrument whatever proxy the application sets.
QIODevice* NewTcpClient(QObject* parent)
{
    auto* s = new QTcpSocket(parent);
    s->setProxy(QNetworkProxy::NoProxy);
    return s;
}

// Only starts connecting and returns at once, so a caller follows it with WaitForConnected before
// writing.
void ConnectToHost(QIODevice* client, const QString& host, quint16 port, int ipVersion)
{
    Socket(client)->connectToHost(host, port, QIODevice::ReadWrite, ProtocolOf(ipVersion));
}

bool WaitForConnected(QIODevice* client, int ms) { return Socket(client)->waitForConnected(ms); }
// LowDelayOption turns off Nagle batching, so a short request frame is sent at once rather than
// held back.
void SetLowDelay(QIODevice* client) { Socket(client)->setSocketOption(QAbstractSocket::LowDelayOption, 1); }
bool IsConnected(QIODevice* client) { return Socket(client)->state() == QAbstractSocket::ConnectedState; }
bool IsUnconnected(QIODevice* client) { return Socket(client)->state() == QAbstractSocket::UnconnectedState; }
void Flush(QIODevice* client) { Socket(client)->flush(); }
void DisconnectFromHost(QIODevice* client) { Socket(client)->disconnectFromHost(); }
bool WaitForDisconnected(QIODevice* client, int ms) { return Socket(client)->waitForDisconnected(ms); }
void Abort(QIODevice* client) { Socket(client)->abort(); }

// Returns 4 or 6 for a literal address, and 0 both for text that is no address, such as a host
// name, and for any other protocol.
int AddressIpVersion(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text)) return 0;
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return 4;
    case QAbstractSocket::IPv6Protocol: return 6;
    default: return 0;
    }
}

QObject* NewHttpClient(QObject* parent)
{
    auto* nam = new QNetworkAccessManager(parent);
    nam->setProxy(QNetworkProxy::NoProxy);
    return nam;
}

// Redirects are not followed, so a 3xx status reaches ReplyStatus as it came; a POST sends an
// empty body with a JSON content type.
QIODevice* HttpRequest(QObject* client, const QUrl& url, bool post)
{
    auto* nam = static_cast<QNetworkAccessManager*>(client);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!post) return nam->get(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return nam->post(request, QByteArray());
}

bool ReplyFinished(QIODevice* reply) { return Reply(reply)->isFinished(); }
void AbortReply(QIODevice* reply) { Reply(reply)->abort(); }
// Gives 0 when no HTTP status arrived, as toInt on the empty attribute yields 0.
int ReplyStatus(QIODevice* reply) { return Reply(reply)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
bool ReplyFailed(QIODevice* reply) { return Reply(reply)->error() != QNetworkReply::NoError; }

}  // namespace

// C linkage and default visibility let a loader find this table by name; the static table is built
// once, and its entries must stay in the order of TNetApi's fields.
extern "C" __attribute__((visibility("default"))) const TNetApi* CvxNetApi()
{
    static const TNetApi api{
        &NewTcpClient,  &ConnectToHost,      &WaitForConnected,    &SetLowDelay,   &IsConnected,
        &IsUnconnected, &Flush,              &DisconnectFromHost,  &WaitForDisconnected, &Abort,
        &AddressIpVersion, &NewHttpClient,   &HttpRequest,         &ReplyFinished, &AbortReply,
        &ReplyStatus,   &ReplyFailed,
    };
    return &api;
}
