#pragma once
// The parts of Qt Network that the instrument link and the registration
// service's client use, from a module of their own (libcvx_net.so beside the
// executable) that is loaded the first time a link or the client is made:
// the program's start loads neither Qt Network nor the Kerberos and proxy
// libraries it brings. The TCP client and an HTTP reply are handed out as
// the QIODevice they are; what only a socket or a reply knows goes through
// these functions.

#include <QtGlobal>

class QIODevice;
class QObject;
class QString;
class QUrl;

struct TNetApi {
    // A TCP client, child of parent, that never goes through a proxy.
    QIODevice* (*NewTcpClient)(QObject* parent);
    // Starts connecting; ipVersion 4 or 6 takes that family, 0 either.
    void (*ConnectToHost)(QIODevice* client, const QString& host, quint16 port, int ipVersion);
    bool (*WaitForConnected)(QIODevice* client, int ms);
    // Small frames go out at once, not gathered.
    void (*SetLowDelay)(QIODevice* client);
    bool (*IsConnected)(QIODevice* client);
    bool (*IsUnconnected)(QIODevice* client);
    // Writes what it can of the buffered bytes without waiting.
    void (*Flush)(QIODevice* client);
    void (*DisconnectFromHost)(QIODevice* client);
    bool (*WaitForDisconnected)(QIODevice* client, int ms);
    // Closes at once and throws away what was received.
    void (*Abort)(QIODevice* client);
    // 4 or 6 for an address text of that family, 0 for anything else.
    int (*AddressIpVersion)(const QString& text);

    // An HTTP client, child of parent, that never goes through a proxy.
    QObject* (*NewHttpClient)(QObject* parent);
    // Starts a GET, or a POST of an empty JSON body, following no
    // redirection; the reply signals finished().
    QIODevice* (*HttpRequest)(QObject* client, const QUrl& url, bool post);
    bool (*ReplyFinished)(QIODevice* reply);
    void (*AbortReply)(QIODevice* reply);
    // The reply's HTTP status, 0 when none came.
    int (*ReplyStatus)(QIODevice* reply);
    // The transfer failed (the status may still tell why).
    bool (*ReplyFailed)(QIODevice* reply);
};

// The module's entry point, looked up by this name, and its file.
#define CVX_NET_API_ENTRY "CvxNetApi"
#define CVX_NET_MODULE_FILE "libcvx_net.so"
extern "C" const TNetApi* CvxNetApi();

// Loads the module once; throws std::runtime_error when it cannot.
const TNetApi& NetApi();
