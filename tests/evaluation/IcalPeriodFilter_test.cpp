// Calendar periods: the date-time texts the script hands back, the script
// itself on small calendars (zones, day events, repetitions, damage), and how
// the filter judges and reports what came back.
//
// The whole program runs in the Europe/Berlin zone so that UTC texts move
// by a known offset (one hour in winter, two in summer).
#include "IcalPeriodFilter.h"

#include "DateUtils.h"
#include "Errors.h"
#include "FakePrompts.h"
#include "PythonEngine.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

namespace {

// Cleaned form of the build's CVX_BIN_DIR. The engine and the filters of IcalFilterTest are built
// with it, so the program's own script is looked up there.
QString BinDir() { return QDir::cleanPath(QStringLiteral(CVX_BIN_DIR)); }

// Builds a local wall-clock TDateTime from calendar fields. The omitted fields are zero, so
// DT(2026, 1, 5) is midnight at the start of 5 January.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return DateUtils::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Expectations compare these whole-millisecond counts rather than raw TDateTime values, so two
// instants that differ by less than a millisecond count as equal.
std::int64_t Ms(TDateTime v) { return DateUtils::ToMilliseconds(v); }

// setenv overwrites any TZ already set, and tzset makes the C library's local-time conversions use
// the new zone at once. A test that switches zones must switch back to Europe/Berlin, because TZ
// is shared by the whole process.
void SetZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

// Registered below, so its SetUp runs before any test, and every DT value in the file is read as
// Berlin wall-clock time.
class BerlinZone : public ::testing::Environment {
public:
    void SetUp() override { SetZone("Europe/Berlin"); }
};
// The pointer is kept only so that the registration runs during static initialisation; gtest owns
// the environment object.
const auto* const g_zone = ::testing::AddGlobalTestEnvironment(new BerlinZone);

// Truncate lets the same path, such as damaged.ics, be rewritten case after case. The ASSERTs only
// return from this helper, so a failed write is recorded but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

// The size check stops the helper before it indexes past the shorter list. Each mismatch names the
// period index and whether its start or end differs.
void ExpectPeriods(const TIntegrationSet& got, const std::vector<TPeriod>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(Ms(got[i].StartDateTime), Ms(want[i].StartDateTime)) << "start of period " << i;
        EXPECT_EQ(Ms(got[i].EndDateTime), Ms(want[i].EndDateTime)) << "end of period " << i;
    }
}

// Collects the text of each item of a script value, in list order.
QStringList TextsOf(const TPyValue& list)
{
    QStringList out;
    for (const TPyValue& item : list.items)
        out << item.text;
    return out;
}

// ---------------------------------------------------------------------------
// Texts

TEST(IcalPeriodTexts, IsoDateTimesAreReadAsUtcAndTurnedIntoLocalTime)
{
    // Each case pairs a text with the Berlin wall-clock time it must become.
    struct Case {
        const char* text;
        TDateTime local;
    };
    // Worked shifts: 07:00Z in January plus one hour gives 08:00, and 06:00Z in July plus two
    // gives 08:00. 02:30 at -05:00 is 07:30Z, which gives 08:30. 24:00Z on 4 January is 5 January
    // 00:00Z, which gives 01:00. 01:00Z on 29 March is the moment the clocks jump, so it lands on
    // 03:00.
    const Case cases[] = {
        {"2026-01-05T07:00:00Z", DT(2026, 1, 5, 8)},
        {"2026-07-01T06:00:00Z", DT(2026, 7, 1, 8)},           // summer time: two hours
        {"2026-01-05T07:00:00", DT(2026, 1, 5, 8)},            // no zone counts as UTC
        {"2026-01-05T08:00:00+01:00", DT(2026, 1, 5, 8)},
        {"2026-01-05T02:30:00-05:00", DT(2026, 1, 5, 8, 30)},
        {"2026-01-05", DT(2026, 1, 5, 1)},                     // date alone: UTC midnight
        {"2026-01-05T07:00:00.250Z", DT(2026, 1, 5, 8, 0, 0, 250)},
        {"2026-01-04T24:00:00Z", DT(2026, 1, 5, 1)},           // end of a day
        {"2026-03-29T01:00:00Z", DT(2026, 3, 29, 3)},          // the hour the clocks jump
        {"2026-12-31T23:30:00Z", DT(2027, 1, 1, 0, 30)},       // into the next year
        {" 2026-01-05T07:00:00Z ", DT(2026, 1, 5, 8)},
    };
    // An unreadable text stops the test at that case, before the missing value is dereferenced.
    for (const Case& c : cases) {
        const std::optional<TDateTime> v = ParseIsoDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(Ms(*v), Ms(c.local)) << c.text;
    }
    // Each rejected text breaks one rule: field widths, an impossible date, hour 25, missing
    // seconds, a space instead of T, second 60, offset hours or minutes out of range, 24:00 with
    // seconds, year zero, a five-digit year, or a doubled zone letter.
    const char* bad[] = {"", "garbage", "2026-1-5", "2026-02-30", "2026-01-05T25:00:00", "2026-01-05T07:00",
                         "2026-01-05 07:00:00", "2026-01-05T07:00:60", "2026-01-05T07:00:00+15:00",
                         "2026-01-05T07:00:00+01:60", "2026-01-05T24:00:01", "0000-01-01", "12026-01-05",
                         "2026-01-05T07:00:00ZZ"};
    for (const char* text : bad)
        EXPECT_FALSE(ParseIsoDateTime(QString::fromLatin1(text)).has_value()) << text;
}

TEST(IcalPeriodTexts, PeriodListsAreReadInOrderOrRejectedWhole)
{
    // Receives the text of the entry that made the list unusable.
    QString badText;
    // The second entry has equal start and end; a zero-length period is accepted here.
    const std::optional<TIntegrationSet> ok = ParsePeriodStrings(
        {"2026-01-05T07:00:00Z/2026-01-05T16:00:00Z", "2026-07-01T06:00:00Z/2026-07-01T06:00:00Z"}, &badText);
    ASSERT_TRUE(ok.has_value());
    ExpectPeriods(*ok, {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}, {DT(2026, 7, 1, 8), DT(2026, 7, 1, 8)}});

    // Each text is placed after a valid entry, so a rejection proves that one bad entry discards
    // the whole list, not just itself.
    const char* rejected[] = {
        "2026-01-05T07:00:00Z",                                           // no "/"
        "2026-01-05T07:00:00Z/2026-01-05T08:00:00Z/2026-01-05T09:00:00Z",  // three parts
        "2026-01-05T07:00:00Z/yesterday",
        "2026-01-05T09:00:00Z/2026-01-05T08:00:00Z",                      // ends before it starts
        "('2026-01-05', '2026-01-06')",                                   // a tuple's text form
    };
    for (const char* text : rejected) {
        // Cleared so that a value left over from the previous case cannot satisfy the check.
        badText.clear();
        const QStringList list{"2026-01-05T07:00:00Z/2026-01-05T16:00:00Z", QString::fromLatin1(text)};
        EXPECT_FALSE(ParsePeriodStrings(list, &badText).has_value()) << text;
        EXPECT_EQ(badText, QString::fromLatin1(text));
    }

    // The period list holds 4096; what follows is not read at all.
    QStringList many;
    // MaxIcalPeriods + 10 valid entries come before the unreadable one, so the result is accepted
    // only if reading stops at the cap.
    for (int i = 0; i < MaxIcalPeriods + 10; ++i)
        many << QStringLiteral("2026-01-01T00:00:00Z/2026-01-01T01:00:00Z");
    many << QStringLiteral("not a period");
    const std::optional<TIntegrationSet> capped = ParsePeriodStrings(many);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(int(capped->size()), MaxIcalPeriods);
}

TEST(IcalPeriodTexts, PeriodsAreWrittenAsLocalIsoTexts)
{
    // Midnight is written as the date alone, and milliseconds are dropped (17:30:15.900 becomes
    // 17:30:15). The pair {0.5, 0.0} shows that the day-zero date is left out, leaving
    // "T12:00:00", and that 0.0 is written as nothing.
    EXPECT_EQ(PeriodsToStrings({{DT(2026, 1, 5), DT(2026, 1, 5, 17, 30, 15, 900)},
                                {DT(2026, 1, 5, 0, 0, 1), DT(2026, 12, 31, 23, 59, 59)},
                                {0.5, 0.0}}),
              (QStringList{"2026-01-05/2026-01-05T17:30:15", "2026-01-05T00:00:01/2026-12-31T23:59:59",
                           "T12:00:00/"}));
}

TEST(IcalPeriodTexts, PickerSecondsIgnoreTheComputersZone)
{
    const TDateTime v = DT(2026, 1, 5, 8);
    // The picker's wall-clock time is counted as if it were UTC. 1 January 2026 00:00 is
    // 1767225600, plus four days and eight hours gives 1767600000.
    EXPECT_EQ(PickerSeconds(v), 1767600000);
    // Under another zone the same wall-clock value must give the same count.
    SetZone("America/New_York");
    EXPECT_EQ(PickerSeconds(v), 1767600000);
    // Restores the zone for the checks below and for later tests, since TZ is process-wide.
    SetZone("Europe/Berlin");
    EXPECT_EQ(PickerSeconds(DT(1970, 1, 1)), 0);
    // 23:59:59.500 is -0.5 s from the epoch. Flooring gives -1 where truncation would give 0.
    EXPECT_EQ(PickerSeconds(DT(1969, 12, 31, 23, 59, 59, 500)), -1);  // whole seconds, rounded down
}

// ---------------------------------------------------------------------------
// The filter with the program's script

class IcalFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        engine.Initialize();
        // Python's time module is told to re-read TZ, so the script converts times in the same
        // Berlin zone as the C++ side.
        engine.ExecStrings({"import time", "time.tzset()"});
        // Records the text of every script the engine runs, so tests can count runs and inspect
        // what was sent.
        engine.SetScriptObserver([this](const QString& s) { scripts << s; });
    }

    // Wraps the events in a CRLF calendar header and footer. Empty events give a calendar with no
    // events at all.
    QString Calendar(const QString& name, const QByteArray& events)
    {
        const QString path = tmp.filePath(name);
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Corvantilex tests//EN\r\n" + events +
                          "END:VCALENDAR\r\n";
        WriteFile(path, text);
        return path;
    }

    // The pickers become the script's window, filePeriod the data span used to decide AllOutside,
    // and window the span the IntegrationSet is clipped to. Tests change these fields before
    // calling.
    TIcalPeriodFilter::TImport Import(TIcalPeriodFilter& filter, const QString& file)
    {
        return filter.ImportIcalFilter(file, pickers.StartDateTime, pickers.EndDateTime, filePeriod, window);
    }

    // Keeps only message entries of the requested type, in the order they were shown.
    QStringList Messages(TMsgDlgType type) const
    {
        QStringList out;
        for (const PromptLogEntry& e : prompts.log)
            if (e.kind == PromptLogEntry::Message && e.type == type) out << e.text;
        return out;
    }

    // Holds every calendar a test writes; it is removed together with the fixture.
    QTemporaryDir tmp;
    FakePrompts prompts;
    PythonEngine engine{BinDir()};
    QStringList scripts;
    // Periods touching none of this span make the result AllOutside.
    TPeriod filePeriod{DT(2026, 1, 1), DT(2026, 6, 30)};
    // The IntegrationSet is clipped to this span, while the ExtendedIntegrSet is not.
    TPeriod window{DT(2026, 1, 1), DT(2026, 6, 30)};
    // The pickers' values: the script's window.
    TPeriod pickers{DT(2026, 1, 1), DT(2026, 6, 30)};
};

// A zone defined inside the file with Berlin's rules: last Sunday of March and of October, +01:00
// and +02:00. So 08:00 "Site Time" in January is 07:00Z.
const QByteArray kSiteZone =
    "BEGIN:VTIMEZONE\r\nTZID:Site Time\r\n"
    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

// The UID line comes first. Reusing a UID lets later events override single occurrences of a
// repeating one.
QByteArray Event(const QByteArray& uid, const QByteArray& lines)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + lines + "END:VEVENT\r\n";
}

TEST_F(IcalFilterTest, CalendarEventsBecomePeriodsAcrossZonesDayEventsAndRepetitions)
{
    // Worked values: "days" spans local midnights, so 10 to 12 January becomes 09T23:00Z to
    // 11T23:00Z. New York 09:00 in January is 14:00Z, which is 15:00 in Berlin. The weekly event
    // is 08:00Z on 23 March but 07:00Z on 30 March. The yearly rule gives only 1 June 2026 inside
    // the pickers' window.
    const QByteArray events =
        kSiteZone +
        // Crosses the window's start: kept whole, clipped by the program.
        Event("night", "DTSTART:20251231T200000Z\r\nDTEND:20260101T020000Z\r\n") +
        // Daily in a zone of the file's own, one day left out.
        Event("daily", "DTSTART;TZID=Site Time:20260105T080000\r\nDTEND;TZID=Site Time:20260105T170000\r\n"
                       "RRULE:FREQ=DAILY;COUNT=3\r\nEXDATE;TZID=Site Time:20260106T080000\r\n") +
        // Two whole local days.
        Event("days", "DTSTART;VALUE=DATE:20260110\r\nDTEND;VALUE=DATE:20260112\r\n") +
        Event("utc", "DTSTART:20260112T080000Z\r\nDURATION:PT2H\r\n") +
        Event("ny", "DTSTART;TZID=America/New_York:20260113T090000\r\n"
                    "DTEND;TZID=America/New_York:20260113T100000\r\n") +
        // Floating: this computer's wall clock.
        Event("floating", "DTSTART:20260114T120000\r\nDTEND:20260114T130000\r\n") +
        // Weekly across the change to summer time: 09:00 local both times.
        Event("weekly", "DTSTART;TZID=Europe/Berlin:20260323T090000\r\nDTEND;TZID=Europe/Berlin:20260323T100000\r\n"
                        "RRULE:FREQ=WEEKLY;UNTIL=20260415T000000Z\r\n") +
        // Its third occurrence moved, the fourth cancelled.
        Event("weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20260406T090000\r\n"
                        "DTSTART;TZID=Europe/Berlin:20260406T140000\r\nDTEND;TZID=Europe/Berlin:20260406T150000\r\n") +
        Event("weekly", "RECURRENCE-ID;TZID=Europe/Berlin:20260413T090000\r\nSTATUS:CANCELLED\r\n"
                        "DTSTART;TZID=Europe/Berlin:20260413T090000\r\nDTEND;TZID=Europe/Berlin:20260413T100000\r\n") +
        // Outside the window, cancelled, or without length: no period.
        Event("before", "DTSTART:20251201T080000Z\r\nDTEND:20251201T090000Z\r\n") +
        Event("after", "DTSTART:20270101T080000Z\r\nDTEND:20270101T090000Z\r\n") +
        Event("cancelled", "STATUS:CANCELLED\r\nDTSTART:20260201T080000Z\r\nDTEND:20260201T090000Z\r\n") +
        Event("instant", "DTSTART:20260202T080000Z\r\n") +
        // Endless daily rule: only the window's occurrences count.
        Event("endless", "DTSTART:20200601T100000Z\r\nDTEND:20200601T110000Z\r\nRRULE:FREQ=YEARLY\r\n");
    // The script reads this path, not the events above directly.
    const QString file = Calendar("site.ics", events);

    // Built with BinDir, so the program's own script does the reading.
    TIcalPeriodFilter filter(BinDir());
    // The filter must be bound to an engine before it can import.
    filter.Bind(engine);
    // The data end on 25 March; the pickers reach into June.
    window = filePeriod = {DT(2026, 1, 1), DT(2026, 3, 25)};
    // The pickers still reach 30 June, so events up to June are read even though the data end on
    // 25 March.
    const TIcalPeriodFilter::TImport r = Import(filter, file);
    // The one event in the window without a length is named.
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning),
              QStringList{"One event of the iCal file ends at or before its start and was skipped:\n"
                          "'instant' 2026-02-02 09:00 - 09:00"});
    // No prompt besides that warning, so an accepted import is otherwise silent.
    EXPECT_EQ(prompts.log.size(), 1u);
    ASSERT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Accepted);

    // The script's answer stays in UTC texts, sorted by start. The cancelled occurrence and the
    // days before 1 January or after 30 June are missing.
    EXPECT_EQ(TextsOf(filter.PyListOfPeriods()),
              (QStringList{"2025-12-31T20:00:00Z/2026-01-01T02:00:00Z", "2026-01-05T07:00:00Z/2026-01-05T16:00:00Z",
                           "2026-01-07T07:00:00Z/2026-01-07T16:00:00Z", "2026-01-09T23:00:00Z/2026-01-11T23:00:00Z",
                           "2026-01-12T08:00:00Z/2026-01-12T10:00:00Z", "2026-01-13T14:00:00Z/2026-01-13T15:00:00Z",
                           "2026-01-14T11:00:00Z/2026-01-14T12:00:00Z", "2026-03-23T08:00:00Z/2026-03-23T09:00:00Z",
                           "2026-03-30T07:00:00Z/2026-03-30T08:00:00Z", "2026-04-06T12:00:00Z/2026-04-06T13:00:00Z",
                           "2026-06-01T10:00:00Z/2026-06-01T11:00:00Z"}));
    // Each UTC text plus one hour, or plus two from 29 March. "days" becomes the two local
    // midnights again.
    const std::vector<TPeriod> local = {
        {DT(2025, 12, 31, 21), DT(2026, 1, 1, 3)}, {DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)},
        {DT(2026, 1, 7, 8), DT(2026, 1, 7, 17)},   {DT(2026, 1, 10), DT(2026, 1, 12)},
        {DT(2026, 1, 12, 9), DT(2026, 1, 12, 11)}, {DT(2026, 1, 13, 15), DT(2026, 1, 13, 16)},
        {DT(2026, 1, 14, 12), DT(2026, 1, 14, 13)}, {DT(2026, 3, 23, 9), DT(2026, 3, 23, 10)},
        {DT(2026, 3, 30, 9), DT(2026, 3, 30, 10)}, {DT(2026, 4, 6, 14), DT(2026, 4, 6, 15)},
        {DT(2026, 6, 1, 12), DT(2026, 6, 1, 13)}};
    // Both the filter's held periods and the extended set keep all eleven, including those past
    // the data's end.
    ExpectPeriods(filter.ICalPeriods(), local);
    ExpectPeriods(r.ExtendedIntegrSet, local);
    // The script leaves nothing of its own in the module other scripts share.
    EXPECT_EQ(engine.Eval(QStringLiteral("'_ical2strings_run' in globals()")).intValue, 0);
    // Clipped to the window: the first cut at its start, the ones after
    // 25 March gone from the evaluated set (but kept in the extended one).
    std::vector<TPeriod> clipped(local.begin(), local.begin() + 8);
    // "night" starts 31 December 21:00 local and is cut back to the window's start.
    clipped[0].StartDateTime = DT(2026, 1, 1);
    ExpectPeriods(r.IntegrationSet, clipped);
}

TEST_F(IcalFilterTest, AFileNameWithQuotesAndLineBreaksReachesTheScriptOnlyAsAVariable)
{
    // The name holds both quote kinds, a backslash, a real line break and Python statements. Any
    // of these would break or alter a script that embedded it as text.
    const QString name = QStringLiteral("we\"ird' \\n\nname');import os;os._exit(3)#.ics");
    const QString file = Calendar(name, Event("one", "DTSTART:20260105T070000Z\r\nDTEND:20260105T160000Z\r\n"));
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    const TIcalPeriodFilter::TImport r = Import(filter, file);
    ASSERT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Accepted) << Messages(TMsgDlgType::mtError).join("|").toStdString();
    ExpectPeriods(r.ExtendedIntegrSet, {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}});
    // Exactly one script ran for the import.
    ASSERT_EQ(scripts.size(), 1);
    // The name does not appear in the script text, so it can only have arrived through a variable.
    EXPECT_FALSE(scripts[0].contains(QStringLiteral("we\"ird")));
    // The engine's input_filename variable still holds the exact path after the run.
    EXPECT_EQ(engine.Eval(QStringLiteral("input_filename.Value")).text, file);
}

TEST_F(IcalFilterTest, MoreThan4096EventsKeepTheFirst4096AndSaySo)
{
    QByteArray events;
    // Event i starts on day i / 24 at hour i % 24 UTC, giving one half-hour event per hour.
    for (int i = 0; i < 4100; ++i) {
        // One hour a day from 1 January 2026 on, as separate events.
        const TDateTime day = DT(2026, 1, 1) + i / 24;
        int y, m, d;
        DateUtils::DecodeDate(day, y, m, d);
        const QByteArray date = QByteArray::number(y) + QByteArray::number(m).rightJustified(2, '0') +
                                QByteArray::number(d).rightJustified(2, '0');
        const QByteArray hour = QByteArray::number(i % 24).rightJustified(2, '0');
        events += Event("e" + QByteArray::number(i), "DTSTART:" + date + "T" + hour + "0000Z\r\nDURATION:PT30M\r\n");
    }
    const QString file = Calendar("many.ics", events);
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    // A whole-year span in all three places keeps every one of the 4100 events relevant.
    filePeriod = window = pickers = {DT(2026, 1, 1), DT(2026, 12, 31)};
    const TIcalPeriodFilter::TImport r = Import(filter, file);
    ASSERT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Accepted);
    // The script's list is not capped; the cap is applied when its texts are read into periods.
    EXPECT_EQ(filter.PyListOfPeriods().items.size(), 4100u);
    // The last kept event is index 4095: 4095 / 24 = 170 days after 1 January, at hour 4095 % 24 =
    // 15.
    ASSERT_EQ(int(r.ExtendedIntegrSet.size()), MaxIcalPeriods);
    // Event 4095: 20 June 15:00 UTC, 17:00 summer time.
    EXPECT_EQ(Ms(r.ExtendedIntegrSet.back().StartDateTime), Ms(DT(2026, 6, 20, 17)));
    const QStringList warnings = Messages(TMsgDlgType::mtWarning);
    ASSERT_EQ(warnings.size(), 1);
    // The warning names both how many events came back and how many were kept.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("4100"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("4096")));
}

TEST_F(IcalFilterTest, DamagedCalendarsAreReportedAndLeaveTheFormerPeriods)
{
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    const QString good = Calendar("good.ics", Event("one", "DTSTART:20260105T070000Z\r\nDTEND:20260105T160000Z\r\n"));
    // A successful import first, so each damaged file can be shown to leave these periods in
    // place.
    ASSERT_EQ(Import(filter, good).Result, TIcalPeriodFilter::TImportResult::Accepted);
    const std::vector<TPeriod> former = {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}};

    struct Case {
        const char* name;
        QByteArray content;
        const char* says;  // part of the message
    };
    // Each case's "says" text must appear in the single error message.
    const Case cases[] = {
        {"truncated", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20260105T070000Z\r\nDTEND:2026", "readable"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "readable"},
        {"empty", "", "readable"},
        {"not a calendar", "BEGIN:VCARD\r\nFN:Someone\r\nEND:VCARD\r\n", "readable"},
        {"bad start", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Shift\r\nDTSTART:tomorrow\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "'Shift'"},
        {"no start", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Shift\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", "DTSTART"},
        {"bad rule",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20260105T070000Z\r\nDTEND:20260105T080000Z\r\n"
         "RRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "RRULE"},
        // Every second for years: refused instead of hanging the program.
        {"dense rule",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20200101T000000Z\r\nDURATION:PT1S\r\n"
         "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         "too many"},
    };
    // Every case reuses one file path and one filter, so each case also checks that the former
    // periods survive earlier failures.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.log.clear();
        const QString path = tmp.filePath(QStringLiteral("damaged.ics"));
        WriteFile(path, c.content);
        const TIcalPeriodFilter::TImport r = Import(filter, path);
        EXPECT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Failed);
        // A failed import hands back no periods, while the filter itself keeps the former ones.
        EXPECT_TRUE(r.ExtendedIntegrSet.empty());
        const QStringList errors = Messages(TMsgDlgType::mtError);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("could not be used as a filter")));
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.says))) << errors[0].toStdString();
        ExpectPeriods(filter.ICalPeriods(), former);
    }
}

TEST_F(IcalFilterTest, EventsAllOutsideTheDataGiveWarning259)
{
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    // Inside the pickers' window but outside the data's span.
    window = {DT(2026, 1, 1), DT(2026, 6, 30)};
    // The 5 January event lies inside the pickers but before the data's 1 March start. It is still
    // returned in the extended set, yet the result is AllOutside.
    filePeriod = {DT(2026, 3, 1), DT(2026, 6, 30)};
    const QString file = Calendar("early.ics", Event("jan", "DTSTART:20260105T070000Z\r\nDTEND:20260105T160000Z\r\n"));
    const TIcalPeriodFilter::TImport r = Import(filter, file);
    EXPECT_EQ(r.Result, TIcalPeriodFilter::TImportResult::AllOutside);
    EXPECT_EQ(r.ExtendedIntegrSet.size(), 1u);
    // The warning is exactly the text of message 259.
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning), QStringList{ErrorMessageText(259)});

    // A calendar without events in the window: an empty list, the same warning.
    prompts.log.clear();
    // The 2030 event lies outside the pickers' window, so the script returns an empty list.
    const QString none = Calendar("none.ics", Event("far", "DTSTART:20300105T070000Z\r\nDTEND:20300105T160000Z\r\n"));
    const TIcalPeriodFilter::TImport e = Import(filter, none);
    EXPECT_EQ(e.Result, TIcalPeriodFilter::TImportResult::AllOutside);
    // An empty answer is still held as a list, not as a missing value.
    EXPECT_TRUE(filter.PyListOfPeriods().IsList());
    EXPECT_TRUE(filter.PyListOfPeriods().items.empty());
    EXPECT_EQ(Messages(TMsgDlgType::mtWarning), QStringList{ErrorMessageText(259)});
}

// Events that end at or before their start give no period; the user hears
// how many and which, and a calendar of nothing else is not called
// "outside the data".
TEST_F(IcalFilterTest, EventsEndingAtOrBeforeTheirStartAreCountedAndNamed)
{
    // Messages show local times: the swapped event's 09:00Z and 08:00Z appear as 10:00 and 09:00.
    const QByteArray good = Event("good", "SUMMARY:Office\r\nDTSTART:20260105T070000Z\r\nDTEND:20260105T160000Z\r\n");
    const QByteArray backwards =
        Event("back", "SUMMARY:Swapped\r\nDTSTART:20260106T090000Z\r\nDTEND:20260106T080000Z\r\n");
    const QByteArray empty = Event("zero", "DTSTART:20260107T080000Z\r\nDTEND:20260107T080000Z\r\n");
    // Every day of a week, backwards: one event, told once.
    const QByteArray daily = Event(
        "daily", "SUMMARY:Daily\r\nDTSTART:20260112T170000Z\r\nDTEND:20260112T070000Z\r\nRRULE:FREQ=DAILY;COUNT=7\r\n");
    // Years away from the evaluation: not this evaluation's concern.
    const QByteArray far = Event("far", "DTSTART:20300106T090000Z\r\nDTEND:20300106T080000Z\r\n");
    // The heading counts events; the lines under it name each one by summary, or by UID when it
    // has none.
    const QString head2 = "2 events of the iCal file end at or before their start and were skipped:\n";
    const QString swapped = "'Swapped' 2026-01-06 10:00 - 09:00";
    const QString zero = "'zero' 2026-01-07 09:00 - 09:00";
    struct Case {
        const char* name;
        QByteArray events;
        TIcalPeriodFilter::TImportResult result;
        QStringList warnings;
    };
    using R = TIcalPeriodFilter::TImportResult;
    // The 2030 event is never counted, and a calendar with only skipped events also gets the
    // switched-off sentence. The seven backwards daily occurrences are named once, at 17:00Z shown
    // as 18:00.
    const Case cases[] = {
        {"some skipped", good + backwards + empty + far, R::Accepted, {head2 + swapped + "\n" + zero}},
        {"all skipped", backwards + empty, R::AllOutside,
         {head2 + swapped + "\n" + zero + "\n\nNo other event gives a period: the filter is switched off."}},
        {"repeated", good + daily, R::Accepted,
         {"One event of the iCal file ends at or before its start and was skipped:\n'Daily' 2026-01-12 18:00 - 08:00"}},
        {"only far away", good + far, R::Accepted, {}},
    };
    // One filter serves all cases; each case overwrites skipped.ics.
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.log.clear();
        const TIcalPeriodFilter::TImport r = Import(filter, Calendar("skipped.ics", c.events));
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(Messages(TMsgDlgType::mtWarning), c.warnings);
        // The prompt count equals the warning count, so no other message or question appeared.
        EXPECT_EQ(prompts.log.size(), std::size_t(c.warnings.size()));
        if (c.result == R::Accepted) ExpectPeriods(r.ExtendedIntegrSet, {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}});
    }
    // More than ten are counted, the first ten named.
    QByteArray many;
    // Twelve events on 10 to 21 January, each ending at 07:00Z, an hour before its 08:00Z start.
    for (int i = 0; i < 12; ++i)
        many += Event("z" + QByteArray::number(i), "DTSTART:202601" + QByteArray::number(10 + i) +
                                                       "T080000Z\r\nDTEND:202601" + QByteArray::number(10 + i) +
                                                       "T070000Z\r\n");
    prompts.log.clear();
    Import(filter, Calendar("many.ics", good + many));
    const QStringList w = Messages(TMsgDlgType::mtWarning);
    ASSERT_EQ(w.size(), 1);
    EXPECT_TRUE(w[0].startsWith("12 events of the iCal file end at or before their start")) << w[0].toStdString();
    // Only ten events are named, followed by a closing ellipsis line.
    EXPECT_EQ(w[0].count(QStringLiteral("\n'z")), 10);
    EXPECT_TRUE(w[0].endsWith("\n...")) << w[0].toStdString();
}

TEST_F(IcalFilterTest, AMissingFileIsExplainedAndNoScriptRuns)
{
    TIcalPeriodFilter filter(BinDir());
    filter.Bind(engine);
    // A text resembling the prompt, an empty name and an existing directory are all treated as no
    // file.
    for (const QString& name : {QStringLiteral("Import an iCal file"), QString(), tmp.path()}) {
        prompts.log.clear();
        const TIcalPeriodFilter::TImport r = Import(filter, name);
        EXPECT_EQ(r.Result, TIcalPeriodFilter::TImportResult::NoFile);
        ASSERT_EQ(prompts.log.size(), 1u);
        EXPECT_TRUE(prompts.log[0].text.startsWith(QStringLiteral("Please generate an iCalendar file")));
    }
    // None of the three attempts ran a script.
    EXPECT_TRUE(scripts.isEmpty());
}

// ---------------------------------------------------------------------------
// The filter with stand-in scripts

class IcalStandInTest : public IcalFilterTest {
protected:
    // The filter below is built with scriptDir, so it runs this file instead of the program's
    // script.
    void Script(const QByteArray& body) { WriteFile(QDir(scriptDir.path()).filePath("ical2strings.py"), body); }

    TIcalPeriodFilter::TImport Run()
    {
        // Clears the prompts so each run's messages are judged alone.
        prompts.log.clear();
        return Import(filter, calendar);
    }

    QTemporaryDir scriptDir;
    // Members are built in declaration order, so scriptDir exists before the filter takes its
    // path.
    TIcalPeriodFilter filter{scriptDir.path()};
    // The base's tmp is already built when this initialiser runs. The calendar's content does not
    // matter to the scripts written here.
    QString calendar = Calendar("any.ics", "");
};

TEST_F(IcalStandInTest, ScriptSeesTheFileAndThePickersWallClockSeconds)
{
    filter.Bind(engine);
    // The script copies the four variables into a global, which the test reads back after the run.
    Script("seen = (input_filename.Value, start_dt.Value, end_dt.Value, output_filename.Value)\r\n"
           "list_of_periods.Value = []\r\n");
    // The end is one day and thirty seconds after the start.
    pickers = {DT(2026, 1, 5, 8), DT(2026, 1, 6, 8, 0, 30)};
    Run();
    const TPyValue seen = engine.Eval("seen");
    ASSERT_EQ(seen.items.size(), 4u);
    EXPECT_EQ(seen.items[0].text, calendar);
    EXPECT_EQ(seen.items[1].intValue, 1767600000);
    // The end counts one day (86400 s) plus thirty seconds after the start's 1767600000.
    EXPECT_EQ(seen.items[2].intValue, 1767600000 + 86400 + 30);
    // The output name is given to the script as None.
    EXPECT_EQ(seen.items[3].kind, TPyValue::None);
}

TEST_F(IcalStandInTest, ScriptFailuresAndBadAnswersChangeNothing)
{
    filter.Bind(engine);
    // An accepted run first gives the periods the failing cases must leave untouched.
    Script("list_of_periods.Value = ['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']\n");
    ASSERT_EQ(Run().Result, TIcalPeriodFilter::TImportResult::Accepted);
    const std::vector<TPeriod> former = {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}};

    struct Case {
        const char* name;
        const char* script;  // nullptr: no script file
        const char* says;
    };
    // A syntax error's message mentions "<string>", and a missing script's message names the file.
    const Case cases[] = {
        {"raises", "raise RuntimeError('calendar server gone')\n", "calendar server gone"},
        {"syntax", "list_of_periods.Value = [\n", "<string>"},
        {"bad text", "list_of_periods.Value = ['2026-01-05T07:00:00Z', '2026-01-06']\n", "2026-01-05T07:00:00Z"},
        {"no script", nullptr, "ical2strings.py"},
        // Last: the list it assigned is taken, as every assignment is.
        {"raises after assigning",
         "list_of_periods.Value = ['2026-02-05T07:00:00Z/2026-02-05T16:00:00Z']\nraise ValueError('half done')\n",
         "half done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before every case, so "no script" really has none and the others write afresh.
        QFile::remove(QDir(scriptDir.path()).filePath("ical2strings.py"));
        if (c.script) Script(c.script);
        // Without a script the observer never fires, so the check passes by default.
        bool waitCursorWhileRunning = !c.script;
        // Replaces the fixture's observer and records whether the wait cursor is showing while the
        // script runs.
        engine.SetScriptObserver([&](const QString&) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursorWhileRunning = cursor && cursor->shape() == Qt::WaitCursor;
        });
        const TIcalPeriodFilter::TImport r = Run();
        EXPECT_TRUE(waitCursorWhileRunning);
        // The override cursor is gone after the run, even when the run failed.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Failed);
        const QStringList errors = Messages(TMsgDlgType::mtError);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.says))) << errors[0].toStdString();
        // The last case assigned a list before raising, and that list is taken, so the former
        // periods are not expected there.
        if (std::string(c.name) != "raises after assigning") ExpectPeriods(filter.ICalPeriods(), former);
    }
}

TEST_F(IcalStandInTest, OnlyListsAreTakenAndARunWithoutAnswerKeepsTheLastPeriods)
{
    filter.Bind(engine);
    Script("list_of_periods.Value = ['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']\n");
    ASSERT_EQ(Run().Result, TIcalPeriodFilter::TImportResult::Accepted);
    const std::vector<TPeriod> first = {{DT(2026, 1, 5, 8), DT(2026, 1, 5, 17)}};

    // A string, a tuple, or no assignment at all each leave the previous list in force. Each run
    // is accepted with the first period and shows no prompt.
    for (const char* script : {"list_of_periods.Value = '2026-02-05T07:00:00Z/2026-02-05T16:00:00Z'\n",
                               "list_of_periods.Value = ('2026-02-05T07:00:00Z/2026-02-05T16:00:00Z',)\n",
                               "pass\n"}) {
        SCOPED_TRACE(script);
        Script(script);
        const TIcalPeriodFilter::TImport r = Run();
        EXPECT_EQ(r.Result, TIcalPeriodFilter::TImportResult::Accepted);
        ExpectPeriods(r.ExtendedIntegrSet, first);
        EXPECT_TRUE(prompts.log.empty());
    }
    // Binding the same engine again (a new data load) keeps the held list.
    filter.Bind(engine);
    EXPECT_EQ(filter.PyListOfPeriods().items.size(), 1u);
}

TEST_F(IcalStandInTest, PeriodsAreJudgedAgainstTheDataAndClippedToTheWindow)
{
    filter.Bind(engine);
    struct Case {
        const char* name;
        const char* list;
        TPeriod file;
        TPeriod window;
        TIcalPeriodFilter::TImportResult result;
        size_t clipped;
    };
    using R = TIcalPeriodFilter::TImportResult;
    // The data span and the window: 1 January to 1 February, local time.
    const TPeriod jan{DT(2026, 1, 1), DT(2026, 2, 1)};
    // 23:00Z on 31 December is exactly 1 January 00:00 local, so touching the start counts as
    // outside. 07:00Z on 1 February is 08:00, already after the data's end. A zero-length data
    // span makes every period outside.
    const Case cases[] = {
        {"inside", "['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']", jan, jan, R::Accepted, 1},
        {"partly before the data", "['2025-12-30T07:00:00Z/2026-01-02T16:00:00Z']", jan, jan, R::Accepted, 1},
        {"in the data but outside the window", "['2026-01-25T07:00:00Z/2026-01-25T16:00:00Z']", jan,
         {DT(2026, 1, 1), DT(2026, 1, 10)}, R::Accepted, 0},
        {"all before the data", "['2025-12-01T07:00:00Z/2025-12-31T22:00:00Z']", jan, jan, R::AllOutside, 0},
        {"ends exactly at the data's start", "['2025-12-31T20:00:00Z/2025-12-31T23:00:00Z']", jan, jan,
         R::AllOutside, 0},
        {"all after the data", "['2026-02-01T07:00:00Z/2026-02-02T07:00:00Z']", jan, jan, R::AllOutside, 0},
        {"data without length", "['2026-01-05T07:00:00Z/2026-01-05T16:00:00Z']", {jan.StartDateTime, jan.StartDateTime},
         jan, R::AllOutside, 0},
        {"empty", "[]", jan, jan, R::AllOutside, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(QByteArray("list_of_periods.Value = ") + c.list + "\n");
        filePeriod = c.file;
        window = c.window;
        const TIcalPeriodFilter::TImport r = Run();
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.IntegrationSet.size(), c.clipped);
        // A warning appears exactly when the result is AllOutside.
        EXPECT_EQ(Messages(TMsgDlgType::mtWarning).size(), c.result == R::AllOutside ? 1 : 0);
    }
}

}  // namespace
