#pragma once
// Small chart helpers on top of QCustomPlot, shared by the chart frame and
// the spectrum window:
//  - TStepBands: stepped areas drawn as one shape per run of non-zero steps,
//    full-height steps (1.0E19) as plain rectangles over the axis rect,
//    thinned to pixel resolution, visible on linear and logarithmic axes;
//  - TThinErrorBars: error bars thinned to one bar per pixel column;
//  - TChartLegend: a legend whose entries carry check boxes;
//  - TChartZoom: horizontal zoom with the right mouse button, with history,
//    and horizontal panning with the left button;
//  - TAxisScroll: dragging an axis scrolls it;
//  - TDeferredPlot: a plot that draws each change once, and only when shown;
//  - CentredMovingAverage, image saving, clipboard and printing helpers.
// Keys given to the plottables are transformed by KeyOffset/KeyScale into
// plot coordinates, so callers keep their own time unit.

#include "GlobalDefinitions.h"

#include <qcustomplot.h>

#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <vector>

class QPagedPaintDevice;

namespace ChartKit {

// Values at or above this stand for the full height of the plot.
inline constexpr double FullHeight = 1.0e19;

// key -> plot coordinate: (key + Offset) * Scale.
struct TKeyTransform {
    double Offset = 0;
    double Scale = 1;
    double operator()(double key) const { return (key + Offset) * Scale; }
    double Inverse(double coord) const { return coord / Scale - Offset; }
};

// Centred moving average over `period` points (window from i - period/2 to
// i - period/2 + period - 1, cut at the ends). NaN values and values equal
// to `noValue` are gaps: never averaged in; a gap point stays NaN.
std::vector<double> CentredMovingAverage(const std::vector<double>& y, int period, double noValue = -1.0);

// First index whose key is >= x in sorted keys (keys may hold NaN nowhere).
int LowerBound(const std::vector<double>& keys, double x);

// Stepped area: step k covers keys[k] .. keys[k + 1] with height values[k].
// Heights <= 0 or NaN draw nothing; >= FullHeight fills the axis rect.
class TStepBands : public QCPAbstractPlottable {
    Q_OBJECT
public:
    TStepBands(QCPAxis* keyAxis, QCPAxis* valueAxis);
    // The vectors stay owned by the caller and must outlive the plottable.
    void SetSource(const std::vector<double>* keys, const std::vector<double>* values, TKeyTransform t);
    void SetHatch(bool hatched) { m_hatched = hatched; }

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // Rectangles (plot pixels) the last draw filled, for tests.
    int LastShapeCount() const { return m_lastShapes; }
    // The heights the band is drawn from, for tests.
    const std::vector<double>* Heights() const { return m_values; }
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    const std::vector<double>* m_keys = nullptr;
    const std::vector<double>* m_values = nullptr;
    TKeyTransform m_t;
    bool m_hatched = false;
    int m_lastShapes = 0;
    // Per pixel column of the last draw, the highest and lowest height
    // drawn there (kept to spare an allocation per draw).
    std::vector<double> m_highest, m_lowest;
};

// Date-time ticks whose labels never overprint one another: the tick count
// follows the axis length, and ticks closer than their labels are wide are
// thinned to every k-th one (kept on the step grid, so panning keeps them).
// Ticks are made before the plot is laid out, so the axis length is
// estimated from the last layout and the change of the plot's viewport
// since (a resize, an image or a print of another size); after a layout
// the owner tells the ticker (NoteLayout) and replots once when the
// estimate missed (NeedsNewTicks).
class TSpacedDateTimeTicker : public QCPAxisTickerDateTime {
public:
    explicit TSpacedDateTimeTicker(QCPAxis* axis) : m_axis(axis) {}
    // Pixels kept free between neighbouring labels.
    static constexpr int LabelGap = 12;
    // The most ticks asked of the underlying ticker on a wide axis.
    static constexpr int MaxTickCount = 6;
    // Width in pixels of the widest line of one label in the axis' font.
    int LabelWidth(const QString& label) const;
    // Whether the axis length differs from the one the last ticks were made for.
    bool NeedsNewTicks() const;
    // Records the axis length and viewport width of the layout just done.
    void NoteLayout();

protected:
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    int AxisLength() const;
    int ViewportWidth() const;
    int EstimatedLength() const;
    QCPAxis* m_axis;
    // The room one label takes, and the format and font it was measured for.
    QString m_roomFormat;
    QFont m_roomFont;
    int m_room = -1;
    int m_lastLength = -1;
    int m_layoutLength = 0;
    int m_layoutViewport = -1;
};

// Error bars (value +- error) thinned to one bar per pixel column.
class TThinErrorBars : public QCPAbstractPlottable {
    Q_OBJECT
public:
    TThinErrorBars(QCPAxis* keyAxis, QCPAxis* valueAxis);
    void SetSource(const std::vector<double>* keys, const std::vector<double>* values,
                   const std::vector<double>* errors, TKeyTransform t);

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;
    int LastBarCount() const { return m_lastBars; }
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    const std::vector<double>* m_keys = nullptr;
    const std::vector<double>* m_values = nullptr;
    const std::vector<double>* m_errors = nullptr;
    TKeyTransform m_t;
    int m_lastBars = 0;
};

// A line graph whose legend icon the check-box legend can draw.
class TChartGraph : public QCPGraph {
    Q_OBJECT
public:
    // A labelled point: the text stands above the point on a box of the
    // line's colour.
    struct TMark {
        double Key = 0;
        double Value = 0;
        QString Text;
    };

    TChartGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}
    using QCPGraph::drawLegendIcon;
    // Drawn as a smooth curve through the points instead of straight lines.
    void SetCurve(bool curve) { m_curve = curve; }
    bool Curve() const { return m_curve; }
    void SetMarks(std::vector<TMark> marks) { m_marks = std::move(marks); }
    const std::vector<TMark>& Marks() const { return m_marks; }
    // The labels' font (default: the application's), a property like the
    // axes' fonts so that a printout can size it as on screen.
    QFont MarkFont() const { return m_markFont; }
    void SetMarkFont(const QFont& font) { m_markFont = font; }
    // Where the mark labels were drawn last (pixels), for tests.
    const std::vector<QRectF>& DrawnMarkRects() const { return m_markRects; }

protected:
    void draw(QCPPainter* painter) override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    // The labels of the graphs of this plot area drawn before this one.
    std::vector<QRectF> MarkRectsDrawnBefore() const;
    // The nearest place above or below the box (inside clip) that covers
    // none of the taken ones.
    static QRectF FreePlace(QRectF box, const std::vector<QRectF>& taken, const QRectF& clip);

    bool m_curve = false;
    std::vector<TMark> m_marks;
    QFont m_markFont;
    std::vector<QRectF> m_markRects;
};

// A smooth path through the points (a Catmull-Rom spline as cubic Bezier
// pieces); NaN points break it into separate pieces.
QPainterPath CurveThrough(const QVector<QPointF>& points);

// Draws the legend icon of the plottables above; false for other kinds.
bool DrawLegendIcon(QCPAbstractPlottable* plottable, QCPPainter* painter, const QRectF& rect);

// A legend entry with a check box that switches its plottable on and off.
class TCheckLegendItem : public QCPAbstractLegendItem {
    Q_OBJECT
public:
    TCheckLegendItem(QCPLegend* parent, QCPAbstractPlottable* plottable, const QString& text);
    QCPAbstractPlottable* plottable() const { return m_plottable; }
    QString Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

protected:
    void draw(QCPPainter* painter) override;
    QSize minimumOuterSizeHint() const override;

private:
    // The legend's font, as the entry's text is drawn and measured.
    QFont TextFont() const;
    QCPAbstractPlottable* m_plottable;
    QString m_text;
    // The text's size as last measured, and for what.
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_measuredDpi = -1;
    mutable QSize m_textSize;
};

// The legend with check boxes. Clicking an entry toggles the plottable's
// visibility, then calls the toggled callback.
class TChartLegend : public QObject {
    Q_OBJECT
public:
    explicit TChartLegend(QCustomPlot* plot);
    void Clear();
    TCheckLegendItem* Add(QCPAbstractPlottable* plottable, const QString& text);
    bool Has(const QCPAbstractPlottable* plottable) const;
    void SetToggled(std::function<void(QCPAbstractPlottable*)> f) { m_toggled = std::move(f); }
    QCPLegend* Legend() const { return m_plot->legend; }

private:
    QCustomPlot* m_plot;
    std::function<void(QCPAbstractPlottable*)> m_toggled;
};

// Right-button horizontal zoom with history (dragging to the right zooms
// into the marked range, to the left goes one step back) and left-button
// horizontal panning over the given axis rects, whose bottom axes move
// together.
class TChartZoom : public QObject {
    Q_OBJECT
public:
    TChartZoom(QCustomPlot* plot, QCPAxis* keyAxis);
    void SetRects(std::vector<QCPAxisRect*> rects) { m_rects = std::move(rects); }
    void SetZoomed(std::function<void()> f) { m_zoomed = std::move(f); }
    void SetScrolled(std::function<void()> f) { m_scrolled = std::move(f); }
    // The layer the band is drawn on while the user drags it (the plot's
    // overlay layer unless set).
    void SetBandLayer(QCPLayer* layer) { m_bandLayer = layer; }
    // Zooms to [from, to] (plot coordinates), remembering the present range.
    void ZoomTo(double from, double to);
    // One step back; false when there is no history.
    bool Undo();
    void ClearHistory() { m_history.clear(); }
    int HistoryDepth() const { return int(m_history.size()); }
    bool Dragging() const { return m_mode != Mode::None; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Mode { None, Zoom, Pan };
    bool InRects(const QPoint& p) const;
    QCPAxisRect* RectAt(const QPoint& p) const;
    QCustomPlot* m_plot;
    QCPAxis* m_key;
    std::vector<QCPAxisRect*> m_rects;
    std::vector<QCPRange> m_history;
    std::function<void()> m_zoomed, m_scrolled;
    Mode m_mode = Mode::None;
    QPoint m_start;
    QCPAxisRect* m_startRect = nullptr;  // the band is drawn where the drag began
    QCPRange m_startRange;
    QCPItemRect* m_band = nullptr;
    QCPLayer* m_bandLayer = nullptr;
};

// Dragging a vertical axis with the left button scrolls its range.
class TAxisScroll : public QObject {
    Q_OBJECT
public:
    explicit TAxisScroll(QCustomPlot* plot);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCustomPlot* m_plot;
    QCPAxis* m_axis = nullptr;
    QPoint m_last;
};

// A plot that draws a change once. A window resize or a dock that opens
// reaches the plot as several resizes, and its owner may ask for a replot on
// top: all of them become one replot, once the events of the change are
// through or when the plot is painted first. Positions are laid out at once
// on a resize, so mouse handling and pixel placements never wait for the
// drawing. A hidden plot draws nothing; what was asked is drawn when it is
// shown again.
class TDeferredPlot : public QCustomPlot {
public:
    explicit TDeferredPlot(QWidget* parent);
    void ReplotLater();
    bool ReplotPending() const { return m_pending; }
    // Axes and margins laid out now, without drawing.
    void LayoutNow() { updateLayout(); }
    // Asked after each layout: true lays out once more (what the owner
    // placed after the layout changed what the next one finds: ticks made
    // for another axis length, the legend's size, an axis range).
    std::function<bool()> LayoutAgain;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateLayout() override;

private:
    QTimer m_timer;
    bool m_pending = false;
};

// The chart toolbar: edit, print preview, separator, copy, save.
class TChartToolbar : public QToolBar {
    Q_OBJECT
public:
    TChartToolbar(QWidget* parent, QAction* edit, QAction* preview, QAction* copy, QAction* save);
    QAction* tcbEdit = nullptr;
    QAction* tcbPrintPreview = nullptr;
    QAction* tcbSeparator = nullptr;
    QAction* tcbCopy = nullptr;
    QAction* tcbSave = nullptr;
};

// Captions and hints of the four chart commands both charts offer.
void RetranslateChartActions(QAction* edit, QAction* preview, QAction* copy, QAction* save);

// While it lives, every font of the plot is given in pixels at the size it
// has on screen, so text drawn onto a device of another resolution (a
// printer, a PDF) keeps its size relative to the chart instead of taking the
// device's.
class TScreenSizedFonts {
public:
    explicit TScreenSizedFonts(QCustomPlot* plot);
    ~TScreenSizedFonts();
    TScreenSizedFonts(const TScreenSizedFonts&) = delete;
    TScreenSizedFonts& operator=(const TScreenSizedFonts&) = delete;

private:
    std::vector<std::function<void()>> m_restore;
};

// While it lives, the legend is a document's: no check boxes, and only the
// entries of the series that are drawn.
class TPlainLegend {
public:
    explicit TPlainLegend(QCustomPlot* plot);
    ~TPlainLegend();
    TPlainLegend(const TPlainLegend&) = delete;
    TPlainLegend& operator=(const TPlainLegend&) = delete;
    // Whether the legend of this plot draws its check boxes now.
    static bool CheckBoxesShown(const QCustomPlot* plot);

private:
    QCustomPlot* m_plot;
    std::vector<QCPAbstractLegendItem*> m_items;
    std::vector<QCPAbstractLegendItem*> m_hidden;
};

// Draws the chart at `size` (screen pixels) whatever size the widget has, as
// a document shows it (plain legend). The chart is laid out for that size,
// then `afterLayout` runs (for what its owner places in pixels), then it is
// drawn; afterwards the widget is laid out for its own size again.
QPixmap RenderChart(QCustomPlot* plot, QSize size, const std::function<void()>& afterLayout = {});

// The pictures of a workbook report, in screen pixels. The report's picture
// boxes keep their width and take the pictures' proportions.
inline constexpr QSize ReportChartSize(960, 540);
inline constexpr QSize ReportSpectrumSize(960, 440);

// "BMP", "PNG", "JPG", "PDF" by the file's extension; empty for others.
QString ImageFormatOf(const QString& fileName);
// Writes an image through a save file; false on any failure.
bool WriteImage(const QPixmap& pixmap, const QString& fileName, const char* format);
// The chart at its present size, or at `fallback` when it was never laid out.
QPixmap ChartPixmap(QCustomPlot* plot, QSize fallback);
// Draws the chart scaled onto a printer page (or a PDF), its text at the
// size it has on screen relative to the chart, with a plain legend.
void PrintChart(QCustomPlot* plot, QSize size, QPagedPaintDevice& printer);
// Opens a print preview of the chart.
void PreviewChart(QCustomPlot* plot, QSize size, QWidget* parent, const QString& title);
// The preview's pages drawn by `print`, for a chart that hides parts of itself on paper.
void PreviewChart(QWidget* parent, const QString& title, const std::function<void(QPagedPaintDevice&)>& print);
// Copies the image to the clipboard.
void CopyChart(const QPixmap& pixmap);
// Saves to a file, format by extension; none or unknown gets ".bmp".
// Returns the name written, empty on failure.
QString SaveChartTo(QCustomPlot* plot, QSize size, const QString& fileName);
// The save dialog of a chart picture, opened on `proposed` (a full name). A
// name without a picture extension gets the chosen filter's (`extensions`
// in the filter's order, ".png"); then an existing file is asked about, as
// the dialog asked only about the name as typed. Empty when cancelled or
// the overwrite was declined.
QString AskPictureFileName(const QString& caption, const QString& proposed, const QString& filter,
                           const QStringList& extensions);
// "Save Chart": the save dialog above, then the picture at `size`; a picture
// that cannot be written is said so. False when nothing was written.
bool SaveChart(QCustomPlot* plot, QSize size, const QString& proposed, const QString& filter,
               const QStringList& extensions);
// Where the save dialogs of chart pictures open: the user's pictures
// folder when it exists, otherwise the data folder, otherwise home (never
// the program's working folder).
QString PicturesFolder();
// That folder and `name` in it.
QString PicturesFilePath(const QString& name);
// Tells where the data folder is; the source is asked each time, as the
// settings may change while the program runs. None: no data folder.
void SetDataFolderSource(std::function<QString()> source);
// The name of a picture of records, without extension, as data files are
// named: `what`, the instrument (model abbreviation and serial number) and
// the first and last record's times ("yyyymmddThhnn"), joined by "--";
// parts that are unknown are left out; characters no file name may hold
// become "_".
QString PictureBaseName(const QString& what, const TInstrumentHeader& header, const QString& from,
                        const QString& to);

}  // namespace ChartKit

using ChartKit::TChartLegend;
using ChartKit::TChartToolbar;
using ChartKit::TChartZoom;
