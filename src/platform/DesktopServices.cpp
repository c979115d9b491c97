/*
 * Opens files and addresses through a replaceable opener function or, when none is set, through
 * Qt's desktop services. OpenWithAssociatedProgram and OpenAddressOrTell both go through the
 * internal Open routine. OpenAddressOrTell adds a warning box with AddressNotOpenedText when
 * opening fails.
 */
#include "DesktopServices.h"

#include "Format.h"
#include "Localizer.h"
#include "Prompts.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

std::function<bool(const QUrl&)>& DesktopOpener()
{
    // Empty until SetDesktopOpener stores a function; setting nullptr empties it again.
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool Open(const QUrl& url)
{
    if (DesktopOpener()) return DesktopOpener()(url);
    return QDesktopServices::openUrl(url);
}

}  // namespace

void SetDesktopOpener(std::function<bool(const QUrl&)> opener) { DesktopOpener() = std::move(opener); }

bool OpenWithAssociatedProgram(const QString& path)
{
    // A local file URL: the name is never read as a command or a web address.
    const QFileInfo info(path);
    // Directories and paths that do not exist are refused before any program is asked.
    if (!info.isFile()) return false;
    return Open(QUrl::fromLocalFile(info.absoluteFilePath()));
}

QString AddressNotOpenedText(const QUrl& url)
{
    // The scheme is compared without case, so MAILTO: also gets the e-mail sentence.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
        return Format(Tr("No e-mail program could be started to write to %s. Please install one, or write to the "
                         "address from the e-mail program you use."),
                      {url.path()});
    return Format(Tr("No web browser could be started to open %s. Please install one, or open the address in the "
                     "browser you use."),
                  {url.toString()});
}

bool OpenAddressOrTell(const QUrl& url)
{
    if (Open(url)) return true;
    // Warns the user, then reports the failure to the caller.
    GetPrompts().MessageDlg(AddressNotOpenedText(url), TMsgDlgType::mtWarning, mbOK, mbOK);
    return false;
}
