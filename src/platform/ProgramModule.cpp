/*
 * Loads a shared module with dlopen and returns the address of one exported function. It tries the
 * executable's folder first, then the bare name, which dlopen looks up on its usual search path.
 * Each failed attempt adds its reason to the exception thrown at the end.
 */
#include "ProgramModule.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

#include <dlfcn.h>

namespace {

// The running program's folder, also without an application object.
QString ExecutableDir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

}  // namespace

void* LoadProgramModule(const char* fileName, const char* entry, bool global)
{
    const QString name = QString::fromUtf8(fileName);
    QStringList reasons;
    // A handle whose entry is missing stays open, and the next candidate is tried.
    for (const QString& file : {ExecutableDir() + QLatin1Char('/') + name, name}) {
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
        if (!handle) {
            if (const char* e = dlerror()) reasons << QString::fromLocal8Bit(e);
            continue;
        }
        if (void* f = dlsym(handle, entry)) return f;
        reasons << file + QStringLiteral(": no ") + QString::fromUtf8(entry);
    }
    throw std::runtime_error(("The module " + name + " could not be loaded: " + reasons.join(QStringLiteral("; ")))
                                 .toStdString());
}
