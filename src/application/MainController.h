#pragma once
// The main window's state and data flow, free of widgets: the raw data sets
// (what a download or a file delivered, and what is evaluated and saved),
// the evaluated data, the data file's name, the program-wide flags, the
// selected campaign and whether an instrument operation is running.
//
// The window lays out and wires: it calls the operations below and follows
// the signals to update its labels, frames and actions. Every box reaches
// the user through the Prompts interface, so all of this runs headless.
//
// Raw data move through scratch sets: a reader, a merge or an evaluation
// that fails leaves what is loaded, shown and saved exactly as it was.

#include "DataFileSaving.h"
#include "GlobalDefinitions.h"
#include "OlderFileFormats.h"
#include "SharedData.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class TAppConfig;

// The restart switch that is never opened as a data file.
inline constexpr const char* RestartSwitch = "/deledsbak";

// Largest record count of a raw data set (the 16-bit NumberOfRecords).
inline constexpr int MaxRecordsPerDataSet = 65535;

enum class TUpdateOutcome {
    Evaluated,       // the new set is evaluated and shown
    InvalidData,     // the set is marked invalid (message shown)
    OtherInstrument, // appended file of another instrument: the previous set is evaluated again (message shown)
    MergeRefused,    // the united set would exceed the record limit (message shown)
    EvaluationFailed // the evaluation failed with 258 (shown); everything stays as it was
};

// Which frame reported new periods.
enum class TPeriodSource {
    Calculation,  // the calculation frame (or the window asking to recompute)
    Chart,        // the chart frame
    Unknown,
};

// Periods, window and dose coefficients as the calculation frame holds them.
struct TPeriodChoice {
    TIntegrationSet Periods;
    TPeriod Window{};
    TDoseCoefficients Coefficients{};
};

enum class TCloseDecision {
    Close,  // go on closing (settings are saved)
    Stay,   // the window stays open
};

class TMainController : public QObject {
    Q_OBJECT
public:
    explicit TMainController(QObject* parent = nullptr);
    ~TMainController() override;

    // --- program-wide variables --------------------------------------------
    // After an evaluation both names stand for the one raw set that is
    // loaded (a 65,535-record set is 14 MB: it is held once), and the
    // evaluated set reads its records' spectra from it. Writing through the
    // non-const accessors first gives the name a set of its own.
    TCorvantilexBasicData& IncomingBasicData() { return *Unshared(fIncomingBasicData); }
    const TCorvantilexBasicData& IncomingBasicData() const { return *fIncomingBasicData; }
    PCorvantilexBasicData PIncomingBasicData() { return Unshared(fIncomingBasicData); }
    // Hands a whole set over (a download, a reader), without copying it.
    void SetIncomingBasicData(TCorvantilexBasicData&& data);
    const TCorvantilexBasicData& AccumulatedBasicData() const { return *fAccumulatedBasicData; }
    PCorvantilexBasicData PAccumulatedBasicData() { return Unshared(fAccumulatedBasicData); }

    bool DataLoaded() const { return fDataLoaded; }
    void SetDataLoaded(bool v);
    bool DataSaved() const { return fDataSaved; }
    void SetDataSaved(bool v);
    bool PeriodResultsAvailable() const { return fPeriodResultsAvailable; }
    void SetPeriodResultsAvailable(bool v);
    // Always empty: nothing writes its periods.
    const TSmoothedTrack& ProtocolSmoothedTrack() const { return *fProtocolSmoothedTrack; }

    TSharedData& SharedData() { return fSharedData; }
    const TSharedData& SharedData() const { return fSharedData; }

    const TPhysicalUnits& ActualPhysicalUnits() const { return fActualPhysicalUnits; }
    TPhysicalUnits& ActualPhysicalUnitsRef() { return fActualPhysicalUnits; }
    // Fills the units for a system (1 US customary, otherwise SI).
    void SetSystemOfUnits(int system);

    // The settings the open dialog and the save read (not owned; may be null).
    void SetSettings(TAppConfig* settings) { fSettings = settings; }
    TAppConfig* Settings() const { return fSettings; }

    // Name (without folder) of the current data file; empty after a download
    // or an append.
    QString ActualFileName() const { return fActualFileName; }
    void SetActualFileName(const QString& name);
    // ApplicationTitle, plus " [name]" when a single file is shown.
    QString Caption() const;

    // True while only the start-up placeholder is loaded: the frames'
    // signals mean nothing then.
    bool PlaceholderOnly() const { return fPlaceholderOnly; }

    // Selected item of the campaign box: 0 all records, k campaign k.
    int CampaignItem() const { return fCampaignItem; }
    int CampaignCount() const { return int(fSharedData.MeasurementData().Campaigns.size()); }
    // Selects the item (clamped) without showing it; UpdateCampaign shows it.
    void SetCampaignItem(int item);
    // StartIndex and LengthOfCampaign of the shared data for the selected item.
    void UpdateCampaign();
    // Selects the item and shows it: the campaign box follows
    // (campaignItemChanged), then the range (campaignShown).
    void ShowCampaignItem(int item);

    // The file period of the evaluated data (given to the calculation frame
    // as FilePeriod and EvaluationWindow).
    TPeriod FilePeriod() const { return fFilePeriod; }

    // An instrument download or set-up is running: closing is refused.
    bool Busy() const { return fBusy > 0; }
    void BeginBusy();
    void EndBusy();
    // Closing has begun: the deferred start does nothing any more.
    bool Closing() const { return fClosing; }

    // --- start-up ----------------------------------------------------------
    // The start-up placeholder: seven records of made-up radon and climate
    // values, so the frames start from a valid state.
    static TMeasurementData BuildPlaceholderData();
    // Loads the placeholder into the shared data (meta list, range 0..6).
    void LoadPlaceholder();
    // Arms the deferred start: after the delay the first argument (when
    // there is one and it is not the restart switch) is opened, unless data
    // were loaded meanwhile or closing has begun.
    void StartDeferred(const QStringList& arguments, int delayMs = 1000);
    bool DeferredPending() const { return fDeferredTimer.isActive(); }
    // The deferred step itself (the timer runs it).
    void DeferredStart();

    // --- files -------------------------------------------------------------
    // Reads one data file by its extension (exact case) into a scratch set.
    // Returns the reader's code; 64 for an extension the program cannot read.
    static Integer ReadDataFile(const QString& fileName, TCorvantilexBasicData& data,
                                DataFiles::TTimeFault* fault = nullptr);
    // Tells why a file was not read: it does not exist, cannot be read,
    // holds an impossible time stamp (which record), or error 64.
    static void ShowOpenFailure(const QString& fileName, Integer code, const DataFiles::TTimeFault& fault);
    // Opens a file (Append: unite it with what is loaded). Failure tells
    // why (ShowOpenFailure) and changes nothing loaded.
    bool OpenFile(const QString& OpenFileName, bool Append);
    // The data folder for the open dialog, created when missing; the home
    // folder (with a message) when it cannot be created.
    QString OpenDialogFolder();
    // The filter of the open dialog.
    static QString OpenDialogFilter();
    // The whole "Open file" action: the save question for unsaved data,
    // the dialog, then every chosen file.
    void AcFileOpenExecute();
    // The chosen files: the first that can be read replaces what is shown,
    // the ones after it are appended.
    void OpenDialogAccept(const QStringList& files);

    // Evaluates IncomingBasicData (Append: united with AccumulatedBasicData
    // when it is of the same instrument).
    TUpdateOutcome UpdateMeasurementData(bool Append);

    static bool SameInstrument(const TInstrumentHeader& a, const TInstrumentHeader& b);
    // Unites A (earlier) and B (new): A's records, then B's records whose
    // time stamps are in A by no record (1 ms tolerance), all in time order;
    // the sum spectra added. False (R untouched) when the united set would
    // hold more than MaxRecordsPerDataSet records.
    static bool MergeBasicData(const TCorvantilexBasicData& A, const TCorvantilexBasicData& B,
                               TCorvantilexBasicData& R);

    // --- periods ------------------------------------------------------------
    // Hands periods, window and coefficients to the shared data and
    // recomputes the statistics. On an evaluation error (258, shown) the
    // previous periods, window and coefficients are put back, so flags and
    // statistics stay in step; returns false then.
    bool ApplyIntegration(const TIntegrationSet& periods, const TPeriod& window, const TDoseCoefficients& coefficients);
    // The total element (last of IntegralDataSet), or null when none.
    const TIntegralData* TotalElement() const;

    // --- what the frames report ----------------------------------------------
    // The frames' reports mean something only once real data are shown.
    bool FramesReportsMeaningful() const { return !fPlaceholderOnly && fSharedData.Valid(); }
    // Reads what the calculation frame holds: its periods, window (clamped
    // to the file period) and coefficients are the ones evaluated.
    void SetCalculationReader(std::function<TPeriodChoice()> reader) { fCalculationReader = std::move(reader); }
    // The periods, the window or the coefficients changed in one frame: the
    // other frame shows them, the statistics are computed for them (on
    // failure both frames show the periods the statistics describe), and
    // frames and spectrum show the result. The frames stay quiet meanwhile.
    // chartMetaList: the chart's descriptions, which the calculation frame
    // shows beside the results.
    void ChangeIntegration(TPeriodSource source, const TIntegrationSet& periods, const TPeriod& window,
                           const TMetaList& chartMetaList);
    // The chart's cursor is on record chartIndex of the shown range: an open
    // spectrum window shows that record's spectrum (a Pellix set without
    // period results).
    void ChartRecordChanged(int chartIndex, bool spectrumShown);
    // A double click on the chart chose the campaign starting at startIndex.
    void CampaignChosenInChart(int startIndex);
    // The chart changed its descriptions (series shown or hidden).
    void ChangeMetaList(const TMetaList& meta);
    // The chart took the shared data and adjusted the descriptions (its
    // series indices): the shared data keep its list.
    void AdoptChartMetaList(const TMetaList& meta) { fSharedData.SetMetaList(meta); }
    // Evaluates the loaded set again (the units changed), showing the same
    // campaign (item) again. False when the evaluation failed.
    bool ReEvaluate(int item);
    // A download arrived: it is evaluated and shown as a new, unsaved set
    // without a file. A set that cannot be evaluated leaves the loaded data
    // and their state as they were.
    TUpdateOutcome TakeDownload(TCorvantilexBasicData&& data);
    // Whether the report shows a spectrum picture.
    bool ReportHasSpectrum() const { return fSharedData.MeasurementData().SensorValidityMatrix.SpectrumValid; }

    // --- saving and closing -------------------------------------------------
    // The save flow for the shown range (an extract when a campaign is
    // selected). The loaded sets stay whole.
    TSaveResult SaveAs();
    // Enabled rule of the save action.
    bool CanSave() const { return fDataLoaded; }
    // Saves all campaigns (the campaign box goes to "all" for it and back
    // when nothing was written).
    TSaveOutcome SaveAllCampaigns();
    // The save question before unsaved data are given up (opening files,
    // the program's end): true when the caller may go on, that is when the
    // data were saved, the answer was No, or nothing is unsaved.
    bool KeepOrSaveUnsavedData();
    // The save question at close. Refused while busy.
    TCloseDecision QueryClose();
    // Marks the program as closing (the deferred start is dropped).
    void BeginClosing();

signals:
    // A flag, the file name or the busy state changed: the window updates
    // its actions.
    void stateChanged();
    void captionChanged(const QString& caption);
    // File name (without folder) and device string for the calculation frame.
    void fileNameChanged(const QString& actualFileName, const QString& deviceString);
    // The comment to show (lblComment, the calculation frame's memo).
    void commentChanged(const QString& comment);
    // A new evaluated set is in the shared data (after UpdateMeasurementData).
    void measurementDataUpdated();
    // The selected campaign changed (by the controller, e.g. before a save).
    void campaignItemChanged(int item);
    // The shown range changed (UpdateCampaign): footer, chart and spectrum
    // follow it.
    void campaignShown(const TSharedData& data);
    // The periods were put back after a failed evaluation.
    void integrationRolledBack();
    // The frames may report again (true) or must stay quiet while the
    // controller hands them data (false).
    void framesReportsAllowed(bool allowed);
    // A long computation begins (true) or ends.
    void waiting(bool on);
    // The periods and the window the chart, or the calculation frame, shows.
    void chartPeriodsChanged(const TIntegrationSet& periods, const TPeriod& window);
    void calculationPeriodsChanged(const TIntegrationSet& periods, const TPeriod& window);
    void calculationCoefficientsChanged(const TDoseCoefficients& coefficients);
    // New statistics in the shared data: frames and an open spectrum window
    // show them.
    void statisticsChanged(const TSharedData& data);
    // The descriptions the calculation frame shows beside its results.
    void calculationMetaListChanged(const TMetaList& meta);
    // The period results changed: an open spectrum window shows the total.
    void periodSpectrumChanged(const TSharedData& data);
    // The spectrum of one record (the chart's cursor) for an open window.
    void recordSpectrumChanged(const TInstrumentHeader& header, const TIntegralData& data);

private:
    TSaveContext SaveContext(TCorvantilexBasicData& extractTarget);
    // beforeShown runs once the set is evaluated, before the frames are told.
    TUpdateOutcome UpdateMeasurementData(bool Append, const std::function<void()>& beforeShown);

    // The set behind the name, copied first when anyone else holds it too
    // (the other name, or an evaluated set that reads its spectra there).
    TCorvantilexBasicData* Unshared(std::shared_ptr<TCorvantilexBasicData>& set);
    // The comment of both raw sets, the one set both names may stand for
    // copied once.
    void SetRawComment(const TShortString& comment);

    std::shared_ptr<TCorvantilexBasicData> fIncomingBasicData;     // never null
    std::shared_ptr<TCorvantilexBasicData> fAccumulatedBasicData;  // never null
    bool fDataLoaded = false;
    bool fDataSaved = false;
    bool fPeriodResultsAvailable = false;
    std::unique_ptr<TSmoothedTrack> fProtocolSmoothedTrack;
    TSharedData fSharedData;
    TPhysicalUnits fActualPhysicalUnits;
    TAppConfig* fSettings = nullptr;
    QString fActualFileName;
    bool fPlaceholderOnly = true;
    int fCampaignItem = 0;
    TPeriod fFilePeriod{};
    int fBusy = 0;
    bool fClosing = false;
    QTimer fDeferredTimer;
    std::function<TPeriodChoice()> fCalculationReader;
    QStringList fArguments;
};

// Marks the controller busy for a scope (downloads, set-up windows).
class TBusyGuard {
public:
    explicit TBusyGuard(TMainController& c) : m_c(c) { m_c.BeginBusy(); }
    ~TBusyGuard() { m_c.EndBusy(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    TMainController& m_c;
};
