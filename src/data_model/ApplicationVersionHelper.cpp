/*
 * Reads the version information from the executable's path and keeps it in a container that is
 * made a child of the application object, so later calls find it again and Qt frees it with the
 * application.
 */
#include "ApplicationVersionHelper.h"

#include <QCoreApplication>

TApplicationVersionContainer::TApplicationVersionContainer(QObject* owner) : QObject(owner)
{
    // With no application object the path cannot be asked from Qt, so the Linux link to the
    // running executable is read.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QStringLiteral("/proc/self/exe");
    FVersion = std::make_unique<TVersionInfo>(path.toStdString());
}

TApplicationVersionContainer::~TApplicationVersionContainer() = default;

TVersionInfo& GetAppVersionInfo()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Before (or without) an application object: one container for the
        // life of the process.
        static TApplicationVersionContainer* orphan = new TApplicationVersionContainer(nullptr);
        return orphan->Version();
    }
    // Only direct children are searched; the first container found is reused, so repeated calls
    // create no second one.
    if (auto* c = app->findChild<TApplicationVersionContainer*>(QString(), Qt::FindDirectChildrenOnly))
        return c->Version();
    return (new TApplicationVersionContainer(app))->Version();
}
