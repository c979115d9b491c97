#include "RegServerStandIn.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

RegServerStandIn::RegServerStandIn() = default;

RegServerStandIn::~RegServerStandIn() { Stop(); }

bool RegServerStandIn::Start(const QString& scriptPath)
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    // "-u" makes python's output unbuffered, so the PORT line reaches this pipe as soon as the
    // script prints it.
    m_process.setArguments({QStringLiteral("-u"), scriptPath});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) return false;
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer;
    while (clock.elapsed() < 10000) {
        // Waits in 200 ms steps within the 10 s budget; a child that exits before announcing its
        // port ends the wait at once with false.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(200)) {
            if (m_process.state() == QProcess::NotRunning) return false;  // died before announcing
            continue;
        }
        buffer += m_process.readLine();
        // readLine may hand back only part of a line, so the pieces gather in buffer until the
        // newline arrives; lines other than PORT are dropped.
        if (buffer.endsWith('\n')) {
            const QByteArray line = buffer.trimmed();
            buffer.clear();
            if (line.startsWith("PORT ")) {
                // A port that does not parse becomes 0, so Start then returns false.
                m_port = quint16(line.mid(5).toUInt());
                return m_port != 0;
            }
        }
    }
    return false;
}

void RegServerStandIn::Stop()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    // stdin is closed first, and the child is killed only if it has not exited within 3 s.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QByteArray RegServerStandIn::Call(const QString& method, const QString& path, const QByteArray& body)
{
    QNetworkAccessManager nam;
    // No proxy is used, so a proxy set in the environment cannot intercept the loopback request.
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(BaseUrl() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Any method other than "POST" is sent as GET.
    QNetworkReply* reply = method == QLatin1String("POST") ? nam.post(req, body) : nam.get(req);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(10000);
    loop.exec();
    QByteArray out;
    // On timeout the reply is aborted and the empty result goes back to the caller.
    if (reply->isFinished()) out = reply->readAll();
    else reply->abort();
    reply->deleteLater();
    return out;
}

bool RegServerStandIn::Configure(const QJsonObject& config)
{
    const QByteArray r = Call(QStringLiteral("POST"), QStringLiteral("/control/config"),
                              QJsonDocument(config).toJson(QJsonDocument::Compact));
    // Returns false for an empty or non-JSON reply, or for one whose "ok" is missing or not true.
    return QJsonDocument::fromJson(r).object().value(QStringLiteral("ok")).toBool();
}

QJsonObject RegServerStandIn::Device(const QString& id, const QString& name, int state)
{
    return QJsonObject{{"id", id}, {"name", name}, {"state", state}, {"family", 1}, {"type", 1},
                       {"ip", "127.0.0.1"}, {"port", 0}, {"host", "localhost"}, {"serial_number", 0}};
}

QJsonArray RegServerStandIn::Log()
{
    return QJsonDocument::fromJson(Call(QStringLiteral("GET"), QStringLiteral("/control/log"))).array();
}

void RegServerStandIn::ClearLog() { Call(QStringLiteral("POST"), QStringLiteral("/control/clear_log"), "{}"); }

QJsonArray RegServerStandIn::Devices()
{
    return QJsonDocument::fromJson(Call(QStringLiteral("GET"), QStringLiteral("/control/devices"))).array();
}
