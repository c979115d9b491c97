#include "ProgramEntry.h"

#include "BuildInfo.h"
#include "GlobalDefinitions.h"

#include <QApplication>
#include <QMainWindow>

int RunCorvantilex(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvantilex"));
    QMainWindow window;
    ApplicationTitle = std::string("Tovek ") + BuildInfo::ProductName + " " + BuildInfo::ProductVersion;
    window.setWindowTitle(QString::fromStdString(ApplicationTitle));
    window.resize(1024, 700);
    window.show();
    const int rc = QApplication::exec();
    ApplicationTitle.clear();
    return rc;
}
