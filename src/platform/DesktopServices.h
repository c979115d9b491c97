#pragma once
// The desktop's own programs.

#include <QString>

// Opens a file with the program the desktop associates with its type (a
// saved report in the spreadsheet program). False when none could be started.
bool OpenWithAssociatedProgram(const QString& path);
