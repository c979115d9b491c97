/*
 * Calls the registration server over HTTP to set an instrument's clock and to reserve the
 * instrument again. Request builds the URL from a checked base address and a percent-encoded path,
 * and sends either a GET or an empty POST. It waits in a local event loop until the reply finishes
 * or the time-out fires, and it turns transport failures, non-2xx statuses and non-object JSON
 * into a translated failure text. SetRtc closes the instrument's connection, frees the device and
 * asks for set-rtc, while Reserve reserves the device in the caller's name. Both read the reply's
 * error fields through ReadApiError and JsonText.
 */
#include "RegServerApi.h"

#include "Localizer.h"
#include "TcpIpAccess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRegServerApi, "corvantilex.regserver")

QString RegServerBaseUrl(const QString& host, int port)
{
    QString h = host.trimmed();
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return QStringLiteral("http://%1:%2").arg(h).arg(port);
}

// The access manager is a child of this object and is deleted with it.
TdmRegServerApi::TdmRegServerApi(QObject* parent) : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    // The service runs on this computer or in the lab network; a proxy from
    // the environment would only stand in its way.
    m_nam->setProxy(QNetworkProxy::NoProxy);
}

TdmRegServerApi::~TdmRegServerApi() = default;

QString TdmRegServerApi::JsonText(const QJsonObject& obj, const QString& key)
{
    if (!obj.contains(key)) return QString();
    // Serialise the value on its own: numbers keep their digits, texts their
    // quotes and escapes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{obj.value(key)}).toJson(QJsonDocument::Compact);
    // The array is written as [value], and dropping its first and last byte leaves the value
    // alone: 3 gives 3, and the text ab gives "ab" with its quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

TdmRegServerApi::Reply TdmRegServerApi::Request(const QString& method, const QString& baseUrl, const QString& path,
                                                const QString& who, bool readJson)
{
    Reply out;
    // The base address is "http://host:port" and nothing more: a configured
    // host holding "/", "@", "?" or "#" would otherwise send the request
    // somewhere else.
    QUrl url(baseUrl, QUrl::StrictMode);
    const QString basePath = url.path();
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!basePath.isEmpty() && basePath != QLatin1String("/"))) {
        out.failure = Tr("The address of the registration server is not valid: %s").replace("%s", baseUrl);
        return out;
    }
    url.setPath(QLatin1Char('/') + path, QUrl::StrictMode);
    // A null who sends no query. An empty but non-null who still sends who= with nothing after it.
    if (!who.isNull())
        url.setQuery(QStringLiteral("who=") + QString::fromLatin1(QUrl::toPercentEncoding(who)), QUrl::StrictMode);

    QNetworkRequest request(url);
    // Redirects are not followed, so a 3xx answer falls through to the status check and is
    // reported as that HTTP status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply;
    if (method == QLatin1String("POST")) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = m_nam->post(request, QByteArray());
    } else {
        reply = m_nam->get(request);
    }

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeouts.requestMs);
    // The loop quits on finish or on time-out. User input is held back while it runs, but timers
    // and network events go on. A reply that has already finished skips the wait.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!reply->isFinished()) {
        // Disconnecting first keeps the abort's finished signal from reaching the loop. The reply
        // itself is deleted later by the event loop.
        disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        reply->deleteLater();
        out.failure = Tr("The registration server did not answer in time.");
        return out;
    }
    // The status is 0 when no HTTP answer arrived, which separates an unreachable server from an
    // HTTP error status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    if (error != QNetworkReply::NoError && status == 0) {
        // Qt's words ("Connection refused") are for the log; the user reads
        // what to do.
        qCWarning(lcRegServerApi).noquote() << "registration server not reached:" << url.toDisplayString() << errorString;
        out.failure = Tr("The registration server could not be reached. Make sure the Tovek Registration Server "
                         "Service is running, then try again.");
        return out;
    }
    // An HTTP error status that came with a network error code also lands here, since its status
    // is not 0.
    if (status < 200 || status >= 300) {
        out.failure = Tr("The registration server answered with HTTP status %d.").replace("%d", QString::number(status));
        return out;
    }
    // Without readJson the body is ignored, and the status alone decides success.
    if (readJson) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            out.failure = Tr("The registration server sent a reply that is not a JSON object.");
            return out;
        }
        out.json = doc.object();
    }
    out.ok = true;
    return out;
}

namespace {

QString Missing(const QString& key)
{
    return Tr("The reply of the registration server lacks \"%s\".").replace("%s", key);
}

// Takes "Error code" and "Error"; false (with a message) when either is missing.
bool ReadApiError(const QJsonObject& json, TApiError& error)
{
    const QString code = TdmRegServerApi::JsonText(json, QStringLiteral("Error code"));
    const QString text = TdmRegServerApi::JsonText(json, QStringLiteral("Error"));
    // Both fields must be present and non-empty. ErrorCode is cleared on failure, so callers see
    // the same empty code as for a transport failure.
    if (code.isEmpty() || text.isEmpty()) {
        error.ErrorCode.clear();
        error.ErrorText = Missing(code.isEmpty() ? QStringLiteral("Error code") : QStringLiteral("Error"));
        return false;
    }
    error.ErrorCode = code;
    error.ErrorText = text;
    return true;
}

// One path segment, whatever the id holds: "/", "?", "#", "%" and blanks are
// encoded.
QString PathId(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// An id that cannot be one path segment: empty, or "." and "..", which every
// HTTP stack (ours included, encoded or not) reads as a step to another route.
bool UnsendableId(const QString& id)
{
    // These ids are checked apart from PathId, because percent-encoding leaves "." and ".."
    // unchanged.
    return id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..");
}

QString UnsendableIdText(const QString& id)
{
    return Tr("The device ID \"%s\" cannot be sent to the registration server.").replace("%s", id);
}

}  // namespace

TSetRtcResult TdmRegServerApi::SetRtc(const TInstrument& Instrument, TInstrumentLink* Link)
{
    TSetRtcResult result;
    // Both ids are checked before the connection is closed or anything is sent.
    for (const QString& id : {Instrument.DevId, Instrument.InstrId})
        if (UnsendableId(id)) {
            result.Error.ErrorText = UnsendableIdText(id);
            return result;
        }
    // The service must reach the instrument itself.
    if (m_disconnect)
        m_disconnect();
    else if (Link)
        TcpDisconnect(*Link);
    // The body of the free call is not read, so a 2xx status is enough. A failure here returns
    // before set-rtc is sent.
    Reply freed = Request(QStringLiteral("GET"), Instrument.BaseUrl,
                          QStringLiteral("list/") + PathId(Instrument.DevId) + QStringLiteral("/free"), QString(), false);
    if (!freed.ok) {
        result.Error.ErrorText = freed.failure;
        return result;
    }
    Reply set = Request(QStringLiteral("POST"), Instrument.BaseUrl,
                        QStringLiteral("instruments/") + PathId(Instrument.InstrId) + QStringLiteral("/set-rtc"),
                        QString(), true);
    if (!set.ok) {
        result.Error.ErrorText = set.failure;
        return result;
    }
    if (!ReadApiError(set.json, result.Error)) return result;
    // ErrorCode holds JSON text, so only a numeric 0 matches, and a quoted "0" would not. The
    // clock fields are read only on success and stay empty when missing.
    if (result.Error.ErrorCode == QLatin1String("0")) {
        result.UtcOffset = JsonText(set.json, QStringLiteral("UTC offset"));
        result.Wait = JsonText(set.json, QStringLiteral("Wait"));
    }
    return result;
}

TApiError TdmRegServerApi::Reserve(const TInstrument& Instrument)
{
    TApiError error;
    if (UnsendableId(Instrument.DevId)) {
        error.ErrorText = UnsendableIdText(Instrument.DevId);
        return error;
    }
    // The who text joins app, user and host with " - " and goes out percent-encoded in the query.
    const QString who = QStringLiteral("%1 - %2 - %3")
                            .arg(Instrument.Blocker.App, Instrument.Blocker.User, Instrument.Blocker.Host);
    Reply r = Request(QStringLiteral("GET"), Instrument.BaseUrl,
                      QStringLiteral("list/") + PathId(Instrument.DevId) + QStringLiteral("/reserve"), who, true);
    if (!r.ok) {
        error.ErrorText = r.failure;
        return error;
    }
    // The return value is not needed here: on a missing field, ReadApiError has already written
    // the message into error and left the code empty.
    ReadApiError(r.json, error);
    return error;
}

