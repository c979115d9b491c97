/*
 * Tests where and how the application settings are stored, using the ConfigFixture helpers (bare,
 * create, sample, regKey, the errors list and the wizard record). Covered are the path of every
 * location and kind, the order in which detection picks the first existing store, how the block in
 * the executable is recognised, how requested kinds are turned into stored kinds, and moves that
 * write the new store before deleting only the old one. Also covered are failure reporting through
 * errors, the stream string format, DeleteAllSettings and the German location texts. storeAt is
 * the usual way to create a store: Restore points the manager at a place without moving anything,
 * then SaveCurrentSettings writes there.
 */
#include "ConfigFixture.h"
#include "KqConfigUtils.h"
#include "KqExeDataStream.h"

#include <QLockFile>
#include <gtest/gtest.h>

namespace {
// Writes the sample settings to a location of the given kind.
void storeAt(TAppConfig& c, TConfigLocation loc, TInternalConfigLocationType type)
{
    // Restore only sets the current location and kind; the save that follows writes the values
    // there. The ASSERT inside this void helper returns from the helper only.
    c.Location().Restore(loc, type);
    ASSERT_TRUE(c.SaveCurrentSettings());
}

bool regKeyExists(TRegRootKey root, const QString& path)
{
    TRegistry r(true);
    r.SetRootKey(root);
    return r.KeyExists(path);
}
}  // namespace

class Locations : public ConfigFixture {};

TEST_F(Locations, PathForEveryLocationAndKind)
{
    auto c = bare();
    const TConfigLocationManager& m = c->Location();
    struct Case {
        TConfigLocation loc;
        TInternalConfigLocationType type;
        QString want;
    };
    // Session and none have no path and give "unbekannt". Stream and XML kinds both map to the
    // ".data" file. Both registry locations give the same key path and differ only by root key,
    // and any location that is not a registry one falls back to HKEY_CURRENT_USER.
    const Case cases[] = {
        {cloNone, icltINI, "unbekannt"},
        {cloSession, icltMem, "unbekannt"},
        {cloAppDir, icltINI, env.path("bin/ApplicationConfig8.ini")},
        {cloAppDir, icltFile, env.path("bin/ApplicationConfig8.data")},
        {cloAppExe, icltINI, env.exePath()},
        {cloAppExe, icltFile, env.exePath()},
        {cloLocalAppData, icltINI, env.path("local/Tovek/Corvantilex/ApplicationConfig8.ini")},
        {cloLocalAppData, icltFile, env.path("local/Tovek/Corvantilex/ApplicationConfig8.data")},
        {cloRoamingAppData, icltINI, env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.ini")},
        {cloRoamingAppData, icltXml, env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.data")},
        {cloAllUserAppData, icltINI, env.path("allusers/Tovek/Corvantilex/ApplicationConfig8.ini")},
        {cloRegistryCurUser, icltRegistry, "Software\\Tovek\\Corvantilex\\8"},
        {cloRegistryAllUsers, icltRegistry, "Software\\Tovek\\Corvantilex\\8"},
    };
    // The streamed location and kind numbers identify the failing case.
    for (const Case& k : cases) EXPECT_EQ(m.GetLocationPath(k.loc, k.type), k.want) << int(k.loc) << "/" << int(k.type);
    EXPECT_EQ(TConfigLocationManager::GetRootKey(cloRegistryAllUsers), TRegRootKey::HKEY_LOCAL_MACHINE);
    EXPECT_EQ(TConfigLocationManager::GetRootKey(cloRegistryCurUser), TRegRootKey::HKEY_CURRENT_USER);
    EXPECT_EQ(TConfigLocationManager::GetRootKey(cloAppDir), TRegRootKey::HKEY_CURRENT_USER);
}

TEST_F(Locations, DetectionTakesTheFirstExistingStore)
{
    struct Store {
        TConfigLocation loc;
        TInternalConfigLocationType type;
    };
    struct Case {
        const char* name;
        std::vector<Store> stores;
        TConfigLocation loc;
        TInternalConfigLocationType type;
    };
    // Read together, the cases give the detection order: program folder, executable, local,
    // roaming, all users, user registry, then machine registry. In the program folder a stream
    // file wins over an INI file.
    const Case cases[] = {
        {"nothing", {}, cloNone, icltNone},
        {"INI and stream in the program folder", {{cloAppDir, icltINI}, {cloAppDir, icltFile}}, cloAppDir, icltFile},
        {"program folder before registry", {{cloRegistryCurUser, icltRegistry}, {cloAppDir, icltINI}}, cloAppDir, icltINI},
        {"INI block in the executable", {{cloAppExe, icltINI}, {cloLocalAppData, icltINI}}, cloAppExe, icltINI},
        {"stream block in the executable", {{cloAppExe, icltFile}}, cloAppExe, icltFile},
        {"local before roaming", {{cloRoamingAppData, icltINI}, {cloLocalAppData, icltFile}}, cloLocalAppData, icltFile},
        {"roaming before all users", {{cloAllUserAppData, icltINI}, {cloRoamingAppData, icltINI}}, cloRoamingAppData, icltINI},
        {"all users before registry", {{cloRegistryCurUser, icltRegistry}, {cloAllUserAppData, icltINI}}, cloAllUserAppData, icltINI},
        {"user registry before machine", {{cloRegistryAllUsers, icltRegistry}, {cloRegistryCurUser, icltRegistry}}, cloRegistryCurUser, icltRegistry},
        {"machine registry", {{cloRegistryAllUsers, icltRegistry}}, cloRegistryAllUsers, icltRegistry},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets its own folders and registry, so stores from earlier cases cannot be
        // detected.
        ConfigTestEnv fresh;  // every case in its own places
        auto writer = bare();
        writer->SetValues(sample());
        for (const Store& s : k.stores) storeAt(*writer, s.loc, s.type);
        auto c = bare();
        // Detection runs on a new object that has saved nothing itself.
        c->Location().Detect();
        EXPECT_EQ(c->Location().Location(), k.loc);
        EXPECT_EQ(c->Location().InternalLocationType(), k.type);
    }
}

TEST_F(Locations, ExecutableBlockKindIsToldByItsFirstUnits)
{
    auto c = bare();
    // Builds an executable from a 10-byte image, the given block and a valid footer.
    auto blockWith = [&](const QByteArray& data) {
        const QByteArray img("\x7F" "ELF image", 10);
        ConfigTestEnv::writeFile(env.exePath(), img + data + TKqExeDataStream::MakeFooter(img.size(), kExeDataSignature));
    };
    struct Case {
        QByteArray block;
        bool ini, stream;
    };
    // The kind is told by the first bytes: a UTF-16LE "[" means INI text, "<" means neither, and a
    // 4-byte little-endian count followed by that many bytes means a stream. In the last case, 5B
    // 00 starts like "[", but the next unit is zero, and the count 0x5B = 91 is matched by 91
    // bytes, so it reads as a stream.
    const Case cases[] = {
        {QByteArray("[\0G\0", 4), true, false},                   // UTF-16LE INI text
        {QByteArray("<\0?\0", 4), false, false},                  // XML text: neither
        {QByteArray("\x05\0\0\0hello", 9), false, true},          // settings stream
        {QByteArray("\x5B\0\0\0", 4) + QByteArray(91, 'h'), false, true},  // a first string of 91 bytes is no INI text
    };
    for (const Case& k : cases) {
        blockWith(k.block);
        EXPECT_EQ(c->Location().LocationExists(cloAppExe, icltINI), k.ini) << k.block.toHex().toStdString();
        EXPECT_EQ(c->Location().LocationExists(cloAppExe, icltFile), k.stream) << k.block.toHex().toStdString();
    }
    // With no footer the executable holds no block of either kind.
    ConfigTestEnv::writeFile(env.exePath(), "bare image");
    EXPECT_FALSE(c->Location().LocationExists(cloAppExe, icltINI));
    EXPECT_FALSE(c->Location().LocationExists(cloAppExe, icltFile));
}

TEST_F(Locations, RequestedKindsOutsideFilesBecomeTheDefault)
{
    auto c = bare();
    c->SetValues(sample());
    // A file kind requested for a registry location is stored as icltRegistry and reported as
    // cltDefault.
    c->Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
    EXPECT_EQ(c->Location().InternalLocationType(), icltRegistry);
    EXPECT_EQ(c->Location().LocationType(), cltDefault);
    // A file location has no XML store, so XML becomes INI. The switch writes the new store at
    // once and creates no registry key.
    c->Location().SetConfigLocation(cloLocalAppData, cltXmlFile);  // no XML store: INI text
    EXPECT_EQ(c->Location().InternalLocationType(), icltINI);
    EXPECT_EQ(c->Location().LocationType(), cltIniFile);
    EXPECT_TRUE(QFile::exists(env.path("local/Tovek/Corvantilex/ApplicationConfig8.ini")));
    EXPECT_FALSE(regKeyExists(TRegRootKey::HKEY_CURRENT_USER, regKey()));
    // Moving to the session keeps the settings in memory and deletes the file store.
    c->Location().SetConfigLocation(cloSession, cltFileStream);
    EXPECT_EQ(c->Location().InternalLocationType(), icltMem);
    EXPECT_FALSE(QFile::exists(env.path("local/Tovek/Corvantilex/ApplicationConfig8.ini")));
}

TEST_F(Locations, MoveMatrixDeletesOnlyTheOldStore)
{
    struct Case {
        TConfigLocation from;
        TInternalConfigLocationType fromType;
        TConfigLocation to;
        TConfigLocationType toType;
    };
    // The cases cover moves into and out of the registry, a kind change at the same location, a
    // move out of the executable and a move into the session.
    const Case cases[] = {
        {cloRoamingAppData, icltINI, cloRegistryCurUser, cltDefault},
        {cloRegistryCurUser, icltRegistry, cloAppDir, cltIniFile},
        {cloAppDir, icltINI, cloAppDir, cltFileStream},
        {cloLocalAppData, icltFile, cloAllUserAppData, cltIniFile},
        {cloRegistryAllUsers, icltRegistry, cloRegistryCurUser, cltDefault},
        {cloAppExe, icltFile, cloLocalAppData, cltIniFile},
        {cloAllUserAppData, icltINI, cloSession, cltDefault},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 -> %3/%4").arg(k.from).arg(k.fromType).arg(k.to).arg(k.toType).toStdString());
        ConfigTestEnv fresh;
        const QByteArray image = ConfigTestEnv::readFile(fresh.exePath());
        auto c = bare();
        c->SetValues(sample());
        storeAt(*c, k.from, k.fromType);
        c->Location().SetConfigLocation(k.to, k.toType);
        // After every move the old store is gone, while the new one can be detected and loaded
        // with the same values.
        EXPECT_FALSE(c->Location().LocationExists(k.from, k.fromType));
        if (k.to != cloSession) {
            EXPECT_TRUE(c->Location().LocationExists(k.to, c->Location().InternalLocationType()));
            auto back = bare();
            back->Location().Detect();
            EXPECT_EQ(back->Location().Location(), k.to);
            EXPECT_TRUE(back->LoadCurrentSettings());
            EXPECT_EQ(back->Values(), sample());
        }
        // Moving out of the executable restores its original image bytes exactly.
        if (k.from == cloAppExe) {
            EXPECT_EQ(ConfigTestEnv::readFile(fresh.exePath()), image);
        }
        // For the per-user and all-users folders, the emptied product folder and its company
        // folder are removed too; the program folder and executable are not folders to remove.
        if (IsFileLocation(k.from) && k.from != cloAppDir && k.from != cloAppExe) {
            const QString product = QFileInfo(c->Location().GetLocationPath(k.from, k.fromType)).absolutePath();
            EXPECT_FALSE(QFileInfo::exists(product)) << "empty product folder left";
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(product).absolutePath())) << "empty company folder left";
        }
        // The emptied company key is removed from the registry, but "Software" itself stays.
        if (IsRegistryLocation(k.from)) {
            EXPECT_FALSE(regKeyExists(TConfigLocationManager::GetRootKey(k.from), "Software\\Tovek"));
            EXPECT_TRUE(regKeyExists(TConfigLocationManager::GetRootKey(k.from), "Software"));
        }
    }
}

TEST_F(Locations, MovingKeepsOtherVersionsProductsAndFiles)
{
    auto c = bare();
    c->SetValues(sample());
    // Another version and another product of the company in the registry,
    // another file in the product folder and another product folder.
    TRegistry reg;
    // Another version of this product and another product under the company key must survive the
    // move.
    ASSERT_TRUE(reg.OpenKey("Software\\Tovek\\Corvantilex\\7\\General", true));
    reg.WriteInteger("Language", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tovek\\OtherProduct", true));
    reg.CloseKey();
    ConfigTestEnv::writeFile(env.path("roaming/Tovek/Corvantilex/ApplicationConfig7.ini"), "[General]\r\n");
    ConfigTestEnv::writeFile(env.path("local/Tovek/Other/keep.txt"), "x");

    storeAt(*c, cloRegistryCurUser, icltRegistry);
    c->Location().SetConfigLocation(cloRoamingAppData, cltIniFile);
    EXPECT_FALSE(regKeyExists(TRegRootKey::HKEY_CURRENT_USER, regKey()));
    EXPECT_TRUE(regKeyExists(TRegRootKey::HKEY_CURRENT_USER, "Software\\Tovek\\Corvantilex\\7\\General"));
    EXPECT_TRUE(regKeyExists(TRegRootKey::HKEY_CURRENT_USER, "Software\\Tovek\\OtherProduct"));

    c->Location().SetConfigLocation(cloLocalAppData, cltIniFile);
    EXPECT_FALSE(QFile::exists(env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.ini")));
    EXPECT_TRUE(QFile::exists(env.path("roaming/Tovek/Corvantilex/ApplicationConfig7.ini")));
    c->Location().SetConfigLocation(cloRegistryCurUser, cltDefault);
    // The empty product folder under local is removed, while the company folder stays because
    // another product's file is still in it.
    EXPECT_FALSE(QFile::exists(env.path("local/Tovek/Corvantilex")));
    EXPECT_TRUE(QFile::exists(env.path("local/Tovek/Other/keep.txt")));
}

TEST_F(Locations, SwitchingTheKindInsideTheExecutableKeepsTheSettings)
{
    auto c = bare();
    c->SetValues(sample());
    storeAt(*c, cloAppExe, icltFile);
    // The executable holds one block: the new kind replaces the old one, and
    // nothing of the stream may linger in front of the INI text.
    c->Location().SetConfigLocation(cloAppExe, cltIniFile);
    EXPECT_TRUE(c->Location().LocationExists(cloAppExe, icltINI));
    {
        TKqExeDataStream s(true, kExeDataSignature);
        // The INI text starts right at the block start, with no stream bytes left in front of it.
        EXPECT_TRUE(TINIAccessManager::DecodeExeText(s.ReadAll()).startsWith("[Connectivity]\r\n"));
    }
    // Switching back to the stream kind keeps the values, as a fresh detection and load proves.
    c->Location().SetConfigLocation(cloAppExe, cltFileStream);
    auto back = bare();
    back->Location().Detect();
    EXPECT_EQ(back->Location().Location(), cloAppExe);
    EXPECT_EQ(back->Location().InternalLocationType(), icltFile);
    ASSERT_TRUE(back->LoadCurrentSettings());
    EXPECT_EQ(back->Values(), sample());
}

TEST_F(Locations, SameLocationRewritesAndFailedSaveKeepsTheOldStore)
{
    auto c = bare();
    c->SetValues(sample());
    storeAt(*c, cloAppDir, icltINI);
    const QString ini = env.path("bin/ApplicationConfig8.ini");
    c->SetZrsIp("changed");
    // Moving to the current location rewrites the store with the values held now.
    c->Location().SetConfigLocation(cloAppDir, cltIniFile);
    EXPECT_TRUE(QFile::exists(ini));
    EXPECT_TRUE(ConfigTestEnv::readFile(ini).contains("ZrsIp=changed"));

    // The all-users folder cannot be written: the save fails, is shown, and
    // the store in the program folder stays the one in force (a location
    // that holds nothing would lose the settings at exit as well).
    ConfigTestEnv::writeFile(env.path("allusers/Tovek"), "a file where a folder belongs");
    // The failed move returns false and reports exactly one error, and the location and kind stay
    // the program-folder INI.
    EXPECT_FALSE(c->Location().SetConfigLocation(cloAllUserAppData, cltFileStream));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(QFile::exists(ini));
    EXPECT_EQ(c->Location().Location(), cloAppDir);
    EXPECT_EQ(c->Location().InternalLocationType(), icltINI);
    c->SetZrsIp("at exit");
    // Later saves still go to the old store.
    EXPECT_TRUE(c->SaveCurrentSettings());
    EXPECT_TRUE(ConfigTestEnv::readFile(ini).contains("ZrsIp=at exit"));
}

TEST_F(Locations, OldStoreThatCannotBeRemovedIsShown)
{
    auto c = bare();
    c->SetValues(sample());
    storeAt(*c, cloRegistryCurUser, icltRegistry);
    // Another instance holds the registry while the settings move away.
    RegistryStore::GetTiming().lockTimeoutMs = 20;
    // This lock file guards the HKEY_CURRENT_USER store, so deleting the old key fails while it is
    // held.
    QLockFile held(env.path("reg/user.json.lock"));
    ASSERT_TRUE(held.tryLock(0));
    // The new store is written and becomes current even though the old key stays. The single error
    // text begins with the old key path between CRLF lines.
    c->Location().SetConfigLocation(cloAppDir, cltIniFile);
    held.unlock();
    RegistryStore::GetTiming() = RegistryStore::Timing();

    EXPECT_EQ(c->Location().Location(), cloAppDir);
    EXPECT_TRUE(QFile::exists(env.path("bin/ApplicationConfig8.ini")));
    EXPECT_TRUE(regKeyExists(TRegRootKey::HKEY_CURRENT_USER, regKey()));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("The settings were saved, but the old settings at\r\n\r\n" + regKey() + "\r\n"))
        << errors[0].toStdString();

    // A move that removes its old store says nothing.
    errors.clear();
    c->Location().SetConfigLocation(cloLocalAppData, cltIniFile);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFile::exists(env.path("bin/ApplicationConfig8.ini")));
}

TEST_F(Locations, EmptyRegistryKeyCountsAndItsLoadRunsTheWizard)
{
    TRegistry reg;
    // An empty key with no values or sections still counts as a store.
    ASSERT_TRUE(reg.OpenKey(regKey(), true));
    // Detection picks the empty key, the load fails on the missing Connectivity section, and one
    // error is reported with its full path; the wizard is then started once, with true.
    auto c = create();
    EXPECT_EQ(c->Location().Location(), cloRegistryCurUser);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], FormatConfigMessage(TAppConfig::SectionMessage, {regKey() + "\\Connectivity"}));
    EXPECT_EQ(wizard.firstStarts, std::vector<bool>{true});
}

TEST_F(Locations, StreamStringReadRules)
{
    struct Case {
        QByteArray data;
        QString want;
        bool ok;
        qint64 consumed;
    };
    // The format is a 4-byte little-endian byte count, then UTF-8 bytes. For example, 03 00 00 00
    // "abcX" reads "abc" and stops at 7, leaving the X. A count that the data cannot hold consumes
    // only the 4 count bytes, and fewer than 4 bytes consume nothing.
    const Case cases[] = {
        {QByteArray("\x03\0\0\0abcX", 8), "abc", true, 7},
        {QByteArray("\0\0\0\0", 4), "", true, 4},
        {QByteArray("\x01\0\0", 3), "", false, 0},                 // 3 bytes left: nothing consumed
        {QByteArray("\x0A\0\0\0abcde", 9), "", false, 4},          // count beyond the data: count consumed
        {QByteArray("\xFF\xFF\xFF\xFF" "abc", 7), "", false, 4},   // negative count
        {QByteArray("\x04\0\0\0\xC3\xA4\xC3\xB6", 8), QString::fromUtf8("äö"), true, 8},
    };
    for (const Case& k : cases) {
        TConfigStream s(k.data);
        // ok starts as the opposite of the expected result, so each read must set it.
        bool ok = !k.ok;
        EXPECT_EQ(TAppConfigManager::ReadStreamString(s, &ok), k.want) << k.data.toHex().toStdString();
        EXPECT_EQ(ok, k.ok) << k.data.toHex().toStdString();
        EXPECT_EQ(s.Position(), k.consumed) << k.data.toHex().toStdString();
    }
    TConfigStream w;
    TAppConfigManager::WriteStreamString(w, QString::fromUtf8("ä"));
    TAppConfigManager::WriteStreamString(w, QString());
    // "ä" is two UTF-8 bytes, giving count 02 then C3 A4; the empty string writes only a zero
    // count.
    EXPECT_EQ(w.Data(), QByteArray("\x02\0\0\0\xC3\xA4\0\0\0\0", 10));
}

TEST_F(Locations, DeleteAllSettingsRemovesEveryStoreOnce)
{
    auto c = bare();
    c->SetValues(sample());
    const QByteArray image = ConfigTestEnv::readFile(env.exePath());
    storeAt(*c, cloAppExe, icltFile);
    storeAt(*c, cloAppDir, icltINI);
    storeAt(*c, cloRoamingAppData, icltFile);
    storeAt(*c, cloRegistryCurUser, icltRegistry);
    storeAt(*c, cloRegistryAllUsers, icltRegistry);
    // DeleteAllSettings removes the stores in all five places written above, leaves location none
    // and restores the executable to its original bytes without deleting it.
    c->DeleteAllSettings();
    EXPECT_TRUE(c->Location().GetExistingLocations().empty());
    EXPECT_EQ(c->Location().Location(), cloNone);
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()), image);
    EXPECT_TRUE(QFile::exists(env.exePath()));
}

TEST_F(Locations, DescriptionsAreGerman)
{
    auto c = bare();
    struct Case {
        TConfigLocation loc;
        TInternalConfigLocationType type;
        QString want;
    };
    const Case cases[] = {
        {cloNone, icltNone, "Keine Einstellungen vorhanden"},
        {cloSession, icltMem, QString::fromUtf8("Arbeitsspeicher - Einstellungen gelten nur für die Sitzung")},
        {cloAppDir, icltINI, "Anwendungsverzeichnis: \r\n" + env.path("bin/ApplicationConfig8.ini")},
        {cloAppExe, icltINI, "Eigene Exe: \r\n" + env.exePath()},
        {cloRoamingAppData, icltFile,
         QString::fromUtf8("Anwendungsdatenverzeichnis: \r\n") + env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.data")},
        {cloRegistryCurUser, icltRegistry, "Registry - aktueller Benutzer: \r\n" + regKey()},
        {cloRegistryAllUsers, icltRegistry, "Registry - alle Benutzer: \r\n" + regKey()},
    };
    for (const Case& k : cases) {
        // Restore only sets the location, so no store needs to exist for the description.
        c->Location().Restore(k.loc, k.type);
        EXPECT_EQ(c->Location().AsString(true), k.want);
    }
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    // Without the line break, the label's ": " is followed directly by the path.
    EXPECT_EQ(c->Location().AsString(false), "Registry - aktueller Benutzer: " + regKey());
}
