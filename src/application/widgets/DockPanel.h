#pragma once
// The dock panel beside the chart: a strip at the right of the chart tab
// that holds the spectrum window docked, opens when the window is dragged
// or shown, collapses to a thin edge when it holds nothing visible (or on a
// double click), and remembers the width it opens to. A floating window
// let go over the open panel docks into it. The chart keeps the larger part
// of the tab: the panel never takes more than its share of the splitter.

#include "SpectrumDisplay.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QMainWindow;
class QSplitter;

class TDockPanel : public QFrame, public TSpectrumDockHost {
    Q_OBJECT
public:
    static constexpr int CollapsedWidth = 5;
    static constexpr int DefaultWidth = 420;
    // The share of the splitter a docked window may take at most.
    static constexpr int MaxPercent = 40;
    // On a narrow window the time chart keeps this much beside the panel
    // (its axes, its legend and a plot to read), while the panel keeps at
    // least MinPercent of the splitter.
    static constexpr int ChartMinimumWidth = 520;
    static constexpr int MinPercent = 30;

    // splitter: the chart and this panel side by side (the panel second);
    // the panel places itself into it.
    explicit TDockPanel(QSplitter* splitter);
    ~TDockPanel() override;

    QLabel* LabelDock = nullptr;
    // The width the panel opens to (the user's last choice).
    int fPanelDockWidth = DefaultWidth;

    // --- TSpectrumDockHost ---
    void OpenDock(QWidget* client) override;
    void CloseDock(QWidget* client) override;
    void PanelDockAutoSize(QWidget* client, bool isClosing) override;
    void DockDragMove(QWidget* client, const QPoint& globalPos) override;
    bool DockDrop(QWidget* client, const QPoint& globalPos) override;

    // Docks the spectrum window into the panel (it stays hidden when it was).
    void DockSpectrumWindow(TSpectrumWindow* spectrum);
    // Hands a docked or floating spectrum window back to its owner (no
    // parent); it goes hidden.
    void ReleaseClient();
    bool HasVisibleDockedClient() const;
    // Whether the window sits in the panel's dock site (docked or floated off it).
    bool Docks(const QWidget* w) const;
    // Shows the panel's dock site exactly while it holds a visible window.
    void SyncDockSite();
    // Whether a dragged window's mouse is over the open panel (the drop
    // hint is highlighted then).
    bool DockDropHover() const { return fDockDropHover; }
    // The panel's area on the screen.
    QRect PanelDockScreenRect() const;
    int PanelDockWidth() const { return fPanelDockCurrent; }
    // The widest the panel may be now (its share of the splitter, less on
    // a narrow window).
    int PanelDockLimit() const;
    // Opens the panel to a width (within its share), remembered as the
    // width it opens to.
    void SetPanelDockWidth(int width);
    void PanelDockClick();
    void PanelDockResize();
    void PanelDockUnDock(QWidget* client);
    // The docked window (null before the first docking).
    TSpectrumWindow* Client() const { return fClient; }
    void Retranslate();

signals:
    // The docked window was shown, hidden, floated or docked back.
    void clientChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetDockDropHover(bool on);
    // Gives the panel a width within its share without changing the width
    // it opens to.
    void ShowWidth(int width);
    // Keeps the open width before collapsing, unless the panel is only
    // narrower because the window is.
    void RememberOpenWidth();
    // After the splitter changed its size: a panel wider than its share
    // gives the rest to the chart, a squeezed one grows back towards the
    // width it opens to.
    void FitToSplitter();

    QSplitter* fSplitter = nullptr;
    QMainWindow* fDockSite = nullptr;
    QPointer<TSpectrumWindow> fClient;
    int fPanelDockCurrent = CollapsedWidth;
    bool fDockDropHover = false;
};
