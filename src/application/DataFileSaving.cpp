#include "DataFileSaving.h"

#include "CorvantilexConfig.h"
#include "CorvantilexTimeConversions.h"
#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "OlderFileFormats.h"
#include "Prompts.h"
#include "SeriesDescriptions.h"
#include "SharedData.h"
#include "ShortStringCodec.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString FolderFailureText()
{
    return Tr("Cannot create the output directory. Check permissions!");
}

// A folder counts as usable when it exists as a folder that can be entered,
// which is what making it the current folder would have tested.
bool CanEnter(const QString& folder)
{
    const QFileInfo info(folder);
    return info.exists() && info.isDir() && info.isExecutable();
}

// The folders of path that do not exist yet, deepest first.
QStringList MissingFolders(const QString& path)
{
    QStringList missing;
    QString p = QDir::cleanPath(path);
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        missing << p;
        const QString parent = QFileInfo(p).path();
        if (parent == p) break;
        p = parent;
    }
    return missing;
}

QString BaseFolder(const QString& dataDirectory)
{
    // An empty setting would otherwise resolve against whatever the working
    // folder happens to be.
    return dataDirectory.isEmpty() ? QDir::homePath() : dataDirectory;
}

}  // namespace

int CommentLength(const QString& comment)
{
    // One byte per character in the file; a character beyond the 16-bit
    // range (two halves in the text) is one '?' there.
    return int(EncodeWindows1252(comment).size());
}

QStringList CharactersAFileCannotHold(const QString& comment)
{
    QStringList found;
    const QList<uint> points = comment.toUcs4();
    for (const uint c : points) {
        if (c == u'?') continue;
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        if (EncodeWindows1252(ch) == QByteArrayLiteral("?") && !found.contains(ch)) found << ch;
    }
    return found;
}

std::optional<QString> AskComment(const QString& title, const QString& preset)
{
    QString answer = preset;
    for (;;) {
        if (!GetPrompts().InputQueryLimited(title, Tr("Comment:"), answer, MaxCommentLength)) return std::nullopt;
        const int length = CommentLength(answer);
        if (length > MaxCommentLength) {
            GetPrompts().MessageDlg(
                Format(Tr("The comment has %d characters, but a data file holds at most %d. Please shorten it."),
                       {length, MaxCommentLength}),
                TMsgDlgType::mtWarning, mbOK);
            continue;
        }
        const QStringList lost = CharactersAFileCannotHold(answer);
        if (lost.isEmpty()) return answer;
        const int choice = GetPrompts().MessageDlg(
            Format(Tr("A data file cannot hold these characters of the comment: %s\n\n"
                      "Yes saves them as \"?\"; No lets you change the comment."),
                   {lost.join(QStringLiteral(" "))}),
            TMsgDlgType::mtWarning, mbYes | mbNo, mbNo);
        if (choice == mrYes) return answer;
    }
}

std::string ModelAbbreviation(Byte family, Byte deviceType)
{
    return ModelFileAbbreviation(family, deviceType);
}

std::string DeviceString(const TInstrumentHeader& header)
{
    const std::string abbreviation = ModelAbbreviation(header.DeviceFamily, header.DeviceType);
    if (abbreviation.empty()) return {};
    return abbreviation + std::to_string(header.DeviceNumber);
}

QString SafeFileNamePart(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool refused = c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' ||
                             c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
        out += refused ? QChar(u'_') : ch;
    }
    if (out == QStringLiteral(".") || out == QStringLiteral("..")) out.fill(u'_');
    return out;
}

std::optional<TCorvantilexBasicData> ExtractCampaignData(const TCorvantilexBasicData& source,
                                                         const TSharedData& sharedData)
{
    const TMeasurementData& evaluated = sharedData.MeasurementData();
    const Integer start = sharedData.StartIndex();
    const Integer length = sharedData.LengthOfCampaign();
    if (start < 0 || length <= 0 || length > 65535 || std::size_t(start) >= evaluated.Data.size()) return {};

    const TRealTime& t = evaluated.Data[std::size_t(start)].SampleTimeStamp;
    const std::size_t available = source.Data.size();
    const std::size_t n = std::size_t(length);

    // The evaluation keeps one record per raw record, so the record at the
    // same index is the one when its time stamp agrees. Searching from the
    // front alone would take an earlier record of the same time (a clock set
    // back between campaigns) and save the wrong records.
    std::optional<std::size_t> first;
    if (std::size_t(start) < available && SameRealTime(source.Data[std::size_t(start)].TimeStamp, t)) {
        first = std::size_t(start);
    } else {
        for (std::size_t i = 0; i < available; ++i) {
            if (SameRealTime(source.Data[i].TimeStamp, t)) {
                first = i;
                break;
            }
        }
    }
    if (!first || *first + n > available) return {};

    TCorvantilexBasicData r;
    r.Header = source.Header;
    r.Valid = source.Valid;
    r.Setup = source.Setup;
    r.NumberOfRecords = static_cast<Word>(n);
    r.Data.assign(source.Data.begin() + std::ptrdiff_t(*first), source.Data.begin() + std::ptrdiff_t(*first + n));
    return r;
}

void CheckOutputDirectory(const QString& folder)
{
    if (CanEnter(folder)) return;
    if (folder.isEmpty() || !QDir().mkpath(folder)) throw EInOutError(FolderFailureText().toStdString());
    if (!CanEnter(folder)) throw EInOutError(FolderFailureText().toStdString());
}

TSavePreparation TDataFileSaving::PrepareSaveFile(const TSaveContext& ctx)
{
    TSavePreparation prep;
    prep.ReadyToSave = true;
    if (!ctx.IncomingBasicData || !ctx.AccumulatedBasicData || !ctx.SharedData) {
        prep.ReadyToSave = false;
        return prep;
    }

    std::optional<TCorvantilexBasicData> extract = ExtractCampaignData(*ctx.IncomingBasicData, *ctx.SharedData);
    if (!extract) {
        prep.ReadyToSave = false;
        prep.Outcome = TPrepareOutcome::NoRecords;
        GetPrompts().MessageDlg(Tr("The records shown cannot be found in the loaded data. Nothing is saved."),
                                TMsgDlgType::mtError, mbOK);
        return prep;
    }
    *ctx.AccumulatedBasicData = std::move(*extract);
    TCorvantilexBasicData& data = *ctx.AccumulatedBasicData;

    // The data set's own comment is offered, so confirming the question
    // never wipes out what the file said ("Basement test A").
    QString comment = ShortStringToQString(ctx.IncomingBasicData->Comment).trimmed();
    if (ctx.CampaignItem >= 1) {
        prep.PromptTitle = Format(Tr("Saving campaign %d"), {ctx.CampaignItem});
        const QString mark = Format(QStringLiteral("#%d/%d"), {ctx.CampaignItem, ctx.CampaignItemCount - 1});
        comment = comment.isEmpty() ? mark : comment + QLatin1Char(' ') + mark;
    } else {
        prep.PromptTitle = Tr("Saving all campaigns");
    }
    // The campaign mark is kept whole when the data set's own comment leaves
    // no room for it.
    if (ctx.CampaignItem >= 1 && CommentLength(comment) > MaxCommentLength) {
        const QString mark = Format(QStringLiteral("#%d/%d"), {ctx.CampaignItem, ctx.CampaignItemCount - 1});
        comment = comment.left(std::max<qsizetype>(0, MaxCommentLength - mark.size() - 1)).trimmed() +
                  QLatin1Char(' ') + mark;
    }
    // A cancelled question keeps the preset, whatever the box did to its text.
    std::optional<QString> asked = AskComment(prep.PromptTitle, comment);
    if (asked)
        comment = *asked;
    else
        prep.ReadyToSave = false;

    QStringToShortString(comment, data.Comment);
    prep.Comment = ShortStringToQString(data.Comment);

    // The extract is never empty, so first and last records exist.
    const TCorvantilexBasicDataRecord& firstRecord = data.Data.front();
    const TCorvantilexBasicDataRecord& lastRecord = data.Data.back();
    const QString startText = QString::fromStdString(SampleStartText(firstRecord, 1));
    const QString endText = QString::fromStdString(RealTimeToText(3, 1, lastRecord.TimeStamp));

    prep.DeviceString = QString::fromStdString(DeviceString(data.Header));
    prep.ProposedName = SafeFileNamePart(prep.DeviceString + QStringLiteral("--") + startText +
                                         QStringLiteral("--") + endText);

    const QDir base(BaseFolder(ctx.DataDirectory));
    const QString yearFolder = SafeFileNamePart(QStringLiteral("Year-") + QString::number(lastRecord.TimeStamp.Year));
    const QString deviceFolder =
        SafeFileNamePart(QStringLiteral("DevNo-") + QString::number(data.Header.DeviceNumber));
    prep.InitialFolder = QDir::cleanPath(base.filePath(yearFolder + QLatin1Char('/') + deviceFolder));

    const QStringList missing = MissingFolders(prep.InitialFolder);
    try {
        CheckOutputDirectory(prep.InitialFolder);
    } catch (const EInOutError& e) {
        prep.ReadyToSave = false;
        prep.Outcome = TPrepareOutcome::FolderFailed;
        RemoveEmptyFolders(missing);
        GetPrompts().MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK);
        return prep;
    }
    prep.CreatedFolders = missing;

    prep.Outcome = prep.ReadyToSave ? TPrepareOutcome::Ready : TPrepareOutcome::CommentCancelled;
    // The folder was made to be proposed; with no dialog to come it would
    // be left behind empty.
    if (prep.Outcome != TPrepareOutcome::Ready) RemoveEmptyFolders(prep.CreatedFolders);
    return prep;
}

void RemoveEmptyFolders(const QStringList& folders)
{
    // rmdir refuses a folder that holds anything, so only what stayed empty
    // goes; a parent is tried only once its child is gone.
    for (const QString& f : folders)
        if (!QDir().rmdir(f)) break;
}

TSaveResult TDataFileSaving::AcFileSaveAsAccept(const TSaveContext& ctx, const TSavePreparation& prep,
                                                const QString& chosenName)
{
    TSaveResult result;
    if (chosenName.isEmpty()) {
        result.Outcome = TSaveOutcome::Cancelled;
        return result;
    }
    QString fileName = chosenName;
    if (QFileInfo(fileName).suffix().isEmpty()) fileName += QLatin1Char('.') + prep.DefaultExt;
    const QFileInfo info(fileName);
    const QString folder = info.absolutePath();

    try {
        CheckOutputDirectory(folder);
    } catch (const EInOutError& e) {
        GetPrompts().MessageDlg(QString::fromStdString(e.what()), TMsgDlgType::mtError, mbOK);
        return result;
    }
    if (!prep.ReadyToSave || !ctx.AccumulatedBasicData) return result;

    result.WriterCode = WriteQdxFile(fileName, *ctx.AccumulatedBasicData);
    if (result.WriterCode != DataFiles::frOk) {
        // A declined overwrite is the user's own choice; a failed write is not.
        if (result.WriterCode == DataFiles::frCannotCreate)
            GetPrompts().MessageDlg(Format(Tr("The data file %s cannot be written."), {QDir::toNativeSeparators(fileName)}),
                                    TMsgDlgType::mtError, mbOK);
        return result;
    }

    result.Outcome = TSaveOutcome::Saved;
    result.ActualFileName = info.fileName();
    result.Folder = QDir::toNativeSeparators(folder);
    if (ctx.SharedData) ctx.SharedData->SetFileName(fileName.toStdString());
    GetPrompts().MessageDlg(Format(Tr("Data saved as %s in %s"), {result.ActualFileName, result.Folder}),
                            TMsgDlgType::mtInformation, mbOK);
    result.DataSaved = ctx.CampaignItem == 0;
    return result;
}

TSaveResult TDataFileSaving::AcFileSaveAsExecute(const TSaveContext& ctx, TSavePreparation* prepOut)
{
    const TSavePreparation prep = PrepareSaveFile(ctx);
    if (prepOut) *prepOut = prep;
    if (prep.Outcome != TPrepareOutcome::Ready) {
        TSaveResult abandoned;
        abandoned.Outcome = TSaveOutcome::Abandoned;
        return abandoned;
    }
    const QString proposed = QDir(prep.InitialFolder).filePath(prep.ProposedName + QLatin1Char('.') + prep.DefaultExt);
    // The writer asks before replacing a file, so the dialog does not.
    const QString chosen = GetPrompts().GetSaveFileName(Tr("Save as"), proposed, prep.Filter, false);
    const TSaveResult result = AcFileSaveAsAccept(ctx, prep, chosen);
    // Nothing written into the proposed folder (dialog cancelled, another
    // folder chosen, the write refused): it does not stay behind empty.
    RemoveEmptyFolders(prep.CreatedFolders);
    return result;
}
