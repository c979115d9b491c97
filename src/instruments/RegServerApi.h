#pragma once
// Client of the registration server's HTTP interface: setting an
// instrument's clock through the service and reserving the instrument again
// afterwards. Every call waits at most its time-out; a transport failure,
// an HTTP error status or an unreadable reply comes back as a result with an
// empty ErrorCode and a message in ErrorText, never as success.

#include "InstrumentTypes.h"
#include "TcpIpAccess.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

struct TApiError {
    QString ErrorCode;  // JSON text of "Error code" ("0" is success); empty when no reply was read
    QString ErrorText;  // JSON text of "Error" (with its quotes), or the failure message
};

struct TSetRtcResult {
    TApiError Error;
    QString UtcOffset;  // JSON text of "UTC offset"
    QString Wait;       // JSON text of "Wait": seconds until the instrument can be reserved again
};

struct TRegServerTimeouts {
    int requestMs = 10000;  // per HTTP call
    void SetRequestMs(int ms) { requestMs = ms; }
};

// "http://host:port"; an IPv6 address gets its brackets.
QString RegServerBaseUrl(const QString& host, int port);

class TdmRegServerApi : public QObject {
    Q_OBJECT
public:
    explicit TdmRegServerApi(QObject* parent = nullptr);
    ~TdmRegServerApi() override;

    // Link (when given) is the instrument's connection, closed before the
    // instrument is given free.
    TSetRtcResult SetRtc(const TInstrument& Instrument, TInstrumentLink* Link = nullptr);
    TApiError Reserve(const TInstrument& Instrument);

    TRegServerTimeouts& Timeouts() { return m_timeouts; }
    // Closes the instrument's TCP connection before it is given free, in
    // place of closing the link SetRtc was given (tests).
    void SetDisconnect(std::function<void()> disconnect) { m_disconnect = std::move(disconnect); }

    // The JSON text of a reply value: a number as its digits, a text with
    // its double quotes; empty when the key is missing.
    static QString JsonText(const QJsonObject& obj, const QString& key);

private:
    struct Reply {
        bool ok = false;
        QString failure;  // translated message when !ok
        QJsonObject json;
    };
    Reply Request(const QString& method, const QString& baseUrl, const QString& path, const QString& who,
                  bool readJson);

    QNetworkAccessManager* m_nam = nullptr;
    TRegServerTimeouts m_timeouts;
    std::function<void()> m_disconnect;
};
