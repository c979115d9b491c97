// Prepares a run of the real program: settings in the user's registry under
// the current XDG folders (so no wizard appears) and a data file of 65,535
// records from a Pellix of type 4.
//
// Usage: cvx_e2e_prepare <folder> [--week | <records>]  (writes <folder>/QTX5000--e2e.qdx
// with 65,535 records or the number given, or with --week a week of hourly
// records as QTX5000--20240304T0000--20240311T0000.qdx)

#include "OlderFileFormats.h"
#include "RawDataBuilders.h"
#include "SeedSettings.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
    const int records = argc > 2 && !week ? std::clamp(std::atoi(argv[2]), 1, 65535) : 65535;
    const TCorvantilexBasicData data =
        week ? RawData::RealisticWeek(RawData::Time(2024, 3, 4, 1, 0)) : RawData::Generated(2, 4, records, 10);
    const QString name = week ? QStringLiteral("QTX5000--20240304T0000--20240311T0000.qdx") : QStringLiteral("QTX5000--e2e.qdx");
    if (WriteQdxFile(dir.filePath(name), data) != 0) {
        std::fprintf(stderr, "cannot write the data file\n");
        return 1;
    }
    if (!SeedUserSettings(dir, QStringLiteral("localhost"), QStringLiteral("8008"))) {
        std::fprintf(stderr, "cannot save the settings\n");
        return 1;
    }
    return 0;
}
