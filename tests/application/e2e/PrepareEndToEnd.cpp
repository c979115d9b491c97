// Prepares a run of the real program: settings in the user's registry under
// the current XDG folders (so no wizard appears) and a data file of 65,535
// records from a Pellix of type 4.
//
// Usage: cvx_e2e_prepare <folder> [--week]  (writes <folder>/QTX5000--e2e.qdx, or with
// --week a week of hourly records as QTX5000--20240304T0000--20240311T0000.qdx)

#include "CorvantilexConfig.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // --week: the README's picture, a realistic week of hourly records.
    const bool week = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--week");
    const TCorvantilexBasicData data =
        week ? RawData::RealisticWeek(RawData::Time(2024, 3, 4, 1, 0)) : RawData::Generated(2, 4, 65535, 10);
    const QString name = week ? QStringLiteral("QTX5000--20240304T0000--20240311T0000.qdx") : QStringLiteral("QTX5000--e2e.qdx");
    if (WriteQdxFile(dir.filePath(name), data) != 0) {
        std::fprintf(stderr, "cannot write the data file\n");
        return 1;
    }
    TAppConfig settings;
    TAppConfigValues v;
    v.FZrsIp = QStringLiteral("localhost");
    v.FZrsPort = QStringLiteral("8008");
    v.FDataDirectory = dir.filePath(QStringLiteral("data"));
    v.FConfigDirectory = dir.filePath(QStringLiteral("conf"));
    v.FIcalDirectory = v.FDataDirectory;
    v.FReportDirectory = v.FDataDirectory;
    settings.SetValues(v);
    settings.Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
    if (!settings.SaveCurrentSettings()) {
        std::fprintf(stderr, "cannot save the settings\n");
        return 1;
    }
    return 0;
}
