#pragma once
// The one private temporary folder of this process (created on first use,
// removed when the process ends). Temporary files never get fixed names in a
// shared folder.

#include <QString>

// Absolute path of the folder; empty when it could not be created.
QString ProcessTempFolder();
// A new, not yet existing file name in that folder: prefix + unique part + suffix.
QString NewTempFileName(const QString& prefix, const QString& suffix);
