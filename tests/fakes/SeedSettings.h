#pragma once
// Settings in the user's store (under the current HOME and XDG folders) as a
// finished first-run wizard leaves them, so that the program starts without
// the wizard: the registration service at zrsIp:zrsPort, the data, report
// and calendar folders in dir/data, the configuration folder dir/conf, and
// the program's own report template beside the running executable (the
// seeding programs sit beside the program).
// Header only: the programs that use it link the settings library anyway.

#include "CorvantilexConfig.h"
#include "SpecialFolders.h"

#include <QDir>
#include <QString>

inline bool SeedUserSettings(const QDir& dir, const QString& zrsIp, const QString& zrsPort)
{
    TAppConfig settings;
    TAppConfigValues v;
    v.FZrsIp = zrsIp;
    v.FZrsPort = zrsPort;
    v.FDataDirectory = dir.filePath(QStringLiteral("data"));
    v.FConfigDirectory = dir.filePath(QStringLiteral("conf"));
    v.FIcalDirectory = v.FDataDirectory;
    v.FReportDirectory = v.FDataDirectory;
    v.FTemplate = SpecialFolders::ExeDir() + QStringLiteral("/Templates/tmp-report.xlsx");
    settings.SetValues(v);
    settings.Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
    return settings.SaveCurrentSettings();
}
