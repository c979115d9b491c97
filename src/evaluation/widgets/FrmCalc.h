#pragma once
// The "Calculation" page of the main window: the meta data a report carries
// (title, exposed person, evaluation window, iCal filter, place, instrument,
// comment, person in charge, dose parameters), the results grid and the
// report button.
//
// Three period notions meet here: the file period (the span of the loaded
// data), the evaluation window (the span the user picks, kept inside the file
// period) and the user's periods, unclipped (extendedIntegrSet) and clipped to
// the window (integrationSet, the periods that are evaluated).
//
// The page never changes the shared data itself: whenever a change needs new
// statistics it calls IntegrationSetChanged of the main window, which reads
// extendedIntegrSet, EvaluationWindow and DoseCoefficients back, recomputes
// and writes the evaluated set, the statistics and the series descriptions
// into the page. Every signal is gated by AllowSignal, which the main window
// clears while it writes the page's properties.

#include "GlobalDefinitions.h"
#include "ResultsGrid.h"
#include "WorkbookReport.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class TSharedData;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimeEdit;
class PythonEngine;
class ResultsGridWidget;
class TIcalPeriodFilter;

class TFrameCalc : public QWidget, private IReportHost {
    Q_OBJECT
public:
    explicit TFrameCalc(QWidget* parent = nullptr);
    ~TFrameCalc() override;

    // --- properties -------------------------------------------------------

    // Instrument token used in report file names.
    QString DeviceString() const { return fDeviceString; }
    void SetDeviceString(const QString& value) { fDeviceString = value; }

    // Path of the report template; the template edit shows it and its
    // dialog starts in its folder.
    QString Template() const { return FTemplate; }
    void SetTemplate(const QString& value);

    // Start folder of the iCal file dialog.
    QString IcalDirectory() const { return FIcalDirectory; }
    void SetIcalDirectory(const QString& value) { FIcalDirectory = value; }

    // Start folder of the report's save dialog; the folder of the last saved
    // report afterwards.
    QString ReportDirectory() const;
    void SetReportDirectory(const QString& value);

    // The data file that holds the data; empty while the data are unsaved.
    QString FileName() const { return fFileName; }
    void SetFileName(const QString& value) { fFileName = value; }

    // The fourteen series descriptions; writing rebuilds the results grid.
    const TMetaList& MetaList() const { return fMetaList; }
    void SetMetaList(const TMetaList& value);

    // The span of the loaded data. Writing shows it in the pickers, makes it
    // the evaluation window and drops the user's periods. No signal.
    TPeriod FilePeriod() const { return FFilePeriod; }
    void SetFilePeriod(const TPeriod& value);

    // The page's copy of the evaluated data set. Writing takes the validity
    // flags and unit settings and switches the dose rows between the radon
    // and the PAEC layout. No signal.
    const TMeasurementData& MeasurementData() const { return *fMeasurementData; }
    // The evaluated set, shared with its owner and only read here.
    void SetMeasurementData(std::shared_ptr<const TMeasurementData> value);
    // A set of the caller's (tests): a copy of it is kept.
    void SetMeasurementData(const TMeasurementData& value);

    // Stored only; the page builds its texts with the data set's units.
    Integer SystemOfUnits() const { return FSystemOfUnits; }
    void SetSystemOfUnits(Integer value) { FSystemOfUnits = value; }

    // The three dose edits. No signal either way.
    TDoseCoefficients DoseCoefficients() const;
    void SetDoseCoefficients(const TDoseCoefficients& value);

    // Statistics per evaluated period plus the TOTAL element last. Writing
    // rebuilds the results grid; a set that does not have exactly one
    // element more than integrationSet shows an error and keeps the period
    // rows empty.
    const TIntegralDataSet& IntegralDataSet() const { return FIntegralDataSet; }
    void SetIntegralDataSet(const TIntegralDataSet& value);

    // The user's periods, unclipped. Writing also clips them to the
    // evaluation window. No signal.
    const TIntegrationSet& extendedIntegrSet() const { return FExtendedIntegrSet; }
    void SetExtendedIntegrSet(const TIntegrationSet& value);
    // The periods and the window chosen in the chart.
    void ShowPeriods(const TIntegrationSet& periods, const TPeriod& window);
    // New statistics: the evaluated set and its period results.
    void ShowStatistics(const TSharedData& data);
    // A newly evaluated set: its coefficients and validity, the file period
    // (also the evaluation window) and the file's name, taken quietly.
    void ShowNewData(const TSharedData& data, const TPeriod& filePeriod, const QString& fileName);
    // The user's periods clipped to the evaluation window (the evaluated
    // ones), computed on each read.
    TIntegrationSet integrationSet() const;

    // Writing clamps the window to the file period, shows it in the pickers,
    // clips the periods and signals when any period remains.
    TPeriod EvaluationWindow() const { return FEvaluationWindow; }
    void SetEvaluationWindow(const TPeriod& value);

    bool DataValid() const { return fDataValid; }
    void SetDataValid(bool value) { fDataValid = value; }

    bool AllowSignal() const { return FAllowSignal; }
    void SetAllowSignal(bool value) { FAllowSignal = value; }

    // Images for the next report; PrepareReportImages of the main window
    // sets them. An empty name means no image.
    QString ChartImageFileName() const { return fChartImageFileName; }
    void SetChartImageFileName(const QString& value) { fChartImageFileName = value; }
    QString SpectrumImageFileName() const { return fSpectrumImageFileName; }
    void SetSpectrumImageFileName(const QString& value) { fSpectrumImageFileName = value; }

    // --- operations -------------------------------------------------------

    // Where the page's signals go (the main window); nullptr sends nothing.
    void SetSignalTarget(ISignalToMain* target) { m_signalTarget = target; }
    ISignalToMain* SignalTarget() const { return m_signalTarget; }

    // Prepares the page for a newly loaded data set: takes the signal target
    // (when given) and the shared Python engine, binds the iCal filter to it,
    // drops the iCal periods and imports the iCal file again when "iCal
    // active" is ticked.
    void Initialize(ISignalToMain* window, PythonEngine* engine);

    // Shows a wall-clock date-time in the end pickers without touching the
    // window (the main window shows the current time there at start). The
    // pickers hold zone-free values; write them through this, not through
    // QDateTimeEdit::setDateTime with a local-time QDateTime.
    void ShowEndInPickers(TDateTime value);

    // The one clipping rule of the program (the shared data object's).
    static TIntegrationSet ClipToEvaluationWindow(const TIntegrationSet& list, const TPeriod& window);

    // Drops the user's periods and takes the evaluation window from the
    // pickers, clamped to the file period; signals when allowed.
    void ClearIcalFilter();

    // Runs the calendar script for the file and acts on its answer: a missing
    // file or periods all outside the data switch the filter off; accepted
    // periods become the user's periods and are evaluated.
    void ImportIcalFilter(const QString& fileName);

    // Decimal places that show `value` exactly, at most `maxDecimals`
    // (0.4 -> 1, 2.25 -> 2, 3 -> 0).
    static int SignificantDecimals(int maxDecimals, Real value);

    // The results behind the grid: one row per evaluated period and the
    // Total row (what the report writes).
    TResultsRow GetResultsRow(int index) const;
    const TResults& Results() const;
    const TResultsRow& Summary() const;
    int LastRow() const;
    int LastCol() const;

    // The report's view of the page: meta data from the controls, the
    // results, the evaluation window and the image names.
    TReportData ReportData() const;

    // --- event handlers (public so the main window's tests can drive them)

    // A picker closed its drop-down or lost the focus.
    void dtpickerStartCloseUp();
    // A time picker changed: the date picker takes its time of day.
    void dtpickerStartTimeChange();
    void dtpickerEndTimeChange();
    // A dose edit lost the focus.
    void edtFRnChange(QLineEdit* edit);
    // "iCal active" was clicked.
    void chkIcalClick();
    // The iCal edit's dialog closed (`accepted` false: cancelled).
    void edtIcalAfterDialog(const QString& fileName, bool accepted);
    // The template edit's dialog closed; it lost the focus.
    void edtTemplateAfterDialog(const QString& fileName, bool accepted);
    void edtTemplateExit();
    // "Report/Export": returns the saved report's path, empty when none was
    // written.
    QString btnReportClick();

    // --- set-up for tests and the program's folder layout ------------------

    // Folder of "ical2strings.py"; empty (the default) is the executable's.
    void SetIcalScriptFolder(const QString& folder);
    // How a saved report is opened; the desktop's associated program unless
    // replaced.
    void SetReportOpener(std::function<bool(const QString&)> opener);

    // --- controls, named as the page's description names them ------------
    QGroupBox* pnlMetaData = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLabel* lblPerson = nullptr;
    QLineEdit* edtPerson = nullptr;
    QLabel* lblPeriod = nullptr;
    QLabel* lblStartDateTime = nullptr;
    QDateTimeEdit* dtpickerStart = nullptr;
    QTimeEdit* dtpickerStartTime = nullptr;
    QLabel* lblEndDateTime = nullptr;
    QDateTimeEdit* dtpickerEnd = nullptr;
    QTimeEdit* dtpickerEndTime = nullptr;
    QLabel* lblFilter = nullptr;
    QLineEdit* edtIcal = nullptr;
    QCheckBox* chkIcal = nullptr;
    QLabel* lblPlace = nullptr;
    QLineEdit* edtPlace = nullptr;
    QLabel* lblInstrument = nullptr;
    QLabel* lblInstrumentValue = nullptr;
    QLabel* lblComment = nullptr;
    QPlainTextEdit* mmoComment = nullptr;
    QLabel* lblPic = nullptr;
    QLineEdit* edtPic = nullptr;
    QLabel* lblDoseParam = nullptr;
    QLabel* lblEqui = nullptr;
    QLabel* lblCoeff = nullptr;
    QLabel* lblDoseRn = nullptr;
    QLineEdit* edtFRn = nullptr;
    QLineEdit* edtDRn = nullptr;
    QLabel* lblUnit222 = nullptr;
    QLabel* lblDoseTh = nullptr;
    QLineEdit* edtDTh = nullptr;
    QLabel* lblUnit220 = nullptr;
    QSplitter* splitter = nullptr;
    QGroupBox* pnlResults = nullptr;
    ResultsGridWidget* strngrdResults = nullptr;
    QLineEdit* edtTemplate = nullptr;
    QPushButton* btnReport = nullptr;
    QLabel* imgWarning = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IReportHost
    QString SaveDataFile() override;
    QString ReportDeviceString() override { return fDeviceString; }
    void PrepareReportImages(const QString& chartFile, const QString& spectrumFile) override;

    void BuildControls();
    void Retranslate();
    // Shows a window in the four pickers.
    void ShowInPickers(const TPeriod& window);
    TDateTime PickerStart() const;
    TDateTime PickerEnd() const;
    // The pickers' span clamped to the file period.
    TPeriod ClampedToFilePeriod(const TPeriod& window) const;
    void RebuildGrid();
    // Calls IntegrationSetChanged when a target is set and signals are allowed.
    void Signal();
    void ChooseIcalFile();
    void ChooseTemplate();
    void ShowDoseLayout();
    void SetIcalTicked(bool ticked);

    TPeriod FEvaluationWindow{};
    TPeriod FFilePeriod{};
    TIntegrationSet FIntegrationSet;
    TIntegrationSet FExtendedIntegrSet;
    TIntegralDataSet FIntegralDataSet;
    Integer FSystemOfUnits = 0;
    std::shared_ptr<const TMeasurementData> fMeasurementData;  // never null
    bool fDataValid = false;
    bool fRadonSlowValid = false;
    bool fRadonFastValid = false;
    bool fThoronValid = false;
    bool fPaecValid = false;
    TPhysicalUnits fUnits{};
    bool FAllowSignal = false;
    TMetaList fMetaList{};
    QString fFileName;
    QString fChartImageFileName;
    QString fSpectrumImageFileName;
    QString FTemplate;
    QString FIcalDirectory;
    QString fDeviceString;
    PythonEngine* FPythonEngine = nullptr;

    // The exact values last shown in the date pickers: a picker holds whole
    // milliseconds, and reading back what the page wrote must give the
    // value itself, not its rounding.
    TDateTime m_shownStart = 0;
    TDateTime m_shownEnd = 0;
    bool m_hasFilePeriod = false;
    bool m_closeUpPending = false;

    ISignalToMain* m_signalTarget = nullptr;
    std::unique_ptr<TIcalPeriodFilter> m_icalFilter;
    QString m_icalScriptFolder;
    std::unique_ptr<TWorkbookReport> m_report;
    // A click on "iCal active" made by the page itself (unticking after a
    // failed import) runs the click handler as the user's click does.
    bool m_inIcalClick = false;
};
