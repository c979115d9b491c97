/*
 * Creates one QTemporaryDir under the system temp path on first call, guarded by a mutex, and
 * hands out names in it made unique by an atomic counter and a check that no such file exists.
 */
#include "TempFolder.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>

namespace {
QMutex g_mutex;
std::unique_ptr<QTemporaryDir> g_dir;  // destroyed (and removed) at exit
QAtomicInteger<quint64> g_counter;
}  // namespace

QString ProcessTempFolder()
{
    QMutexLocker lock(&g_mutex);
    // A folder that could not be created stays failed: g_dir is kept, so later calls give empty
    // paths too.
    if (!g_dir) g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvantilex-XXXXXX"));
    return g_dir->isValid() ? g_dir->path() : QString();
}

QString NewTempFileName(const QString& prefix, const QString& suffix)
{
    const QString dir = ProcessTempFolder();
    if (dir.isEmpty()) return {};
    QString path;
    do {
        path = QStringLiteral("%1/%2%3%4").arg(dir, prefix).arg(quint64(++g_counter)).arg(suffix);
    } while (QFileInfo::exists(path));
    return path;
}
