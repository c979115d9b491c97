#pragma once
// The desktop's own programs.

#include <QString>
#include <QUrl>

#include <functional>

// Opens a file with the program the desktop associates with its type (a
// saved report in the spreadsheet program). False when none could be started.
bool OpenWithAssociatedProgram(const QString& path);

// Opens a web or mail address in the desktop's browser or mail program.
// When none could be started, the user is told so in a message box (a
// desktop without a browser says nothing of its own); the result is false
// then.
bool OpenAddressOrTell(const QUrl& url);

// The sentence that tells the user an address could not be opened.
QString AddressNotOpenedText(const QUrl& url);

// Replaces the desktop (tests): the opener gets every address and file URL
// and says whether a program took it; nullptr restores the desktop.
void SetDesktopOpener(std::function<bool(const QUrl&)> opener);
