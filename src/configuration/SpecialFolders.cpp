/*
 * Works out where the settings library keeps its files and where the program itself lives. Get
 * looks for an override of the requested folder first and otherwise asks QStandardPaths, with
 * paths under the home folder for when Qt returns nothing. Overrides and the executable's override
 * are file-level state shared by the setters and getters and read on every call. Every folder
 * result passes through stripSeparator, so callers always get it without a trailing "/".
 */
#include "SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// One slot per TSpecialFolder member, indexed by int(folder); an empty slot means the system's
// folder is used.
QString g_overrides[4];
QString g_exeOverride;

// Removes every trailing "/" but leaves a lone "/" alone, so "/tmp//" becomes "/tmp" while the
// root "/" stays a valid path.
QString stripSeparator(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

QString systemFolder(TSpecialFolder f)
{
    switch (f) {
    case TSpecialFolder::sfLocalAppData: {
        QString p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return p.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : p;
    }
    case TSpecialFolder::sfRoamingAppData: {
        QString p = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return p.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : p;
    }
    case TSpecialFolder::sfAllUsersAppData: {
        // The last system-wide configuration folder of $XDG_CONFIG_DIRS.
        const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Qt lists the user's writable folder first and the $XDG_CONFIG_DIRS entries after it;
        // walking from the end picks the last system folder, and "/etc/xdg" is used when only the
        // user's own folder is listed.
        const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (*it != own) return *it;
        return QStringLiteral("/etc/xdg");
    }
    case TSpecialFolder::sfUserDocuments: {
        QString p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return p.isEmpty() ? QDir::homePath() : p;
    }
    }
    // Reached only for a value outside the enum's members.
    return {};
}
}  // namespace

namespace SpecialFolders {

QString Get(TSpecialFolder folder)
{
    const QString& o = g_overrides[int(folder)];
    // An override passes through the same stripping, so "/data/" is returned as "/data".
    return stripSeparator(o.isEmpty() ? systemFolder(folder) : o);
}

void SetOverride(TSpecialFolder folder, const QString& path) { g_overrides[int(folder)] = path; }

QString ExePath()
{
    if (!g_exeOverride.isEmpty()) return g_exeOverride;
    return QCoreApplication::applicationFilePath();
}

QString ExeDir() { return stripSeparator(QFileInfo(ExePath()).absolutePath()); }

void SetExePathOverride(const QString& path) { g_exeOverride = path; }

QStringList Arguments()
{
    QStringList a = QCoreApplication::arguments();
    // The first argument is the program name; an empty list stays empty.
    if (!a.isEmpty()) a.removeFirst();
    return a;
}

}  // namespace SpecialFolders
