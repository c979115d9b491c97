#pragma once
// The chart frame: the evaluated data set over time. Radon quantities as a
// smoothed line with error bars and the drawn integration range, movement,
// breaks and the evaluation window as shaded bands, the climate quantities
// on their own axes in the upper half of the plot. The user moves a cursor
// line over the records, paints integration ranges with Shift (add) or Ctrl
// (remove) held, double-clicks campaigns and switches series through the
// legend check boxes; the frame marks records in its own list of period
// marks (the evaluated set is shared and only read here) and tells the main
// window through ISignalToMain, which recomputes.
//
// Times on the time axis are TDateTime days in the series (TChartSeries,
// FrmChartPlot.h); the plot itself works in seconds since 1970 (UTC), see
// ChartSeconds.

#include "ChartKit.h"
#include "ChartSeriesBuilder.h"
#include "FrmChartPlot.h"
#include "GlobalDefinitions.h"
#include "InstrumentAdapter.h"
#include "MeasuredQuantities.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPLayer;
class QCPItemStraightLine;
class QMenu;
class QPagedPaintDevice;
class QTimer;
class TSharedData;
class TTagLabel;

// Left edge of the cursor annotation of labelWidth pixels in an area
// areaWidth wide, for the cursor at cursorX: beside the cursor, inside the area.
int AnnotationLeft(int cursorX, int labelWidth, int areaWidth);

class TChartFrame : public QWidget {
    Q_OBJECT
public:
    explicit TChartFrame(QWidget* parent = nullptr);
    ~TChartFrame() override;

    // --- components, named as the form's ---
    QWidget* pnlChart = nullptr;
    TChartToolbar* tcmndr1 = nullptr;  // chart toolbar, hidden at start
    QCustomPlot* chtMain = nullptr;
    QComboBox* cmbfltSmoothing = nullptr;
    QCheckBox* chkLogScale = nullptr;
    QWidget* pnlAnno = nullptr;
    TTagLabel* lblAnno = nullptr;
    QAction* actEdit = nullptr;
    QAction* actPreview = nullptr;
    QAction* actCopy = nullptr;
    QAction* actSave = nullptr;
    QMenu* pmChart = nullptr;

    // The four chart actions (edit, preview, copy, save), category "Chart":
    // the main window puts them into its "&Chart" menu.
    QList<QAction*> actionsChart() const;
    // The chart toolbar the main window shows or hides ("Chart toolbar").
    QWidget* ChartToolbar() const;

    // --- properties ---
    // Takes everything the chart needs from the shared data object (meta
    // list, campaign range, total statistics, records, breaks).
    void SetExtMeasData(const TSharedData& data);
    const TMeasurementData& MeasurementData() const { return *fMeasurementData; }
    // The evaluated set, shared with its owner and only read here: rebuilds
    // every series for a new file, refills otherwise. The period marks are
    // taken from the set.
    void SetMeasurementData(std::shared_ptr<const TMeasurementData> value);
    // A set of the caller's (tests): a copy of it is kept.
    void SetMeasurementData(const TMeasurementData& value);
    // Whether a record is marked as in a period: the set's marks as last
    // handed in, changed by what the user painted since.
    bool IntegralMark(Integer record) const
    {
        return record >= 0 && std::size_t(record) < fIntegral.size() && fIntegral[std::size_t(record)] != 0;
    }
    const TMetaList& MetaList() const { return fMetaList; }
    bool SimpleChart() const { return fSimpleChart; }
    void SetSimpleChart(bool value) { fSimpleChart = value; }
    Integer ChartIndex() const { return fChartIndex; }
    void SetChartIndex(Integer value) { fChartIndex = value; }
    Integer CampaignStartIndex() const { return fCampaignStartIndex; }
    Integer CampaignLength() const { return fCampaignLength; }
    TPeriod EvaluationWindow() const { return FEvaluationWindow; }
    // Stores the window and shades everything outside it.
    void SetEvaluationWindow(const TPeriod& value);
    bool AllowSignal() const { return FAllowSignal; }
    void SetAllowSignal(bool value) { FAllowSignal = value; }
    // The next data set is a new file: rebuild all series.
    void SetNewFile(bool value) { fNewFile = value; }
    bool NewFile() const { return fNewFile; }
    // Saves the chart as a bitmap named fileName in the process's private
    // temporary folder and returns the full path; empty on failure.
    QString ChartImageFileName(const QString& fileName = QStringLiteral("qd_chart.bmp"));
    bool HideToolsCursor() const { return fHideToolsCursor; }
    void SetHideToolsCursor(bool value);
    // Periods rebuilt from the Integral flags of every record.
    TIntegrationSet extendedIntegrSet() const;
    // Marks the displayed records the periods cover and redraws the range.
    void SetExtendedIntegrSet(const TIntegrationSet& periods);
    const TIntegralData& IntegralData() const { return fIntegralData; }
    TDateTime CursorDateTime() const { return fDateTime; }

    // --- what the controller hands the chart ---
    // The shared data as SetExtMeasData takes them; the descriptions as the
    // chart adjusted them go out through metaListTaken.
    void ShowSharedData(const TSharedData& data);
    // A new shown range (campaign): the data, the bottom axis automatic and
    // the chart refreshed.
    void ShowRange(const TSharedData& data);
    // New statistics: the evaluated set with its period marks.
    void ShowStatistics(const TSharedData& data);
    // The periods and the window chosen in the calculation frame.
    void ShowPeriods(const TIntegrationSet& periods, const TPeriod& window);

    // --- operations the main window calls ---
    // Lays out the vertical axes and margins, rebuilds the annotation for the
    // record nearest the plot's right edge and asks for one replot.
    void RefreshChart();
    // Bottom axis back to the displayed records (after a campaign change).
    void SetBottomAxisAutomatic();
    // The main window is activated (true) or deactivated (false); once
    // active again the line stands under the mouse when that is over the
    // chart.
    void SetCursorToolActive(bool active);
    bool CursorToolActive() const { return m_cursorToolActive; }
    // The frame's own deferred start after the main window was first shown:
    // axes, margins and annotation.
    void DeferredStart();
    // Where the signals go; nullptr sends nothing.
    void SetSignalTarget(ISignalToMain* target) { m_signalTarget = target; }
    ISignalToMain* SignalTarget() const { return m_signalTarget; }

    // --- series (inspection by the main window's tests and the printer) ---
    int SeriesCount() const { return int(m_series.size()); }
    const TChartSeries& Series(int index) const { return *m_series.at(std::size_t(index)); }
    // Index of the series with that name; -1 when there is none.
    int SeriesIndex(const QString& name) const;
    // Switches a series on or off as its legend check box does.
    void SetSeriesActive(int index, bool active);

    // --- operations of the frame (public for the main window's needs and tests) ---
    void initialize();
    void updateView(Real& leftMax, Real& rightMax);
    void UpdateDataSet();
    void cmbfltSmoothingChange();
    // Nearest non-null point of a series (ties to the earlier one); -1 for
    // an empty series. Binary search over the sorted x values.
    int NearestPointIndex(int seriesIndex, double x) const;
    // The same, from the first point not before x.
    static int NearestPointAt(const TChartSeries& s, double x, int pos);
    bool GetMetaRecordOfSeries(int seriesIndex, TMetaRecord& meta) const;
    void StoreSeriesState();
    // Error of the error series point at the value series' point k; -1 when none.
    Real ErrorAt(int errorSeries, int valueSeries, int k) const;
    void PlaceAxes(int nSeries);
    void AutoScaleRadonAxis(bool right);

    // Event handlers, callable with explicit key state (tests drive them).
    void chtMainMouseMove(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, int x, int y);
    void chtMainDblClick(Qt::KeyboardModifiers shift, int x, int y);
    void chtMainKeyUp(int key, Qt::KeyboardModifiers shift);
    void chtMainMouseDown(QWidget* sender, Qt::MouseButton button, int x, int y);
    void chtMainClickLegend();
    void chtMainAfterDraw();
    void chkLogScaleClick();
    void chtMainClickAxis(QCPAxis* axis, Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void chtMainScroll();
    void chtMainZoom();

    // --- axes ---
    QCPAxis* BottomAxis() const;
    QCPAxis* LeftAxis() const;
    QCPAxis* RightAxis() const;
    // The custom axis handed to a climate entry (temperature, pressure,
    // CO2); nullptr when the entry has none.
    QCPAxis* CustomAxisOf(int metaIndex) const;
    QCPAxisRect* LowerRect() const { return m_lower; }
    QCPAxisRect* UpperRect() const { return m_upper; }
    // Bottom axis range in TDateTime days.
    TPeriod BottomRange() const;
    void SetBottomRange(TDateTime from, TDateTime to);
    // The plot rectangle (both axis rects) in chart pixel coordinates.
    QRect PlotRect() const;
    // Pixel x of a time on the bottom axis.
    int TimeToPixel(TDateTime t) const;
    // Whether the upper rect (humidity and climate axes) is shown.
    bool IsSplit() const { return m_split; }

    // Fits the legend above the two controls under it: a smaller font on
    // a short or narrow chart; when even that is too tall, the controls go
    // down beside the time axis' labels, and only then does the legend take
    // a second column. True when the legend changed (the chart is laid out
    // again).
    bool FitLegend();
    // Below this chart width the legend is drawn small.
    static constexpr int CompactLegendWidth = 760;
    // The widest a column of the legend gets.
    static constexpr int LegendColumnWidth = 260;
    // Whether the smoothing and log-scale boxes stand below the plot's
    // bottom (the legend needed the room above them).
    bool ControlsBelowPlot() const { return m_controlsLow; }
    // Vertical axis titles that would run into another one (a long title
    // beside a short plot) go on two lines, and where even that does not
    // fit are cut short with "…", their unit kept. True when a title's
    // number of lines changed (the margins need another layout).
    bool FitAxisTitles();

    // --- painting range (between mouse moves) ---
    Integer MinDataIdx() const { return fMinDataIdx; }
    Integer MaxDataIdx() const { return fMaxDataIdx; }

    // --- test and benchmark hooks ---
    // Whether one of this program's windows is in the foreground; mouse
    // moves change nothing otherwise. Default: the application is active.
    void SetForegroundCheck(std::function<bool()> check) { m_foreground = std::move(check); }
    // Sends a pending ChartIndexChanged now (cursor moves coalesce to the
    // latest record and send from the event loop).
    void FlushChartIndexSignal();
    bool ChartIndexSignalPending() const { return m_chartIndexPending; }
    // The chart image of the present layout.
    QPixmap ChartPixmap();
    // The chart drawn at `size` as a document shows it (the workbook report).
    QPixmap DocumentPixmap(QSize size);
    void PrintChart(QPagedPaintDevice& printer);
    void CopyChart();
    bool SaveChart();
    // The name the chart's save dialog proposes: in the pictures folder,
    // named after the records shown.
    QString ProposedChartFileName() const;
    QString SaveChartTo(const QString& fileName);
    // The layer the cursor line lives on (repainted alone on a mouse move).
    QCPLayer* CursorLayer() const { return m_cursorLayer; }
    // The chart is drawn by one replot once the events of a change are through.
    void RequestReplot();
    bool ReplotPending() const;
    bool CursorVisible() const;
    // Pixel column of the cursor line.
    double CursorLineX() const;

signals:
    // The chart took the shared data's descriptions and adjusted them (its
    // series indices): the shared data keep this list.
    void metaListTaken(const TMetaList& meta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TChartFrameTestAccess;
    // FrmChart.cpp: the frame
    void RefreshMarks();
    bool AllDisplayed() const;
    TDateTime RecordTime(Integer i) const;
    int DisplayedEnd() const { return fCampaignStartIndex + fCampaignLength; }

    // FrmChartSeries.cpp
    TChartSeries& S(int i) { return *m_series[std::size_t(i)]; }
    const TChartSeries& S(int i) const { return *m_series[std::size_t(i)]; }
    int AddSeries(std::unique_ptr<TChartSeries> s);
    void ClearSeries();
    void BuildLine(const TChartSeriesBuilder& b, const TMeasuredQuantity& q, const TChartArray& times, TChartSeries& s,
                   Real* max);
    void SyncLines();
    void SmoothSeries(int smoothedIndex);
    void SyncPlot(int seriesIndex);
    void SyncAllPlots();
    void ApplyMarks(bool show);

    // FrmChartAxes.cpp
    QCPAxis* AxisFor(const TMeasuredQuantity& q);
    void ApplyLayout();
    void ApplyLogScale();
    // The climate axes' ranges for the records shown: each default range
    // widened in whole steps of its subdivision to take in every value.
    void ScaleClimateAxes();
    // The series whose x values span the displayed records: the first
    // radon integration range, else sIntegrationSet.
    int ExtentSeries() const;
    // The span the time axis shows at most, in days: the displayed records
    // with the start of the first record's interval. False without records.
    bool TimeExtent(double& lo, double& hi) const;

    // FrmChartInteraction.cpp
    void ShowCursorLine(bool show, double keySeconds = 0);
    // The cursor line at m_cursorKey in the plot as laid out now.
    void PlaceCursorLine();
    void ReplotCursorOnly();
    // The cursor line and annotation for the last mouse position after the
    // time axis changed under it (zoom, unzoom); nothing is painted.
    void RefreshCursor();
    // Whether a click at (x, y) goes to an axis (its line, ticks or labels):
    // the cursor may stand there, but nothing is painted.
    // drawFirst: a chart changed since it was last drawn is drawn first.
    bool OnAxis(int x, int y, bool drawFirst) const;
    void PaintRange(Qt::KeyboardModifiers shift, int dataIdx, int visIdx);
    void EndPainting();
    void Send(void (ISignalToMain::*op)(TSenderHandle));
    void SendChartIndexChanged(bool coalesce);
    bool IsForeground() const;
    void WatchApplicationEvents();
    void WatchApplication(QObject* watched, QEvent* event);

    // FrmChartLabels.cpp
    void Retranslate();
    // The quantities' titles on the axes and in the annotation.
    void RetranslateQuantities();
    void BuildAnnotation(int visIdx);
    // The lowest the smoothing box may reach: the chart's bottom edge.
    int LowControlsBottom() const;
    // The annotation beside m_annotationKey in the plot as laid out now.
    void PlaceAnnotation();

    // FrmChartImages.cpp
    void PreviewChart();
    void EditChart();

    TMetaList fMetaList{};
    std::shared_ptr<const TMeasurementData> fMeasurementData = std::make_shared<const TMeasurementData>();
    std::vector<char> fIntegral;  // per record: in a period (painted here)
    bool fSimpleChart = false;
    Integer fChartIndex = 0;
    Integer fCampaignStartIndex = 0;
    Integer fCampaignLength = 0;
    std::vector<TPeriod> fBreaks;  // a copy: the frame never depends on the giver's lifetime
    TIntegralData fIntegralData{};
    TPeriod FEvaluationWindow{};
    bool FAllowSignal = true;
    bool fNewFile = false;
    TDateTime fDateTime = 0;
    // The displayed record the annotation was last built for; -1 before.
    int m_annotationIndex = -1;
    // Chart seconds of the cursor the annotation was last placed beside.
    std::optional<double> m_annotationKey;
    bool fHideToolsCursor = false;
    Integer fMinDataIdx = 0, fMaxDataIdx = 0;
    Integer fMinVisualIdx = 0, fMaxVisualIdx = 0;
    int sIntegrationSet = 0;  // always series 0

    std::vector<std::unique_ptr<TChartSeries>> m_series;
    std::vector<TPeriod> m_localBreaks;
    TRecordTimes m_recordTimes;
    QCPAxisRect* m_lower = nullptr;
    QCPAxisRect* m_upper = nullptr;
    QCPAxis* m_upperRight = nullptr;
    std::vector<QCPAxis*> m_customAxes;       // three, in hand-out order
    std::array<int, QuantityCount> m_customOf{};  // meta entry -> custom axis index, -1 none
    int m_customUsed = 0;
    bool m_split = false;
    TChartPlot* m_plot = nullptr;
    // The range the series were last built for.
    Integer m_builtFirst = -1;
    Integer m_builtCount = -1;
    bool m_ticksStale = false;
    QFont m_legendFont;       // the legend's own font and icons, at full size
    QSize m_legendIconSize;
    bool m_controlsLow = false;  // smoothing and log-scale boxes below the plot
    // Vertical axes' titles as given and as shown (shortened to fit).
    struct TAxisTitle {
        QString Full;
        QString Shown;
    };
    std::map<const QCPAxis*, TAxisTitle> m_axisTitles;
    QCPLayer* m_cursorLayer = nullptr;
    QCPItemStraightLine* m_cursorLine = nullptr;
    double m_cursorKey = 0;  // chart seconds under the cursor line
    TChartLegend* m_legend = nullptr;
    TChartZoom* m_zoom = nullptr;
    ISignalToMain* m_signalTarget = nullptr;
    std::function<bool()> m_foreground;
    bool m_cursorToolActive = true;
    // The line was shown when a menu, a dialog or another program took the
    // mouse or the front: it comes back with the mouse over the chart.
    bool m_cursorWanted = false;
    bool m_painting = false;      // Shift or Ctrl held over the chart
    bool m_cursorOnly = false;    // a mouse move that only places the cursor
    std::optional<QPoint> m_lastMouse;  // over the chart, in chart pixels
    bool m_chartIndexPending = false;
    QTimer* m_chartIndexTimer = nullptr;
    QObject* m_appWatch = nullptr;
};
