#include "DesktopServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool OpenWithAssociatedProgram(const QString& path)
{
    // A local file URL: the name is never read as a command or a web address.
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}
