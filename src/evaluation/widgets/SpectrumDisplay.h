#pragma once
// The dockable tool window "Alpha Spectrum": the summed alpha spectrum of one
// period as bars over the channel numbers, and above them the regions of
// interest as labelled bars naming nuclide, alpha energy and summed counts.
// One instance lives for the whole program, hidden until the main window
// shows it; the main window docks it into its dock panel or lets it float.

#include "GlobalDefinitions.h"
#include "SpectrumRegions.h"

#include <QColor>
#include <QDockWidget>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QToolButton;
class QCPBars;
class QCPItemRect;
class QCPItemText;
class QCustomPlot;
namespace ChartKit {
class TDeferredPlot;
}
class QMenu;
class QPagedPaintDevice;
class TSharedData;

// What the window asks of the window that docks it (the main window).
class TSpectrumDockHost {
public:
    virtual ~TSpectrumDockHost() = default;
    // A dock move begins: the dock panel opens to take the window.
    virtual void OpenDock(QWidget* client) = 0;
    // A dock move ended: the panel collapses when it holds no visible client.
    virtual void CloseDock(QWidget* client) = 0;
    // The window is shown (isClosing false) or closes (true).
    virtual void PanelDockAutoSize(QWidget* client, bool isClosing) = 0;
    // The dragged window's mouse is at globalPos (screen pixels): the host
    // may mark the place where a drop would dock it.
    virtual void DockDragMove(QWidget* client, const QPoint& globalPos)
    {
        (void)client;
        (void)globalPos;
    }
    // The dragged window was let go at globalPos and still floats: the host
    // docks it when the point lies over its dock panel. True when docked.
    virtual bool DockDrop(QWidget* client, const QPoint& globalPos)
    {
        (void)client;
        (void)globalPos;
        return false;
    }
};

// The window's title bar. The caption names a whole period and a docked
// window is narrow, so the caption takes as many lines as it needs instead of
// being cut; the float and close buttons do what the standard bar's do, and
// a drag or double click on the caption moves or floats the window as there.
class TSpectrumTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TSpectrumTitleBar(QDockWidget* dock);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLabel* lblCaption = nullptr;
    QToolButton* btnFloat = nullptr;
    QToolButton* btnClose = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDockWidget* m_dock;
};

// The region bars with their labels, drawn against the hidden right axis.
struct TRegionBarItem {
    TRegionBar Bar;
    QCPItemRect* Rect = nullptr;
    QCPItemText* Label = nullptr;
};

// What the chart editor changes; kept across redraws.
struct TSpectrumChartStyle {
    QColor BarColour{0x1f, 0x5f, 0xbf};
    QColor RegionColour{0xd0, 0x40, 0x20};
    bool GridLines = true;
    int BarWidthPercent = 70;  // of a channel, 10 to 100
    bool operator==(const TSpectrumChartStyle&) const = default;
};

class TSpectrumWindow : public QDockWidget {
    Q_OBJECT
public:
    explicit TSpectrumWindow(QWidget* parent = nullptr);
    ~TSpectrumWindow() override;

    // The designed client size.
    static constexpr int DesignedWidth = 697;
    static constexpr int DesignedHeight = 508;
    // The name of the chart image handed to reports.
    static constexpr const char* ImageFileName = "qd_spectrum.bmp";

    void SetDockHost(TSpectrumDockHost* host) { m_host = host; }

    // Takes copies of header and period statistics, sets the caption, sums
    // the regions and redraws; shows the window when ActivateView is true.
    void ShowSpectrum(bool ActivateView, const TInstrumentHeader& InstrumentHeader, const TIntegralData& IntegralData);
    // The same for the data set's header and its last period (the total).
    void ShowSpectrum(bool ActivateView, const TSharedData& data);

    // Rebuilds both series from the last copies; runs on every show.
    void DrawSpectrum();

    // Saves the chart as the report shows it (drawn at the report's picture
    // size, whatever size the window has or whether it is open) as a bitmap
    // in the process's temporary folder and returns the full name; empty
    // when saving failed.
    QString SpectrumImageFileName();
    // The same for a given header and period, the window's own display left
    // as it is.
    QString SpectrumImageFileName(const TInstrumentHeader& header, const TIntegralData& data);
    // ... for the data set's header and its last period (the total).
    QString SpectrumImageFileName(const TSharedData& data);
    // The chart drawn at `size` as a document shows it.
    QPixmap DocumentPixmap(QSize size);

    // The chart as an image (the designed chart size when it has none yet).
    QPixmap ChartPixmap();
    // Draws the chart onto a printer page (print preview, printing).
    void PrintChart(QPagedPaintDevice& printer);
    // Copies the chart image to the clipboard.
    void CopyChart();
    // Asks for a file name (through the prompts) and saves the chart there;
    // false when cancelled or failed (a failure is shown).
    bool SaveChart();
    // The name the save dialog proposes: named like the chart's pictures,
    // after the instrument and the times of the period shown, in the
    // pictures folder (ChartKit::PicturesFolder).
    QString ProposedChartFileName() const;
    // Saves the chart image into a file, the format by its extension
    // (bmp, png, jpg, pdf; none or another gets ".bmp"). Returns the name
    // written, empty on failure.
    QString SaveChartTo(const QString& fileName);

    // Where SpectrumImageFileName writes; the process's temporary folder
    // unless set (tests point it elsewhere).
    void SetImageFolder(const QString& folder) { m_imageFolder = folder; }

    // The chart editor's settings.
    const TSpectrumChartStyle& ChartStyle() const { return m_style; }
    void ApplyChartStyle(const TSpectrumChartStyle& style);

    // The dock orientation the host uses when it arranges its clients.
    Qt::Orientation DockOrientation() const { return m_dockOrientation; }

    // Last copies and sums.
    const TInstrumentHeader& SpectrumHeader() const { return m_header; }
    const TIntegralData& SpectrumData() const { return m_data; }
    const TRoiCounts& RoiCounts() const { return m_roiCounts; }

    // Components, named as the form's.
    QCustomPlot* chtSpectrum = nullptr;
    QCPBars* brsrsSpec = nullptr;
    QCheckBox* chkLogScale = nullptr;
    QCheckBox* chkMarks = nullptr;
    QMenu* pmSpectrum = nullptr;
    QAction* actPreview = nullptr;
    QAction* actEdit = nullptr;
    QAction* actCopy = nullptr;
    QAction* actSave = nullptr;
    const std::vector<TRegionBarItem>& gntsrsRoi() const { return m_regions; }
    bool RegionMarksVisible() const { return m_marksVisible; }

    // The left (count) axis title placed at the axis end.
    QString CountAxisTitle() const;

public slots:
    void chkLogScaleClick();
    void chkMarksClick();
    void FormStartDock();
    void FormEndDock();

public:
    // The floating window is being dragged by its title bar.
    bool DockDragging() const { return m_dockDragging; }
    // The ends of a title-bar drag (the mouse events call them; tests too):
    // the first move opens the host's dock panel, every move tells the host
    // where the mouse is, and the release docks the window when it lies
    // over the panel, then lets the panel collapse when it stayed empty.
    void DockDragMoved(const QPoint& globalPos);
    void DockDragEnded(const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormCreate();
    void Retranslate();
    void UpdateCaption();
    void ClearRegions();
    void LayoutRegionAxis();
    // The count axis range for the present scale, with the region band on top.
    void UpdateCountRange();
    void PreviewChart();
    void EditChart();

    TSpectrumDockHost* m_host = nullptr;
    ChartKit::TDeferredPlot* m_plot = nullptr;  // chtSpectrum
    bool m_layoutAgain = false;
    TInstrumentHeader m_header{};
    TIntegralData m_data{};
    TRoiCounts m_roiCounts{};
    TSpectrumChartStyle m_style;
    std::vector<TRegionBarItem> m_regions;
    QCPItemText* m_countTitle = nullptr;
    bool m_marksVisible = true;
    // Pixels at the top of the plot that the region bars and labels take.
    double m_regionBand = 0;
    QSize m_laidOutFor;
    bool m_hasSpectrum = false;
    // First and last record times ("yyyymmddThhnn") of the data set shown,
    // for the picture's name when the period has no text.
    QString m_recordsFrom, m_recordsTo;
    QString m_imageFolder;
    Qt::Orientation m_dockOrientation = Qt::Horizontal;
    bool m_dockDragging = false;
    bool m_inMouseMove = false;
};
