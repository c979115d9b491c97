// The calculation page's iCal filter: the box, the edit and what the page does
// with the script's answer, first with stand-in scripts, then with the real
// calendar script.
//
// The whole program runs in the Europe/Berlin zone so that UTC texts move by
// a known offset (one hour in winter).
#include "FrmCalc.h"

#include "DateUtils.h"
#include "FakePrompts.h"
#include "Format.h"
#include "PythonEngine.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// CVX_BIN_DIR comes from the build. The real calendar script and the script engine's home are
// taken from that folder.
QString BinDir() { return QDir::cleanPath(QStringLiteral(CVX_BIN_DIR)); }

TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0)
{
    // Dates are built in local wall-clock time with seconds and milliseconds zero.
    return DateUtils::EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

class BerlinZone : public ::testing::Environment {
public:
    // This runs before any test. tzset makes the C library reread TZ, so UTC texts shift by
    // exactly one hour in January.
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};
// Registering during static initialisation hands ownership to gtest; the pointer is kept only for
// that side effect.
const auto* const g_zone = ::testing::AddGlobalTestEnvironment(new BerlinZone);

// The ASSERTs leave only this helper on failure, not the calling test. Truncate makes a rewrite
// with shorter content drop the old calendar.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

// Only statistics requests are counted; every other signal is ignored.
struct RecordingMain : ISignalToMain {
    int integration = 0;
    void IntegrationSetChanged(TSenderHandle) override { ++integration; }
    void ChartIndexChanged(TSenderHandle) override {}
    void CampaignSelected(TSenderHandle) override {}
    void MetaListChanged(TSenderHandle) override {}
    void PrepareReportImages(TSenderHandle) override {}
    void SaveDataFile(TSenderHandle) override {}
};

class FrameCalcIcalTest : public ::testing::Test {
protected:
    // Order matters. Invariant format settings come first, the script observer is set before any
    // run, and the script folder is set before Load calls Initialize. An empty but valid calendar
    // file gives the edit a path that exists.
    void SetUp() override
    {
        saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        engine.SetScriptObserver([this](const QString&) { ++scriptRuns; });
        frame.SetIcalScriptFolder(scriptDir.path());
        Load();
        calendar = QDir(tmp.path()).filePath("events.ics");
        WriteFile(calendar, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }
    // The format settings are global, so they are restored for later tests.
    void TearDown() override { SetFormatSettings(saved); }

    // What the main window does after a load.
    void Load()
    {
        // Signals stay off while the file period and window are set, so neither emits a statistics
        // request. Initialize runs with them back on.
        frame.SetAllowSignal(false);
        frame.SetFilePeriod(file);
        frame.SetEvaluationWindow(file);
        frame.SetAllowSignal(true);
        frame.Initialize(&main, &engine);
    }
    void Script(const QByteArray& body) { WriteFile(QDir(scriptDir.path()).filePath("ical2strings.py"), body); }
    void Answer(const char* list) { Script(QByteArray("list_of_periods.Value = ") + list + "\n"); }
    // The log and the counter are cleared first, so each check sees only the effects of this one
    // click.
    void Tick()
    {
        prompts.log.clear();
        main.integration = 0;
        frame.chkIcal->click();
    }
    QStringList Messages(TMsgDlgType type) const
    {
        QStringList out;
        for (const PromptLogEntry& e : prompts.log)
            if (e.kind == PromptLogEntry::Message && e.type == type) out << e.text;
        return out;
    }

    FormatSettings saved;
    QTemporaryDir tmp;
    QTemporaryDir scriptDir;
    FakePrompts prompts;
    PythonEngine engine{BinDir()};
    int scriptRuns = 0;
    RecordingMain main;
    // The frame is declared last, so it is destroyed before the engine and the temporary folders
    // it uses.
    TFrameCalc frame;
    // January 2026; UTC texts are one hour behind local time.
    const TPeriod file{DT(2026, 1, 1), DT(2026, 2, 1)};
    QString calendar;
};

TEST_F(FrameCalcIcalTest, AcceptedPeriodsAreSortedMergedClippedAndEvaluated)
{
    frame.edtIcal->setText(calendar);
    // Unsorted, overlapping, one touching its neighbour, one outside the
    // window the user picked.
    Answer("['2026-01-20T07:00:00Z/2026-01-20T09:00:00Z', '2026-01-05T07:00:00Z/2026-01-05T12:00:00Z',"
           " '2026-01-05T10:00:00Z/2026-01-05T16:00:00Z', '2026-01-05T08:00:00Z/2026-01-05T09:00:00Z',"
           " '2026-01-05T16:00:00Z/2026-01-05T17:00:00Z', '2026-01-31T10:00:00Z/2026-02-03T10:00:00Z']");
    frame.SetAllowSignal(false);
    // The window is narrowed to 1–25 January silently, so the only statistics request comes from
    // the tick.
    frame.SetEvaluationWindow({DT(2026, 1, 1), DT(2026, 1, 25)});
    frame.SetAllowSignal(true);
    Tick();
    EXPECT_TRUE(prompts.log.empty()) << (prompts.log.empty() ? "" : prompts.log[0].text.toStdString());
    EXPECT_TRUE(frame.chkIcal->isChecked());
    // Expected values are in local time (UTC+1). 07–12Z, 10–16Z and 08–09Z overlap and merge into
    // 08–17; 16–17Z only touches that end and stays a separate 17–18 period. 07–09Z on 20 January
    // becomes 08–10. The last period is kept whole in the extended set.
    const TIntegrationSet merged{{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)},
                                 {DT(2026, 1, 5, 17), DT(2026, 1, 5, 18)},
                                 {DT(2026, 1, 20, 8), DT(2026, 1, 20, 10)},
                                 {DT(2026, 1, 31, 11), DT(2026, 2, 3, 11)}};
    ASSERT_EQ(frame.extendedIntegrSet().size(), merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
        // Comparing milliseconds gives readable integers on failure.
        EXPECT_EQ(DateUtils::ToMilliseconds(frame.extendedIntegrSet()[i].StartDateTime),
                  DateUtils::ToMilliseconds(merged[i].StartDateTime)) << i;
        EXPECT_EQ(DateUtils::ToMilliseconds(frame.extendedIntegrSet()[i].EndDateTime),
                  DateUtils::ToMilliseconds(merged[i].EndDateTime)) << i;
    }
    // The last one lies outside the window.
    EXPECT_EQ(frame.integrationSet().size(), 3u);
    EXPECT_EQ(main.integration, 1);

    // Unticking drops the periods and asks for statistics without them.
    Tick();
    EXPECT_FALSE(frame.chkIcal->isChecked());
    EXPECT_TRUE(frame.extendedIntegrSet().empty());
    EXPECT_EQ(main.integration, 1);
}

TEST_F(FrameCalcIcalTest, MissingFileOrPeriodsAllOutsideSwitchTheFilterOff)
{
    const int runs = scriptRuns;
    // The edit still shows its invitation only.
    Tick();
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_TRUE(prompts.log[0].text.startsWith("Please generate an iCalendar file"));
    EXPECT_FALSE(frame.chkIcal->isChecked());
    EXPECT_EQ(scriptRuns, runs);
    EXPECT_EQ(main.integration, 1);  // the filter was cleared

    frame.edtIcal->setText(calendar);
    // November 2025 lies before the January file period, so no period remains; a warning follows
    // and the box is unticked.
    Answer("['2025-11-05T07:00:00Z/2025-11-05T16:00:00Z']");
    Tick();
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning).size(), 1);
    EXPECT_FALSE(frame.chkIcal->isChecked());
    EXPECT_TRUE(frame.extendedIntegrSet().empty());

    // An empty answer takes the same path as periods that all lie outside.
    Answer("[]");
    Tick();
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning).size(), 1);
    EXPECT_FALSE(frame.chkIcal->isChecked());
}

TEST_F(FrameCalcIcalTest, AFailingScriptKeepsTheBoxAndTheFormerPeriods)
{
    frame.edtIcal->setText(calendar);
    Answer("['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']");
    Tick();
    const TIntegrationSet before = frame.extendedIntegrSet();
    ASSERT_EQ(before.size(), 1u);

    // A failing run (here a re-import) leaves box and periods as they were.
    // Its box asks for a click: the hourglass is gone by then.
    Script("raise RuntimeError('calendar server gone')\n");
    prompts.log.clear();
    main.integration = 0;
    bool busyAtBox = false;
    // The hook samples the override cursor at the moment the error box appears.
    prompts.onMessage = [&](const PromptLogEntry&) { busyAtBox = QGuiApplication::overrideCursor() != nullptr; };
    // The import is called directly, as a reload would, so the box stays ticked throughout.
    frame.ImportIcalFilter(calendar);
    EXPECT_EQ(Messages(TMsgDlgType::mtError).size(), 1);
    EXPECT_FALSE(busyAtBox);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(frame.chkIcal->isChecked());
    EXPECT_EQ(frame.extendedIntegrSet(), before);
    EXPECT_EQ(main.integration, 0);
}

TEST_F(FrameCalcIcalTest, ALoadImportsAgainWhileTheBoxIsTicked)
{
    frame.edtIcal->setText(calendar);
    Answer("['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']");
    Tick();
    ASSERT_TRUE(frame.chkIcal->isChecked());
    const int runs = scriptRuns;
    main.integration = 0;
    // Reloading with the box ticked clears the periods and imports again, running the script once.
    Load();
    EXPECT_EQ(scriptRuns, runs + 1);
    EXPECT_EQ(frame.extendedIntegrSet().size(), 1u);
    // The clearing and the import each ask for statistics.
    EXPECT_EQ(main.integration, 2);

    // After unticking, a reload only clears the periods.
    frame.chkIcal->setChecked(false);
    Load();
    EXPECT_EQ(scriptRuns, runs + 1);
    EXPECT_TRUE(frame.extendedIntegrSet().empty());
}

TEST_F(FrameCalcIcalTest, ChoosingAFileTicksTheBoxOnce)
{
    Answer("['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']");
    // This is the folder the file dialog should open in.
    frame.SetIcalDirectory(tmp.path());
    // The fake prompts return this path as the chosen file.
    prompts.fileAnswers = {calendar};
    const int runs = scriptRuns;
    // The edit's first action opens the file dialog.
    frame.edtIcal->actions().first()->trigger();
    ASSERT_FALSE(prompts.log.empty());
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::OpenFile);
    EXPECT_EQ(prompts.log[0].dir, tmp.path());
    EXPECT_TRUE(prompts.log[0].filter.contains("*.ics;*.ical"));
    EXPECT_EQ(frame.edtIcal->text(), calendar);
    // The folder of the chosen file becomes the next starting folder.
    EXPECT_EQ(frame.IcalDirectory(), QFileInfo(calendar).absolutePath());
    EXPECT_TRUE(frame.chkIcal->isChecked());
    EXPECT_EQ(scriptRuns, runs + 1);

    // Already ticked: another file waits for the next import.
    frame.edtIcalAfterDialog(QDir(tmp.path()).filePath("other.ics"), true);
    // The box was already ticked, so no script ran.
    EXPECT_EQ(scriptRuns, runs + 1);
    // A cancelled dialog changes nothing.
    frame.edtIcalAfterDialog(QString(), false);
    EXPECT_EQ(frame.edtIcal->text(), QDir(tmp.path()).filePath("other.ics"));
}

TEST_F(FrameCalcIcalTest, TheRealScriptMergesOverlappingEvents)
{
    // Pointing the folder at the build's script needs a new Initialize so the frame uses it.
    frame.SetIcalScriptFolder(BinDir());
    frame.Initialize(&main, &engine);
    // Events a and b overlap (07–16Z) and merge into 08–17 local time; c becomes 08–09 local time
    // on 12 January.
    WriteFile(calendar,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
              "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T070000Z\r\nDTEND:20260105T120000Z\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T160000Z\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20260112T070000Z\r\nDTEND:20260112T080000Z\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    frame.edtIcal->setText(calendar);
    Tick();
    EXPECT_TRUE(prompts.log.empty()) << (prompts.log.empty() ? "" : prompts.log[0].text.toStdString());
    EXPECT_TRUE(frame.chkIcal->isChecked());
    EXPECT_EQ(frame.extendedIntegrSet(), (TIntegrationSet{{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)},
                                                          {DT(2026, 1, 12, 8), DT(2026, 1, 12, 9)}}));
    EXPECT_EQ(frame.integrationSet().size(), 2u);
    EXPECT_EQ(main.integration, 1);

    // A calendar with no event in the data: warning 259, the box unticked.
    WriteFile(calendar, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nEND:VCALENDAR\r\n");
    // Unticking without a click lets the next Tick tick the box again, importing the empty
    // calendar.
    frame.chkIcal->setChecked(false);
    Tick();
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning).size(), 1);
    EXPECT_FALSE(frame.chkIcal->isChecked());
}

}  // namespace
