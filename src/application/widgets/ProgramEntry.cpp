#include "ProgramEntry.h"

#include "ApplicationVersionHelper.h"
#include "AsciiExport.h"
#include "Errors.h"
#include "GlobalDefinitions.h"
#include "Localizer.h"
#include "PhysicalUnits.h"
#include "QtPrompts.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>

std::string ApplicationTitleFromVersion(const TVersionInfo& version)
{
    return "Tovek " + version.DoGetString("ProductName") + " " + version.DoGetString("ProductVersion");
}

int RunCorvantilex(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantilex"));

    // Program-wide objects, owned by the application object.
    auto* localizer = new Localizer(&app);
    localizer->LoadCatalogue(QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("Corvantilex_Languages.i18n")));
    new TdmErrors(&app);
    new TdmPhysicalUnits(&app);
    new TdmAsciiExport(&app);
    // Every box of the program from here on is a real dialog.
    QtPrompts prompts;
    SetPrompts(&prompts);

    QMainWindow window;
    ApplicationTitle = ApplicationTitleFromVersion(GetAppVersionInfo());
    window.setWindowTitle(QString::fromStdString(ApplicationTitle));
    window.resize(1024, 700);
    window.show();
    const int rc = QApplication::exec();
    ApplicationTitle.clear();
    SetPrompts(nullptr);
    return rc;
}
