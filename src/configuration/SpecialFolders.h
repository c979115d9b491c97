#pragma once
// The folders the settings library keeps its files in, and the program's own
// path. On Linux the three application-data folders of the settings map to
// the XDG folders, three distinct places:
//   local      $XDG_DATA_HOME    (~/.local/share)  stays on this computer
//   roaming    $XDG_CONFIG_HOME  (~/.config)       follows the user's profile
//   all users  the system XDG configuration folder (/etc/xdg)
// Measurement data go to a folder the user sees in the file manager: the
// documents folder (~/Documents), not a hidden one.
// Every folder and the executable's path can be replaced (tests, portable
// installations). Folders are returned without a trailing separator.

#include <QString>
#include <QStringList>

enum class TSpecialFolder { sfLocalAppData, sfRoamingAppData, sfAllUsersAppData, sfUserDocuments };

namespace SpecialFolders {
QString Get(TSpecialFolder folder);
// An empty path restores the system's folder.
void SetOverride(TSpecialFolder folder, const QString& path);

// The running program's own file and its folder (without trailing separator).
QString ExePath();
QString ExeDir();
void SetExePathOverride(const QString& path);  // empty restores the real one

// The command-line arguments after the program name.
QStringList Arguments();
}  // namespace SpecialFolders
