#include "ConfigTestEnv.h"
#include "IniText.h"
#include "RegistryStore.h"
#include "SpecialFolders.h"

#include <QLockFile>
#include <gtest/gtest.h>
#include <vector>

// ---------------------------------------------------------------- INI text

TEST(IniText, KeepsCommentsOrderAndSpellingWhileEditing)
{
    const QString original = QStringLiteral(
        "; written by hand\r\n"
        "[General]\r\n"
        "Language = 1\r\n"
        "# a comment\r\n"
        "DataDirectory=/data/with = sign\r\n"
        "\r\n"
        "[Connectivity]\r\n"
        "ZrsIp=host\r\n");
    TIniText ini(original);
    EXPECT_EQ(ini.Text(), original);  // untouched text comes back byte for byte
    EXPECT_EQ(ini.ReadString("general", "LANGUAGE"), "1");
    EXPECT_EQ(ini.ReadString("General", "DataDirectory"), "/data/with = sign");
    EXPECT_TRUE(ini.SectionExists("CONNECTIVITY"));
    EXPECT_FALSE(ini.ValueExists("General", "ZrsIp"));
    EXPECT_EQ(ini.ReadString("General", "missing", "def"), "def");

    ini.WriteString("GENERAL", "language", "2");  // replaced in place, file's spelling kept
    ini.WriteString("General", "Template", "t.xlsx");  // behind the section's last key
    ini.WriteString("New", "Key", "v");
    EXPECT_EQ(ini.Text(), QStringLiteral("; written by hand\r\n"
                                         "[General]\r\n"
                                         "Language=2\r\n"
                                         "# a comment\r\n"
                                         "DataDirectory=/data/with = sign\r\n"
                                         "Template=t.xlsx\r\n"
                                         "\r\n"
                                         "[Connectivity]\r\n"
                                         "ZrsIp=host\r\n"
                                         "[New]\r\n"
                                         "Key=v\r\n"));
    EXPECT_EQ(ini.Sections(), QStringList({"General", "Connectivity", "New"}));
    EXPECT_EQ(ini.Keys("General"), QStringList({"Language", "DataDirectory", "Template"}));
}

TEST(IniText, ValuesAreVerbatimAndLineBreaksCannotSplitAnEntry)
{
    TIniText ini;
    EXPECT_TRUE(ini.WriteString("S", "Quoted", "\"C:\\Program Files\\x\";%s"));
    EXPECT_FALSE(ini.WriteString("S", "Multi", "a\r\n[Injected]\r\nb=c"));
    EXPECT_EQ(ini.ReadString("S", "Quoted"), "\"C:\\Program Files\\x\";%s");
    EXPECT_FALSE(ini.SectionExists("Injected"));
    TIniText back(ini.Text());
    EXPECT_EQ(back.Keys("S"), QStringList({"Quoted"}));
}

TEST(IniText, WhatCannotBeReadBackAsWrittenIsRefusedAndChangesNothing)
{
    const QString original = QStringLiteral("[S]\r\nK=1\r\n");
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        // Keys that would read as another key, a comment, a section or nothing.
        {"S", "a=b", "x"},       {"S", "", "x"},        {"S", "   ", "x"},     {"S", ";note", "x"},
        {"S", " #note", "x"},    {"S", "[T", "x]"},     {"S", "a\nb", "x"},   {"S", "a\rb", "x"},
        // Values that would be cut short or read without their blanks.
        {"S", "K", "a\nb"},     {"S", "K", "a\r"},    {"S", "K", " x"},      {"S", "K", "x\t"},
        {"S", "K", " "},
        // Section names that would break their header line.
        {"a\nb", "K", "x"},     {"S\r", "K", "x"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.section) + " / " + r.key + " / " + r.value);
        TIniText ini(original);
        QString why;
        EXPECT_FALSE(ini.WriteString(r.section, r.key, r.value, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(ini.Text(), original);
    }

    // What is taken reads back the same from the text. Blanks around names
    // are no part of them, on writing as on reading.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } taken[] = {{"S", "K", "a=b;c#d"}, {"S", " K ", "2"},      {"Other]", "x", "[y]"}, {"", "k", ""},
                 {"S", "a;b", "v"},    {"[T]", "k", "v"},    {"S", "\u00C4rger", "\u00FC"}};
    for (const auto& t : taken) {
        SCOPED_TRACE(std::string(t.section) + " / " + t.key + " / " + t.value);
        TIniText ini(original);
        const QString section = QString::fromUtf8(t.section), key = QString::fromUtf8(t.key);
        const QString value = QString::fromUtf8(t.value);
        ASSERT_TRUE(ini.WriteString(section, key, value));
        EXPECT_EQ(ini.ReadString(section, key, "-"), value);
        const TIniText back(ini.Text());
        EXPECT_EQ(back.ReadString(section, key, "-"), value);
        EXPECT_EQ(back.Text(), ini.Text());
        EXPECT_EQ(back.ReadString("S", "K"), section == "S" && key.trimmed() == "K" ? value : QStringLiteral("1"));
    }
}

TEST(IniText, FilesAreSavedWholeAndMissingFilesReadEmpty)
{
    ConfigTestEnv env;
    TIniText ini;
    EXPECT_TRUE(ini.LoadFromFile(env.path("none.ini")));
    EXPECT_TRUE(ini.Sections().isEmpty());
    ini.WriteString("Sect", "Name", "Wert äöü");
    ASSERT_TRUE(ini.SaveToFile(env.path("a.ini")));
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("a.ini")), QByteArray("[Sect]\r\nName=Wert \xC3\xA4\xC3\xB6\xC3\xBC\r\n"));
    // A file written on the old platform in UTF-16 with a mark still reads.
    ConfigTestEnv::writeFile(env.path("b.ini"), QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0v\0", 18));
    TIniText b;
    ASSERT_TRUE(b.LoadFromFile(env.path("b.ini")));
    EXPECT_EQ(b.ReadString("S", "K"), "v");
    // A folder where the file should be: the save reports failure.
    QDir().mkpath(env.path("c.ini"));
    QString err;
    EXPECT_FALSE(ini.SaveToFile(env.path("c.ini"), &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(IniText, EveryLineKeepsTheLineEndItWasReadWith)
{
    const struct {
        const char* name;
        QString text;
        QString edited;  // after changing K and adding N
    } cases[] = {
        {"mixed ends", QStringLiteral("[S]\nK=1\r\n; c\n"), QStringLiteral("[S]\nK=2\r\nN=x\n; c\n")},
        {"no end after the last line", QStringLiteral("[S]\r\nK=1"), QStringLiteral("[S]\r\nK=2\r\nN=x\r\n")},
        {"unix file", QStringLiteral("[S]\nK=1\n"), QStringLiteral("[S]\nK=2\nN=x\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIniText ini(c.text);
        EXPECT_EQ(ini.Text(), c.text);
        ini.WriteString("S", "K", "2");
        ini.WriteString("S", "N", "x");
        EXPECT_EQ(ini.Text(), c.edited);
    }
}

TEST(IniText, NoCharacterIsEverWrittenAsAQuestionMark)
{
    ConfigTestEnv env;
    // A file from an editor that wrote Latin-1: every byte reads as its
    // character and an untouched save gives the same bytes back.
    const QByteArray latin1("[S]\r\nName=M\xFCller\r\n");
    ConfigTestEnv::writeFile(env.path("l.ini"), latin1);
    TIniText ini;
    ASSERT_TRUE(ini.LoadFromFile(env.path("l.ini")));
    EXPECT_EQ(ini.ReadString("S", "Name"), QStringLiteral("M\u00FCller"));
    ASSERT_TRUE(ini.SaveToFile(env.path("l.ini")));
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("l.ini")), latin1);
    // A character Latin-1 has no room for: the file becomes UTF-8, which
    // keeps every character and reads back the same.
    ini.WriteString("S", "City", QStringLiteral("\u041C\u043E\u0441\u043A\u0432\u0430"));
    ASSERT_TRUE(ini.SaveToFile(env.path("l.ini")));
    TIniText back;
    ASSERT_TRUE(back.LoadFromFile(env.path("l.ini")));
    EXPECT_EQ(back.ReadString("S", "Name"), QStringLiteral("M\u00FCller"));
    EXPECT_EQ(back.ReadString("S", "City"), QStringLiteral("\u041C\u043E\u0441\u043A\u0432\u0430"));
    EXPECT_FALSE(ConfigTestEnv::readFile(env.path("l.ini")).contains('?'));

    // A broken surrogate cannot be encoded at all: the save is refused and
    // the file keeps what it held.
    const QByteArray before = ConfigTestEnv::readFile(env.path("l.ini"));
    QString broken = QStringLiteral("a");
    broken += QChar(0xD800);
    back.WriteString("S", "Bad", broken);
    QString err;
    EXPECT_FALSE(back.SaveToFile(env.path("l.ini"), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("l.ini")), before);
}

TEST(IniText, AnEditedFileLoadsAgainAsTheTextSaved)
{
    // Each file is loaded, one value is written and the file saved: the next
    // load must give the same text, so no name changes on its own.
    struct Case {
        const char* what;
        QByteArray file;
        QString section, key, value;
    };
    const QString bomKey = QStringLiteral("\u00EF\u00BB\u00BF");  // the bytes EF BB BF read as Latin-1
    const std::vector<Case> cases = {
        // Read as Latin-1 only because of the lone A1; once the value is
        // changed the Latin-1 bytes would be UTF-8 with a mark in them.
        {"key made of mark bytes", QByteArray("\x5B\x5D\x0A\xEF\xBB\xBF\x3D\xA1", 8), QString(), bomKey,
         QStringLiteral("x")},
        // "K\xC3\xA9" reads as Latin-1 "KÃ©" beside the \xFC; without the
        // \xFC it would be read as UTF-8 "Ké".
        {"Latin-1 key that is UTF-8 on its own", QByteArray("[S]\r\nK\xC3\xA9=1\r\nV=\xFC\r\n"), QStringLiteral("S"),
         QStringLiteral("V"), QStringLiteral("u")},
        {"Latin-1 stays Latin-1", QByteArray("[S]\r\nName=M\xFCller\r\n"), QStringLiteral("S"),
         QStringLiteral("City"), QStringLiteral("K\u00F6ln")},
        // Two marks: the text itself begins with U+FEFF and keeps it.
        {"text beginning with U+FEFF", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[S]\nA=1\n"), QStringLiteral("S"),
         QStringLiteral("A"), QStringLiteral("2")},
        {"UTF-16 file", QByteArray("\xFF\xFE[\0S\0]\0\n\0", 10), QStringLiteral("S"), QStringLiteral("A"),
         QStringLiteral("\u00E9")},
        // Behind its mark a UTF-16 text that begins with U+FEFF twice, saved
        // as UTF-8 behind a mark of its own.
        {"UTF-16 text beginning with U+FEFF", QByteArray("\xFF\xFE\xFF\xFE\xFF\xFE[\0S\0]\0\n\0", 14),
         QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")},
    };
    ConfigTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = env.path("edit.ini");
        ConfigTestEnv::writeFile(path, c.file);
        TIniText ini;
        ASSERT_TRUE(ini.LoadFromFile(path));
        // Every U+FEFF behind the file's own mark is the text's.
        const QByteArray mark = c.file.left(3) == "\xEF\xBB\xBF" ? c.file.left(3) : c.file.left(2);
        if (c.file.mid(mark.size()).startsWith(mark)) EXPECT_TRUE(ini.Text().startsWith(QChar(0xFEFF)));
        if (c.file.startsWith("\xFF\xFE\xFF\xFE\xFF\xFE")) EXPECT_TRUE(ini.Text().startsWith(QStringLiteral("\uFEFF\uFEFF[")));
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value));
        ASSERT_TRUE(ini.SaveToFile(path));
        TIniText back;
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.Text(), ini.Text());
        EXPECT_EQ(back.ReadString(c.section, c.key), c.value);
        EXPECT_EQ(back.Keys(c.section), ini.Keys(c.section));
    }
    // The smallest case is written as UTF-8 (its key as three characters).
    ConfigTestEnv::writeFile(env.path("m.ini"), cases[0].file);
    TIniText ini;
    ASSERT_TRUE(ini.LoadFromFile(env.path("m.ini")));
    ini.WriteString(QString(), bomKey, QStringLiteral("x"));
    ASSERT_TRUE(ini.SaveToFile(env.path("m.ini")));
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("m.ini")), QByteArray("[]\n\xC3\xAF\xC2\xBB\xC2\xBF=x"));
}

// ---------------------------------------------------------------- registry

TEST(Registry, TypedValuesKeysAndTreeDeletion)
{
    ConfigTestEnv env;
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Tovek\\Corvantilex\\8", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Tovek\\Corvantilex\\8", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tovek\\Corvantilex\\8");
    reg.WriteString("ZrsIp", "host");
    reg.WriteInteger("Language", -3);
    reg.WriteFloat("Factor", 0.125);
    reg.WriteBool("Flag", true);
    EXPECT_EQ(reg.ReadString("zrsip"), "host");
    EXPECT_EQ(reg.ReadInteger("Language"), -3);
    EXPECT_EQ(reg.ReadFloat("Factor"), 0.125);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    EXPECT_THROW(reg.ReadInteger("ZrsIp"), ERegistryException);  // wrong type
    EXPECT_THROW(reg.ReadString("Missing"), ERegistryException);
    EXPECT_EQ(reg.GetDataType("Language"), TRegDataType::rdInteger);
    reg.CloseKey();

    // Empty keys exist; a new object sees what the first wrote.
    ASSERT_TRUE(reg.OpenKey("Software\\Tovek\\Corvantilex\\7", true));
    reg.CloseKey();
    TRegistry other(true);
    EXPECT_TRUE(other.KeyExists("software\\TOVEK\\corvantilex\\7"));
    ASSERT_TRUE(other.OpenKey("Software\\Tovek\\Corvantilex", false));
    EXPECT_EQ(other.GetKeyNames(), QStringList({"8", "7"}));
    EXPECT_TRUE(other.HasSubKeys());

    EXPECT_TRUE(reg.DeleteKey("Software\\Tovek\\Corvantilex"));
    EXPECT_FALSE(reg.KeyExists("Software\\Tovek\\Corvantilex\\8"));
    EXPECT_TRUE(reg.KeyExists("Software\\Tovek"));
    EXPECT_FALSE(reg.DeleteKey("Software\\Tovek\\Corvantilex"));
}

TEST(Registry, ReadOnlyObjectNeverCreatesOrWrites)
{
    ConfigTestEnv env;
    TRegistry ro(true);
    EXPECT_FALSE(ro.OpenKey("Software\\X", true));
    EXPECT_FALSE(QFile::exists(env.path("reg/user.json")));
    TRegistry rw;
    ASSERT_TRUE(rw.OpenKey("Software\\X", true));
    ASSERT_TRUE(ro.OpenKey("Software\\X", false));
    EXPECT_THROW(ro.WriteString("a", "b"), ERegistryException);
    EXPECT_FALSE(ro.DeleteKey("\\Software\\X"));
}

TEST(Registry, RootsAreSeparateFilesAndAHeldLockRefusesWrites)
{
    ConfigTestEnv env;
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("Software\\Tovek", true));
    TRegistry machine;
    machine.SetRootKey(TRegRootKey::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.KeyExists("Software\\Tovek"));

    RegistryStore::GetTiming().lockTimeoutMs = 50;
    QLockFile held(env.path("reg/user.json.lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_THROW(user.WriteString("a", "b"), ERegistryException);
    EXPECT_FALSE(user.OpenKey("Software\\Other", true));
    held.unlock();
    user.WriteString("a", "b");
    EXPECT_EQ(user.ReadString("a"), "b");
    RegistryStore::GetTiming() = RegistryStore::Timing();
}

TEST(Registry, DamagedTreeIsAnErrorNotAnEmptyRegistry)
{
    ConfigTestEnv env;
    ConfigTestEnv::writeFile(env.path("reg/user.json"), "{ not json");
    TRegistry reg;
    EXPECT_THROW(reg.KeyExists("Software"), ERegistryException);
    EXPECT_THROW(reg.OpenKey("Software\\New", true), ERegistryException);
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("reg/user.json")), QByteArray("{ not json"));
}

// ---------------------------------------------------------------- folders

TEST(SpecialFolders, ThreeDistinctFoldersWithoutTrailingSeparator)
{
    const QString local = SpecialFolders::Get(TSpecialFolder::sfLocalAppData);
    const QString roaming = SpecialFolders::Get(TSpecialFolder::sfRoamingAppData);
    const QString all = SpecialFolders::Get(TSpecialFolder::sfAllUsersAppData);
    EXPECT_FALSE(local.isEmpty());
    EXPECT_NE(local, roaming);
    EXPECT_NE(local, all);
    EXPECT_NE(roaming, all);
    for (const QString& p : {local, roaming, all}) EXPECT_FALSE(p.endsWith('/')) << p.toStdString();
    SpecialFolders::SetOverride(TSpecialFolder::sfLocalAppData, "/tmp/x/");
    EXPECT_EQ(SpecialFolders::Get(TSpecialFolder::sfLocalAppData), "/tmp/x");
    SpecialFolders::SetOverride(TSpecialFolder::sfLocalAppData, QString());
    EXPECT_EQ(SpecialFolders::Get(TSpecialFolder::sfLocalAppData), local);
}
