// Seeds a fresh settings store for the demonstration laboratory
// (scripts/demo): the registration service on 127.0.0.1 at the given port,
// data, report and configuration folders inside the given folder, English,
// SI units. The first-run wizard then does not appear.
//
// Usage: cvx_demo_prepare <folder> <service port>
//        (HOME and the XDG folders must already point where the program
//        will look)

#include "SeedSettings.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <service port>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = false;
    const uint port = QString::fromLocal8Bit(argv[2]).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "not a port: %s\n", argv[2]);
        return 2;
    }
    if (!SeedUserSettings(dir, QStringLiteral("127.0.0.1"), QString::number(port))) {
        std::fprintf(stderr, "cannot save the settings\n");
        return 1;
    }
    return 0;
}
