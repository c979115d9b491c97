/*
 * Exercises the settings access managers. A map-backed subclass checks the typed reads and writes
 * that the base class builds on ReadString and WriteString. The INI manager, in both its file form
 * and its executable-block form, and the registry manager are then checked for their messages on a
 * missing section or key, their conversion rules, holding writes back until SaveToFile, and the
 * exceptions raised when a write or save cannot succeed. messageOf turns a thrown exception into
 * its what() text, so expected messages compare as strings. The lock tests shorten the shared
 * RegistryStore timing and reset it before they end.
 */
#include "ConfigTestEnv.h"
#include "DateUtils.h"
#include "KqAccessManager.h"
#include "KqExeDataStream.h"

#include <QLockFile>
#include <gtest/gtest.h>
#include <map>

namespace {
// Message templates: FormatConfigMessage fills each %s in turn, so kKey with {"S", "none"} becomes
// "Section S lacks key none!", as the last check of the base-class test expects.
const QString kSection = QStringLiteral("Cannot open section %s!");
const QString kKey = QStringLiteral("Section %s lacks key %s!");

// The base class's conversions over a plain map.
class MapAccessManager : public TCustomAccessManager {
public:
    // Holds the text stored under each name; the tests read it directly to see exactly what each
    // typed Write produced.
    std::map<QString, QString> values;
    // Saving does nothing and both location calls succeed, so only the conversion logic of the
    // base class is under test.
    void SaveToFile(const QString&, bool) override {}
    bool InitReadLocation(const QString&, const QString&) override { return true; }
    QString ReadString(const QString& n, const QString& msg) override
    {
        auto it = values.find(n);
        // A missing name throws ELoadConfigException with the message filled with section "S" and
        // the name, just as the real managers fill it.
        if (it == values.end()) throw ELoadConfigException(FormatConfigMessage(msg, {"S", n}));
        return it->second;
    }
    bool InitWriteLocation(const QString&, const QString&) override { return true; }
    void WriteString(const QString& n, const QString& v) override { values[n] = v; }
};

// Runs f and returns the what() text of an E it throws, or "<no exception>" so that a missing
// throw shows up as a mismatching string. Exceptions of any other type pass through.
template <class E, class F>
QString messageOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no exception>");
}
}  // namespace

TEST(ConfigMessage, FillsOnlyPercentS)
{
    EXPECT_EQ(FormatConfigMessage("a %s b %s c", {"1", "2"}), "a 1 b 2 c");
    // Only %s is replaced: "%%" collapses to one percent sign and "%d" is left as it stands.
    EXPECT_EQ(FormatConfigMessage("%d %% %s", {"x"}), "%d % x");
    // A %s with no argument left is replaced by nothing, so the trailing space remains.
    EXPECT_EQ(FormatConfigMessage("%s %s", {"only"}), "only ");
}

TEST(BaseAccessManager, ConversionsThroughReadStringAndWriteString)
{
    MapAccessManager m;
    // Through the base class a true bool is stored as "-1" and false as "0", as the checks below
    // show.
    m.WriteBool("t", true);
    m.WriteBool("f", false);
    m.WriteInteger("i", -42);
    m.WriteFloat("x", 2.5);
    // Date-times are stored as "yyyy-MM-dd hh:mm:ss" text.
    m.WriteDateTime("dt", DateUtils::EncodeDateTime(2026, 3, 4, 5, 6, 7, 0));
    EXPECT_EQ(m.values["t"], "-1");
    EXPECT_EQ(m.values["f"], "0");
    EXPECT_EQ(m.values["dt"], "2026-03-04 05:06:07");
    // 0.1 is written as the short text "0.1" and reads back as exactly the same double.
    m.WriteFloat("tenth", 0.1);
    EXPECT_EQ(m.values["tenth"], "0.1");
    EXPECT_EQ(m.ReadFloat("tenth", kKey), 0.1);
    EXPECT_TRUE(m.ReadBool("t", kKey));
    EXPECT_EQ(m.ReadInteger("i", kKey), -42);
    EXPECT_EQ(m.ReadFloat("x", kKey), 2.5);
    EXPECT_EQ(m.ReadDateTime("dt", kKey), DateUtils::EncodeDateTime(2026, 3, 4, 5, 6, 7, 0));

    // Base-class reads are strict: text that is not a number, bool or date raises EConvertError,
    // unlike the INI reads in the next test.
    m.values["bad"] = "abc";
    EXPECT_THROW(m.ReadInteger("bad", kKey), EConvertError);
    EXPECT_THROW(m.ReadBool("bad", kKey), EConvertError);
    EXPECT_THROW(m.ReadFloat("bad", kKey), EConvertError);
    EXPECT_THROW(m.ReadDate("bad", kKey), EConvertError);
    EXPECT_EQ(messageOf<ELoadConfigException>([&] { m.ReadInteger("none", kKey); }), "Section S lacks key none!");
}

TEST(IniAccessManager, MissingSectionAndKeyMessagesAndLenientConversions)
{
    ConfigTestEnv env;
    const QString file = env.path("s.ini");
    ConfigTestEnv::writeFile(file, "[General]\r\nLanguage=abc\r\nFlag=1\r\nNum=7\r\nPi=3.5\r\n");
    // The false flag reads the named file; the executable test below passes true with an empty
    // path instead.
    TINIAccessManager ini(file, false);
    // A missing section is named in the message exactly as it was requested.
    EXPECT_EQ(messageOf<ELoadConfigException>([&] { ini.InitReadLocation("Connectivity", kSection); }),
              "Cannot open section Connectivity!");
    // Section lookup ignores case: "general" finds [General], and later messages echo the spelling
    // passed here.
    EXPECT_TRUE(ini.InitReadLocation("general", kSection));
    EXPECT_EQ(messageOf<ELoadConfigException>([&] { ini.ReadString("ReportDirectory", kKey); }),
              "Section general lacks key ReportDirectory!");
    // INI conversions are lenient: "abc" reads as integer 0, as false and as date 0.0, and no
    // exception is raised.
    EXPECT_EQ(ini.ReadInteger("Language", kKey), 0);  // letters read as 0, no error
    EXPECT_EQ(ini.ReadInteger("Num", kKey), 7);
    EXPECT_TRUE(ini.ReadBool("Flag", kKey));
    EXPECT_FALSE(ini.ReadBool("Language", kKey));
    EXPECT_EQ(ini.ReadFloat("Pi", kKey), 3.5);
    EXPECT_EQ(ini.ReadDate("Language", kKey), 0.0);
}

TEST(IniAccessManager, WritesReachTheFileOnlyThroughSaveToFile)
{
    ConfigTestEnv env;
    const QString file = env.path("s.ini");
    ConfigTestEnv::writeFile(file, "; keep me\r\n[Other]\r\nA=1\r\n");
    TINIAccessManager ini(file, false);
    EXPECT_TRUE(ini.InitWriteLocation("General", kSection));
    ini.WriteBool("Flag", true);
    ini.WriteInteger("N", 12);
    ini.WriteString("Path", "/x y");
    // Writes are only buffered, so the file is byte for byte unchanged before SaveToFile.
    EXPECT_EQ(ConfigTestEnv::readFile(file), QByteArray("; keep me\r\n[Other]\r\nA=1\r\n"));
    ini.SaveToFile(file, false);
    // The new section is appended after the existing lines, including the comment. A true bool is
    // written as "1" here, not "-1", and the value with a space is stored unquoted.
    EXPECT_EQ(ConfigTestEnv::readFile(file),
              QByteArray("; keep me\r\n[Other]\r\nA=1\r\n[General]\r\nFlag=1\r\nN=12\r\nPath=/x y\r\n"));
}

TEST(IniAccessManager, FailedSaveRaisesAndKeepsTheOldFile)
{
    ConfigTestEnv env;
    // The file's folder is a file: nothing can be written there.
    ConfigTestEnv::writeFile(env.path("blocked"), "x");
    // The parent of this path is a plain file, so no folder can be created for it.
    const QString file = env.path("blocked/s.ini");
    TINIAccessManager ini(file, false);
    EXPECT_TRUE(ini.InitWriteLocation("General", kSection));  // never fails itself
    ini.WriteString("A", "1");
    // The failed save raises ESaveConfigException, and the file in the folder's place keeps its
    // content "x".
    EXPECT_THROW(ini.SaveToFile(file, false), ESaveConfigException);
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("blocked")), QByteArray("x"));
}

TEST(IniAccessManager, ASettingTheFileCouldNotGiveBackRaisesInsteadOfBeingWritten)
{
    ConfigTestEnv env;
    const QString file = env.path("s.ini");
    TINIAccessManager ini(file, false);
    ini.InitWriteLocation("General", kSection);
    ini.WriteString("A", "1");
    try {
        // A key containing '=' could not be read back from the file, so WriteString raises at
        // once; the message names both the key and the section.
        ini.WriteString("a=b", "x");
        ADD_FAILURE() << "no exception";
    } catch (const ESaveConfigException& e) {
        EXPECT_TRUE(e.Message().contains("a=b")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("General")) << e.Message().toStdString();
    }
    // A value with a trailing space or a line break is also refused.
    EXPECT_THROW(ini.WriteString("Path", "/data/ "), ESaveConfigException);
    EXPECT_THROW(ini.WriteString("Path", "a\nb"), ESaveConfigException);
    // Refused writes leave nothing behind: only A=1 reaches the file.
    ini.SaveToFile(file, false);
    EXPECT_EQ(ConfigTestEnv::readFile(file), QByteArray("[General]\r\nA=1\r\n"));
}

TEST(IniAccessManager, TextInTheExecutableIsUtf16WithoutMark)
{
    ConfigTestEnv env;
    // The program image as it was before the save; the expected file is built from it.
    const QByteArray img = ConfigTestEnv::readFile(env.exePath());
    {
        // An empty path with true selects the block appended to the executable rather than a
        // separate file.
        TINIAccessManager ini(QString(), true);
        ini.InitWriteLocation("General", kSection);
        ini.WriteString("Key", "Wert");
        ini.SaveToFile(QString(), true);
    }
    const QString text = QStringLiteral("[General]\r\nKey=Wert\r\n");
    // The file after saving is the old image, the encoded INI text, then a footer recording the
    // image size and the signature.
    const QByteArray want = img + TINIAccessManager::EncodeExeText(text) + TKqExeDataStream::MakeFooter(img.size(), kExeDataSignature);
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()), want);
    // The text is UTF-16LE with no byte-order mark: "[" encodes as the two bytes 5b 00.
    EXPECT_EQ(TINIAccessManager::EncodeExeText("[").toHex(), "5b00");
    TINIAccessManager back(QString(), true);
    ASSERT_TRUE(back.InitReadLocation("General", kSection));
    EXPECT_EQ(back.ReadString("Key", kKey), "Wert");
}

TEST(RegAccessManager, ReadModeNeverCreatesAndNamesTheKeyPath)
{
    ConfigTestEnv env;
    const QString parent = QStringLiteral("Software\\Tovek\\Corvantilex\\8");
    // The true flag opens the registry manager in read mode, which the checks below show never
    // creates keys.
    TRegAccessManager rd(TRegRootKey::HKEY_CURRENT_USER, parent, true);
    // The message uses the full key path, parent plus "\General", as the section name.
    EXPECT_EQ(messageOf<ELoadConfigException>([&] { rd.InitReadLocation("General", kSection); }),
              "Cannot open section Software\\Tovek\\Corvantilex\\8\\General!");
    EXPECT_FALSE(TRegistry(true).KeyExists(parent + "\\General"));

    TRegAccessManager wr(TRegRootKey::HKEY_CURRENT_USER, parent, false);
    ASSERT_TRUE(wr.InitWriteLocation("General", kSection));
    wr.WriteString("Template", "t.xlsx");
    wr.WriteInteger("Language", 1);
    wr.WriteBool("Flag", true);
    // Registry writes are buffered as well; the key first appears when SaveToFile runs.
    EXPECT_FALSE(TRegistry(true).KeyExists(parent + "\\General"));  // nothing before the save
    wr.SaveToFile(QString(), false);

    ASSERT_TRUE(rd.InitReadLocation("General", kSection));
    EXPECT_EQ(rd.ReadString("Template", kKey), "t.xlsx");
    EXPECT_EQ(rd.ReadInteger("Language", kKey), 1);
    EXPECT_TRUE(rd.ReadBool("Flag", kKey));
    EXPECT_EQ(messageOf<ELoadConfigException>([&] { rd.ReadString("Missing", kKey); }),
              "Section Software\\Tovek\\Corvantilex\\8\\General lacks key Missing!");
    // A string read as an integer is the registry's own error, not a zero.
    EXPECT_THROW(rd.ReadInteger("Template", kKey), ERegistryException);
}

TEST(RegAccessManager, KeyThatCannotBeCreatedRaisesSaveException)
{
    ConfigTestEnv env;
    RegistryStore::GetTiming().lockTimeoutMs = 20;
    QDir().mkpath(env.path("reg"));
    // Holding the lock file next to machine.json keeps the HKEY_LOCAL_MACHINE store locked for the
    // manager.
    QLockFile held(env.path("reg/machine.json.lock"));
    ASSERT_TRUE(held.tryLock(0));
    TRegAccessManager wr(TRegRootKey::HKEY_LOCAL_MACHINE, "Software\\Tovek\\Corvantilex\\8", false);
    // In write mode, a key that cannot be created raises ESaveConfigException, not a load
    // exception, carrying the full path.
    EXPECT_EQ(messageOf<ESaveConfigException>([&] { wr.InitWriteLocation("General", kSection); }),
              "Cannot open section Software\\Tovek\\Corvantilex\\8\\General!");
    held.unlock();

    // Taken between the start of a save and its end: nothing of it is stored.
    TRegAccessManager late(TRegRootKey::HKEY_LOCAL_MACHINE, "Software\\Tovek\\Corvantilex\\8", false);
    ASSERT_TRUE(late.InitWriteLocation("Connectivity", kSection));
    late.WriteString("ZrsIp", "host");
    // The lock is taken after InitWriteLocation and WriteString have succeeded, so only the save
    // itself meets it.
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_THROW(late.SaveToFile(QString(), false), ESaveConfigException);
    held.unlock();
    // The failed save created no store file at all.
    EXPECT_FALSE(QFile::exists(env.path("reg/machine.json")));
    // The same manager still holds its buffered value and stores it once the lock is free.
    late.SaveToFile(QString(), false);
    TRegistry m(true);
    m.SetRootKey(TRegRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(m.OpenKey("Software\\Tovek\\Corvantilex\\8\\Connectivity", false));
    EXPECT_EQ(m.ReadString("ZrsIp"), "host");
    RegistryStore::GetTiming() = RegistryStore::Timing();
}

// Reads keep up with the file whoever changed it: another instance writing
// the same bytes' worth of text in place, this one writing through a second
// registry object, a file that is removed or damaged in between.
TEST(Registry, ReadsSeeTheFileAsItIsNowWhoeverWroteIt)
{
    ConfigTestEnv env;
    const QString file = RegistryStore::RootFile(TRegRootKey::HKEY_CURRENT_USER);
    TRegistry a;
    ASSERT_TRUE(a.OpenKey("Software\\Tovek", true));
    a.WriteString("Name", "eins");
    EXPECT_EQ(a.ReadString("Name"), "eins");

    // Another program rewrites the file in place, same length, same moment.
    QByteArray text = ConfigTestEnv::readFile(file);
    ASSERT_TRUE(text.contains("\"eins\""));
    // The replacement has the same length, so rewriting in place keeps the file size.
    text.replace("\"eins\"", "\"zwei\"");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(text);
    }
    // The read returns the new value with no reopen, so nothing is served from an earlier read.
    EXPECT_EQ(a.ReadString("Name"), "zwei");

    // A second object's write is seen by the first at once, and the other way.
    TRegistry b;
    ASSERT_TRUE(b.OpenKey("Software\\Tovek", false));
    b.WriteInteger("Count", 3);
    EXPECT_EQ(a.ReadInteger("Count"), 3);
    // Value names come back in the order they were created, including the one written by the other
    // object.
    EXPECT_EQ(a.GetValueNames(), (QStringList{"Name", "Count"}));
    a.WriteString("Name", "drei");
    EXPECT_EQ(b.ReadString("Name"), "drei");

    // Damaged, then gone: each read tells what the file is now.
    ConfigTestEnv::writeFile(file, "{ not json");
    // A file that no longer parses makes the read raise ERegistryException.
    EXPECT_THROW(a.ReadString("Name"), ERegistryException);
    ASSERT_TRUE(QFile::remove(file));
    // After the file is removed, neither the key nor the value exists any longer; a leading
    // backslash gives the key path from the root.
    EXPECT_FALSE(a.KeyExists("\\Software\\Tovek"));
    EXPECT_FALSE(a.ValueExists("Name"));
}
