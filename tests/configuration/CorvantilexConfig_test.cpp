/*
 * Tests the application settings object across the stores it can use: a length-prefixed stream
 * file, INI text, registry keys and a block appended to the executable. Most tests save known
 * values with a bare() object placed at a chosen location, then check the exact bytes or typed
 * values written and that a fresh create() reads the same values back. Other tests plant damaged
 * or incomplete stores and check the message shown, the set-aside copy and that the first-start
 * wizard runs once. The WizardLogic tests drive the wizard through a scripted action that answers,
 * applies, moves or cancels, and check where the settings end up.
 */
#include "ConfigFixture.h"
#include "CorvantilexConfig.h"
#include "FakePrompts.h"
#include "KqExeDataStream.h"
#include "SeedSettings.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// Builds one stream entry: the byte length as four bytes, lowest first, then the bytes. For
// example, "8008" becomes 04 00 00 00 followed by the four characters.
QByteArray str(const QByteArray& utf8)
{
    QByteArray b;
    const quint32 n = quint32(utf8.size());
    for (int i = 0; i < 4; ++i) b.append(char((n >> (8 * i)) & 0xFF));
    return b + utf8;
}

// Twelve entries in the same order as the INI keys below: address, port, three flags, complexity,
// then five paths. The data directory holds non-ASCII UTF-8 bytes, so a save that writes other
// bytes fails the comparison.
QByteArray sampleStream()
{
    return str("10.0.0.7") + str("8008") + str("1") + str("1") + str("1") + str("1") + str("3") +
           str("/data/Messdaten \xC3\xA4\xC3\xB6") + str("/data/conf") + str("/opt/corvantilex/Templates/tmp-report.xlsx") +
           str("/data/ical/") + str("/data/reports/");
}

// The exact INI text a save must write for sample(): two sections and CRLF line endings, with the
// same values as sampleStream().
const char* const kSampleIni =
    "[Connectivity]\r\n"
    "ZrsIp=10.0.0.7\r\n"
    "ZrsPort=8008\r\n"
    "HideRemoteDevices=1\r\n"
    "[General]\r\n"
    "Language=1\r\n"
    "SystemOfUnits=1\r\n"
    "LegacyOn=1\r\n"
    "Complexity=3\r\n"
    "DataDirectory=/data/Messdaten \xC3\xA4\xC3\xB6\r\n"
    "ConfigDirectory=/data/conf\r\n"
    "Template=/opt/corvantilex/Templates/tmp-report.xlsx\r\n"
    "IcalDirectory=/data/ical/\r\n"
    "ReportDirectory=/data/reports/\r\n";
}  // namespace

// Adds a FakePrompts that records every message shown, plus a helper that finds copies of a
// damaged store.
class AppConfig : public ConfigFixture {
protected:
    // The files set aside beside path.
    static QStringList setAside(const QString& path)
    {
        // Looks only in the file's own folder for names of the form "<name>.damaged-*", so the
        // tests can count how many copies a load set aside.
        const QFileInfo f(path);
        QStringList found;
        for (const QString& n : f.dir().entryList({f.fileName() + ".damaged-*"}, QDir::Files))
            found << f.dir().filePath(n);
        return found;
    }

    FakePrompts prompts;
};

// A stream save must write nothing but the twelve entries, and a later start must find that file
// in the program folder without running the wizard.
TEST_F(AppConfig, StreamFileHoldsExactlyTheTwelveStrings)
{
    auto c = bare();
    c->SetValues(sample());
    c->Location().Restore(cloAppDir, icltFile);
    ASSERT_TRUE(c->SaveCurrentSettings());
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("bin/ApplicationConfig8.data")), sampleStream());

    auto back = create();
    EXPECT_EQ(back->Location().Location(), cloAppDir);
    EXPECT_EQ(back->Values(), sample());
    EXPECT_TRUE(wizard.firstStarts.empty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(AppConfig, SeededUserHasTheProgramsReportTemplateAsAfterTheWizard)
{
    // The demonstration's user starts without the wizard and makes a
    // workbook report at once: the seed names the template the wizard would.
    ASSERT_TRUE(SeedUserSettings(QDir(env.path("lab")), QStringLiteral("127.0.0.1"), QStringLiteral("9000")));
    // The template is expected in the Templates folder beside the program in the test environment,
    // the same place the wizard result checks in WizardLogic.
    auto seeded = create();
    EXPECT_TRUE(wizard.firstStarts.empty());
    EXPECT_EQ(seeded->Values().FZrsPort, "9000");
    EXPECT_EQ(seeded->Values().FTemplate, env.path("bin/Templates/tmp-report.xlsx"));
}

// The INI text must match kSampleIni byte for byte and must read back as sample().
TEST_F(AppConfig, IniTextAndItsRoundTrip)
{
    auto c = bare();
    c->SetValues(sample());
    c->Location().Restore(cloRoamingAppData, icltINI);
    ASSERT_TRUE(c->SaveCurrentSettings());
    const QString file = env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.ini");
    EXPECT_EQ(ConfigTestEnv::readFile(file), QByteArray(kSampleIni));
    auto back = create();
    EXPECT_EQ(back->Values(), sample());

    // A hand edit elsewhere in the file survives the next save.
    ConfigTestEnv::writeFile(file, QByteArray("; my note\r\n") + kSampleIni + "[Extra]\r\nKeep=yes\r\n");
    // Changing one value forces the next save to rewrite the Language line, while the note before
    // it and the unknown section after it must stay untouched.
    back->SetLanguage(0);
    ASSERT_TRUE(back->SaveCurrentSettings());
    const QByteArray after = ConfigTestEnv::readFile(file);
    EXPECT_TRUE(after.startsWith("; my note\r\n"));
    EXPECT_TRUE(after.contains("Language=0\r\n"));
    EXPECT_TRUE(after.endsWith("[Extra]\r\nKeep=yes\r\n"));
}

// Numbers and flags must be stored as registry integers and text as strings, and the General
// values must appear in the order they are written.
TEST_F(AppConfig, RegistryValuesAreTyped)
{
    auto c = bare();
    c->SetValues(sample());
    c->SetHideRemoteDevices(true);
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    ASSERT_TRUE(c->SaveCurrentSettings());
    TRegistry reg(true);
    ASSERT_TRUE(reg.OpenKey(regKey() + "\\Connectivity", false));
    EXPECT_EQ(reg.GetDataType("ZrsIp"), TRegDataType::rdString);
    EXPECT_EQ(reg.ReadInteger("HideRemoteDevices"), 1);
    ASSERT_TRUE(reg.OpenKey("\\" + regKey() + "\\General", false));
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Language", "SystemOfUnits", "LegacyOn", "Complexity", "DataDirectory",
                                                "ConfigDirectory", "Template", "IcalDirectory", "ReportDirectory"}));
    EXPECT_EQ(reg.GetDataType("Complexity"), TRegDataType::rdInteger);
    auto back = create();
    EXPECT_EQ(back->Values(), sample());
}

// Saves each kind into the executable in turn. The final bytes hold one block after the original
// image, so the stream save must have replaced the earlier INI block rather than adding a second
// one.
TEST_F(AppConfig, ExecutableBlockRoundTripsBothKinds)
{
    const QByteArray image = ConfigTestEnv::readFile(env.exePath());
    for (auto type : {icltINI, icltFile}) {
        auto c = bare();
        c->SetValues(sample());
        c->Location().Restore(cloAppExe, type);
        ASSERT_TRUE(c->SaveCurrentSettings());
        auto back = create();
        EXPECT_EQ(back->Location().Location(), cloAppExe);
        EXPECT_EQ(back->Location().InternalLocationType(), type);
        EXPECT_EQ(back->Values(), sample());
    }
    // The last save was the stream: exactly its bytes in the block.
    EXPECT_EQ(ConfigTestEnv::readFile(env.exePath()),
              image + sampleStream() + TKqExeDataStream::MakeFooter(image.size(), kExeDataSignature));
}

// Dropping the last key still lets the keys read before it keep their values. One message names
// the missing key, and the wizard runs as on a first start.
TEST_F(AppConfig, MissingKeyKeepsTheValuesReadBeforeIt)
{
    QByteArray text(kSampleIni);
    text.replace("ReportDirectory=/data/reports/\r\n", "");
    ConfigTestEnv::writeFile(env.path("bin/ApplicationConfig8.ini"), text);
    auto c = create();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.contains(
        FormatConfigMessage(TAppConfig::KeyMessage, {"General", "ReportDirectory"})));
    EXPECT_EQ(c->ZrsIp(), "10.0.0.7");
    EXPECT_EQ(c->IcalDirectory(), "/data/ical/");
    EXPECT_EQ(wizard.firstStarts, std::vector<bool>{true});
}

// A settings file that opens but cannot be loaded is named in a message
// that says what is wrong with it, set aside whole under a name of its
// own, and the program starts as on a first run. What that first run's
// wizard stores is found at the next start, which asks nothing.
TEST_F(AppConfig, DamagedSettingsFileIsSetAsideAndTheWizardRunsOnce)
{
    // One kind of damage: the file to plant, relative to a fresh environment, its damaged bytes,
    // and the text the message must contain.
    struct Case {
        const char* name;
        QString file;  // relative to the case's folder
        QByteArray damaged;
        QString reason;
    };
    // The registry file is made in its own environment and copied out before that environment
    // ends. The size check makes sure that half of it is still a real, truncated document.
    QByteArray tree;  // a registry file as a finished wizard leaves it
    {
        ConfigTestEnv seed;
        seedUserSettings();
        tree = ConfigTestEnv::readFile(seed.path("reg/user.json"));
        ASSERT_GT(tree.size(), 100);
    }
    QByteArray cutIni(kSampleIni);
    // The offset of "DataDirectory=" plus 8 leaves "DataDire", so the text ends inside the key
    // name and the message must name DataDirectory.
    cutIni.truncate(cutIni.indexOf("DataDirectory=") + 8);
    // Stream case: the first four entries take 12 + 8 + 5 + 5 = 30 bytes, so 32 bytes end two
    // bytes into the fifth count. That is SystemOfUnits, not Language.
    const Case cases[] = {
        {"registry file cut in half", "reg/user.json", tree.left(tree.size() / 2), "is damaged"},
        {"INI text cut inside a line", "roaming/Tovek/Corvantilex/ApplicationConfig8.ini", cutIni,
         FormatConfigMessage(TAppConfig::KeyMessage, {"General", "DataDirectory"})},
        {"settings stream cut after four strings", "bin/ApplicationConfig8.data", sampleStream().left(32),
         FormatConfigMessage(TAppConfig::KeyMessage, {"General", "SystemOfUnits"})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case plants its file in a new environment, so stores and set-aside copies from
        // earlier cases cannot be found.
        ConfigTestEnv fresh;
        const QString file = fresh.path(k.file);
        ConfigTestEnv::writeFile(file, k.damaged);
        errors.clear();
        prompts.log.clear();
        wizard.firstStarts.clear();
        // The scripted wizard takes the automatic path, which stores in the current user's
        // registry, as the check on the location below expects.
        wizard.action = [&](TAppConfig& c) {
            TConfigWizardAnswers a;
            a.Path = cftAuto;
            a.DataDirectory = fresh.path("mydata");
            a.ConfigDirectory = fresh.path("myconf");
            c.ApplyWizardAnswers(a);
            c.MoveSettingsForWizard(a);
        };
        auto c = create();
        EXPECT_EQ(wizard.firstStarts, std::vector<bool>{true});
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        const QStringList aside = setAside(file);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ConfigTestEnv::readFile(aside[0]), k.damaged);  // nothing lost
        ASSERT_EQ(prompts.messages().size(), 1u);
        const QString text = prompts.messages()[0].text;
        EXPECT_TRUE(text.startsWith("The settings file " + file + " is damaged")) << text.toStdString();
        EXPECT_TRUE(text.contains(k.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains("set aside as " + aside[0])) << text.toStdString();
        EXPECT_EQ(c->Location().Location(), cloRegistryCurUser);

        // The second start must find what the wizard stored, ask nothing and leave exactly the one
        // copy set aside by the first start.
        wizard.firstStarts.clear();
        prompts.log.clear();
        auto next = create();
        EXPECT_TRUE(wizard.firstStarts.empty());
        EXPECT_TRUE(prompts.log.empty());
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
        EXPECT_EQ(next->DataDirectory(), fresh.path("mydata"));
        EXPECT_EQ(setAside(file).size(), 1);
    }
}

TEST_F(AppConfig, DamagedStreamFilesNameTheirFault)
{
    const QByteArray good = sampleStream();
    QByteArray negative = good;
    // The first count read as a signed 32-bit value, lowest byte first, is -16.
    negative.replace(0, 4, QByteArray("\xF0\xFF\xFF\xFF", 4));
    QByteArray oversize = good;
    // With the lowest byte first this count is 0x10000000, far longer than the file.
    oversize.replace(0, 4, QByteArray("\x00\x00\x00\x10", 4));
    // Replaces the first three entries so that the HideRemoteDevices position holds "yes". The
    // remaining entries are kept, so only the type fault can stop the load.
    QByteArray mistyped = str("h") + str("1") + str("yes") + good.mid(str("10.0.0.7").size() + str("8008").size() + str("1").size());
    struct Case {
        const char* name;
        QByteArray data;
        QString message;
    };
    // The "cut inside a count" data is three bytes, less than the first four-byte length, so the
    // fault is at ZrsIp.
    const Case cases[] = {
        {"empty file", QByteArray(), FormatConfigMessage(TAppConfig::KeyMessage, {"Connectivity", "ZrsIp"})},
        {"cut inside a count", good.left(good.size() - 20).left(3), FormatConfigMessage(TAppConfig::KeyMessage, {"Connectivity", "ZrsIp"})},
        {"eleven strings", good.left(good.size() - str("/data/reports/").size()),
         FormatConfigMessage(TAppConfig::KeyMessage, {"General", "ReportDirectory"})},
        {"negative length", negative, FormatConfigMessage(TAppConfig::KeyMessage, {"Connectivity", "ZrsIp"})},
        {"oversize length", oversize, FormatConfigMessage(TAppConfig::KeyMessage, {"Connectivity", "ZrsIp"})},
        {"text for a number", mistyped, FormatConfigMessage(TAppConfig::KeyMessage, {"Connectivity", "HideRemoteDevices"})},
    };
    const QString file = env.path("bin/ApplicationConfig8.data");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.log.clear();
        wizard.firstStarts.clear();
        ConfigTestEnv::writeFile(file, k.data);
        std::unique_ptr<TAppConfig> c;
        EXPECT_NO_THROW(c = create());
        EXPECT_TRUE(errors.isEmpty());
        ASSERT_EQ(prompts.messages().size(), 1u);
        // The key message must stand as its own paragraph, between blank CRLF lines, inside the
        // prompt text.
        EXPECT_TRUE(prompts.messages()[0].text.contains("\r\n\r\n" + k.message + "\r\n\r\n"))
            << prompts.messages()[0].text.toStdString();
        // After the load, no file is left under the store's name: the damaged file was moved
        // aside.
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(wizard.firstStarts, std::vector<bool>{true});
    }
    // Each of the six loads left its own copy, so the set-aside names must not collide.
    EXPECT_EQ(setAside(file).size(), std::size(cases));
}

// A registry file that can be read but lacks the settings is not damaged:
// it holds other keys too, so it stays where it is and the error window
// tells what is missing.
TEST_F(AppConfig, RegistryWithoutTheSettingsStaysInPlace)
{
    // Creating the General key leaves a registry file that reads correctly but holds none of the
    // settings values.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(regKey() + "\\General", true));
    const QByteArray before = ConfigTestEnv::readFile(env.path("reg/user.json"));
    auto c = create();
    // The fault goes to the error window (errors) rather than to a prompt, and the file is neither
    // changed nor set aside.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("reg/user.json")), before);
    EXPECT_TRUE(setAside(env.path("reg/user.json")).isEmpty());
}

// The Language value is rewritten as text where an integer is stored. The load must report one
// error without throwing and then run the first-start wizard.
TEST_F(AppConfig, MistypedRegistryValueGoesToTheErrorWindow)
{
    auto c = bare();
    c->SetValues(sample());
    c->Location().Restore(cloRegistryCurUser, icltRegistry);
    ASSERT_TRUE(c->SaveCurrentSettings());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(regKey() + "\\General", false));
    reg.WriteString("Language", "German");
    std::unique_ptr<TAppConfig> back;
    EXPECT_NO_THROW(back = create());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(wizard.firstStarts, std::vector<bool>{true});
}

TEST_F(AppConfig, StandardSettingsTouchOnlyUnitsLanguageAndDataFolder)
{
    auto c = bare();
    c->SetValues(sample());
    c->ApplyStandardSettings();
    TAppConfigValues want = sample();
    want.FSystemOfUnits = 0;
    want.FLanguage = 0;
    // The standard data folder is under the user's documents folder in the test environment, and
    // applying the standard settings must also create it.
    want.FDataDirectory = env.path("docs/Tovek/Data");
    EXPECT_EQ(c->Values(), want);
    EXPECT_TRUE(QFileInfo(want.FDataDirectory).isDir());

    // A file named Tovek under the overridden documents folder blocks creating the data folder.
    ConfigTestEnv::writeFile(env.path("docs2/Tovek"), "a file, not a folder");
    SpecialFolders::SetOverride(TSpecialFolder::sfUserDocuments, env.path("docs2"));
    // Language is set to 1 so that an unchanged value after the exception shows the language reset
    // never ran.
    c->SetLanguage(1);
    try {
        c->ApplyStandardSettings();
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Cannot create the output directory. Check permissions!");
    }
    EXPECT_EQ(c->Language(), 1);  // the rest of the step was skipped
}

// With no wizard runner, a first start stays in memory on standard settings. Saving then reports
// success but creates no store that a later start could find.
TEST_F(AppConfig, WithoutAWizardAFirstStartRunsThisSessionOnStandardSettings)
{
    SetConfigWizardRunner(nullptr);
    auto c = create();
    EXPECT_EQ(c->Location().Location(), cloSession);
    EXPECT_EQ(c->DataDirectory(), env.path("docs/Tovek/Data"));
    EXPECT_TRUE(c->SaveCurrentSettings());
    EXPECT_TRUE(c->Location().GetExistingLocations().empty());
}

class WizardLogic : public ConfigFixture {
protected:
    // Checks for the key under HKEY_LOCAL_MACHINE, which holds the all-users registry store
    // planted in each case below.
    static bool regKeyExistsMachine()
    {
        TRegistry r(true);
        r.SetRootKey(TRegRootKey::HKEY_LOCAL_MACHINE);
        return r.KeyExists("Software\\Tovek\\Corvantilex\\8");
    }
};

TEST_F(WizardLogic, FinishPathsStoreTheAnswersWhereChosen)
{
    // A wizard path, the location answered (used only by the extended path), and the location and
    // internal type expected afterwards.
    struct Case {
        TConfigType path;
        TConfigLocation location;  // for cftExtended
        TConfigLocation expected;
        TInternalConfigLocationType expectedType;
    };
    const Case cases[] = {
        {cftAuto, cloNone, cloRegistryCurUser, icltRegistry},
        {cftPortable, cloNone, cloAppDir, icltINI},
        {cftExtended, cloAppDir, cloAppDir, icltINI},
        {cftExtended, cloAllUserAppData, cloAllUserAppData, icltINI},
        {cftExtended, cloSession, cloSession, icltMem},
    };
    for (const Case& k : cases) {
        // Path and location folded into one number so a failing case can be told apart in the
        // output.
        SCOPED_TRACE(int(k.path) * 100 + int(k.location));
        ConfigTestEnv fresh;
        // A registry store found at start.
        {
            // Plants an all-users registry store first. After the wizard moves the settings,
            // regKeyExistsMachine() must report that the key is gone.
            auto old = bare();
            old->SetValues(sample());
            old->Location().Restore(cloRegistryAllUsers, icltRegistry);
            ASSERT_TRUE(old->SaveCurrentSettings());
        }
        wizard.action = [&](TAppConfig& c) {
            TConfigWizardAnswers a;
            a.Path = k.path;
            a.Location = k.location;
            a.LocationType = cltIniFile;
            a.DataDirectory = fresh.path("mydata");
            a.ConfigDirectory = fresh.path("myconf");
            a.Language = 1;
            a.SystemOfUnits = 1;
            QString reason;
            ASSERT_TRUE(c.CheckWizardAnswers(a, reason)) << reason.toStdString();
            c.ApplyWizardAnswers(a);
            c.MoveSettingsForWizard(a);
        };
        // Initialize() and then RunConfigWizard(false) act as a re-run from the menu, not a first
        // start.
        auto c = bare();
        c->Initialize();
        c->RunConfigWizard(false);  // a re-run from the menu
        EXPECT_EQ(c->Location().Location(), k.expected);
        EXPECT_EQ(c->Location().InternalLocationType(), k.expectedType);
        EXPECT_EQ(c->DataDirectory(), fresh.path("mydata"));
        // The iCal and report folders are expected to follow the data directory, with a trailing
        // slash added.
        EXPECT_EQ(c->IcalDirectory(), fresh.path("mydata") + "/");
        EXPECT_EQ(c->ReportDirectory(), fresh.path("mydata") + "/");
        EXPECT_EQ(c->Template(), fresh.path("bin/Templates/tmp-report.xlsx"));
        EXPECT_EQ(c->SystemOfUnits(), 1);
        EXPECT_TRUE(QFileInfo(fresh.path("mydata")).isDir());
        EXPECT_FALSE(regKeyExistsMachine());
        // A session store lives only in memory, so Detect() on a new object has nothing to find
        // there.
        if (k.expected != cloSession) {
            auto back = bare();
            back->Location().Detect();
            EXPECT_EQ(back->Location().Location(), k.expected);
        }
    }
}

TEST_F(WizardLogic, EmptyFoldersAreRefused)
{
    auto c = bare();
    TConfigWizardAnswers a;
    // Blank text counts as empty, so whitespace alone is refused like an empty string.
    a.DataDirectory = "  ";
    a.ConfigDirectory = env.path("conf");
    QString reason;
    EXPECT_FALSE(c->CheckWizardAnswers(a, reason));
    EXPECT_EQ(reason, "Please enter the directory for the measurement data.");
    a.DataDirectory = env.path("data");
    a.ConfigDirectory = "";
    EXPECT_FALSE(c->CheckWizardAnswers(a, reason));
    EXPECT_EQ(reason, "Please enter the directory for the configuration files.");
    // A file in place of a parent folder makes the data folder impossible to create. The reason
    // must then name that path.
    ConfigTestEnv::writeFile(env.path("afile"), "x");
    a.ConfigDirectory = env.path("conf");
    a.DataDirectory = env.path("afile/data");
    EXPECT_FALSE(c->CheckWizardAnswers(a, reason));
    EXPECT_TRUE(reason.contains(env.path("afile/data")));
}

TEST_F(WizardLogic, CancelDeletesNoStore)
{
    // First start after a failed load: the damaged store is set aside, not
    // deleted; this session runs from memory on standard settings.
    FakePrompts prompts;
    // Four bytes that cannot be a valid stream make the start treat the store as damaged.
    ConfigTestEnv::writeFile(env.path("bin/ApplicationConfig8.data"), "junk");
    wizard.action = [](TAppConfig& c) { c.CancelWizard(); };
    auto c = create();
    EXPECT_EQ(c->Location().Location(), cloSession);
    EXPECT_EQ(c->DataDirectory(), env.path("docs/Tovek/Data"));
    const QStringList aside = QDir(env.path("bin")).entryList({"ApplicationConfig8.data.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ConfigTestEnv::readFile(env.path("bin/") + aside[0]), QByteArray("junk"));

    // A re-run that is cancelled puts everything back as it was.
    auto d = bare();
    d->SetValues(sample());
    d->Location().Restore(cloRoamingAppData, icltINI);
    ASSERT_TRUE(d->SaveCurrentSettings());
    wizard.action = [](TAppConfig& cfg) {
        cfg.SetLanguage(0);
        cfg.SetDataDirectory("/elsewhere");
        cfg.CancelWizard();
    };
    d->RunConfigWizard(false);
    // Cancelling must restore the values, the location and its type, and must keep the INI file in
    // place.
    EXPECT_EQ(d->Values(), sample());
    EXPECT_EQ(d->Location().Location(), cloRoamingAppData);
    EXPECT_EQ(d->Location().InternalLocationType(), icltINI);
    EXPECT_TRUE(QFile::exists(env.path("roaming/Tovek/Corvantilex/ApplicationConfig8.ini")));
}
