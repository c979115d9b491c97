/*
 * TMainController keeps the loaded raw data as two shared sets, the incoming one and the
 * accumulated one, and the evaluated view of them in fSharedData. File opens, downloads and
 * re-evaluations all place a set in fIncomingBasicData and run UpdateMeasurementData, which
 * evaluates it (merged with the accumulated set when appending) and only on success makes it the
 * loaded set under both pointers, resets campaign, period and meta list, and emits the update
 * signals. The loaded, saved, period-result and busy flags emit stateChanged only when they really
 * change. Writes go through SaveAs with an extract of their own, and KeepOrSaveUnsavedData stands
 * before anything that replaces the data or closes the window. Period changes from the chart or
 * calculation frame are applied with a rollback on failure, and start-up shows placeholder records
 * until a command-line file is opened by a deferred timer.
 */
#include "MainController.h"

#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Errors.h"
#include "Format.h"
#include "Guarded.h"
#include "InstrumentAdapter.h"
#include "InstrumentFlow.h"
#include "LargeArrays.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "OlderFileFormats.h"
#include "PhysicalUnits.h"
#include "Prompts.h"
#include "SeriesDescriptions.h"
#include "ShortStringCodec.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// Two time stamps are the same instant when they differ by less than this
// (days).
constexpr double kSameTimeTolerance = 1.0 / 86400000.0;

// Always a dialog with the OK button alone; the type defaults to information.
void ShowCentred(const QString& text, TMsgDlgType type = TMsgDlgType::mtInformation)
{
    GetPrompts().MessageDlg(text, type, mbOK);
}

}  // namespace

TMainController::TMainController(QObject* parent)
    : QObject(parent), fIncomingBasicData(std::make_shared<TCorvantilexBasicData>()),
      fAccumulatedBasicData(std::make_shared<TCorvantilexBasicData>()),
      fProtocolSmoothedTrack(std::make_unique<TSmoothedTrack>())
{
    fProtocolSmoothedTrack->NumberOfPeriods = 0;
    // The incoming set starts invalid, so an UpdateMeasurementData before anything is loaded shows
    // the invalid-file message and changes nothing.
    fIncomingBasicData->Valid = false;
    // Single shot: StartDeferred arms it, and the open it triggers runs at most once per start.
    fDeferredTimer.setSingleShot(true);
    connect(&fDeferredTimer, &QTimer::timeout, this, [this] { DeferredStart(); });
    // SI until SetSystemOfUnits chooses otherwise; the units are applied at the next evaluation.
    SetPhysicalUnits(UnitsSI, fActualPhysicalUnits);
}

TMainController::~TMainController() = default;

// Copy on write: when any other owner shares the set (use_count above 1), this pointer is given a
// private copy before it is written, so every other holder keeps the old content; a set held only
// here is written in place.
TCorvantilexBasicData* TMainController::Unshared(std::shared_ptr<TCorvantilexBasicData>& set)
{
    if (set.use_count() > 1) set = std::make_shared<TCorvantilexBasicData>(*set);
    return set.get();
}

// Both pointers often share one set (after every successful evaluation); then the comment is
// written once and incoming is pointed at that copy again, so the two stay one set. The sharing
// must be checked before Unshared, which replaces fAccumulatedBasicData.
void TMainController::SetRawComment(const TShortString& comment)
{
    const bool one = fIncomingBasicData == fAccumulatedBasicData;
    Unshared(fAccumulatedBasicData)->Comment = comment;
    if (one)
        fIncomingBasicData = fAccumulatedBasicData;
    else
        Unshared(fIncomingBasicData)->Comment = comment;
}

// Only the incoming pointer changes; the accumulated set stays what is shown until
// UpdateMeasurementData accepts the new one.
void TMainController::SetIncomingBasicData(TCorvantilexBasicData&& data)
{
    fIncomingBasicData = std::make_shared<TCorvantilexBasicData>(std::move(data));
}

void TMainController::SetDataLoaded(bool v)
{
    // Signals only on a real change, so the action states are not recomputed for nothing.
    if (fDataLoaded == v) return;
    fDataLoaded = v;
    emit stateChanged();
}

void TMainController::SetDataSaved(bool v)
{
    if (fDataSaved == v) return;
    fDataSaved = v;
    emit stateChanged();
}

void TMainController::SetPeriodResultsAvailable(bool v)
{
    if (fPeriodResultsAvailable == v) return;
    fPeriodResultsAvailable = v;
    emit stateChanged();
}

void TMainController::SetSystemOfUnits(int system)
{
    SetPhysicalUnits(system == 1 ? UnitsUS : UnitsSI, fActualPhysicalUnits);
}

void TMainController::SetActualFileName(const QString& name)
{
    // Unlike the flag setters this always emits, even for the same name.
    fActualFileName = name;
    emit captionChanged(Caption());
    emit stateChanged();
}

QString TMainController::Caption() const
{
    const QString title = QString::fromStdString(ApplicationTitle);
    // Without a file name the caption is the bare title; otherwise "title [name]".
    if (fActualFileName.isEmpty()) return title;
    return title + QStringLiteral(" [") + fActualFileName + QStringLiteral("]");
}

void TMainController::SetCampaignItem(int item)
{
    // 0 stands for all records, 1 to CampaignCount for one campaign.
    fCampaignItem = std::clamp(item, 0, CampaignCount());
}

void TMainController::ShowCampaignItem(int item)
{
    SetCampaignItem(item);
    emit campaignItemChanged(fCampaignItem);
    UpdateCampaign();
}

void TMainController::UpdateCampaign()
{
    const TMeasurementData& data = fSharedData.MeasurementData();
    const int k = fCampaignItem;
    // Items are 1-based: item 2 shows Campaigns[1]'s start and length; 0, or anything out of
    // range, shows all NumberOfRecords from index 0.
    if (k >= 1 && k <= CampaignCount()) {
        const TCampaign& c = data.Campaigns[std::size_t(k - 1)];
        fSharedData.SetStartIndex(c.StartIndex);
        fSharedData.SetLengthOfCampaign(c.LengthOfCampaign);
    } else {
        fSharedData.SetStartIndex(0);
        fSharedData.SetLengthOfCampaign(data.NumberOfRecords);
    }
    emit campaignShown(fSharedData);
}

void TMainController::BeginBusy()
{
    // Nested busy calls count up; stateChanged fires only on the change from idle to busy and
    // back.
    ++fBusy;
    if (fBusy == 1) emit stateChanged();
}

void TMainController::EndBusy()
{
    // An EndBusy without a matching BeginBusy is ignored, so the count never goes below zero.
    if (fBusy == 0) return;
    --fBusy;
    if (fBusy == 0) emit stateChanged();
}

// --- start-up -----------------------------------------------------------------

TMeasurementData TMainController::BuildPlaceholderData()
{
    // Seven demo records one second apart, with radon, movement, temperature, humidity, pressure
    // and CO2 valid and no spectrum; the clock-seeded generator gives different values at each
    // start.
    TMeasurementData d;
    d.Valid = true;
    d.NumberOfRecords = 7;
    auto& v = d.SensorValidityMatrix.FValidityArray;
    v.fill(false);
    for (int i : {viRadon, viMovement, viTemperature, viHumidity, viPressure, viCO2}) v[std::size_t(i)] = true;
    d.SensorValidityMatrix.SpectrumValid = false;

    std::mt19937 gen(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    auto r = [&] { return uniform(gen); };

    const TDateTime t0 = DateUtils::Now();
    d.Data.resize(7);
    for (int i = 0; i < 7; ++i) {
        TMeasurementRecord rec;
        // i / 86400 days is i seconds after the start.
        rec.SampleTimeStamp = DateTimeToRealTime(t0 + i / 86400.0);
        // All twelve radon fields are zeroed before Radon and its error are set.
        rec.RadonValues = TRadonResults{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // For i = 0 this lies between 1 and 1.3; sin(i/20·π) rises slowly over the seven records.
        rec.RadonValues.Radon = std::sin(i / 20.0 * std::numbers::pi) + 0.3 * r() + 1;
        rec.RadonValues.RadonError = 0.1 * r();
        rec.Temp = 5 * r() + 20;
        rec.TempMeasured = true;
        rec.rH = 100 * r();
        rec.Pres = 100 * r() + 850;
        rec.CO2 = 100 * std::fabs(r()) + 400;
        rec.Movement = false;
        d.Data[std::size_t(i)] = rec;
    }
    return d;
}

void TMainController::LoadPlaceholder()
{
    const TMeasurementData placeholder = BuildPlaceholderData();
    fSharedData.SetMeasurementData(placeholder);
    fSharedData.SetMetaList(BuildMetaList(fSharedData.MeasurementData()));
    fSharedData.SetStartIndex(0);
    fSharedData.SetLengthOfCampaign(7);
    // Marks the demo records: SaveAs refuses them, KeepOrSaveUnsavedData never asks about them,
    // and OpenFile never appends to them.
    fPlaceholderOnly = true;
}

void TMainController::StartDeferred(const QStringList& arguments, int delayMs)
{
    fArguments = arguments;
    // A negative delay is started as 0.
    fDeferredTimer.start(std::max(0, delayMs));
}

void TMainController::DeferredStart()
{
    fDeferredTimer.stop();
    // The user may have opened data in the meantime, or be closing already.
    if (fClosing || fDataLoaded || fArguments.isEmpty()) return;
    const QString first = fArguments.first();
    // The restart switch is not a file name.
    if (first == QLatin1String(RestartSwitch)) return;
    const bool ok = OpenFile(first, false);
    if (!ok) return;
    // A file opened as it stands is already in a file, so it counts as saved.
    SetDataLoaded(true);
    SetDataSaved(true);
}

// --- files ----------------------------------------------------------------------

Integer TMainController::ReadDataFile(const QString& fileName, TCorvantilexBasicData& data, DataFiles::TTimeFault* fault)
{
    // Only the name without folder is searched, so a dot in a folder name is no extension;
    // "a.b.qd3" yields ".qd3", and a name without a dot yields an empty extension and 64.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // Compared exactly: "FILE.QDX" is not one of ours.
    if (ext == QLatin1String(".qdx")) return ReadQdxFile(fileName, data, fault);
    if (ext == QLatin1String(".qd3")) return ReadQd3File(fileName, data, fault);
    if (ext == QLatin1String(".qdb")) return ReadQdbFile(fileName, data, fault);
    if (ext == QLatin1String(".pxd")) return ReadPxdFile(fileName, data, fault);
    // Any other extension gives 64, the code ShowOpenFailure shows when nothing more specific
    // applies.
    return 64;
}

void TMainController::ShowOpenFailure(const QString& fileName, Integer code, const DataFiles::TTimeFault& fault)
{
    // The message names the file with the platform's separators.
    const QString shown = QDir::toNativeSeparators(fileName);
    const QFileInfo info(fileName);
    // "Wrong file format" only where nothing more is known: a name that
    // leads nowhere, a damaged file or one refused record says what it is.
    if (!info.exists()) {
        ShowCentred(Format(Tr("The file %s does not exist."), {shown}), TMsgDlgType::mtError);
    } else if (info.isDir() || (code == DataFiles::frCannotOpen && !info.isReadable())) {
        ShowCentred(Format(Tr("The file %s cannot be read."), {shown}), TMsgDlgType::mtError);
    } else if (const QString text = DataFiles::ReadFailureText(shown, code, fault); !text.isEmpty()) {
        ShowCentred(text, TMsgDlgType::mtError);
    } else {
        ShowError(64, fileName);
    }
}

bool TMainController::OpenFile(const QString& OpenFileName, bool Append)
{
    // The file is read into a set of its own, so a failed read leaves both raw sets and the shown
    // evaluation as they were.
    TCorvantilexBasicData scratch;
    DataFiles::TTimeFault fault;
    // Called before each read, ahead of the possibly large record arrays.
    PrepareHeapForLargeData();
    const Integer rc = ReadDataFile(OpenFileName, scratch, &fault);
    if (rc != 0) {
        // The data still on screen keep their comment, name and campaign:
        // a file that could not be read changes nothing of them.
        ShowOpenFailure(OpenFileName, rc, fault);
        return false;
    }
    // A file that was read but holds nothing to show is refused the same
    // way: what is on screen stays, under its own name and comment.
    if (!scratch.Valid || scratch.Data.empty()) {
        const QString shown = QDir::toNativeSeparators(OpenFileName);
        ShowCentred(scratch.Valid ? Format(Tr("The file %s holds no records."), {shown})
                                  : Format(Tr("The file %s holds no valid data set."), {shown}),
                    TMsgDlgType::mtError);
        return false;
    }
    // Appending to nothing is opening.
    const bool append = Append && !fPlaceholderOnly && fAccumulatedBasicData->Valid;
    SetIncomingBasicData(std::move(scratch));
    // A set that is evaluated starts on all records; one that is refused
    // leaves the shown campaign selected.
    const TUpdateOutcome outcome = UpdateMeasurementData(append);
    // OtherInstrument still counts as an open: the loaded set was re-evaluated and the function
    // goes on to the name handling below; invalid, refused and failed evaluations return false.
    if (outcome != TUpdateOutcome::Evaluated && outcome != TUpdateOutcome::OtherInstrument) return false;

    if (append) {
        // Appended data come from several files, so no single file name applies and the caption
        // shows the bare title.
        fSharedData.SetFileName(std::string());
        SetActualFileName(QString());
        emit fileNameChanged(QString(), QString());
    } else {
        const QString plain = QFileInfo(OpenFileName).fileName();
        fSharedData.SetFileName(OpenFileName.toStdString());
        // The second name sent is cut at the first "-" or "_", whichever comes first:
        // "AB12_x-y.qdx" gives "AB12"; a name with neither is sent whole, extension included.
        qsizetype cut = plain.size();
        for (QChar sep : {QLatin1Char('-'), QLatin1Char('_')}) {
            const qsizetype p = plain.indexOf(sep);
            if (p >= 0) cut = std::min(cut, p);
        }
        SetActualFileName(plain);
        emit fileNameChanged(plain, plain.left(cut));
    }
    return true;
}

QString TMainController::OpenDialogFilter()
{
    // The description and the patterns are joined by "|".
    return Tr("Corvantilex Files") + QStringLiteral("|*.qdx;*.qd3;*.qdb;*.pxd");
}

QString TMainController::OpenDialogFolder()
{
    // The settings' data folder when there are settings; otherwise an empty folder, which leads
    // straight to the home folder.
    const QString folder = fSettings ? fSettings->DataDirectory() : QString();
    // mkpath creates missing levels and succeeds for an existing folder; isDir then makes sure the
    // path really is a folder.
    if (!folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir()) return folder;
    const QString home = QDir::homePath();
    // The warning appears only when a folder was configured but could not be used.
    if (!folder.isEmpty())
        ShowCentred(Format(Tr("The data folder %s cannot be created. The home folder is used instead."),
                           {QDir::toNativeSeparators(folder)}),
                    TMsgDlgType::mtWarning);
    return home;
}

void TMainController::AcFileOpenExecute()
{
    // The files opened replace what is loaded.
    if (!KeepOrSaveUnsavedData()) return;
    const QString folder = OpenDialogFolder();
    const QStringList files = GetPrompts().GetOpenFileNames(Tr("Open"), folder, OpenDialogFilter());
    if (files.isEmpty()) return;
    OpenDialogAccept(files);
}

void TMainController::OpenDialogAccept(const QStringList& files)
{
    // all: every file was read; any: at least one was.
    bool all = true;
    bool any = false;
    for (int i = 0; i < files.size(); ++i) {
        // The first file that is read replaces what was shown; only files
        // after it are appended, never to the data of an earlier session.
        const bool ok = OpenFile(files[i], any);
        all = all && ok;
        any = any || ok;
    }
    // A file that could not be read changes nothing loaded, so the flags of
    // what is still shown stay as they were.
    if (!any) return;
    SetDataLoaded(true);
    // Only a single file read as it stands is saved; two files read together form a set that
    // exists in no file.
    SetDataSaved(all && files.size() == 1);
}

bool TMainController::SameInstrument(const TInstrumentHeader& a, const TInstrumentHeader& b)
{
    // Family, type and number decide; the other header fields are not compared.
    return a.DeviceFamily == b.DeviceFamily && a.DeviceType == b.DeviceType && a.DeviceNumber == b.DeviceNumber;
}

// The result holds every record of A plus the records of B whose time stamp matches none of A's,
// sorted by time. R is written only when the union fits MaxRecordsPerDataSet; on false it is left
// untouched.
bool TMainController::MergeBasicData(const TCorvantilexBasicData& A, const TCorvantilexBasicData& B,
                                     TCorvantilexBasicData& R)
{
    std::vector<double> known;
    known.reserve(A.Data.size());
    for (const auto& rec : A.Data) known.push_back(RealTimeToDateTime(rec.TimeStamp));
    std::sort(known.begin(), known.end());
    auto isKnown = [&](double t) {
        // The sorted stamps allow one search: lower_bound finds the first of A's stamps not
        // earlier than t minus the tolerance, and only that one can lie within the tolerance of t.
        auto it = std::lower_bound(known.begin(), known.end(), t - kSameTimeTolerance);
        return it != known.end() && std::fabs(*it - t) < kSameTimeTolerance;
    };

    std::vector<std::size_t> fresh;
    fresh.reserve(B.Data.size());
    for (std::size_t i = 0; i < B.Data.size(); ++i)
        if (!isKnown(RealTimeToDateTime(B.Data[i].TimeStamp))) fresh.push_back(i);
    // The limit counts the union after duplicates are dropped, so appending a file that repeats
    // the shown records always fits.
    if (A.Data.size() + fresh.size() > std::size_t(MaxRecordsPerDataSet)) return false;

    struct Keyed {
        double t;
        const TCorvantilexBasicDataRecord* rec;
    };
    std::vector<Keyed> all;
    all.reserve(A.Data.size() + fresh.size());
    for (const auto& rec : A.Data) all.push_back({RealTimeToDateTime(rec.TimeStamp), &rec});
    for (std::size_t i : fresh) all.push_back({RealTimeToDateTime(B.Data[i].TimeStamp), &B.Data[i]});
    // The stable sort keeps A's records ahead of later-added ones with the same key and keeps each
    // file's order among equal stamps.
    std::stable_sort(all.begin(), all.end(), [](const Keyed& x, const Keyed& y) { return x.t < y.t; });

    TCorvantilexBasicData out;
    // Header and setup come from A; the sum spectrum adds the two sets channel by channel, and the
    // result is valid only when both inputs are.
    out.Valid = A.Valid && B.Valid;
    out.Header = A.Header;
    out.Setup = A.Setup;
    out.Data.reserve(all.size());
    for (const auto& k : all) out.Data.push_back(*k.rec);
    out.NumberOfRecords = static_cast<Word>(out.Data.size());
    out.SumSpectrum.Size = A.SumSpectrum.Size;
    for (int c = 0; c < WearixSpectrumChannels; ++c)
        out.SumSpectrum.Channels[std::size_t(c)] =
            A.SumSpectrum.Channels[std::size_t(c)] + B.SumSpectrum.Channels[std::size_t(c)];
    R = std::move(out);
    return true;
}

TUpdateOutcome TMainController::UpdateMeasurementData(bool Append)
{
    return UpdateMeasurementData(Append, {});
}

TUpdateOutcome TMainController::UpdateMeasurementData(bool Append, const std::function<void()>& beforeShown)
{
    // An invalid set is refused before anything is evaluated, and incoming goes back to the shown
    // set.
    if (!fIncomingBasicData->Valid) {
        ShowCentred(Tr("Cannot process the data file. The file is marked as invalid."));
        fIncomingBasicData = fAccumulatedBasicData;
        return TUpdateOutcome::InvalidData;
    }

    TUpdateOutcome outcome = TUpdateOutcome::Evaluated;
    // Filled only when an append from the same instrument merges.
    auto united = std::make_shared<TCorvantilexBasicData>();
    std::shared_ptr<TCorvantilexBasicData> toEvaluate = fIncomingBasicData;
    if (Append) {
        if (SameInstrument(fAccumulatedBasicData->Header, fIncomingBasicData->Header)) {
            if (!MergeBasicData(*fAccumulatedBasicData, *fIncomingBasicData, *united)) {
                // Too many records together: nothing is evaluated and the shown data stay as they
                // are.
                ShowCentred(Format(Tr("Together the files hold more than %d records. The file is not added."),
                                   {MaxRecordsPerDataSet}),
                            TMsgDlgType::mtWarning);
                fIncomingBasicData = fAccumulatedBasicData;
                return TUpdateOutcome::MergeRefused;
            }
            toEvaluate = united;
        } else {
            ShowCentred(Tr("The choosen files are not from the same instrument.  We will stay on the first file(s)."));
            // A file from another instrument is not added: the loaded set is evaluated again and
            // the new one is dropped when incoming is reset below.
            toEvaluate = fAccumulatedBasicData;
            outcome = TUpdateOutcome::OtherInstrument;
        }
    }

    try {
        fSharedData.CalculateMeasurementData(fActualPhysicalUnits,
                                             std::shared_ptr<const TCorvantilexBasicData>(toEvaluate));
    } catch (const std::exception&) {
        // The shared data kept the previous evaluation; so do the raw sets.
        ShowError(258);
        // Both raw pointers describe the shown data again.
        fIncomingBasicData = fAccumulatedBasicData;
        return TUpdateOutcome::EvaluationFailed;
    }

    // The evaluated set is the one loaded, under both names.
    fAccumulatedBasicData = std::move(toEvaluate);
    fIncomingBasicData = fAccumulatedBasicData;
    fPlaceholderOnly = false;
    // Set directly; the stateChanged at the end reports it.
    fPeriodResultsAvailable = false;

    const TMeasurementData& data = fSharedData.MeasurementData();
    // Every evaluation shows all records from index 0, with a meta list built from the new data.
    fCampaignItem = 0;
    fSharedData.SetStartIndex(0);
    fSharedData.SetLengthOfCampaign(data.NumberOfRecords);
    fSharedData.SetMetaList(BuildMetaList(data));

    fFilePeriod = TPeriod{};
    if (!data.Data.empty()) {
        const TDateTime t1 = RealTimeToDateTime(data.Data.front().SampleTimeStamp);
        const TDateTime tN = RealTimeToDateTime(data.Data.back().SampleTimeStamp);
        // Records stored newest first trigger error 32, and the period is taken with its ends
        // swapped.
        if (tN < t1) {
            ShowError(32);
            fFilePeriod = TPeriod{tN, t1};
        } else {
            // The start comes from StepTime with step -1 at the first sample time; the end is the
            // last sample time.
            fFilePeriod = TPeriod{StepTime(data, fSharedData.RecordTimes(), -1, t1), tN};
        }
    }
    // Runs only after a successful evaluation and before any signal, so state it sets appears
    // together with the new data.
    if (beforeShown) beforeShown();
    emit measurementDataUpdated();
    emit stateChanged();
    return outcome;
}

// --- periods ----------------------------------------------------------------------

bool TMainController::ApplyIntegration(const TIntegrationSet& periods, const TPeriod& window,
                                       const TDoseCoefficients& coefficients)
{
    // The previous periods, window and coefficients are kept so a failed recalculation can put
    // them back.
    const TIntegrationSet oldPeriods = fSharedData.ExtendedIntegrSet();
    const TPeriod oldWindow = fSharedData.EvaluationWindow();
    const TDoseCoefficients oldCoefficients = fSharedData.DoseCoefficients();
    try {
        fSharedData.SetExtendedIntegrSet(periods);
        fSharedData.SetEvaluationWindow(window);
        fSharedData.SetDoseCoefficients(coefficients);
        fSharedData.ReCalculateIntegralData();
    } catch (const std::exception&) {
        // The statistics are still the previous ones: put the periods that
        // made them back, so the record flags describe them again.
        fSharedData.SetExtendedIntegrSet(oldPeriods);
        fSharedData.SetEvaluationWindow(oldWindow);
        fSharedData.SetDoseCoefficients(oldCoefficients);
        ShowError(258);
        emit integrationRolledBack();
        return false;
    }
    const TIntegralData* total = TotalElement();
    // Period results exist only when the total, the set's last element, holds at least one sample.
    SetPeriodResultsAvailable(total && total->NumberOfSamples > 0);
    return true;
}

void TMainController::ChangeIntegration(TPeriodSource source, const TIntegrationSet& periods, const TPeriod& window,
                                        const TMetaList& chartMetaList)
{
    // While the frames cannot report meaningfully, a change from them is ignored.
    if (!FramesReportsMeaningful()) return;
    emit waiting(true);
    emit framesReportsAllowed(false);
    // Whatever happens below, the frames report again and the wait ends.
    struct Restore {
        TMainController* c;
        ~Restore()
        {
            emit c->framesReportsAllowed(true);
            emit c->waiting(false);
        }
    } restore{this};

    Guarded([&] {
        if (source == TPeriodSource::Calculation) {
            // Each frame's change is passed on to the other frame first.
            emit chartPeriodsChanged(periods, window);
        } else if (source == TPeriodSource::Chart) {
            emit calculationPeriodsChanged(periods, window);
        } else {
            throw std::runtime_error(Tr("ItegrationSet changed but source is unknown.").toStdString());
        }
        // An installed calculation reader has the last word on periods, window and coefficients;
        // without one the values given are used with the current coefficients.
        const TPeriodChoice chosen = fCalculationReader ? fCalculationReader()
                                                        : TPeriodChoice{periods, window, fSharedData.DoseCoefficients()};
        // On failure both frames are set back to the periods the statistics still describe.
        if (!ApplyIntegration(chosen.Periods, chosen.Window, chosen.Coefficients)) {
            // The shared data went back to the periods its statistics
            // describe; so do both frames.
            emit calculationPeriodsChanged(fSharedData.ExtendedIntegrSet(), fSharedData.EvaluationWindow());
            emit calculationCoefficientsChanged(fSharedData.DoseCoefficients());
            emit chartPeriodsChanged(fSharedData.ExtendedIntegrSet(), fSharedData.EvaluationWindow());
        }
        emit statisticsChanged(fSharedData);
        emit calculationMetaListChanged(chartMetaList);
        if (fPeriodResultsAvailable) emit periodSpectrumChanged(fSharedData);
        emit stateChanged();
    });
}

void TMainController::ChartRecordChanged(int chartIndex, bool spectrumShown)
{
    if (!FramesReportsMeaningful()) return;
    // A record's own spectrum is shown only when the spectrum is visible, no period results exist
    // and the device is not of the Wearix family.
    if (!spectrumShown || fPeriodResultsAvailable || IsWearixFamily(fIncomingBasicData->Header.DeviceFamily)) return;
    Guarded([&] {
        const auto& campaigns = fSharedData.MeasurementData().Campaigns;
        int index = chartIndex;
        // Chart indices count within the shown campaign: with campaign 2 starting at record 100,
        // chart index 5 is record 105.
        if (fCampaignItem >= 1 && fCampaignItem <= int(campaigns.size()))
            index += campaigns[std::size_t(fCampaignItem - 1)].StartIndex;
        fSharedData.SetChartIndex(index);
        // The statistics of one record carry no period text; the caption
        // names the record's own interval instead of an empty bracket.
        const TIntegralDataSet& set = fSharedData.IntegralDataSet();
        // A copy of the total, or an empty one when there are no statistics, so the caption text
        // can be added without touching the shared set.
        TIntegralData shown = set.empty() ? TIntegralData{} : set.back();
        const auto& records = fSharedData.MeasurementData().Data;
        if (shown.SamplePeriodString.empty() && index >= 0 && index < int(records.size())) {
            const TMeasurementRecord& r = records[std::size_t(index)];
            shown.SamplePeriodString = SampleStartText(r, 2) + "/" + RealTimeToText(3, 2, r.SampleTimeStamp);
        }
        emit recordSpectrumChanged(fSharedData.InstrumentHeader(), shown);
    });
}

void TMainController::CampaignChosenInChart(int startIndex)
{
    if (!FramesReportsMeaningful()) return;
    Guarded([&] {
        const auto& campaigns = fSharedData.MeasurementData().Campaigns;
        // Without campaigns nothing is shown differently.
        if (campaigns.empty()) return;
        int found = 0;
        for (std::size_t i = 0; i < campaigns.size(); ++i)
            if (campaigns[i].StartIndex == startIndex) {
                found = int(i);
                break;
            }
        // A start index that matches no campaign shows the first campaign.
        ShowCampaignItem(found + 1);
    });
}

void TMainController::ChangeMetaList(const TMetaList& meta)
{
    if (!FramesReportsMeaningful()) return;
    fSharedData.SetMetaList(meta);
    emit calculationMetaListChanged(meta);
}

bool TMainController::ReEvaluate(int item)
{
    // UpdateMeasurementData resets the campaign to 0; the item asked for is shown again
    // afterwards, or all records when it is out of range.
    if (UpdateMeasurementData(false) != TUpdateOutcome::Evaluated) return false;
    ShowCampaignItem(item > 0 && item <= CampaignCount() ? item : 0);
    emit stateChanged();
    return true;
}

TUpdateOutcome TMainController::TakeDownload(TCorvantilexBasicData&& data)
{
    SetIncomingBasicData(std::move(data));
    // The new set's state is taken only once it is evaluated, just before
    // it is shown: a set that cannot be evaluated leaves the caption, the
    // file name and the flags of the shown data untouched, even for a moment.
    const TUpdateOutcome outcome = UpdateMeasurementData(false, [this] {
        fPeriodResultsAvailable = false;
        fDataSaved = false;
        // Set directly without their signals; the single stateChanged below reports them.
        fDataLoaded = true;
        fActualFileName.clear();
        fSharedData.SetFileName(std::string());
        emit captionChanged(Caption());
    });
    // Emitted whatever the outcome, a refused set included.
    emit stateChanged();
    return outcome;
}

const TIntegralData* TMainController::TotalElement() const
{
    const TIntegralDataSet& set = fSharedData.IntegralDataSet();
    // The total is the set's last element; null when nothing has been calculated.
    return set.empty() ? nullptr : &set.back();
}

// --- saving and closing ---------------------------------------------------------

TSaveContext TMainController::SaveContext(TCorvantilexBasicData& extractTarget)
{
    TSaveContext ctx;
    // The loaded set is passed as the context's IncomingBasicData; the extract target goes into
    // AccumulatedBasicData.
    ctx.IncomingBasicData = fAccumulatedBasicData.get();
    ctx.AccumulatedBasicData = &extractTarget;
    ctx.SharedData = &fSharedData;
    ctx.CampaignItem = fCampaignItem;
    // One more than the campaigns, for item 0, all records.
    ctx.CampaignItemCount = CampaignCount() + 1;
    ctx.DataDirectory = fSettings ? fSettings->DataDirectory() : QString();
    return ctx;
}

TSaveResult TMainController::SaveAs()
{
    // Nothing loaded, or placeholder records only, is never written.
    if (!fDataLoaded || fPlaceholderOnly) {
        TSaveResult nothing;
        nothing.Outcome = TSaveOutcome::Abandoned;
        return nothing;
    }
    // The extract is written from a set of its own: the loaded set stays
    // whole, so a later append still sees every campaign.
    TCorvantilexBasicData extract;
    const TSaveContext ctx = SaveContext(extract);
    TSavePreparation prep;
    const TSaveResult result = TDataFileSaving::AcFileSaveAsExecute(ctx, &prep);
    if (prep.Comment) {
        // The comment goes into the raw sets and the shared data only when all records were saved;
        // a single campaign's extract keeps its comment to itself.
        if (fCampaignItem == 0) {
            SetRawComment(extract.Comment);
            fSharedData.SetComment(extract.Comment);
        }
        emit commentChanged(*prep.Comment);
    }
    if (result.Outcome == TSaveOutcome::Saved) {
        SetActualFileName(result.ActualFileName);
        emit fileNameChanged(result.ActualFileName, prep.DeviceString);
        // Even a saved file clears the unsaved state only when the result says the data were
        // saved.
        if (result.DataSaved) SetDataSaved(true);
    } else if (prep.Comment) {
        emit fileNameChanged(fActualFileName, prep.DeviceString);
    }
    return result;
}

TSaveOutcome TMainController::SaveAllCampaigns()
{
    const int shown = fCampaignItem;
    // Switching to item 0 first makes the save cover every campaign.
    if (shown != 0) ShowCampaignItem(0);
    const TSaveResult r = SaveAs();
    // Not in a file: the window shows what it showed before.
    if (r.Outcome != TSaveOutcome::Saved && shown != 0) ShowCampaignItem(shown);
    return r.Outcome;
}

bool TMainController::KeepOrSaveUnsavedData()
{
    // True means the caller may go on: nothing loaded, already saved or placeholder needs no
    // question.
    if (!fDataLoaded || fDataSaved || fPlaceholderOnly) return true;
    const int answer = GetPrompts().MessageDlg(UnsavedDataQuestion(*fAccumulatedBasicData),
                                               TMsgDlgType::mtConfirmation, mbYes | mbNo);
    // No gives the data up; the question comes again as long as they are
    // still shown (a cancelled open dialog, files that could not be read).
    if (answer != mrYes) return true;
    // Only data that are in a file may be given up. A cancelled file
    // dialog, a cancelled comment question, a folder that cannot be made
    // or a write that did not happen all leave them unsaved: whatever asked
    // does not go on.
    return SaveAllCampaigns() == TSaveOutcome::Saved;
}

TCloseDecision TMainController::QueryClose()
{
    // Closing is refused while BeginBusy calls are unmatched.
    if (Busy()) {
        ShowCentred(Tr("An instrument operation is still running. Close the program when it has finished."),
                    TMsgDlgType::mtWarning);
        return TCloseDecision::Stay;
    }
    return KeepOrSaveUnsavedData() ? TCloseDecision::Close : TCloseDecision::Stay;
}

void TMainController::BeginClosing()
{
    // Stopping the timer keeps a deferred open from running during closing; DeferredStart checks
    // fClosing as well.
    fClosing = true;
    fDeferredTimer.stop();
}
