#pragma once
// Integration periods taken from the events of an iCalendar file.
//
// The calculation frame owns one filter. The filter runs the script
// "ical2strings.py" from the program's folder in the shared Python engine,
// keeps the periods the script last handed back, and tells the frame what to
// do with them; the frame keeps its check box, its period sets and its
// signal to the main window.
//
// Values reach the script only as the bound variables input_filename,
// start_dt, end_dt (and the unused output_filename); the script answers
// through list_of_periods, a list of "start/end" texts in ISO 8601 form, and
// skipped_events, a text for each event that ends at or before its start
// and so gives no period (the user is told of them).

#include "GlobalDefinitions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class PythonEngine;
struct TPyValue;

// At most this many periods are taken from one list.
constexpr int MaxIcalPeriods = 4096;

// One ISO 8601 date-time ("yyyy-mm-dd", optionally "Thh:mm:ss" with a
// fraction of a second, optionally "Z" or "+hh:mm"/"-hh:mm"): a text with a
// zone is moved to UTC by its offset, one without counts as UTC; the result
// is this computer's local date-time. Nothing for any other text.
std::optional<TDateTime> ParseIsoDateTime(const QString& text);

// The texts "start/end" as periods, in order, at most MaxIcalPeriods. A text
// that is not exactly two such date-times, or whose end lies before its
// start, rejects the whole list: nothing is returned, and badText (when
// given) receives the offending text.
std::optional<TIntegrationSet> ParsePeriodStrings(const QStringList& texts, QString* badText = nullptr);

// The periods sorted by start, overlapping ones joined into one, so that no
// record is counted twice in the total.
TIntegrationSet SortAndMergePeriods(TIntegrationSet periods);

// Each period as "start/end" in local time, ISO 8601 extended form without
// zone or fraction: empty for 0, the date alone at midnight, "T" and the
// time alone when there is no date part.
QStringList PeriodsToStrings(const TIntegrationSet& periods);
QString IsoDateTimeText(TDateTime value);

// A picker's date-time as the script receives it: whole seconds since
// 1970-01-01 00:00 of the wall-clock value read as UTC (no zone shift).
std::int64_t PickerSeconds(TDateTime value);

class TIcalPeriodFilter {
public:
    enum class TImportResult {
        Accepted,    // take ExtendedIntegrSet and IntegrationSet; signal when IntegrationSet is not empty
        NoFile,      // the file is missing (message shown): switch the filter off
        AllOutside,  // error 259 shown, or every event skipped (told): switch the filter off
        Failed,      // the script or its answer failed (message shown): change nothing
    };
    struct TImport {
        TImportResult Result = TImportResult::Failed;
        // Accepted and AllOutside: the periods of the script's last list,
        // unclipped.
        TIntegrationSet ExtendedIntegrSet;
        // Accepted: the same clipped to the evaluation window.
        TIntegrationSet IntegrationSet;
    };

    // scriptFolder: where "ical2strings.py" lives; empty means the folder
    // of the program's executable.
    explicit TIcalPeriodFilter(const QString& scriptFolder = QString());
    ~TIcalPeriodFilter();
    TIcalPeriodFilter(const TIcalPeriodFilter&) = delete;
    TIcalPeriodFilter& operator=(const TIcalPeriodFilter&) = delete;

    // Binds the five script variables to the engine (again for a new
    // engine). The parsed periods and the held list survive a rebinding.
    void Bind(PythonEngine& engine);
    bool IsBound() const;

    // Runs the script for the file and the pickers' window and judges its
    // periods against the data's span; every message goes through
    // ShowError or the prompts. The hourglass shows meanwhile. Never throws.
    TImport ImportIcalFilter(const QString& icalFileName, TDateTime pickerStart, TDateTime pickerEnd,
                             const TPeriod& filePeriod, const TPeriod& evaluationWindow);

    // The periods parsed from the list the script last assigned.
    const TIntegrationSet& ICalPeriods() const { return m_icalPeriods; }
    // The list itself, as the script last assigned it (None before).
    TPyValue PyListOfPeriods() const;

    QString ScriptFileName() const;
    static QString ScriptName() { return QStringLiteral("ical2strings.py"); }

private:
    void ListOfPeriodsChange(const TPyValue& held);

    struct Variables;
    QString m_scriptFolder;
    std::unique_ptr<Variables> m_vars;
    TIntegrationSet m_icalPeriods;
    // Set by the change handler during a run.
    bool m_assigned = false;
    int m_assignedCount = 0;
    QString m_rejectedText;
    bool m_rejected = false;
};
