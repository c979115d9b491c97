// Prepares a run of the real program: settings in the user's registry under
// the current XDG folders (so no wizard appears) and a data file of 65,535
// records from a Pellix of type 4.
//
// Usage: cvx_e2e_prepare <folder> [<records>]  (writes <folder>/QTX5000--e2e.qdx;
// 65,535 records unless told)

#include "CorvantilexConfig.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"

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
    const int records = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 65535) : 65535;
    const TCorvantilexBasicData data = RawData::Generated(2, 4, records, 10);
    if (WriteQdxFile(dir.filePath(QStringLiteral("QTX5000--e2e.qdx")), data) != 0) {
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
