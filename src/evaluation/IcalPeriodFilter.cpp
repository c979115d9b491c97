/*
 * Turns ISO 8601 period texts into local date-times and back, and runs the calendar script in the
 * shared Python engine to get such texts from an iCalendar file. Bind ties C++ objects to the
 * script's variables; the change handler on list_of_periods parses each list the script assigns,
 * then sorts and merges it into m_icalPeriods, and records through m_assigned, m_assignedCount and
 * m_rejected what happened. ImportIcalFilter clears those flags, sets the inputs, runs the script
 * and reads the flags and skipped_events afterwards. It then judges the periods against the file's
 * span and clips them to the evaluation window.
 */
#include "IcalPeriodFilter.h"

#include "BusyCursor.h"
#include "DateUtils.h"
#include "Errors.h"
#include "Format.h"
#include "Localizer.h"
#include "Prompts.h"
#include "PythonEngine.h"
#include "SharedData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr std::int64_t MsPerDay = 86400000;
// Days from 30 December 1899 to 1 January 1970.
constexpr std::int64_t UnixEpochDays = 25569;

// Rounds toward negative infinity, where C++ division truncates toward zero: -1500 / 1000
// truncates to -1, the remainder -500 is nonzero and the signs differ, so q becomes -2. b must not
// be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The fixed headline always shows; a reason that is blank after trimming adds nothing.
void ShowFilterFailure(const QString& reason)
{
    QString text = Tr("The iCal file could not be used as a filter.");
    if (!reason.trimmed().isEmpty()) text += QStringLiteral("\n\n") + reason.trimmed();
    GetPrompts().MessageDlg(text, TMsgDlgType::mtError, mbOK, mbOK);
}

}  // namespace

// ---------------------------------------------------------------------------
// Period texts

std::optional<TDateTime> ParseIsoDateTime(const QString& text)
{
    // Compiled once. Groups 1-3 hold the date, 4-6 the time, 7 the fraction digits and 8 the zone;
    // a zone may follow a date with no time.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}:\d{2})?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    // Year 0 is refused here, before any day count is formed.
    if (year < 1 || !DateUtils::IsValidDate(year, month, day)) return std::nullopt;

    std::int64_t timeMs = 0;
    if (m.capturedLength(4) > 0) {
        const int h = m.captured(4).toInt();
        const int mi = m.captured(5).toInt();
        const int s = m.captured(6).toInt();
        // Only the first three digits of a fraction count: whole milliseconds.
        const QString frac = (m.captured(7) + QStringLiteral("000")).left(3);
        // ".5" is padded to "5000" and cut to "500", giving 500 ms; ".123456" gives 123.
        const int ms = frac.toInt();
        if (h == 24) {
            // The end of a day, as XML Schema allows it.
            if (mi != 0 || s != 0 || m.captured(7).count(QLatin1Char('0')) != m.captured(7).size()) return std::nullopt;
        } else if (!DateUtils::IsValidTime(h, mi, s, ms)) {
            return std::nullopt;
        }
        // For 24:00:00 this is one whole day, so "2024-01-31T24:00:00" lands on 1 February at
        // 00:00.
        timeMs = ((std::int64_t(h) * 60 + mi) * 60 + s) * 1000 + ms;
    }

    std::int64_t offsetMs = 0;
    const QString zone = m.captured(8);
    // An empty zone and "Z" both leave the offset at 0. Offsets beyond 14:00 either way are
    // refused.
    if (!zone.isEmpty() && zone != QStringLiteral("Z")) {
        const int zh = zone.mid(1, 2).toInt();
        const int zm = zone.mid(4, 2).toInt();
        if (zh > 14 || zm > 59 || (zh == 14 && zm != 0)) return std::nullopt;
        offsetMs = (std::int64_t(zh) * 60 + zm) * 60000;
        // The offset is subtracted below, so "10:00+02:00" becomes 08:00 UTC.
        if (zone.startsWith(QLatin1Char('-'))) offsetMs = -offsetMs;
    }

    // Removing UnixEpochDays whole days turns the count into milliseconds since 1970 for
    // QDateTime.
    const std::int64_t utcMs = DateUtils::DaysFromCivil(year, month, day) * MsPerDay + timeMs - offsetMs;
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(utcMs - UnixEpochDays * MsPerDay, Qt::UTC).toLocalTime();
    if (!local.isValid()) return std::nullopt;
    const QDate d = local.date();
    const QTime t = local.time();
    // A local date outside years 1 to 9999, or one EncodeDateTime refuses, gives nothing instead
    // of an exception.
    if (d.year() < 1 || d.year() > 9999) return std::nullopt;
    try {
        return DateUtils::EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

std::optional<TIntegrationSet> ParsePeriodStrings(const QStringList& texts, QString* badText)
{
    TIntegrationSet periods;
    periods.reserve(std::min<qsizetype>(texts.size(), MaxIcalPeriods));
    for (const QString& text : texts) {
        // Texts beyond the limit are dropped without a word here; the import warns about them.
        if (int(periods.size()) >= MaxIcalPeriods) break;
        // Exactly one slash is needed: "a/b/c" or a text with no slash fails the test below.
        const QStringList parts = text.split(QLatin1Char('/'));
        std::optional<TDateTime> start, end;
        if (parts.size() == 2) {
            start = ParseIsoDateTime(parts[0]);
            end = ParseIsoDateTime(parts[1]);
        }
        // An end before the start would turn the clipping and the
        // statistics upside down.
        if (!start || !end || DateUtils::ToMilliseconds(*end) < DateUtils::ToMilliseconds(*start)) {
            // The first bad text ends the parse, and the periods already parsed are dropped with
            // it. An end equal to its start passes.
            if (badText) *badText = text;
            return std::nullopt;
        }
        periods.push_back(TPeriod{*start, *end});
    }
    return periods;
}

QString IsoDateTimeText(TDateTime value)
{
    // 0 means "no value" and prints as an empty text.
    if (value == 0) return QString();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // A value with no whole-day part prints as its time alone: 0.5 gives "T12:00:00".
    if (std::trunc(value) == 0) {
        DateUtils::DecodeTime(value, h, mi, s, ms);
        return QStringLiteral("T") + two(h) + QLatin1Char(':') + two(mi) + QLatin1Char(':') + two(s);
    }
    DateUtils::DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    const QString date = QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0')) + QLatin1Char('-') + two(mo) +
                         QLatin1Char('-') + two(d);
    // Milliseconds are never printed, yet they keep the time part: 00:00:00.500 prints as the date
    // followed by "T00:00:00".
    if (h == 0 && mi == 0 && s == 0 && ms == 0) return date;
    return date + QStringLiteral("T") + two(h) + QLatin1Char(':') + two(mi) + QLatin1Char(':') + two(s);
}

TIntegrationSet SortAndMergePeriods(TIntegrationSet periods)
{
    // Stable, so periods with equal starts keep the order the script gave them.
    std::stable_sort(periods.begin(), periods.end(), [](const TPeriod& a, const TPeriod& b) {
        return a.StartDateTime < b.StartDateTime;
    });
    TIntegrationSet out;
    out.reserve(periods.size());
    for (const TPeriod& p : periods) {
        // Periods that only touch stay apart: they share no record.
        if (!out.empty() && (p.StartDateTime < out.back().EndDateTime || p == out.back())) {
            // Keeping the later end handles a period nested in the one before: 08-12 followed by
            // 09-10 stays 08-12.
            out.back().EndDateTime = std::max(out.back().EndDateTime, p.EndDateTime);
            continue;
        }
        out.push_back(p);
    }
    return out;
}

QStringList PeriodsToStrings(const TIntegrationSet& periods)
{
    QStringList out;
    out.reserve(qsizetype(periods.size()));
    for (const TPeriod& p : periods)
        out << IsoDateTimeText(p.StartDateTime) + QLatin1Char('/') + IsoDateTimeText(p.EndDateTime);
    return out;
}

// The value 25569.5 gives 43200. FloorDiv sends half a second before 1970 to -1 instead of 0.
std::int64_t PickerSeconds(TDateTime value)
{
    return FloorDiv(DateUtils::ToMilliseconds(value), 1000) - UnixEpochDays * 86400;
}

// ---------------------------------------------------------------------------
// The filter

struct TIcalPeriodFilter::Variables {
    // Not owned. engineAlive expires with the engine, so IsBound turns false and the next import
    // binds again.
    PythonEngine* engine = nullptr;
    std::weak_ptr<const void> engineAlive;
    std::unique_ptr<TPythonVariable> inFilename, start, end, listOfPeriods, outFilename, skippedEvents;
};

TIcalPeriodFilter::TIcalPeriodFilter(const QString& scriptFolder) : m_scriptFolder(scriptFolder) {}

TIcalPeriodFilter::~TIcalPeriodFilter() = default;

void TIcalPeriodFilter::Bind(PythonEngine& engine)
{
    // Binding again to the same engine keeps the variables, and with them
    // the list the script last assigned.
    if (IsBound() && m_vars->engine == &engine) return;
    auto v = std::make_unique<Variables>();
    using A = TPythonVariable::Accept;
    v->engine = &engine;
    v->engineAlive = engine.LifeToken();
    // The former variables go first, so that the new ones are the objects
    // "__main__" holds.
    m_vars.reset();
    v->inFilename = std::make_unique<TPythonVariable>(engine, QStringLiteral("input_filename"), A::Any);
    v->start = std::make_unique<TPythonVariable>(engine, QStringLiteral("start_dt"), A::Any);
    v->end = std::make_unique<TPythonVariable>(engine, QStringLiteral("end_dt"), A::Any);
    // Only this variable reports changes. Its handler captures this, which stays valid because the
    // filter owns the variables through m_vars.
    v->listOfPeriods = std::make_unique<TPythonVariable>(engine, QStringLiteral("list_of_periods"), A::List,
                                                         [this](const TPyValue& h) { ListOfPeriodsChange(h); });
    v->outFilename = std::make_unique<TPythonVariable>(engine, QStringLiteral("output_filename"), A::Any);
    v->skippedEvents = std::make_unique<TPythonVariable>(engine, QStringLiteral("skipped_events"), A::List);
    m_vars = std::move(v);
}

bool TIcalPeriodFilter::IsBound() const
{
    // A stale engine pointer counts as unbound once its life token has expired.
    return m_vars && m_vars->engine && !m_vars->engineAlive.expired();
}

TPyValue TIcalPeriodFilter::PyListOfPeriods() const
{
    if (!IsBound()) return TPyValue();
    return m_vars->listOfPeriods->Value();
}

QString TIcalPeriodFilter::ScriptFileName() const
{
    const QString folder = m_scriptFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_scriptFolder;
    return QDir(folder).filePath(ScriptName());
}

void TIcalPeriodFilter::ListOfPeriodsChange(const TPyValue& held)
{
    // Called after every assignment; a non-list assignment leaves the
    // former list held, which is read again.
    if (!held.IsList()) return;
    m_assigned = true;
    // Clamped before narrowing to int. Only the first MaxIcalPeriods texts are parsed, while the
    // full count is kept for the import's warning.
    m_assignedCount = int(std::min<size_t>(held.items.size(), size_t(INT32_MAX)));
    QStringList texts;
    const size_t n = std::min<size_t>(held.items.size(), size_t(MaxIcalPeriods));
    texts.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        texts << held.items[i].text;
    QString bad;
    std::optional<TIntegrationSet> parsed = ParsePeriodStrings(texts, &bad);
    // m_icalPeriods keeps the last list that parsed; only the flags and the text change.
    if (!parsed) {
        // The periods stay as they were; the import reports the text.
        m_rejected = true;
        m_rejectedText = bad;
        return;
    }
    m_rejected = false;
    m_rejectedText.clear();
    // Calendars may hold overlapping events, and a script need not sort.
    m_icalPeriods = SortAndMergePeriods(std::move(*parsed));
}

TIcalPeriodFilter::TImport TIcalPeriodFilter::ImportIcalFilter(const QString& icalFileName, TDateTime pickerStart,
                                                               TDateTime pickerEnd, const TPeriod& filePeriod,
                                                               const TPeriod& evaluationWindow)
{
    TImport r;
    try {
        // A folder, or a name that does not exist, ends here with NoFile.
        if (icalFileName.isEmpty() || !QFileInfo(icalFileName).isFile()) {
            GetPrompts().MessageDlg(Tr("Please generate an iCalendar file with an external calendar application. Then open it to use the calendar events as filter!"),
                                    TMsgDlgType::mtCustom, mbOK, mbOK);
            r.Result = TImportResult::NoFile;
            return r;
        }

        // The hourglass while the script runs, gone before any box asks
        // for a click.
        std::optional<QString> failure;
        QStringList skipped;
        {
            BusyCursor busy;
            try {
                // Binds on first use, or again after the engine it knew has gone.
                if (!IsBound()) Bind(PythonEngine::Shared());
                m_vars->inFilename->SetValue(icalFileName);
                m_vars->start->SetValue(static_cast<long long>(PickerSeconds(pickerStart)));
                m_vars->end->SetValue(static_cast<long long>(PickerSeconds(pickerEnd)));

                QFile script(ScriptFileName());
                if (!script.open(QIODevice::ReadOnly)) {
                    failure = Format(Tr("The script %s cannot be read."), {ScriptFileName()});
                } else {
                    QString source = QString::fromUtf8(script.readAll());
                    // Removing carriage returns lets files with CRLF line ends split cleanly into
                    // lines.
                    source.remove(QLatin1Char('\r'));
                    // Cleared before the run so that the flags describe only the assignments this
                    // run makes; the handler sets them while ExecStrings runs.
                    m_assigned = false;
                    m_rejected = false;
                    m_rejectedText.clear();
                    // Cleared so that events an earlier run skipped are not reported again.
                    m_vars->skippedEvents->Clear();
                    m_vars->engine->ExecStrings(source.split(QLatin1Char('\n')), QStringLiteral("<string>"));
                    const TPyValue told = m_vars->skippedEvents->Value();
                    if (told.IsSequence())
                        for (const TPyValue& item : told.items) skipped << item.text;
                }
            } catch (const EPythonError& e) {
                // The engine's message, or the error's type name when the message is empty.
                failure = e.Message().isEmpty() ? e.TypeName() : e.Message();
            }
        }
        if (failure) {
            ShowFilterFailure(*failure);
            // Result is still Failed, and both period sets are empty.
            return r;
        }

        if (m_assigned && m_rejected) {
            ShowFilterFailure(Tr("The calendar script returned a text that is not a period:") + QStringLiteral("\n") +
                              m_rejectedText);
            return r;
        }
        // Only a warning: the handler has already parsed just the first MaxIcalPeriods texts.
        if (m_assigned && m_assignedCount > MaxIcalPeriods) {
            GetPrompts().MessageDlg(
                Format(Tr("The iCal file gives %d periods; only the first %d are used."),
                       {m_assignedCount, MaxIcalPeriods}),
                TMsgDlgType::mtWarning, mbOK, mbOK);
        }

        // If the script assigned nothing in this run, the periods of an earlier list are taken.
        r.ExtendedIntegrSet = m_icalPeriods;
        const TIntegrationSet& p = r.ExtendedIntegrSet;
        if (!skipped.isEmpty()) {
            // Events without a length give no period: said, since they may
            // be why nothing is left to filter by.
            QString text = skipped.size() == 1
                               ? Tr("One event of the iCal file ends at or before its start and was skipped:")
                               : Format(Tr("%d events of the iCal file end at or before their start and were "
                                           "skipped:"),
                                        {int(skipped.size())});
            // At most ten skipped events are listed; "..." marks any more.
            constexpr int Shown = 10;
            text += QStringLiteral("\n") + QStringList(skipped.mid(0, Shown)).join(QStringLiteral("\n"));
            if (skipped.size() > Shown) text += QStringLiteral("\n...");
            if (p.empty())
                text += QStringLiteral("\n\n") + Tr("No other event gives a period: the filter is switched off.");
            GetPrompts().MessageDlg(text, TMsgDlgType::mtWarning, mbOK, mbOK);
            if (p.empty()) {
                r.Result = TImportResult::AllOutside;
                return r;
            }
        }
        // Only the whole stretch from the first start to the last end is compared with the file's
        // span. With a file from 1 to 10 January, a single period from 12 to 15 January fails
        // because 12 January is not before 10 January. Periods on 1 December and 20 January pass
        // together, though neither lies in the file's span.
        const bool accepted = !p.empty() && filePeriod.StartDateTime < filePeriod.EndDateTime &&
                              p.front().StartDateTime < filePeriod.EndDateTime &&
                              p.back().EndDateTime > filePeriod.StartDateTime;
        if (!accepted) {
            ShowError(259);
            r.Result = TImportResult::AllOutside;
            return r;
        }
        r.IntegrationSet = TSharedData::ClipToEvaluationWindow(p, evaluationWindow);
        r.Result = TImportResult::Accepted;
        return r;
    } catch (const std::exception& e) {
        ShowFilterFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowFilterFailure(QString());
    }
    // Any exception leaves a default result, Failed with both sets empty, after its message has
    // been shown.
    r = TImport();
    return r;
}
