// The main window's data flow without a window: start-up placeholder, the
// deferred start, opening and appending files, evaluation failures, periods,
// saving and the close question.

#include "MainController.h"

#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "Errors.h"
#include "FakePrompts.h"
#include "OlderFileFormats.h"
#include "RawDataBuilders.h"
#include "SeriesDescriptions.h"
#include "ShortStringCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace RawData;

namespace {

// Each test case gets its own temporary folder, fake prompts, settings and controller. The
// constructor leaves the controller showing the placeholder set, which every test starts from.
// `tmp` is declared before `dir` because members are built in declaration order, and `dir` needs
// `tmp.path()`. `c` is declared last, so it is destroyed first, while the settings it was handed
// are still alive.
struct Fixture {
    Fixture()
    {
        // `ApplicationTitle` is not a member, so it outlives the fixture. The destructor clears it
        // so one case's title does not carry into code that runs after that fixture is gone.
        ApplicationTitle = "Tovek Corvantilex 8";
        // The `data` subfolder is only named here, not created. `OpenDialogFlagsAndFolder` checks
        // that opening the dialog makes it exist.
        settings.SetDataDirectory(dir.filePath(QStringLiteral("data")));
        c.SetSettings(&settings);
        // Without this call `PlaceholderOnly()` would not hold at the start, and the tests that
        // compare against the placeholder state would start from nothing.
        c.LoadPlaceholder();
    }
    ~Fixture() { ApplicationTitle.clear(); }

    // Writes a raw set as a file in the case's folder and returns its path. A failed write is
    // reported with the file name attached, but the path is still returned, so the case goes on
    // and fails at the later checks.
    QString write(const QString& name, const TCorvantilexBasicData& data)
    {
        const QString path = dir.filePath(name);
        EXPECT_EQ(WriteQdxFile(path, data), 0) << name.toStdString();
        return path;
    }
    // Counts the messages whose text contains `part`. A message counts once, however often `part`
    // occurs in it, so 1 means exactly one message mentioned it.
    int countMessages(const QString& part) const
    {
        int n = 0;
        for (const auto& m : prompts.messages()) n += m.text.contains(part) ? 1 : 0;
        return n;
    }

    QTemporaryDir tmp;
    QDir dir{tmp.path()};
    FakePrompts prompts;
    TAppConfig settings;
    TMainController c;
};

// Records stamped at the given minutes after 2024-03-01 10:00 (10-minute
// interval), Pellix type 2 with a given serial.
TCorvantilexBasicData Stamped(const std::vector<int>& minutes, Integer serial = 1234, Word calibration = 1000)
{
    // Every set built here shares one serial by default, so the files of a test unite unless a
    // different serial is passed in, as in the "another instrument" case.
    Builder b(2, 2, 7);
    b.Calibration(calibration).Serial(serial);
    // Each record's counter depends on its minute, for example minute 20 gives `Counter(80)`, so
    // records of different times never carry equal counts.
    for (int m : minutes) b.Record(After(Time(2024, 3, 1, 10, 0), m), 10, Counter(60 + m));
    return b.Build();
}

// Reverses `Stamped`: each record's time stamp becomes its minutes after the same base. A merged
// set can then be compared as a plain list such as {0, 10, 20}.
std::vector<int> Minutes(const TCorvantilexBasicData& data)
{
    std::vector<int> out;
    const TRealTime base = Time(2024, 3, 1, 10, 0);
    for (const auto& r : data.Data) out.push_back(int(RealTimeMinutesBetween(r.TimeStamp, base)));
    return out;
}

// Pumps the event loop until the deferred start is done or 5 seconds have passed. A start that
// never finishes then fails the following expectations instead of hanging the run.
void Spin(TMainController& c)
{
    QElapsedTimer t;
    t.start();
    while (c.DeferredPending() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(MainController, PlaceholderIsAValidSevenRecordSet)
{
    const TMeasurementData d = TMainController::BuildPlaceholderData();
    EXPECT_TRUE(d.Valid);
    ASSERT_EQ(d.NumberOfRecords, 7);
    ASSERT_EQ(d.Data.size(), 7u);
    const auto& v = d.SensorValidityMatrix.FValidityArray;
    // All 11 validity flags are checked. Only the six sensors listed may be valid, so a flag
    // switched on by mistake fails as well as one left off.
    for (int i = 0; i < 11; ++i) {
        const bool expected = i == viRadon || i == viMovement || i == viTemperature || i == viHumidity ||
                              i == viPressure || i == viCO2;
        EXPECT_EQ(v[std::size_t(i)], expected) << i;
    }
    EXPECT_FALSE(d.SensorValidityMatrix.SpectrumValid);
    for (int i = 0; i < 7; ++i) {
        const auto& r = d.Data[std::size_t(i)];
        // The lower bound follows a sine over the record index, with 1e-9 allowed for rounding.
        // Record 0 needs at least 1.0; record 6 needs at least 1 + sin(0.3π), about 1.809.
        EXPECT_GE(r.RadonValues.Radon, 1.0 + std::sin(i / 20.0 * 3.14159265) - 1e-9);
        EXPECT_LT(r.RadonValues.RadonError, 0.1);
        EXPECT_EQ(r.RadonValues.Thoron, 0.0);
        EXPECT_GE(r.Temp, 20.0);
        EXPECT_LT(r.Temp, 25.0);
        EXPECT_GE(r.Pres, 850.0);
        EXPECT_GE(r.CO2, 400.0);
        EXPECT_FALSE(r.Movement);
        if (i > 0) {
            // Both sample stamps are turned into seconds (minutes × 60 + seconds), so each record
            // must be exactly one second after the one before it.
            EXPECT_EQ(RealTimeToMinutes(r.SampleTimeStamp) * 60 + r.SampleTimeStamp.Sec -
                                 (RealTimeToMinutes(d.Data[std::size_t(i - 1)].SampleTimeStamp) * 60 +
                                  d.Data[std::size_t(i - 1)].SampleTimeStamp.Sec),
                             1);
        }
    }

    // The fixture already loaded the placeholder. Its 7 records are shown from index 0, yet it
    // counts as neither loaded nor saved, so no save question is asked for it.
    Fixture f;
    EXPECT_TRUE(f.c.PlaceholderOnly());
    EXPECT_EQ(f.c.SharedData().StartIndex(), 0);
    EXPECT_EQ(f.c.SharedData().LengthOfCampaign(), 7);
    EXPECT_TRUE(f.c.SharedData().MetaList()[miRadon].isValid);
    EXPECT_EQ(f.c.SharedData().MetaList()[miRadon].PhysUnit, "");
    EXPECT_FALSE(f.c.DataLoaded());
    EXPECT_FALSE(f.c.DataSaved());
}

TEST(MainController, CommandLine)
{
    // One command-line case: the arguments, whether a set ends up loaded, and how many messages
    // there are. It also holds two fragments the first message must contain, the file name and the
    // reason.
    struct Case {
        const char* name;
        // Besides `<good>`, the placeholders `<upper>`, `<bad>`, `<short>` and `<dir>` are
        // replaced too. The paths differ per fixture because each one has its own temporary
        // folder.
        QStringList args;  // "<good>" is replaced by a readable file
        bool loaded;
        int messages;
        const char* message;
        const char* why;  // what the message says is wrong
    };
    const char* format = "Wrong file format";
    // The cases expect these orders and limits. A missing file is reported as missing whatever its
    // extension. An upper-case `.QDX` is a wrong format. A folder named `.qdx` cannot be read.
    // Only the first argument is opened: with a good file first, the nonexistent second one gives
    // no message.
    const std::vector<Case> cases = {
        {"no argument", {}, false, 0, "", ""},
        {"restart switch", {QStringLiteral("/deledsbak")}, false, 0, "", ""},
        {"unknown extension", {QStringLiteral("<dir>/notes.txt")}, false, 1, "notes.txt", format},
        {"capital extension", {QStringLiteral("<upper>")}, false, 1, "PLX.QDX", format},
        {"missing file", {QStringLiteral("/nonexistent/PLX1234.qdx")}, false, 1, "PLX1234.qdx", "does not exist"},
        {"missing file, other extension", {QStringLiteral("/nonexistent/notes.txt")}, false, 1, "notes.txt",
         "does not exist"},
        {"a folder", {QStringLiteral("<dir>/folder.qdx")}, false, 1, "folder.qdx", "cannot be read"},
        {"impossible time stamp", {QStringLiteral("<bad>")}, false, 1, "PLX1234-bad.qdx",
         "impossible time stamp: record 2 is stamped 2024-13-01 10:10:00"},
        {"damaged file", {QStringLiteral("<short>")}, false, 1, "short.qdx", "ends early"},
        {"valid file", {QStringLiteral("<good>")}, true, 0, "", ""},
        {"valid file and more", {QStringLiteral("<good>"), QStringLiteral("x.qdx")}, true, 0, "", ""},
    };
    for (const Case& k : cases) {
        Fixture f;
        // Every case writes all the files, even though each case uses at most one of them, so the
        // replacement step below never meets a path that is missing.
        const QString good = f.write(QStringLiteral("PLX1234--x.qdx"), Stamped({0, 10, 20}));
        const QString upper = f.write(QStringLiteral("PLX.QDX"), Stamped({0, 10, 20}));
        TCorvantilexBasicData impossible = Stamped({0, 10, 20});
        // Index 1 is the record at minute 10. The expected message calls it record 2, so the
        // message counts records from one.
        impossible.Data[1].TimeStamp.Month = 13;
        const QString bad = f.write(QStringLiteral("PLX1234-bad.qdx"), impossible);
        QFile shortFile(f.dir.filePath(QStringLiteral("short.qdx")));
        ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
        // Three bytes are all the short file holds, far too few for a complete file, which is why
        // its message must say it ends early.
        shortFile.write("QDX");
        shortFile.close();
        // An empty `notes.txt` exists, so its case fails on the extension, not on a missing file.
        QFile(f.dir.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
        f.dir.mkdir(QStringLiteral("folder.qdx"));
        QStringList args = k.args;
        args.replaceInStrings(QStringLiteral("<good>"), good);
        args.replaceInStrings(QStringLiteral("<upper>"), upper);
        args.replaceInStrings(QStringLiteral("<bad>"), bad);
        args.replaceInStrings(QStringLiteral("<short>"), shortFile.fileName());
        args.replaceInStrings(QStringLiteral("<dir>"), f.dir.path());
        QString caption;
        QObject::connect(&f.c, &TMainController::captionChanged, [&](const QString& s) { caption = s; });
        // Only schedules the start. Nothing is read until the event loop runs in `Spin`.
        f.c.StartDeferred(args, 0);
        // With arguments, a start must still be pending right after the call. With none, nothing
        // is required.
        EXPECT_TRUE(f.c.DeferredPending() || args.isEmpty()) << k.name;
        Spin(f.c);
        EXPECT_EQ(f.c.DataLoaded(), k.loaded) << k.name;
        // Loaded and saved must move together: a file opened from the command line counts as
        // saved, and a failed one leaves both false.
        EXPECT_EQ(f.c.DataSaved(), k.loaded) << k.name;
        EXPECT_EQ(f.c.PlaceholderOnly(), !k.loaded) << k.name;
        ASSERT_EQ(int(f.prompts.messages().size()), k.messages) << k.name;
        if (k.messages) {
            EXPECT_TRUE(f.prompts.messages()[0].text.contains(QString::fromUtf8(k.message))) << k.name;
            EXPECT_TRUE(f.prompts.messages()[0].text.contains(QString::fromUtf8(k.why)))
                << k.name << ": " << f.prompts.messages()[0].text.toStdString();
        }
        if (k.loaded) {
            // The caption is the application title followed by the file name in brackets.
            EXPECT_EQ(caption, QStringLiteral("Tovek Corvantilex 8 [PLX1234--x.qdx]")) << k.name;
            EXPECT_EQ(f.c.Caption(), caption);
            EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 3);
        }
    }
}

TEST(MainController, DeferredStartStepsAsideForTheUserAndForClosing)
{
    {
        Fixture f;
        const QString first = f.write(QStringLiteral("a.qdx"), Stamped({0, 10}));
        const QString argument = f.write(QStringLiteral("b.qdx"), Stamped({0, 10, 20, 30}));
        f.c.StartDeferred({argument}, 0);
        // The user's choice arrives before the deferred start runs. After spinning, `a.qdx` with
        // its 2 records must still be shown, so the pending start must not replace what the user
        // opened.
        f.c.OpenDialogAccept({first});  // the user was quicker
        Spin(f.c);
        EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("a.qdx"));
        EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 2);
    }
    {
        Fixture f;
        const QString argument = f.write(QStringLiteral("b.qdx"), Stamped({0, 10, 20, 30}));
        f.c.StartDeferred({argument}, 0);
        // Closing cancels the pending start. Even a direct call to `DeferredStart` afterwards must
        // then load nothing and leave the placeholder.
        f.c.BeginClosing();
        EXPECT_FALSE(f.c.DeferredPending());
        f.c.DeferredStart();
        EXPECT_FALSE(f.c.DataLoaded());
        EXPECT_TRUE(f.c.PlaceholderOnly());
    }
}

TEST(MainController, OpenDialogFlagsAndFolder)
{
    Fixture f;
    const QString a = f.write(QStringLiteral("PLX1234_a.qdx"), Stamped({0, 10, 20}));
    const QString b = f.write(QStringLiteral("PLX1234_b.qdx"), Stamped({30, 40}));
    // The file is written as a valid set and then truncated to plain text. Closing the inner scope
    // closes the file before the controller reads it.
    const QString bad = f.write(QStringLiteral("bad.qdx"), Stamped({0}));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("damaged");
    }

    QString shownDeviceString;
    QObject::connect(&f.c, &TMainController::fileNameChanged,
                     [&](const QString&, const QString& dev) { shownDeviceString = dev; });
    // The fake open dialog returns the next queued list. With only the placeholder shown, no save
    // question comes before the dialog.
    f.prompts.filesAnswers.push_back({a});
    f.c.AcFileOpenExecute();
    ASSERT_FALSE(f.prompts.log.empty());
    EXPECT_EQ(f.prompts.log[0].kind, PromptLogEntry::OpenFiles);
    EXPECT_EQ(f.prompts.log[0].dir, f.settings.DataDirectory());
    EXPECT_TRUE(QFileInfo(f.settings.DataDirectory()).isDir());
    EXPECT_EQ(f.prompts.log[0].filter, QStringLiteral("Corvantilex Files|*.qdx;*.qd3;*.qdb;*.pxd"));
    EXPECT_TRUE(f.c.DataLoaded());
    EXPECT_TRUE(f.c.DataSaved());
    EXPECT_EQ(shownDeviceString, QStringLiteral("PLX1234"));

    // Two files: loaded, not saved, no file name.
    f.c.OpenDialogAccept({a, b});
    EXPECT_TRUE(f.c.DataLoaded());
    // Two files opened together count as unsaved and carry no file name, so the caption is the
    // bare title. 3 + 2 = 5 records are shown.
    EXPECT_FALSE(f.c.DataSaved());
    EXPECT_EQ(f.c.ActualFileName(), QString());
    EXPECT_EQ(f.c.Caption(), QStringLiteral("Tovek Corvantilex 8"));
    EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 5);

    // A damaged file changes nothing loaded: the unsaved set stays unsaved
    // and still asks before closing.
    f.prompts.log.clear();
    // The damaged file is named in exactly one message. The 5 records, and the unsaved state that
    // makes closing ask first, stay as they were.
    f.c.OpenDialogAccept({bad});
    EXPECT_EQ(f.countMessages(QStringLiteral("bad.qdx")), 1);
    EXPECT_TRUE(f.c.DataLoaded());
    EXPECT_FALSE(f.c.DataSaved());
    EXPECT_EQ(f.c.AccumulatedBasicData().NumberOfRecords, 5);
    EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 5);

    // A data folder that cannot be created: the home folder, with a message.
    f.prompts.log.clear();
    // The data folder is changed after the fixture was built, to one that cannot be created. The
    // dialog folder then falls back to the home folder, and one message names the folder that
    // failed.
    f.settings.SetDataDirectory(QStringLiteral("/proc/cannot/create"));
    EXPECT_EQ(f.c.OpenDialogFolder(), QDir::homePath());
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_TRUE(f.prompts.messages()[0].text.contains(QStringLiteral("/proc/cannot/create")));
}

TEST(MainController, AppendingFiles)
{
    // Three overlapping files of one instrument.
    {
        Fixture f;
        TCorvantilexBasicData one = Stamped({0, 10, 20, 30});
        // Only the first file has a comment and a spectrum size. The first two files carry channel
        // 3 sums, and the second carries a different user ID. This shows which header fields the
        // merge takes from where.
        one.Comment.assign("first");
        one.SumSpectrum.Size = 60;
        one.SumSpectrum.Channels[3] = 5;
        TCorvantilexBasicData two = Stamped({20, 30, 40});
        two.SumSpectrum.Channels[3] = 7;
        two.Setup.UserID = 99;
        TCorvantilexBasicData three = Stamped({40, 50, 60});
        f.c.OpenDialogAccept({f.write("1.qdx", one), f.write("2.qdx", two), f.write("3.qdx", three)});
        // The files overlap at minutes 20, 30 and 40, and each of those appears once: 4 + 3 + 3 −
        // 3 = 7 records. The comment ends up empty, the user ID comes from the first file, the
        // spectrum size of 60 stays, and channel 3 sums to 5 + 7 + 0 = 12.
        const TCorvantilexBasicData& acc = f.c.AccumulatedBasicData();
        EXPECT_EQ(Minutes(acc), (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));
        EXPECT_EQ(acc.NumberOfRecords, 7);
        EXPECT_EQ(acc.Comment.str(), "");
        EXPECT_EQ(acc.Setup.UserID, one.Setup.UserID);
        EXPECT_EQ(acc.SumSpectrum.Size, 60);
        EXPECT_EQ(acc.SumSpectrum.Channels[3], 12);
        EXPECT_EQ(f.c.IncomingBasicData(), acc);
        EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 7);
        // Steps of 10 minutes leave no gap, so the merged set is a single campaign.
        EXPECT_EQ(f.c.CampaignCount(), 1);
        EXPECT_TRUE(f.c.DataLoaded());
        EXPECT_FALSE(f.c.DataSaved());
    }
    // Another instrument: one message, the first file's data stay.
    {
        Fixture f;
        // Serial 999 against 1234 gives one message. Only the first file's 2 records remain, under
        // device number 1234.
        f.c.OpenDialogAccept({f.write("1.qdx", Stamped({0, 10})), f.write("2.qdx", Stamped({20, 30}, 999))});
        EXPECT_EQ(f.countMessages(QStringLiteral("not from the same instrument")), 1);
        EXPECT_EQ(f.c.AccumulatedBasicData().NumberOfRecords, 2);
        EXPECT_EQ(f.c.SharedData().MeasurementData().Header.DeviceNumber, 1234);
        EXPECT_TRUE(f.c.DataLoaded());
        EXPECT_FALSE(f.c.DataSaved());
    }
    // An appended file that is earlier than what is loaded goes in time order.
    {
        Fixture f;
        // The second file starts earlier and also holds minute 40. The result is sorted, with
        // minute 40 once: {0, 10, 20, 30, 40}.
        f.c.OpenDialogAccept({f.write("1.qdx", Stamped({30, 40})), f.write("2.qdx", Stamped({0, 10, 20, 40}))});
        EXPECT_EQ(Minutes(f.c.AccumulatedBasicData()), (std::vector<int>{0, 10, 20, 30, 40}));
        EXPECT_EQ(f.countMessages(QStringLiteral("32")), 0);
    }
}

TEST(MainController, MergeBeyondTheRecordLimitIsRefused)
{
    // Builds `n` records one hour apart, starting `firstHour` hours after the base, so `a` covers
    // hours 0 to 39999 and `b` and `fits` follow without overlap.
    auto hourly = [](int n, int firstHour) {
        Builder b(2, 2, 7);
        b.Calibration(1000).Serial(1234).StartAt(After(Time(2020, 1, 1, 0, 0), firstHour * 60));
        b.Series(n, 60, [](int i) { return Counter(10 + i % 7); });
        return b.Build();
    };
    const TCorvantilexBasicData a = hourly(40000, 0);
    const TCorvantilexBasicData b = hourly(25536, 40000);
    const TCorvantilexBasicData fits = hourly(25535, 40000);
    TCorvantilexBasicData r;
    // 40000 + 25536 = 65536 exceeds 65535, so the merge is refused and `r` is left empty. With
    // 25535 the total is exactly 65535 and is accepted.
    EXPECT_FALSE(TMainController::MergeBasicData(a, b, r));
    EXPECT_TRUE(r.Data.empty());
    ASSERT_TRUE(TMainController::MergeBasicData(a, fits, r));
    EXPECT_EQ(r.NumberOfRecords, 65535);
    EXPECT_EQ(r.Data.size(), 65535u);
    // Overlap only: nothing is added, however large.
    ASSERT_TRUE(TMainController::MergeBasicData(a, a, r));
    EXPECT_EQ(r.NumberOfRecords, 40000);

    Fixture f;
    f.c.OpenDialogAccept({f.write("a.qdx", a), f.write("b.qdx", b)});
    // Through the dialog, the refusal is one message naming the limit, and all three views keep
    // the first file's 40000 records.
    EXPECT_EQ(f.countMessages(QStringLiteral("65535")), 1);
    EXPECT_EQ(f.c.AccumulatedBasicData().NumberOfRecords, 40000);
    EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 40000);
    EXPECT_EQ(f.c.IncomingBasicData().NumberOfRecords, 40000);
}

TEST(MainController, FailedEvaluationLeavesLoadedShownAndSavedDataAlike)
{
    Fixture f;
    const TCorvantilexBasicData good = Stamped({0, 10, 20});
    f.c.OpenDialogAccept({f.write("PLX1234_good.qdx", good)});
    ASSERT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 3);

    // A file with corrupt calibration (division by zero): 258, nothing changes.
    f.prompts.log.clear();
    // Five records with calibration 0. The message must be exactly the text for 258, and the
    // accumulated, incoming and shown data, the file name and the saved state must all stay those
    // of the good file.
    f.c.OpenDialogAccept({f.write("PLX1234_bad.qdx", Stamped({0, 10, 20, 30, 40}, 1234, 0))});
    ASSERT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_EQ(f.prompts.messages()[0].text, ErrorMessageText(258));
    EXPECT_EQ(f.c.AccumulatedBasicData(), good);
    EXPECT_EQ(f.c.IncomingBasicData(), good);
    EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 3);
    EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_good.qdx"));
    EXPECT_TRUE(f.c.DataSaved());

    // The same through a download into the incoming set.
    f.c.IncomingBasicData() = Stamped({0, 10, 20, 30, 40}, 1234, 0);
    // The same rule holds when the incoming set is overwritten directly: evaluation fails, and the
    // incoming set is put back to the good one.
    EXPECT_EQ(f.c.UpdateMeasurementData(false), TUpdateOutcome::EvaluationFailed);
    EXPECT_EQ(f.c.IncomingBasicData(), good);

    // What a save writes is what is shown.
    f.c.SetDataSaved(false);
    // The fake input prompt answers the comment question, and the fake file dialog answers with
    // `out.qdx`. That is the order in which `SaveAs` asks.
    f.prompts.inputAnswers.push_back(QStringLiteral("note"));
    const QString target = f.dir.filePath("out.qdx");
    f.prompts.fileAnswers.push_back(target);
    EXPECT_EQ(f.c.SaveAs().Outcome, TSaveOutcome::Saved);
    TCorvantilexBasicData written;
    ASSERT_EQ(ReadQdxFile(target, written), 0);
    // The file holds the shown records, not those of the refused set, together with the comment
    // just given.
    EXPECT_EQ(written.Data, good.Data);
    EXPECT_EQ(written.Comment.str(), "note");
}

TEST(MainController, InvalidDataSetIsNotReportedAsOpened)
{
    Fixture f;
    TCorvantilexBasicData invalid = Stamped({0, 10});
    invalid.Valid = false;
    // The reader refuses a set stored as invalid or takes it as it is; either
    // way nothing is shown and nothing counts as loaded.
    f.c.IncomingBasicData() = invalid;
    // An invalid set gives its own outcome and one message. The placeholder stays, and nothing
    // counts as loaded.
    EXPECT_EQ(f.c.UpdateMeasurementData(false), TUpdateOutcome::InvalidData);
    EXPECT_EQ(f.countMessages(QStringLiteral("marked as invalid")), 1);
    EXPECT_TRUE(f.c.PlaceholderOnly());
    EXPECT_FALSE(f.c.DataLoaded());
}

TEST(MainController, FilePeriodAndCampaigns)
{
    Fixture f;
    // Two campaigns: 0..20 and 45..55.
    f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 45, 55}))});
    const TPeriod p = f.c.FilePeriod();
    // The file period starts 10 minutes before the first stamp and ends at the last stamp, minute
    // 55. The window a record stands for ends at its stamp.
    EXPECT_NEAR(p.StartDateTime, RealTimeToDateTime(Time(2024, 3, 1, 9, 50)), 1e-9);
    EXPECT_NEAR(p.EndDateTime, RealTimeToDateTime(Time(2024, 3, 1, 10, 55)), 1e-9);
    ASSERT_EQ(f.c.CampaignCount(), 2);
    // Items count from 1, with 0 meaning all records. `SetCampaignItem` takes effect only when
    // `UpdateCampaign` is called. Item 2 starts at record 3, the record at minute 45, and holds 2
    // records.
    f.c.SetCampaignItem(2);
    f.c.UpdateCampaign();
    EXPECT_EQ(f.c.SharedData().StartIndex(), 3);
    EXPECT_EQ(f.c.SharedData().LengthOfCampaign(), 2);
    // Item 7 does not exist among 2 campaigns, so the setting is refused and 2 remains.
    f.c.SetCampaignItem(7);
    EXPECT_EQ(f.c.CampaignItem(), 2);
    f.c.SetCampaignItem(0);
    f.c.UpdateCampaign();
    EXPECT_EQ(f.c.SharedData().StartIndex(), 0);
    EXPECT_EQ(f.c.SharedData().LengthOfCampaign(), 5);
}

TEST(MainController, SavingOneCampaignKeepsTheLoadedSetWhole)
{
    Fixture f;
    // Gaps of 25 and 35 minutes split the six records into three campaigns: {0, 10, 20}, {45, 55}
    // and {90}.
    f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 45, 55, 90}))});
    ASSERT_EQ(f.c.CampaignCount(), 3);
    f.c.SetDataSaved(false);
    f.c.SetCampaignItem(2);
    f.c.UpdateCampaign();
    f.prompts.inputAnswers.push_back(QStringLiteral("#2/3 hall"));
    const QString target = f.dir.filePath("camp.qdx");
    f.prompts.fileAnswers.push_back(target);
    const TSaveResult r = f.c.SaveAs();
    ASSERT_EQ(r.Outcome, TSaveOutcome::Saved);
    // Only the shown campaign was written, so the loaded set as a whole is still unsaved.
    EXPECT_FALSE(f.c.DataSaved());
    ASSERT_FALSE(f.prompts.log.empty());
    // For the comment question, the log's `dir` field holds the proposed text. The proposal gives
    // the campaign as number/count, here 2 of 3.
    EXPECT_EQ(f.prompts.log[0].dir, QStringLiteral("#2/3"));  // the preset comment

    TCorvantilexBasicData written;
    ASSERT_EQ(ReadQdxFile(target, written), 0);
    EXPECT_EQ(Minutes(written), (std::vector<int>{45, 55}));
    EXPECT_EQ(Minutes(f.c.AccumulatedBasicData()), (std::vector<int>{0, 10, 20, 45, 55, 90}));

    // A later append still unites with every campaign.
    f.c.OpenDialogAccept({f.dir.filePath("c.qdx"), f.write("d.qdx", Stamped({100, 110}))});
    EXPECT_EQ(Minutes(f.c.AccumulatedBasicData()), (std::vector<int>{0, 10, 20, 45, 55, 90, 100, 110}));
}

TEST(MainController, CloseQuestion)
{
    // `answers` feed message prompts in order. `mrYes` asks to save. A following `mrOk` is taken
    // by the next message shown during that save. An empty `inputs` cancels the comment question,
    // and `chooseFile` false cancels the file dialog.
    struct Case {
        const char* name;
        bool loaded;
        std::vector<int> answers;  // message answers in order
        std::vector<QString> inputs;
        QString dataDir;  // empty: the fixture's
        bool chooseFile;
        bool busy;
        TCloseDecision expected;
        bool written;
    };
    // A file answer is used only after a comment was given, so "comment cancelled" writes nothing
    // even with a file queued. "busy" answers nothing, because the guard refuses before any
    // question.
    const std::vector<Case> cases = {
        {"no data", false, {}, {}, {}, false, false, TCloseDecision::Close, false},
        {"answer No", true, {mrNo}, {}, {}, false, false, TCloseDecision::Close, false},
        {"comment cancelled", true, {mrYes}, {}, {}, true, false, TCloseDecision::Stay, false},
        // The data are in no file: cancelling the file dialog keeps them,
        // as cancelling the comment question does.
        {"dialog cancelled", true, {mrYes}, {QStringLiteral("c")}, {}, false, false, TCloseDecision::Stay, false},
        {"uncreatable folder", true, {mrYes, mrOk}, {QStringLiteral("c")}, QStringLiteral("/proc/none/x"), true, false,
         TCloseDecision::Stay, false},
        {"saved", true, {mrYes, mrOk}, {QStringLiteral("c")}, {}, true, false, TCloseDecision::Close, true},
        {"busy", true, {}, {}, {}, false, true, TCloseDecision::Stay, false},
    };
    for (const Case& k : cases) {
        Fixture f;
        if (k.loaded) {
            // Campaign 2 is shown and the set is marked unsaved. The checks below can then see
            // whether closing saves all campaigns and restores the view.
            f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 45, 55}))});
            f.c.SetCampaignItem(2);
            f.c.UpdateCampaign();
            f.c.SetDataSaved(false);
        }
        if (!k.dataDir.isEmpty()) f.settings.SetDataDirectory(k.dataDir);
        f.prompts.log.clear();
        for (int a : k.answers) f.prompts.messageAnswers.push_back(a);
        for (const QString& s : k.inputs) f.prompts.inputAnswers.push_back(s);
        const QString target = f.dir.filePath("closing.qdx");
        if (k.chooseFile) f.prompts.fileAnswers.push_back(target);
        // The guard lives until the end of the iteration, so it is held during `QueryClose`.
        std::unique_ptr<TBusyGuard> busy;
        if (k.busy) busy = std::make_unique<TBusyGuard>(f.c);
        EXPECT_EQ(f.c.QueryClose(), k.expected) << k.name;
        EXPECT_EQ(QFileInfo::exists(target), k.written) << k.name;
        if (k.loaded && !k.busy && !k.answers.empty() && k.answers[0] == mrYes) {
            // All campaigns are saved; a close that is abandoned shows the
            // campaign shown before again.
            const int shown = k.expected == TCloseDecision::Stay ? 2 : 0;
            EXPECT_EQ(f.c.CampaignItem(), shown) << k.name;
            EXPECT_EQ(f.c.SharedData().StartIndex(), shown == 2 ? 3 : 0) << k.name;
        }
        if (k.busy) {
            EXPECT_EQ(f.prompts.messages().size(), 1u) << k.name;
        }
        if (k.written) {
            TCorvantilexBasicData w;
            ASSERT_EQ(ReadQdxFile(target, w), 0);
            // 5 records are written, the whole set, although only campaign 2 was shown before the
            // close.
            EXPECT_EQ(w.NumberOfRecords, 5) << k.name;
            EXPECT_TRUE(f.c.DataSaved()) << k.name;
        } else if (k.loaded) {
            EXPECT_FALSE(f.c.DataSaved()) << k.name;
            // The folder made only to be proposed is not left behind empty.
            EXPECT_FALSE(QFileInfo::exists(f.settings.DataDirectory() + QStringLiteral("/Year-2024"))) << k.name;
        }
    }
}

TEST(MainController, OpeningFilesAsksBeforeUnsavedDataAreReplaced)
{
    struct Case {
        const char* name;
        bool unsaved;
        std::vector<int> answers;
        std::vector<QString> inputs;  // comment answers (none: cancelled)
        bool chooseSaveFile;
        bool openDialog;  // the open dialog comes, and the new file is opened
    };
    // Only "saved first" writes `kept.qdx`. The two cancellations keep the open dialog from
    // appearing at all, and answering No discards the data and goes on to the dialog.
    const std::vector<Case> cases = {
        {"saved data: no question", false, {}, {}, false, true},
        {"No: the data are given up", true, {mrNo}, {}, false, true},
        {"comment cancelled", true, {mrYes}, {}, false, false},
        {"file dialog cancelled", true, {mrYes}, {QStringLiteral("c")}, false, false},
        {"saved first", true, {mrYes, mrOk}, {QStringLiteral("c")}, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.c.OpenDialogAccept({f.write("PLX1234_a.qdx", Stamped({0, 10, 20, 45, 55}))});
        f.c.SetCampaignItem(2);
        f.c.UpdateCampaign();
        // Each case starts with campaign 2 shown, so the checks can tell whether a save writes the
        // whole set and whether a cancelled open keeps the view.
        f.c.SetDataSaved(!k.unsaved);
        const QString next = f.write("PLX1234_b.qdx", Stamped({100, 110}));
        f.prompts.log.clear();
        for (int a : k.answers) f.prompts.messageAnswers.push_back(a);
        for (const QString& s : k.inputs) f.prompts.inputAnswers.push_back(s);
        const QString saved = f.dir.filePath("kept.qdx");
        if (k.chooseSaveFile) f.prompts.fileAnswers.push_back(saved);
        f.prompts.filesAnswers.push_back({next});

        f.c.AcFileOpenExecute();

        bool openDialogShown = false;
        // The dialog counts as shown if any logged prompt was an open-files prompt. Its answer is
        // queued in every case but is used only when it comes.
        for (const auto& e : f.prompts.log) openDialogShown = openDialogShown || e.kind == PromptLogEntry::OpenFiles;
        EXPECT_EQ(openDialogShown, k.openDialog);
        EXPECT_EQ(QFileInfo::exists(saved), k.chooseSaveFile);
        if (k.chooseSaveFile) {
            // The whole set, whichever campaign was shown.
            TCorvantilexBasicData w;
            ASSERT_EQ(ReadQdxFile(saved, w), 0);
            // The saved file holds all five records, even though only campaign 2 was shown when
            // the save was asked for.
            EXPECT_EQ(Minutes(w), (std::vector<int>{0, 10, 20, 45, 55}));
        }
        if (k.openDialog) {
            EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_b.qdx"));
        } else {
            // Nothing replaced, nothing marked saved, the campaign still shown.
            EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_a.qdx"));
            EXPECT_FALSE(f.c.DataSaved());
            EXPECT_EQ(f.c.CampaignItem(), 2);
            EXPECT_EQ(f.c.SharedData().StartIndex(), 3);
        }
    }
}

TEST(MainController, FailedOpenLeavesTheShownDataAsTheyWere)
{
    struct Case {
        const char* name;
        // Creates the refused file in the case's own folder and returns its path. `told`, when
        // set, is the exact end of the refusal message; when null, only the message count is
        // checked.
        std::function<QString(Fixture&)> file;
        const char* told = nullptr;  // the message, after "The file <path> "
    };
    const auto emptySet = [] {
        TCorvantilexBasicData empty = Stamped({});
        empty.Comment.assign("Site B");
        return empty;
    };
    const std::vector<Case> cases = {
        {"no records", [&](Fixture& f) { return f.write("PLX1234_empty.qdx", emptySet()); }, "holds no records."},
        {"marked not valid",
         [](Fixture& f) {
             TCorvantilexBasicData invalid = Stamped({0, 10});
             invalid.Valid = false;
             return f.write("PLX1234_invalid.qdx", invalid);
         },
         "holds no valid data set."},
        {"damaged file",
         [](Fixture& f) {
             const QString path = f.dir.filePath("PLX1234_damaged.qdx");
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("damaged");
             return path;
         }},
        {"missing file", [](Fixture& f) { return f.dir.filePath("PLX1234_gone.qdx"); }},
        {"unknown extension", [](Fixture& f) { return f.write("PLX1234_c.QDX", Stamped({0, 10})); }},
        {"corrupt calibration", [](Fixture& f) { return f.write("PLX1234_d.qdx", Stamped({0, 10}, 1234, 0)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        Builder b(2, 2, 7);
        b.Calibration(1000).Serial(1234).Comment("Basement test A");
        for (int m : {0, 10, 20, 45, 55}) b.Record(After(Time(2024, 3, 1, 10, 0), m), 10, Counter(60 + m));
        const QString shown = f.write("PLX1234_shown.qdx", b.Build());
        f.c.OpenDialogAccept({shown});
        // One call both chooses and shows the campaign, where the other tests use
        // `SetCampaignItem` followed by `UpdateCampaign`.
        f.c.ShowCampaignItem(2);
        f.c.SetDataSaved(false);  // as if appended: unsaved
        // The caption, shared file name and accumulated set are taken before the open. The checks
        // at the end require each to be unchanged.
        const QString caption = f.c.Caption();
        const std::string sharedName = f.c.SharedData().FileName();
        const TCorvantilexBasicData loaded = f.c.AccumulatedBasicData();

        QStringList told;
        QObject::connect(&f.c, &TMainController::commentChanged, [&](const QString& c) { told << "comment " + c; });
        QObject::connect(&f.c, &TMainController::captionChanged, [&](const QString& c) { told << "caption " + c; });
        QObject::connect(&f.c, &TMainController::fileNameChanged,
                         [&](const QString& n, const QString&) { told << "file " + n; });
        QObject::connect(&f.c, &TMainController::campaignItemChanged,
                         [&](int i) { told << "campaign " + QString::number(i); });
        QObject::connect(&f.c, &TMainController::measurementDataUpdated, [&] { told << "data"; });
        const QString refused = k.file(f);
        f.prompts.filesAnswers.push_back({refused});
        // Answers the save question with No. That question is message 0, and the refusal is
        // message 1.
        f.prompts.messageAnswers.push_back(mrNo);  // not saved first
        f.c.AcFileOpenExecute();

        // The save question, then why the file was not opened.
        ASSERT_EQ(f.prompts.messages().size(), 2u);
        if (k.told)
            EXPECT_EQ(f.prompts.messages()[1].text,
                      QStringLiteral("The file ") + QDir::toNativeSeparators(refused) + QLatin1Char(' ') + k.told);
        EXPECT_TRUE(told.isEmpty()) << told.join(", ").toStdString();
        EXPECT_EQ(ShortStringToQString(f.c.AccumulatedBasicData().Comment), QStringLiteral("Basement test A"));
        EXPECT_EQ(f.c.AccumulatedBasicData(), loaded);
        EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_shown.qdx"));
        EXPECT_EQ(f.c.Caption(), caption);
        EXPECT_EQ(f.c.SharedData().FileName(), sharedName);
        EXPECT_EQ(f.c.CampaignItem(), 2);
        EXPECT_EQ(f.c.SharedData().StartIndex(), 3);
        EXPECT_TRUE(f.c.DataLoaded());
        EXPECT_FALSE(f.c.DataSaved());
    }
}

// Of several files chosen at once, the first that can be read replaces what
// was shown; a refused one before it never lets the next be appended to the
// data of an earlier site.
TEST(MainController, SeveralFilesStartWithTheFirstThatCanBeRead)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;  // "A" and "B" hold records, "empty" none
        std::vector<int> shown;          // minutes of the records shown
        QString caption;                 // file name in the caption; empty: none
        int refusals;
    };
    const std::vector<Case> cases = {
        {"empty first", {"empty", "B"}, {100, 110}, QStringLiteral("PLX1234_B.qdx"), 1},
        {"empty between", {"B", "empty", "A"}, {0, 10, 100, 110}, QString(), 1},
        {"empty last", {"B", "empty"}, {100, 110}, QStringLiteral("PLX1234_B.qdx"), 1},
        {"only empty", {"empty", "empty"}, {0, 10, 20}, QStringLiteral("PLX1234_site.qdx"), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.c.OpenDialogAccept({f.write("PLX1234_site.qdx", Stamped({0, 10, 20}))});
        const QString names[] = {f.write("PLX1234_A.qdx", Stamped({0, 10})), f.write("PLX1234_B.qdx", Stamped({100, 110})),
                                 f.write("PLX1234_empty.qdx", Stamped({}))};
        QStringList chosen;
        for (const char* which : k.files)
            chosen << names[std::string(which) == "A" ? 0 : std::string(which) == "B" ? 1 : 2];
        f.prompts.log.clear();
        // "empty between": B replaces the site's set, the empty file is refused, and A is
        // appended. That gives {0, 10, 100, 110} with no file name, because two files were united.
        // With only empty files, the site's {0, 10, 20} and its name stay.
        f.c.OpenDialogAccept(chosen);
        EXPECT_EQ(Minutes(f.c.AccumulatedBasicData()), k.shown);
        EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, k.shown.size());
        EXPECT_EQ(f.c.ActualFileName(), k.caption);
        EXPECT_EQ(f.countMessages(QStringLiteral("holds no records.")), k.refusals);
        // Each refusal is one message, and there are no others, so no save question comes here.
        EXPECT_EQ(f.prompts.messages().size(), std::size_t(k.refusals));
    }
}

TEST(MainController, FailedPeriodEvaluationPutsThePreviousPeriodsBack)
{
    Fixture f;
    f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 30, 40}))});
    const TPeriod window = f.c.FilePeriod();
    const TPeriod first{RealTimeToDateTime(Time(2024, 3, 1, 10, 0)), RealTimeToDateTime(Time(2024, 3, 1, 10, 20))};
    // A valid period from 10:00 to 10:20 is evaluated first. Its statistics and per-record
    // integral flags are kept as the state a failure must return to.
    ASSERT_TRUE(f.c.ApplyIntegration({first}, window, f.c.SharedData().DoseCoefficients()));
    EXPECT_TRUE(f.c.PeriodResultsAvailable());
    const auto statsBefore = f.c.SharedData().IntegralDataSet().front().RadonAverage;
    std::vector<bool> flagsBefore;
    for (const auto& r : f.c.SharedData().MeasurementData().Data) flagsBefore.push_back(r.Integral);

    // The same records with a calibration that divides by zero.
    TMeasurementData corrupt = f.c.SharedData().MeasurementData();
    corrupt.Header.Calibration.UniCon1 = 0;
    f.c.SharedData().SetMeasurementData(corrupt);
    bool rolledBack = false;
    QObject::connect(&f.c, &TMainController::integrationRolledBack, [&] { rolledBack = true; });
    f.prompts.log.clear();
    const TPeriod second{RealTimeToDateTime(Time(2024, 3, 1, 10, 20)), RealTimeToDateTime(Time(2024, 3, 1, 10, 40))};
    // The failed evaluation returns false, signals the rollback, and gives one message. The period
    // set, every record's integral flag and the radon average are back to those of the first
    // period, and results stay available.
    EXPECT_FALSE(f.c.ApplyIntegration({second}, window, f.c.SharedData().DoseCoefficients()));
    EXPECT_TRUE(rolledBack);
    EXPECT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_EQ(f.c.SharedData().ExtendedIntegrSet(), (TIntegrationSet{first}));
    std::vector<bool> flagsAfter;
    for (const auto& r : f.c.SharedData().MeasurementData().Data) flagsAfter.push_back(r.Integral);
    EXPECT_EQ(flagsAfter, flagsBefore);
    EXPECT_EQ(f.c.SharedData().IntegralDataSet().front().RadonAverage, statsBefore);
    EXPECT_TRUE(f.c.PeriodResultsAvailable());
}

// What the frames report, without frames: a stand-in calculation frame
// follows the controller's signals as the real one does.
TEST(MainController, PeriodsChangedInOneFrameReachTheOtherFrameAndTheStatistics)
{
    Fixture f;
    TPeriodChoice calc;
    f.c.SetCalculationReader([&] { return calc; });
    TIntegrationSet chartPeriods;
    int allowedOff = 0, allowedOn = 0, waits = 0, statistics = 0, metaLists = 0, coefficients = 0;
    QObject::connect(&f.c, &TMainController::framesReportsAllowed, [&](bool on) { ++(on ? allowedOn : allowedOff); });
    // Each start of a wait adds one and each end subtracts one, so 0 at the end means every wait
    // that began also ended.
    QObject::connect(&f.c, &TMainController::waiting, [&](bool on) { waits += on ? 1 : -1; });
    QObject::connect(&f.c, &TMainController::calculationPeriodsChanged,
                     [&](const TIntegrationSet& p, const TPeriod& w) { calc.Periods = p, calc.Window = w; });
    QObject::connect(&f.c, &TMainController::calculationCoefficientsChanged, [&](const TDoseCoefficients&) { ++coefficients; });
    QObject::connect(&f.c, &TMainController::chartPeriodsChanged,
                     [&](const TIntegrationSet& p, const TPeriod&) { chartPeriods = p; });
    QObject::connect(&f.c, &TMainController::statisticsChanged, [&](const TSharedData&) { ++statistics; });
    QObject::connect(&f.c, &TMainController::calculationMetaListChanged, [&](const TMetaList&) { ++metaLists; });
    const TMetaList meta = f.c.SharedData().MetaList();
    const TPeriod first{RealTimeToDateTime(Time(2024, 3, 1, 10, 0)), RealTimeToDateTime(Time(2024, 3, 1, 10, 20))};
    const TPeriod second{RealTimeToDateTime(Time(2024, 3, 1, 10, 20)), RealTimeToDateTime(Time(2024, 3, 1, 10, 40))};

    // Only the placeholder: nothing happens.
    f.c.ChangeIntegration(TPeriodSource::Chart, {first}, first, meta);
    EXPECT_EQ(allowedOff + allowedOn + statistics, 0);
    EXPECT_TRUE(f.c.SharedData().ExtendedIntegrSet().empty());

    f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 30, 40}))});
    const TPeriod window = f.c.FilePeriod();
    calc = TPeriodChoice{{}, window, f.c.SharedData().DoseCoefficients()};

    // From the chart: the calculation frame follows and its choice is evaluated.
    f.c.ChangeIntegration(TPeriodSource::Chart, {first}, window, meta);
    EXPECT_EQ(calc.Periods, TIntegrationSet{first});
    EXPECT_TRUE(chartPeriods.empty());
    EXPECT_EQ(f.c.SharedData().ExtendedIntegrSet(), TIntegrationSet{first});
    EXPECT_TRUE(f.c.PeriodResultsAvailable());
    EXPECT_EQ(statistics, 1);
    EXPECT_EQ(metaLists, 1);
    // From the calculation frame: the chart follows.
    calc.Periods = {second};
    f.c.ChangeIntegration(TPeriodSource::Calculation, calc.Periods, window, meta);
    EXPECT_EQ(chartPeriods, TIntegrationSet{second});
    EXPECT_EQ(f.c.SharedData().ExtendedIntegrSet(), TIntegrationSet{second});

    // A report from nobody known: shown, nothing evaluated.
    f.prompts.log.clear();
    // An unknown source gives one message and no evaluation, so the period set stays {second}.
    f.c.ChangeIntegration(TPeriodSource::Unknown, {first}, window, meta);
    EXPECT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_EQ(f.c.SharedData().ExtendedIntegrSet(), TIntegrationSet{second});

    // An evaluation that fails: both frames show the periods the statistics describe.
    TMeasurementData corrupt = f.c.SharedData().MeasurementData();
    corrupt.Header.Calibration.UniCon1 = 0;
    f.c.SharedData().SetMeasurementData(corrupt);
    // The chart reports {first}, the evaluation fails, and both frames get {second} back, the
    // periods the statistics still describe. Exactly one of the four calls so far sent the
    // coefficients.
    f.c.ChangeIntegration(TPeriodSource::Chart, {first}, window, meta);
    EXPECT_EQ(calc.Periods, TIntegrationSet{second});
    EXPECT_EQ(chartPeriods, TIntegrationSet{second});
    EXPECT_EQ(coefficients, 1);

    // Every time, the frames were quiet meanwhile and the wait ended.
    EXPECT_EQ(allowedOff, 4);
    EXPECT_EQ(allowedOn, 4);
    EXPECT_EQ(waits, 0);
}

TEST(MainController, ChartReportsFollowTheShownCampaign)
{
    Fixture f;
    std::vector<int> shownRecords;
    // Records the chart index at each spectrum signal and checks that the record's sample period
    // text is filled.
    QObject::connect(&f.c, &TMainController::recordSpectrumChanged,
                     [&](const TInstrumentHeader&, const TIntegralData& d) {
                         shownRecords.push_back(f.c.SharedData().ChartIndex());
                         EXPECT_FALSE(d.SamplePeriodString.empty());
                     });
    std::vector<int> items;
    QObject::connect(&f.c, &TMainController::campaignItemChanged, [&](int item) { items.push_back(item); });
    // With only the placeholder, choosing a campaign and moving the cursor send nothing.
    f.c.CampaignChosenInChart(3);
    f.c.ChartRecordChanged(1, true);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(shownRecords.empty());

    // Three campaigns: records 0..2, 3..4 and 5.
    f.c.OpenDialogAccept({f.write("c.qdx", Stamped({0, 10, 20, 45, 55, 90}))});
    ASSERT_EQ(f.c.CampaignCount(), 3);
    // A double click on the second campaign shows it.
    f.c.CampaignChosenInChart(3);
    EXPECT_EQ(items, std::vector<int>{2});
    EXPECT_EQ(f.c.CampaignItem(), 2);
    EXPECT_EQ(f.c.SharedData().StartIndex(), 3);
    EXPECT_EQ(f.c.SharedData().LengthOfCampaign(), 2);
    // The cursor on its second record is record 4 of the set; with the
    // spectrum window closed nothing is shown.
    f.c.ChartRecordChanged(1, true);
    f.c.ChartRecordChanged(0, false);
    EXPECT_EQ(shownRecords, std::vector<int>{4});

    // The units change: evaluated again, the same campaign shown; an item
    // that no longer exists shows all records.
    f.c.SetSystemOfUnits(1);
    EXPECT_TRUE(f.c.ReEvaluate(2));
    EXPECT_EQ(f.c.CampaignItem(), 2);
    EXPECT_EQ(f.c.SharedData().StartIndex(), 3);
    EXPECT_TRUE(f.c.ReEvaluate(9));
    EXPECT_EQ(f.c.CampaignItem(), 0);
    EXPECT_EQ(f.c.SharedData().LengthOfCampaign(), 6);
}

TEST(MainController, ADownloadIsNewAndUnsavedUnlessItCannotBeEvaluated)
{
    Fixture f;
    const TCorvantilexBasicData good = Stamped({0, 10, 20});
    f.c.OpenDialogAccept({f.write("PLX1234_good.qdx", good)});
    ASSERT_TRUE(f.c.DataSaved());
    ASSERT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_good.qdx"));
    const std::string sharedName = f.c.SharedData().FileName();

    // Corrupt calibration: 258, the loaded file and its state stay, not
    // even the caption changes for a moment.
    f.prompts.log.clear();
    QStringList captions;
    // Any caption change during the failed download is recorded. None is allowed, not even one
    // that is changed back later.
    auto spy = QObject::connect(&f.c, &TMainController::captionChanged, [&](const QString& c) { captions << c; });
    EXPECT_EQ(f.c.TakeDownload(Stamped({0, 10, 20, 30}, 1234, 0)), TUpdateOutcome::EvaluationFailed);
    QObject::disconnect(spy);
    EXPECT_TRUE(captions.isEmpty()) << captions.join(", ").toStdString();
    EXPECT_EQ(f.prompts.messages().size(), 1u);
    EXPECT_TRUE(f.c.DataLoaded());
    EXPECT_TRUE(f.c.DataSaved());
    EXPECT_EQ(f.c.ActualFileName(), QStringLiteral("PLX1234_good.qdx"));
    EXPECT_EQ(f.c.SharedData().FileName(), sharedName);
    EXPECT_EQ(f.c.AccumulatedBasicData(), good);

    // A good download is loaded but unsaved, has no file name and no period results, and shows its
    // 4 records.
    EXPECT_EQ(f.c.TakeDownload(Stamped({0, 10, 20, 30})), TUpdateOutcome::Evaluated);
    EXPECT_TRUE(f.c.DataLoaded());
    EXPECT_FALSE(f.c.DataSaved());
    EXPECT_FALSE(f.c.PeriodResultsAvailable());
    EXPECT_TRUE(f.c.ActualFileName().isEmpty());
    EXPECT_TRUE(f.c.SharedData().FileName().empty());
    EXPECT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, 4);
}

// The evaluated records read their spectra from the raw set they were
// evaluated from. Whatever replaces, changes or fails to replace the raw
// set, the shown records, the cursor record's spectrum and a set a frame
// still holds keep the spectra they were evaluated with.
TEST(MainController, RecordSpectraStayWithTheSetTheyWereEvaluatedFrom)
{
    // A spectrum per record no other record and no other set has.
    const auto withSpectra = [](TCorvantilexBasicData set, Integer base) {
        // The value is base + record × 100 + channel, so record 2 channel 5 of the first set holds
        // 10205. A base 10000 apart for each set keeps spectra from matching across sets.
        for (std::size_t i = 0; i < set.Data.size(); ++i)
            for (std::size_t ch = 0; ch < 38; ++ch) set.Data[i].Spectrum[ch] = base + Integer(i * 100 + ch);
        return set;
    };
    const TCorvantilexBasicData first = withSpectra(Generated(2, 4, 12, 10), 10000);
    const TCorvantilexBasicData second = withSpectra(Generated(2, 4, 9, 10), 20000);
    TCorvantilexBasicData corrupt = withSpectra(Generated(2, 4, 9, 10), 30000);
    corrupt.Header.Calibration = TCalibration{};
    // The second set continues the first, so the two unite.
    TCorvantilexBasicData later = withSpectra(Generated(2, 4, 5, 10), 40000);
    // `later` is restamped at 10, 20, … minutes after the first set's last record. It continues
    // that set, so the two unite into `united`, `first`'s records followed by `later`'s.
    for (std::size_t i = 0; i < later.Data.size(); ++i)
        later.Data[i].TimeStamp = After(first.Data.back().TimeStamp, int(10 * (i + 1)));
    TCorvantilexBasicData united = first;
    united.Data.insert(united.Data.end(), later.Data.begin(), later.Data.end());
    united.NumberOfRecords = Word(united.Data.size());

    // `ASSERT` inside the lambda ends only the lambda, so a mismatch stops the comparison of that
    // set, not the whole test.
    const auto expectSpectra = [](const TMeasurementData& shown, const TCorvantilexBasicData& from) {
        ASSERT_EQ(shown.Data.size(), from.Data.size());
        for (std::size_t i = 0; i < from.Data.size(); ++i)
            ASSERT_EQ(shown.RecordSpectrum(i), from.Data[i].Spectrum) << "record " << i;
    };

    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        const TCorvantilexBasicData* shown;  // whose spectra are shown afterwards
    };
    // Opening, downloading and appending show the new set's spectra. Re-evaluating, a failed
    // evaluation, writing into the raw sets and saving a comment keep `first`'s spectra.
    const std::vector<Case> cases = {
        {"second file opened", [&](Fixture& f) { f.c.OpenDialogAccept({f.write("QTX5000_b.qdx", second)}); }, &second},
        {"re-evaluated", [](Fixture& f) { EXPECT_TRUE(f.c.ReEvaluate(0)); }, &first},
        {"download arrived",
         [&](Fixture& f) { EXPECT_EQ(f.c.TakeDownload(TCorvantilexBasicData(second)), TUpdateOutcome::Evaluated); },
         &second},
        {"file appended",
         [&](Fixture& f) {
             f.c.OpenDialogAccept({f.dir.filePath("QTX5000_a.qdx"), f.write("QTX5000_c.qdx", later)});
         },
         &united},
        {"evaluation failed",
         [&](Fixture& f) {
             f.c.OpenDialogAccept({f.write("QTX5000_bad.qdx", corrupt)});
             EXPECT_EQ(f.countMessages(ErrorMessageText(258)), 1);
         },
         &first},
        {"raw set written to",
         [](Fixture& f) {
             f.c.IncomingBasicData().Data[1].Spectrum.fill(7);
             f.c.PAccumulatedBasicData()->Data[2].Spectrum.fill(8);
         },
         &first},
        {"comment saved",
         [](Fixture& f) {
             f.prompts.inputAnswers.push_back(QStringLiteral("cellar"));
             f.prompts.fileAnswers.push_back(f.dir.filePath("QTX5000_saved.qdx"));
             EXPECT_EQ(f.c.SaveAs().Outcome, TSaveOutcome::Saved);
         },
         &first},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.c.OpenDialogAccept({f.write("QTX5000_a.qdx", first)});
        ASSERT_EQ(f.c.SharedData().MeasurementData().NumberOfRecords, first.Data.size());
        // What a frame holds of the shown set.
        const std::shared_ptr<const TMeasurementData> held = f.c.SharedData().SharedMeasurementData();
        // Queued in case the change asks whether to save first. An answer left unused does not
        // matter.
        f.prompts.messageAnswers.push_back(mrNo);  // not saved first, should it be asked

        k.change(f);

        expectSpectra(f.c.SharedData().MeasurementData(), *k.shown);
        expectSpectra(*held, first);
        // The spectrum window's figures: the cursor record's sum spectrum.
        std::vector<TIntegralData> told;
        auto spy = QObject::connect(&f.c, &TMainController::recordSpectrumChanged,
                                    [&](const TInstrumentHeader&, const TIntegralData& d) { told.push_back(d); });
        // No campaign is chosen, so cursor 3 is record 3 of the set. Its sum spectrum must have 38
        // channels equal to record 3's spectrum in the set now shown.
        f.c.ChartRecordChanged(3, true);
        QObject::disconnect(spy);
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0].SumSpectrum.Size, 38);
        for (std::size_t ch = 0; ch < 38; ++ch)
            EXPECT_EQ(told[0].SumSpectrum.Channels[ch], k.shown->Data[3].Spectrum[ch]) << "channel " << ch;
    }
}
