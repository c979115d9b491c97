#pragma once
// Points every place the settings library touches into one temporary folder:
// the three application-data folders, the documents folder, the program's
// own file and both registry roots. Restores the real ones when it goes.

#include "RegistryStore.h"
#include "SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ConfigTestEnv {
public:
    ConfigTestEnv() : m_previous(current())
    {
        EXPECT_TRUE(tmp.isValid());
        for (const char* d : {"local", "roaming", "allusers", "docs", "bin"}) QDir(tmp.path()).mkpath(QString::fromLatin1(d));
        apply();
        current() = this;
        writeFile(exePath(), QByteArray("\x7F" "ELF fake program image", 23));
    }
    // A nested environment (one case of a table) hands the places back to the
    // one around it, so nothing after it can reach the real folders.
    ~ConfigTestEnv()
    {
        current() = m_previous;
        if (m_previous) {
            m_previous->apply();
            return;
        }
        for (auto f : {TSpecialFolder::sfLocalAppData, TSpecialFolder::sfRoamingAppData, TSpecialFolder::sfAllUsersAppData,
                       TSpecialFolder::sfUserDocuments})
            SpecialFolders::SetOverride(f, QString());
        SpecialFolders::SetExePathOverride(QString());
        RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, QString());
        RegistryStore::SetRootFile(TRegRootKey::HKEY_LOCAL_MACHINE, QString());
    }
    ConfigTestEnv(const ConfigTestEnv&) = delete;
    ConfigTestEnv& operator=(const ConfigTestEnv&) = delete;

    void apply() const
    {
        SpecialFolders::SetOverride(TSpecialFolder::sfLocalAppData, path("local"));
        SpecialFolders::SetOverride(TSpecialFolder::sfRoamingAppData, path("roaming"));
        SpecialFolders::SetOverride(TSpecialFolder::sfAllUsersAppData, path("allusers"));
        SpecialFolders::SetOverride(TSpecialFolder::sfUserDocuments, path("docs"));
        SpecialFolders::SetExePathOverride(exePath());
        RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, path("reg/user.json"));
        RegistryStore::SetRootFile(TRegRootKey::HKEY_LOCAL_MACHINE, path("reg/machine.json"));
    }

    QString path(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    QString exePath() const { return path(QStringLiteral("bin/corvantilex")); }

    static void writeFile(const QString& p, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray readFile(const QString& p)
    {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    QTemporaryDir tmp;

private:
    static ConfigTestEnv*& current()
    {
        static ConfigTestEnv* env = nullptr;
        return env;
    }
    ConfigTestEnv* m_previous;
};
