#include "WorkbookReport.h"

#include "BackgroundTask.h"
#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "DesktopServices.h"
#include "Errors.h"
#include "Format.h"
#include "Localizer.h"
#include "MeasuredQuantities.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "SpectrumRegions.h"
#include "StatisticValues.h"
#include "TempFolder.h"
#include "Workbook.h"
#include "WorkbookConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// One placeholder of a period row and, with "$TOTAL_" in front, of the whole.
struct RowField {
    QString rowName;
    QString totalName;  // empty: period rows only
    std::function<Real(const TResultsRow&)> get;
    // The cells stay empty unless one of these validity flags is set (an
    // instrument that does not measure the quantity); none: always filled.
    std::vector<int> measuredBy;
    // Minima and maxima: the period's minimum, which tells whether any
    // record had a value.
    TResultsRowQuantity::Field minimum = nullptr;
    bool dateTime = false;
    bool statistic = true;  // false: time and record count, always numbers
};

bool IsMeasured(const RowField& f, const TValidityArray* va)
{
    if (!va || f.measuredBy.empty()) return true;
    for (int v : f.measuredBy)
        if (v >= 0 && v < int(va->size()) && (*va)[std::size_t(v)]) return true;
    return false;
}

// Every row placeholder in the order it is filled: times and count, then
// each quantity's numbers as the quantity table names them, then the sums.
const std::vector<RowField>& RowFields()
{
    static const std::vector<RowField> fields = [] {
        std::vector<RowField> f;
        auto field = [](TResultsRowQuantity::Field m) { return [m](const TResultsRow& r) { return r.*m; }; };
        f.push_back({QStringLiteral("$ROW_START"), {}, field(&TResultsRow::rowStart), {}, nullptr, true, false});
        f.push_back({QStringLiteral("$ROW_END"), {}, field(&TResultsRow::rowEnd), {}, nullptr, true, false});
        f.push_back({QStringLiteral("$ROW_TIME"), QStringLiteral("$TOTAL_TIME"), field(&TResultsRow::rowTime), {},
                     nullptr, false, false});
        f.push_back({QStringLiteral("$ROW_NO"), QStringLiteral("$TOTAL_NO"),
                     [](const TResultsRow& r) { return Real(r.rowNo); }, {}, nullptr, false, false});
        for (const TMeasuredQuantity& q : MeasuredQuantities()) {
            const TQuantityOutput& o = q.Output;
            const TResultsRowQuantity& rf = ResultsRowQuantity(q.MetaIndex);
            const std::vector<int> own{q.ValidityIndex};
            auto add = [&](const char* name, TResultsRowQuantity::Field m, std::vector<int> measuredBy,
                           TResultsRowQuantity::Field minimum = nullptr) {
                if (*name == 0 || !m) return;
                const QString stem = QString::fromLatin1(name);
                f.push_back({QStringLiteral("$ROW_") + stem, QStringLiteral("$TOTAL_") + stem, field(m),
                             std::move(measuredBy), minimum});
            };
            add(o.ReportMinimum, rf.Minimum, own, rf.Minimum);
            add(o.ReportMaximum, rf.Maximum, own, rf.Minimum);
            add(o.ReportAverage, rf.Average, own);
            add(o.ReportError, rf.AverageError, own);
            add(o.ReportExposure, rf.Exposure, own);
            std::vector<int> doseBy;
            for (int v : o.ReportDoseValidity)
                if (v >= 0) doseBy.push_back(v);
            add(o.ReportDose, rf.Dose, doseBy);
        }
        f.push_back({QStringLiteral("$ROW_TOTAL_EXP"), QStringLiteral("$TOTAL_EXP"), field(&TResultsRow::rowTotalPAEE),
                     {viRadonPAEC}});
        f.push_back({QStringLiteral("$ROW_TOTAL_DOSE"), QStringLiteral("$TOTAL_DOSE"),
                     field(&TResultsRow::rowTotalDose), {viRadon, viRadonPAEC}});
        return f;
    }();
    return fields;
}

// The cell of a placeholder: a number, or an empty cell where the number is
// a marker (no value, a minimum no record lowered, a period without
// records) or the instrument does not measure the quantity.
CellValue FieldValue(const RowField& f, const TResultsRow& row, const TValidityArray* measured)
{
    const Real v = f.get(row);
    if (!f.statistic) return CellValue::MakeNumber(v);
    if (!IsMeasured(f, measured)) return CellValue::MakeEmpty();
    const std::optional<Real> x =
        f.minimum ? ExtremeValue(row.rowNo, row.*f.minimum, v) : StatisticValue(row.rowNo, v);
    return x ? CellValue::MakeNumber(*x) : CellValue::MakeEmpty();
}

// A picker's date and time to the whole second; the value 0 (no date) is an
// empty cell.
CellValue PickerValue(TDateTime dt)
{
    if (dt == 0) return CellValue::MakeEmpty();
    return CellValue::MakeDateTime(RoundToWholeSecond(dt));
}

QString EightDigitDay(TDateTime dt)
{
    int y = 0, m = 0, d = 0;
    DateUtils::DecodeDate(std::floor(dt), y, m, d);
    return QString::asprintf("%04d%02d%02d", y, m, d);
}

bool IsPaecInstrument(const TMeasurementData& md)
{
    return md.SensorValidityMatrix.FValidityArray[viThoronPAEC];
}

CellStyle HeaderStyle()
{
    CellStyle s;
    s.wrap = true;
    s.italic = true;
    s.bottomBorder = true;
    return s;
}

CellStyle WrapStyle()
{
    CellStyle s;
    s.wrap = true;
    return s;
}

QString Joined(const QString& label, const QString& unit)
{
    return unit.isEmpty() ? label : label + QStringLiteral("\r\n") + unit;
}

// A unit line the catalogue holds whole reads as the catalogue says: the
// temperature's "in grdC" is the instruments' old spelling of "in °C".
QString InUnit(const char* unit)
{
    const QString line = QStringLiteral("in ") + QString::fromUtf8(unit);
    const QString translated = Tr(line);
    if (translated != line) return translated;
    return Tr("in ") + QString::fromUtf8(unit);
}

// A column wide enough for the longest line of its texts, at the sheet's
// seven pixels a character, never narrower than the standard 64 pixels: a
// header that wraps beyond its own lines would be cut off by the row height
// fitted to them, and a date-time text would be cut by the next cell.
class ColumnFitter {
public:
    void Add(int col, const QString& text)
    {
        int& longest = m_chars[col];
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            longest = std::max(longest, int(line.size()));
    }
    void Apply(SheetWriter& s) const
    {
        for (const auto& [col, chars] : m_chars) s.SetColumnWidth(col, std::max(64.0, 7.0 * chars + 10.0));
    }

private:
    std::map<int, int> m_chars;
};

// The unit of a dose coefficient, as rich text after the head.
void AppendDoseCoefficientUnit(SheetWriter& s, bool paec)
{
    s.AppendRichText(QStringLiteral("\r\n") + Tr("in ") + (paec ? QStringLiteral("Sv m") : QStringLiteral("nSv m")));
    s.AppendRichText(QStringLiteral("3"), true);
    s.AppendRichText(paec ? QStringLiteral(" (J h)") : QStringLiteral(" (Bq h)"));
    s.AppendRichText(QStringLiteral("-1"), true);
}

// Removes the given files when the report is done with them.
struct FileRemover {
    QStringList files;
    ~FileRemover()
    {
        for (const QString& f : files)
            if (!f.isEmpty()) QFile::remove(f);
    }
};

// A catalogue label such as "Excel files (*.xlsx)" without its pattern,
// for a filter entry that lists its own.
QString FilterLabel(const char* text)
{
    QString label = Tr(text);
    const qsizetype open = label.lastIndexOf(QStringLiteral(" ("));
    if (open > 0 && label.endsWith(QLatin1Char(')'))) label.truncate(open);
    return label;
}

QString FormatFilterEntry(WorkbookFormat f)
{
    switch (f) {
    case WorkbookFormat::Xlsx: return Tr("Excel workbook") + QStringLiteral(" (*.xlsx)");
    case WorkbookFormat::Xlsm: return Tr("Excel macro-enabled workbook") + QStringLiteral(" (*.xlsm)");
    case WorkbookFormat::Ods: return FilterLabel("LibreOffice files (*.ods)") + QStringLiteral(" (*.ods)");
    case WorkbookFormat::Xls: return Tr("Excel 97-2003 workbook") + QStringLiteral(" (*.xls)");
    }
    return {};
}

// The formats a report can be saved as, its template's own first (the
// dialog's default). A workbook with macros is never offered as .xlsx, which
// a spreadsheet program refuses to open with macros inside.
std::vector<WorkbookFormat> SaveFormats(WorkbookFormat own)
{
    std::vector<WorkbookFormat> formats{own};
    for (WorkbookFormat f : {WorkbookFormat::Xlsx, WorkbookFormat::Ods, WorkbookFormat::Xls})
        if (f != own && !(own == WorkbookFormat::Xlsm && f == WorkbookFormat::Xlsx)) formats.push_back(f);
    return formats;
}

// The format a chosen name asks for by its own extension, when it is one of
// the offered formats written out (".xltx" is not a saved workbook's name).
std::optional<WorkbookFormat> NamedFormat(const QString& path, const std::vector<WorkbookFormat>& offered)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (WorkbookFormat f : offered)
        if (WorkbookFormatExtension(f) == suffix) return f;
    return std::nullopt;
}

}  // namespace

TWorkbookReport::TWorkbookReport() : m_opener(&OpenWithAssociatedProgram) {}

bool TWorkbookReport::IsUsableTemplate(const QString& path)
{
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // The extension must be written as the formats define it: "REPORT.XLSX"
    // is refused like any other unknown name.
    const QString suffix = info.suffix();
    return info.isFile() && suffix == suffix.toLower() && WorkbookFormatOf(path).has_value();
}

QString TWorkbookReport::TemplateDialogFilter()
{
    // Excel's and LibreOffice's files, and the Excel templates and
    // macro-enabled workbooks that fill as well.
    return FilterLabel("Excel files (*.xlsx)") + QStringLiteral(" (*.xlsx *.xls);;") +
           FilterLabel("LibreOffice files (*.ods)") + QStringLiteral(" (*.ods);;") +
           Tr("Excel workbooks and templates") + QStringLiteral(" (*.xlsm *.xltx *.xltm)");
}

QString TWorkbookReport::SaveDialogFilter(WorkbookFormat own)
{
    QStringList entries;
    for (WorkbookFormat f : SaveFormats(own)) entries << FormatFilterEntry(f);
    return entries.join(QStringLiteral(";;"));
}

QString TWorkbookReport::TemplateHint()
{
    return Tr("Choose a template file for the report.");
}

QString TWorkbookReport::SuggestedFileName(const QString& deviceString, const TPeriod& window)
{
    // Without an instrument part the name has no empty field between dashes.
    const QString device = deviceString.isEmpty() ? QString() : deviceString + QLatin1Char('-');
    return QStringLiteral("rep-") + device + EightDigitDay(window.StartDateTime) + QStringLiteral("--") +
           EightDigitDay(window.EndDateTime);
}

QString TWorkbookReport::TemplateForLanguage(const QString& path, const QString& culture)
{
    static const QRegularExpression own(QStringLiteral(R"(^tmp-report(-[A-Za-z]{2,3})?$)"));
    const QFileInfo info(path);
    if (path.isEmpty() || !own.match(info.completeBaseName()).hasMatch()) return path;
    const QDir folder = info.absoluteDir();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString language = culture.section(QLatin1Char('-'), 0, 0).toLower();
    const QString plain = folder.filePath(QStringLiteral("tmp-report") + suffix);
    if (!language.isEmpty() && language != QLatin1String("en")) {
        const QString translated = folder.filePath(QStringLiteral("tmp-report-") + language + suffix);
        if (QFileInfo(translated).isFile()) return translated;
    }
    return QFileInfo(plain).isFile() ? plain : path;
}

QStringList TWorkbookReport::RowPlaceholders()
{
    QStringList names;
    for (const RowField& f : RowFields()) names << f.rowName;
    return names;
}

QString TWorkbookReport::ChooseTemplate(const QString& current)
{
    const QString dir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen = GetPrompts().GetOpenFileName(TemplateHint(), dir, TemplateDialogFilter());
    return chosen;
}

QString TWorkbookReport::TemplateEditExit(const QString& editPath, const QString& currentTemplate)
{
    if (IsUsableTemplate(editPath)) return editPath;
    ShowError(260);
    return currentTemplate;
}

QString TWorkbookReport::ReportButtonClick(const QString& templatePath, TReportData data, IReportHost& host)
{
    if (!IsUsableTemplate(templatePath)) {
        ShowError(260);
        return {};
    }
    if (data.Meta.FileName.isEmpty()) {
        // clang-format off
        const QString text = Tr("We do not allow to create reports without having a binary file containing the measuring data. Please save your data now!");
        // clang-format on
        GetPrompts().MessageDlg(text, TMsgDlgType::mtCustom, mbOK);
        data.Meta.FileName = host.SaveDataFile();
        if (data.Meta.FileName.isEmpty()) return {};
        // Data appended from several files get their instrument part only
        // with this save.
        if (const QString device = host.ReportDeviceString(); !device.isEmpty()) data.DeviceString = device;
    }
    // The images live only as long as this report, under names no other
    // process can predict.
    FileRemover images;
    const QString chart = NewTempFileName(QStringLiteral("chart-"), QStringLiteral(".png"));
    const QString spectrum = NewTempFileName(QStringLiteral("spectrum-"), QStringLiteral(".png"));
    images.files = {chart, spectrum};
    if (!chart.isEmpty() && !spectrum.isEmpty()) host.PrepareReportImages(chart, spectrum);
    data.ChartImageFileName = QFileInfo(chart).isFile() ? chart : QString();
    data.SpectrumImageFileName = QFileInfo(spectrum).isFile() ? spectrum : QString();
    return CreateReport(templatePath, data, true);
}

QString TWorkbookReport::ReportStartFolder(const QString& reportDirectory, const QString& dataFileName)
{
    // A folder that does not exist would make the dialog open in the
    // process's working folder, which is the program's, not the user's.
    const auto usable = [](const QString& dir) { return !dir.isEmpty() && QFileInfo(dir).isDir(); };
    if (usable(reportDirectory) && QFileInfo(reportDirectory).isAbsolute()) return QDir::cleanPath(reportDirectory);
    const QFileInfo data(dataFileName);
    if (!dataFileName.isEmpty() && data.isAbsolute() && usable(data.absolutePath())) return data.absolutePath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (usable(documents)) return documents;
    return QDir::homePath();
}

void TWorkbookReport::RunTask(const QString& stage, const std::function<void()>& work)
{
    TaskControl control;
    control.SetStage(stage);
    m_control = &control;
    try {
        RunOffThread([&work](TaskControl&) { work(); }, control, m_progress);
    } catch (...) {
        m_control = nullptr;
        throw;
    }
    m_control = nullptr;
}

void TWorkbookReport::CheckCancel() const
{
    if (m_control) m_control->Check();
}

QString TWorkbookReport::CreateReport(const QString& templatePath, const TReportData& data, bool withDataSheets)
{
    try {
        // Templates LibreOffice keeps (.ods, .xls) are filled as .xlsx
        // and converted back; the intermediate files live here.
        std::unique_ptr<QTemporaryDir> work;
        auto workFile = [&work](const QString& name) {
            if (!work) {
                const QString base = ProcessTempFolder();
                work = std::make_unique<QTemporaryDir>(base + QStringLiteral("/report-XXXXXX"));
                if (base.isEmpty() || !work->isValid()) throw WorkbookError("No temporary folder is available.");
            }
            return work->filePath(name);
        };
        const std::optional<WorkbookFormat> templateFormat = WorkbookFormatOf(templatePath);
        const bool convertTemplate = templateFormat && NeedsOffice(*templateFormat);
        const QString convertedTemplate = convertTemplate ? workFile(QStringLiteral("template.xlsx")) : QString();
        // The slow part (LibreOffice, tens of thousands of rows) runs off the
        // window's thread, which shows its progress and keeps painting.
        const QString converting = Tr("Converting the template with LibreOffice...");
        const QString filling = Tr("Filling in the report...");
        Workbook wb;
        bool templateRead = true;
        RunTask(convertTemplate ? converting : filling, [&] {
            if (convertTemplate) {
                std::vector<ConversionJob> jobs{{templatePath, convertedTemplate}};
                m_converter.Convert(jobs, WorkbookFormat::Xlsx, m_control);
                if (!jobs[0].converted) {
                    templateRead = false;
                    return;
                }
                QFile converted(jobs[0].target);
                if (!converted.open(QIODevice::ReadOnly)) throw WorkbookError("The converted template cannot be read.");
                if (m_control) m_control->SetStage(filling);
                wb.LoadData(converted.readAll(), templatePath);
            } else {
                wb.Load(templatePath);
            }
            CheckCancel();
            Fill(wb, data, withDataSheets);
        });
        if (!templateRead) {
            // LibreOffice could not read it: no template.
            ShowError(260);
            return {};
        }

        // Saved in the template's own format unless the user picks another.
        const WorkbookFormat own = convertTemplate ? *templateFormat
                                   : wb.FileExtension() == QStringLiteral("xlsm") ? WorkbookFormat::Xlsm
                                                                                  : WorkbookFormat::Xlsx;
        const std::vector<WorkbookFormat> offered = SaveFormats(own);
        const QString suggested = SuggestedFileName(data.DeviceString, data.EvaluationWindow) + QLatin1Char('.') +
                                  WorkbookFormatExtension(own);
        const QString start = QDir(ReportStartFolder(m_reportDirectory, data.Meta.FileName)).filePath(suggested);
        int selected = 0;
        QString path =
            GetPrompts().GetSaveFileNameAndFilter(Tr("Save report"), start, SaveDialogFilter(own), selected, true);
        if (path.isEmpty()) return {};
        // The extension typed decides; without one, the filter chosen.
        WorkbookFormat format = offered[std::size_t(std::clamp<int>(selected, 0, int(offered.size()) - 1))];
        if (const std::optional<WorkbookFormat> named = NamedFormat(path, offered)) {
            format = *named;
        } else {
            const QString withExtension = path + QLatin1Char('.') + WorkbookFormatExtension(format);
            // The dialog asked about the name as typed; a file under the
            // name with its extension added has not been confirmed yet.
            if (QFileInfo::exists(withExtension) &&
                !GetPrompts().ConfirmWarning(Format(Tr("%s already exists. Do you want to overwrite the file?"),
                                                    {QDir::toNativeSeparators(withExtension)})))
                return {};
            path = withExtension;
        }
        // Known before anything is written: nothing is left behind.
        if (NeedsOffice(format) && OfficeConverter::FindOffice().isEmpty())
            throw OfficeMissingError(OfficeMissingText().toStdString());
        // Written in the private folder first and put in place only when
        // complete and not cancelled: the chosen file is replaced whole or
        // not at all.
        const QString staged = workFile(QStringLiteral("report.") + wb.FileExtension());
        const QString saving = Tr("Saving the report...");
        const QString convertingReport = Tr("Converting the report with LibreOffice...");
        RunTask(saving, [&] {
            wb.Save(staged);
            CheckCancel();
            if (!NeedsOffice(format)) {
                if (!CopyFileAtomically(staged, path, m_control))
                    throw WorkbookError("The report " + path.toStdString() + " cannot be written.");
                return;
            }
            if (m_control) m_control->SetStage(convertingReport);
            std::vector<ConversionJob> jobs{{staged, path}};
            m_converter.Convert(jobs, format, m_control);
            if (!jobs[0].converted)
                throw WorkbookError("LibreOffice could not convert the report into the format ." +
                                    WorkbookFormatExtension(format).toStdString() + ".");
        });
        m_reportDirectory = QFileInfo(path).absolutePath();
        if (m_opener && !m_opener(path)) {
            // The desktop says nothing when it has no program for the file.
            GetPrompts().MessageDlg(Format(Tr("The report was saved as %s, but no program could be started to open "
                                              "it. Please install a spreadsheet program, or open the file from "
                                              "the one you use."),
                                           {QDir::toNativeSeparators(path)}),
                                    TMsgDlgType::mtWarning, mbOK);
        }
        return path;
    } catch (const TaskCancelled&) {
        // The user stopped it: nothing was written, nothing to tell.
    } catch (const std::exception& e) {
        GetPrompts().MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
    } catch (...) {
        GetPrompts().MessageDlg(Tr("The report could not be written."), TMsgDlgType::mtError, mbOK);
    }
    return {};
}

void TWorkbookReport::Fill(Workbook& wb, const TReportData& data, bool withDataSheets) const
{
    const CellRef comment = wb.FindCell(QStringLiteral("$COMMENT"));
    const CellRef chart = wb.FindCell(QStringLiteral("$CHART"));
    const CellRef spectrum = wb.FindCell(QStringLiteral("$SPECTRUM"));

    const TReportMetaData& m = data.Meta;
    wb.Replace(QStringLiteral("$TITLE"), CellValue::MakeText(m.Title));
    wb.Replace(QStringLiteral("$PERSON"), CellValue::MakeText(m.Person));
    wb.Replace(QStringLiteral("$START"), PickerValue(m.Start));
    wb.Replace(QStringLiteral("$END"), PickerValue(m.End));
    wb.Replace(QStringLiteral("$PLACE"), CellValue::MakeText(m.Place));
    wb.Replace(QStringLiteral("$INSTRUMENT"), CellValue::MakeText(m.Instrument));
    wb.Replace(QStringLiteral("$COMMENT"), CellValue::MakeText(m.Comment));
    wb.Replace(QStringLiteral("$PIC"), CellValue::MakeText(m.PersonInCharge));
    wb.Replace(QStringLiteral("$F222"), CellValue::MakeNumber(m.DoseCoefficients.EquilibriumFactorRadon));
    wb.Replace(QStringLiteral("$D222"), CellValue::MakeNumber(m.DoseCoefficients.DoseCoefficientRadon));
    wb.Replace(QStringLiteral("$D220"), CellValue::MakeNumber(m.DoseCoefficients.DoseCoefficientThoron));
    wb.Replace(QStringLiteral("$FILENAME"), CellValue::MakeText(m.FileName));
    wb.Replace(QStringLiteral("$CHART"), CellValue::MakeText(QString()));
    wb.Replace(QStringLiteral("$SPECTRUM"), CellValue::MakeText(QString()));
    if (comment.IsValid()) wb.SetCellWrapped(comment);

    // The template's picture only marks place and width.
    if (!data.ChartImageFileName.isEmpty() && chart.IsValid() && wb.PictureAt(chart))
        wb.ReplacePicture(chart, data.ChartImageFileName);
    if (!data.SpectrumImageFileName.isEmpty() && spectrum.IsValid() && wb.PictureAt(spectrum))
        wb.ReplacePicture(spectrum, data.SpectrumImageFileName);

    static const TResults NoResults;
    const TResults& results = data.Results ? data.Results->Results() : NoResults;
    const TResultsRow summary = data.Results ? data.Results->Summary() : TResultsRow{};
    const TValidityArray* measured =
        data.MeasurementData ? &data.MeasurementData->SensorValidityMatrix.FValidityArray : nullptr;
    if (wb.BeginRepeat(RowPlaceholders()) > 0) {
        for (const TResultsRow& row : results) {
            // Thousands of periods take seconds: a cancel acts between them.
            CheckCancel();
            wb.NextRepeat();
            for (const RowField& f : RowFields()) {
                wb.ReplaceInRepeat(f.rowName, f.dateTime ? PickerValue(f.get(row)) : FieldValue(f, row, measured));
            }
        }
        wb.EndRepeat();
    }
    for (const RowField& f : RowFields())
        if (!f.totalName.isEmpty()) wb.Replace(f.totalName, FieldValue(f, summary, measured));
    CheckCancel();

    if (withDataSheets) AddDataSheets(wb, data);
}

void TWorkbookReport::AddDataSheets(Workbook& wb, const TReportData& data) const
{
    AddMetaSheet(wb, data);
    AddResultsSheet(wb, data);
    if (!data.MeasurementData) return;
    AddMeasuringDataSheet(wb, data);
    const TInstrumentHeader& h = data.MeasurementData->Header;
    if (ModelHasRecordSpectrum(h.DeviceFamily, h.DeviceType))
        AddSpectraSheet(wb, data);
    else if (IsWearixFamily(h.DeviceFamily))
        AddSumSpectrumSheet(wb, data);
}

void TWorkbookReport::AddMetaSheet(Workbook& wb, const TReportData& data) const
{
    const bool paec = data.MeasurementData && IsPaecInstrument(*data.MeasurementData);
    const TReportMetaData& m = data.Meta;
    SheetWriter& s = wb.AddSheet(Tr("Meta information"));
    CellStyle right;
    right.alignRight = true;
    for (int col : {10, 11}) {
        s.SetColumnStyle(col, right);
        s.SetColumnWidth(col, 150);
    }
    const QString pattern = QStringLiteral("%s\r\n(%s)");
    s.AddRow();
    s.SetRowStyle(HeaderStyle());
    const TReportLabels& l = data.Labels;
    auto label = [](const QString& own, const QString& standard) { return own.isEmpty() ? standard : own; };
    for (const QString& head :
         {label(l.Title, Tr("Title / Project")), label(l.Person, Tr("Exposed person or group")),
          label(l.Start, Tr("Start Datetime")), label(l.End, Tr("End Datetime")), label(l.Place, Tr("Place")),
          label(l.Instrument, Tr("Instrument")), label(l.Comment, Tr("Comment")), Tr("Binary data file name"),
          label(l.PersonInCharge, Tr("Person in charge"))})
        s.AddText(head);
    const QString equilibrium = label(l.Equilibrium, Tr("Equilibrium factor"));
    const QString coefficient = label(l.Coefficient, Tr("Dose coefficient"));
    const QString radon = label(l.DoseRn, Tr("Radon-222"));
    if (paec) {
        s.AddText(Format(pattern, {coefficient, radon}));
        AppendDoseCoefficientUnit(s, true);
        s.AddText(Format(pattern, {coefficient, label(l.DoseTh, Tr("Radon-220 (Thoron)"))}));
        AppendDoseCoefficientUnit(s, true);
    } else {
        s.AddText(Format(pattern, {equilibrium, radon}));
        s.AddText(Format(pattern, {coefficient, radon}));
        AppendDoseCoefficientUnit(s, false);
    }
    s.SetRowMultiLineHeight();

    s.AddRow();
    const int widths[] = {200, 150, 130, 130, 150, 150, 300, 200, 150};
    for (int i = 0; i < 9; ++i) s.SetColumnWidth(i + 1, widths[i]);
    s.AddText(m.Title);
    s.AddText(m.Person);
    const CellValue start = PickerValue(m.Start), end = PickerValue(m.End);
    if (start.kind == CellValue::DateTime) s.AddDateTime(start.number); else s.AddEmpty();
    if (end.kind == CellValue::DateTime) s.AddDateTime(end.number); else s.AddEmpty();
    s.AddText(m.Place);
    s.AddText(m.Instrument);
    for (const QString& wrapped : {m.Comment, m.FileName, m.PersonInCharge}) {
        s.AddText(wrapped);
        s.SetCellStyle(WrapStyle());
    }
    const TDoseCoefficients& d = m.DoseCoefficients;
    s.AddNumber(paec ? d.DoseCoefficientRadon : d.EquilibriumFactorRadon, 1);
    s.AddNumber(paec ? d.DoseCoefficientThoron : d.DoseCoefficientRadon, 1);
    s.SetRowMultiLineHeight();
}

void TWorkbookReport::AddResultsSheet(Workbook& wb, const TReportData& data) const
{
    SheetWriter& s = wb.AddSheet(Tr("Results"));
    if (!data.Results) return;
    const TResultsGrid& g = *data.Results;
    ColumnFitter fit;
    s.AddRow();
    s.SetRowStyle(HeaderStyle());
    for (int c = 0; c < g.ColumnCount(); ++c) {
        const QString head = g.Cell(c, 0) + QStringLiteral("\r\n") + g.Cell(c, 1);
        s.AddText(head);
        fit.Add(c + 1, head);
    }
    s.SetRowMultiLineHeight();
    for (int r = 2; r <= g.LastRow(); ++r) {
        s.AddRow();
        int used = g.ColumnCount();
        while (used > 0 && g.Cell(used - 1, r).isEmpty()) --used;
        for (int c = 0; c < used; ++c) {
            const QString text = g.Cell(c, r);
            if (text.isEmpty()) s.AddEmpty(); else s.AddText(text);
            fit.Add(c + 1, text);
        }
    }
    fit.Apply(s);
}

void TWorkbookReport::AddMeasuringDataSheet(Workbook& wb, const TReportData& data) const
{
    const TMeasurementData& md = *data.MeasurementData;
    const auto& va = md.SensorValidityMatrix.FValidityArray;
    struct Column {
        QString head;
        std::function<Real(const TMeasurementRecord&)> get;
        int decimals;
        bool radonQuantity;  // -1 is "no value" and leaves the cell empty
    };
    std::vector<Column> cols;
    auto add = [&cols](const QString& head, std::function<Real(const TMeasurementRecord&)> get, int decimals) {
        cols.push_back({head, std::move(get), decimals, false});
    };
    // Radon quantities and their errors carry -1 for "no value". (Climate
    // values do not: -1.0 °C is a reading.)
    auto addRadon = [&cols](const QString& head, std::function<Real(const TMeasurementRecord&)> get, int decimals) {
        cols.push_back({head, std::move(get), decimals, true});
    };
    // Index and time stamp are written separately, ahead of these.
    add(Joined(Tr("Sample interval"), InUnit("min")), [](const TMeasurementRecord& r) { return Real(r.SampleInterval); }, 0);
    add(Joined(Tr("Real sample time"), InUnit("min")), [](const TMeasurementRecord& r) { return r.RealSampleTime; }, 1);
    add(Tr("Invalid intervals"), [](const TMeasurementRecord& r) { return Real(r.InvalidIntervals); }, 0);
    if (va[viMovement]) add(Tr("Movement"), [](const TMeasurementRecord& r) { return r.Movement ? 1.0 : 0.0; }, 0);
    add(Tr("Campaign start"), [](const TMeasurementRecord& r) { return r.SampleStartPoint ? 1.0 : 0.0; }, 0);
    add(Tr("Integral"), [](const TMeasurementRecord& r) { return r.Integral ? 1.0 : 0.0; }, 0);
    // The measured quantities as the quantity table heads them: the climate
    // values first, then the radon quantities with their errors.
    auto addQuantity = [&](const TMeasuredQuantity& q) {
        const TQuantityOutput& o = q.Output;
        if (*o.SheetValue == 0 || !QuantityValid(q, md)) return;
        auto column = [&](const QString& head, std::function<Real(const TMeasurementRecord&)> get, int decimals) {
            if (q.RadonValue)
                addRadon(head, std::move(get), decimals);
            else
                add(head, std::move(get), decimals);
        };
        const QString unit = *o.SheetValueUnit ? InUnit(o.SheetValueUnit) : QString();
        if (*o.SheetLead) column(Tr(o.SheetLead), o.SheetLeadValue, o.SheetDecimals);
        column(Joined(Tr(o.SheetValue), unit), q.Value, o.SheetDecimals);
        if (*o.SheetError) column(Joined(Tr(o.SheetError), InUnit("%")), q.Error, o.SheetDecimals);
    };
    for (const TMeasuredQuantity& q : MeasuredQuantities())
        if (q.Kind == TQuantityKind::Line) addQuantity(q);
    for (const TMeasuredQuantity& q : MeasuredQuantities())
        if (q.RadonValue) addQuantity(q);
    // The count sums hold six regions; a larger count from a damaged file
    // stops there.
    const int rois = std::min<int>(md.SensorValidityMatrix.NumberOfValidROI, int(TCountSums{}.size()));
    for (int roi = 1; roi <= rois; ++roi)
        add(Tr("Counts") + QStringLiteral("\r\n") + Format(QStringLiteral("ROI %d"), {roi}),
            [roi](const TMeasurementRecord& r) { return Real(r.CountSums[size_t(roi - 1)]); }, 0);

    SheetWriter& s = wb.AddSheet(Tr("Measuring data"));
    ColumnFitter fit;
    s.AddRow();
    s.SetRowStyle(HeaderStyle());
    s.AddText(Tr("Index"));
    s.AddText(Tr("Time stamp"));
    for (size_t i = 0; i < cols.size(); ++i) {
        s.AddText(cols[i].head);
        fit.Add(int(i) + 3, cols[i].head);
    }
    s.SetRowMultiLineHeight();
    fit.Apply(s);
    s.SetColumnWidth(2, 130);
    for (size_t i = 0; i < md.Data.size(); ++i) {
        if (i % 1024 == 0) CheckCancel();
        const TMeasurementRecord& r = md.Data[i];
        s.AddRow();
        s.AddNumber(double(i), 0);
        try {
            s.AddDateTime(RealTimeToDateTime(r.SampleTimeStamp));
        } catch (const std::exception&) {
            s.AddEmpty();  // an impossible clock time has no date to show
        }
        for (const Column& c : cols) {
            const Real v = c.get(r);
            if (c.radonQuantity && v == -1.0)
                s.AddEmpty();
            else
                s.AddNumber(v, c.decimals);
        }
    }
}

void TWorkbookReport::AddSpectraSheet(Workbook& wb, const TReportData& data) const
{
    const TMeasurementData& md = *data.MeasurementData;
    SheetWriter& s = wb.AddSheet(Tr("Spectrums"));
    s.AddRow();
    s.SetRowStyle(HeaderStyle());
    s.AddText(Tr("Index"));
    const int channels = int(TPlxSpectrum{}.size());
    for (int ch = 1; ch <= channels; ++ch) s.AddText(Format(Tr("Ch %d"), {ch}));
    for (size_t i = 0; i < md.Data.size(); ++i) {
        if (i % 1024 == 0) CheckCancel();
        s.AddRow();
        s.AddNumber(double(i), 0);
        const TPlxSpectrum& spectrum = md.RecordSpectrum(i);
        for (int ch = 0; ch < channels; ++ch) s.AddNumber(spectrum[size_t(ch)], 0);
    }
}

void TWorkbookReport::AddSumSpectrumSheet(Workbook& wb, const TReportData& data) const
{
    const TWearixSpectrum& sum = data.MeasurementData->SumSpectrum;
    const int size = SpectrumChannelCount(sum);
    SheetWriter& s = wb.AddSheet(Tr("Sum Spectrum"));
    s.AddRow();
    s.SetRowStyle(HeaderStyle());
    for (int ch = 1; ch <= size; ++ch) s.AddText(Format(Tr("Ch %d"), {ch}));
    s.AddRow();
    for (int ch = 0; ch < size; ++ch) s.AddNumber(sum.Channels[size_t(ch)], 0);
}
