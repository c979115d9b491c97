#pragma once
// Runs the stand-in registration server (tests/fakes/python/regserver_standin.py)
// as a child process on 127.0.0.1 and talks to its control routes.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

class RegServerStandIn {
public:
    RegServerStandIn();
    ~RegServerStandIn();
    RegServerStandIn(const RegServerStandIn&) = delete;
    RegServerStandIn& operator=(const RegServerStandIn&) = delete;

    // Starts the script; false when it did not announce its port in time.
    bool Start(const QString& scriptPath);
    void Stop();
    quint16 Port() const { return m_port; }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Replaces the given keys: "devices", "faults", "set_rtc".
    bool Configure(const QJsonObject& config);
    // Convenience: a device record the server understands.
    static QJsonObject Device(const QString& id, const QString& name, int state = 1);
    // Every request except the control routes, in arrival order.
    QJsonArray Log();
    void ClearLog();
    QJsonArray Devices();

private:
    QByteArray Call(const QString& method, const QString& path, const QByteArray& body = QByteArray());

    QProcess m_process;
    quint16 m_port = 0;
};
