#pragma once
// The report workbook of the calculation page: a template whose cells hold
// placeholders ("$TITLE", "$ROW_222AVG", "$TOTAL_DOSE"...) is filled with the
// page's meta data, the numbers of every evaluated period and of the whole,
// the chart and spectrum images, and gets sheets with the meta data, the
// results table and every measured record appended. The user picks where it
// goes; the saved file is then opened in the spreadsheet program.

#include "BackgroundTask.h"
#include "GlobalDefinitions.h"
#include "ResultsGrid.h"
#include "WorkbookConversion.h"

#include <QString>
#include <QStringList>

#include <functional>

class Workbook;

// What the report asks of the calculation page (and through it of the main
// window).
class IReportHost {
public:
    virtual ~IReportHost() = default;
    // Runs "Save as" for the data file; returns the data file's name
    // afterwards, empty when the user did not save.
    virtual QString SaveDataFile() = 0;
    // The instrument part of the report's name as it stands now (a save
    // renews it); empty when the host does not know it.
    virtual QString ReportDeviceString() { return {}; }
    // Writes the chart and the spectrum as images to these files (in the
    // process's private temporary folder). A file left unwritten means no
    // image.
    virtual void PrepareReportImages(const QString& chartFile, const QString& spectrumFile) = 0;
};

// The page's meta data as the report writes it.
struct TReportMetaData {
    QString Title;
    QString Person;
    QString Place;
    QString Instrument;
    QString Comment;
    QString PersonInCharge;
    QString FileName;  // the data file; empty while the data are unsaved
    TDateTime Start = 0;  // the pickers, date and time
    TDateTime End = 0;
    TDoseCoefficients DoseCoefficients;
};

// Headers of the meta sheet: the calculation page's own label texts. An
// empty text takes the standard caption.
struct TReportLabels {
    QString Title, Person, Start, End, Place, Instrument, Comment, PersonInCharge;
    QString Equilibrium, Coefficient, DoseRn, DoseTh;
};

// Everything one report reads. The pointers must outlive the call.
struct TReportData {
    TReportMetaData Meta;
    TReportLabels Labels;
    const TMeasurementData* MeasurementData = nullptr;
    const TResultsGrid* Results = nullptr;
    TPeriod EvaluationWindow;
    QString DeviceString;
    QString ChartImageFileName;
    QString SpectrumImageFileName;
};

class TWorkbookReport {
public:
    TWorkbookReport();

    // An existing file of a workbook format (".xlsx", ".xls", ".ods", and
    // the Excel templates and macro-enabled workbooks), its extension in
    // lower case as written. ".ods" and ".xls" are filled through
    // LibreOffice.
    static bool IsUsableTemplate(const QString& path);
    // Filter and hint of the template edit's open dialog.
    static QString TemplateDialogFilter();
    // The report's save dialog: the template's own format first, then the
    // others a report can be saved as.
    static QString SaveDialogFilter(WorkbookFormat own);
    static QString TemplateHint();
    // "rep-" device "-" yyyymmdd of the window's start "--" yyyymmdd of its end.
    static QString SuggestedFileName(const QString& deviceString, const TPeriod& evaluationWindow);
    // The program's own templates are "tmp-report" and its translations
    // "tmp-report-<language>" side by side in one folder. For one of them,
    // the one of `culture` ("de", "en") when that folder holds it, else the
    // untranslated one; a template of the user's own is returned unchanged.
    static QString TemplateForLanguage(const QString& path, const QString& culture);
    // The 34 row placeholders, in the order they are filled.
    static QStringList RowPlaceholders();

    // Where the report's save dialog opens: the report folder last used
    // while it exists, else the data file's folder, else the documents
    // folder (the home folder when there is none).
    static QString ReportStartFolder(const QString& reportDirectory, const QString& dataFileName);

    // The template edit's open dialog, starting in the folder of `current`;
    // the chosen path, empty when cancelled.
    static QString ChooseTemplate(const QString& current);

    // The template edit lost the focus: the path it shows afterwards. An
    // unusable path shows error 260 and gives `currentTemplate` back.
    static QString TemplateEditExit(const QString& editPath, const QString& currentTemplate);

    QString ReportDirectory() const { return m_reportDirectory; }
    void SetReportDirectory(const QString& dir) { m_reportDirectory = dir; }

    // How a saved report is opened; the desktop's associated program unless
    // replaced (tests). When it opens nothing (false), the user is told.
    void SetOpener(std::function<bool(const QString&)> opener) { m_opener = std::move(opener); }

    // What the user sees while the report is filled, saved and converted
    // off the window's thread (null: nothing); "Cancel" there stops it
    // with nothing written.
    void SetProgress(ITaskProgress* progress) { m_progress = progress; }

    // The "Report/Export" button: checks the template (error 260), makes the
    // host save unsaved data first, fetches the images and writes the report
    // with its data sheets. Returns the saved report's path, empty when none
    // was written.
    QString ReportButtonClick(const QString& templatePath, TReportData data, IReportHost& host);

    // Fills the template and saves it through the save dialog, in the
    // template's format or the one the user picks there. Errors of the
    // workbook reach the user as an error box, LibreOffice missing for an
    // .ods or .xls as a plain message, a template LibreOffice cannot read as
    // error 260; nothing is saved then.
    // Returns the saved path, empty when nothing was saved.
    QString CreateReport(const QString& templatePath, const TReportData& data, bool withDataSheets);

    // The appended sheets.
    void AddDataSheets(Workbook& wb, const TReportData& data) const;

private:
    // Runs `work` off the window's thread with the progress shown, starting
    // with `stage`; while it runs, m_control is its control.
    void RunTask(const QString& stage, const std::function<void()>& work);
    // Leaves with TaskCancelled once the user cancelled the running work.
    void CheckCancel() const;
    // The placeholders, pictures, repeated rows and totals, then the data
    // sheets when asked for.
    void Fill(Workbook& wb, const TReportData& data, bool withDataSheets) const;
    void AddMetaSheet(Workbook& wb, const TReportData& data) const;
    void AddResultsSheet(Workbook& wb, const TReportData& data) const;
    void AddMeasuringDataSheet(Workbook& wb, const TReportData& data) const;
    void AddSpectraSheet(Workbook& wb, const TReportData& data) const;
    void AddSumSpectrumSheet(Workbook& wb, const TReportData& data) const;

    QString m_reportDirectory;
    std::function<bool(const QString&)> m_opener;
    OfficeConverter m_converter;
    ITaskProgress* m_progress = nullptr;
    TaskControl* m_control = nullptr;
};
