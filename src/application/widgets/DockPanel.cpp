#include "DockPanel.h"

#include "Localizer.h"

#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TDockPanel::TDockPanel(QSplitter* splitter) : QFrame(splitter), fSplitter(splitter)
{
    setObjectName(QStringLiteral("PanelDock"));
    setMinimumWidth(CollapsedWidth);
    setFrameShape(QFrame::StyledPanel);
    installEventFilter(this);
    auto* dockLayout = new QVBoxLayout(this);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    LabelDock = new QLabel(this);
    LabelDock->setObjectName(QStringLiteral("LabelDock"));
    LabelDock->setAlignment(Qt::AlignCenter);
    LabelDock->setWordWrap(true);
    LabelDock->installEventFilter(this);
    LabelDock->hide();
    dockLayout->addWidget(LabelDock);
    // The docked windows live in a dock site of their own inside the panel,
    // so they float off and dock back as dock windows do.
    fDockSite = new QMainWindow(this);
    // A main window is always made a window of its own: embed it.
    fDockSite->setWindowFlags(Qt::Widget);
    fDockSite->setObjectName(QStringLiteral("DockSite"));
    fDockSite->setDockOptions(QMainWindow::AnimatedDocks);
    fDockSite->hide();
    dockLayout->addWidget(fDockSite, 1);

    fSplitter->addWidget(this);
    fSplitter->setStretchFactor(fSplitter->indexOf(this), 0);
    // A width the user drags the handle to is the width the panel opens to.
    connect(fSplitter, &QSplitter::splitterMoved, this, [this](int, int) {
        const QList<int> sizes = fSplitter->sizes();
        const int index = fSplitter->indexOf(this);
        if (index >= 0 && index < sizes.size()) fPanelDockCurrent = sizes[index];
        if (fPanelDockCurrent > 10) fPanelDockWidth = fPanelDockCurrent;
        PanelDockResize();
    });
    fSplitter->installEventFilter(this);
}

TDockPanel::~TDockPanel()
{
    // The docked window goes after this part of the panel: its notices
    // must not reach it.
    if (fClient) disconnect(fClient, nullptr, this, nullptr);
}

void TDockPanel::Retranslate()
{
    PanelDockResize();
}

bool TDockPanel::Docks(const QWidget* w) const
{
    return w && w->parentWidget() == fDockSite;
}

void TDockPanel::DockSpectrumWindow(TSpectrumWindow* s)
{
    if (!s) return;
    s->SetDockHost(this);
    if (s->parentWidget() != fDockSite) {
        // A hidden window stays hidden in the panel until it is asked for.
        const bool wasHidden = s->isHidden();
        fDockSite->addDockWidget(Qt::RightDockWidgetArea, s);
        if (wasHidden) s->hide();
    } else if (s->isFloating()) {
        s->setFloating(false);
    }
    if (fClient != s) {
        if (fClient) disconnect(fClient, nullptr, this, nullptr);
        fClient = s;
        connect(s, &QDockWidget::visibilityChanged, this, [this](bool) {
            SyncDockSite();
            emit clientChanged();
        });
        connect(s, &QDockWidget::topLevelChanged, this, [this, s](bool floating) {
            SyncDockSite();
            // Docked back: the panel opens to take it.
            if (floating) PanelDockUnDock(s);
            else PanelDockAutoSize(s, false);
        });
    }
}

void TDockPanel::ReleaseClient()
{
    // Docked or floating, the spectrum window is a child of the dock site
    // while it belongs to whoever created it: give it back before the
    // panel's children go, so it is destroyed once, by its owner.
    TSpectrumWindow* s = fClient;
    if (!s || s->parentWidget() != fDockSite) return;
    disconnect(s, nullptr, this, nullptr);
    s->SetDockHost(nullptr);
    s->hide();
    fDockSite->removeDockWidget(s);
    s->setParent(nullptr);
}

bool TDockPanel::HasVisibleDockedClient() const
{
    const TSpectrumWindow* s = fClient;
    return s && s->parentWidget() == fDockSite && !s->isFloating() && !s->isHidden();
}

void TDockPanel::SyncDockSite()
{
    fDockSite->setVisible(HasVisibleDockedClient());
    PanelDockResize();
}

int TDockPanel::PanelDockLimit() const
{
    // The time chart keeps the larger part of the tab, whatever the window's
    // size: a docked window takes at most this share of it.
    const int room = fSplitter->width();
    if (room <= 0) return QWIDGETSIZE_MAX;
    // Two fifths of an 800 pixel screen leave the chart a plot too narrow
    // to read beside its axes and legend: there the panel gives way.
    const int share = std::min(room * MaxPercent / 100, std::max(room - ChartMinimumWidth, room * MinPercent / 100));
    return std::max(int(CollapsedWidth), share);
}

void TDockPanel::ShowWidth(int width)
{
    width = std::clamp(width, int(CollapsedWidth), std::max(int(CollapsedWidth), PanelDockLimit()));
    fPanelDockCurrent = width;
    const QList<int> sizes = fSplitter->sizes();
    int total = 0;
    for (int v : sizes) total += v;
    if (total <= 0) total = std::max(fSplitter->width(), width + 100);
    fSplitter->setSizes({std::max(total - width, 1), width});
    PanelDockResize();
}

void TDockPanel::SetPanelDockWidth(int width)
{
    ShowWidth(width);
    if (fPanelDockCurrent > 10) fPanelDockWidth = std::max(width, fPanelDockCurrent);
}

void TDockPanel::RememberOpenWidth()
{
    const int w = fPanelDockCurrent;
    if (w <= 10) return;
    // Held narrower by its share of a small window, the panel keeps the
    // wider width it opens to.
    if (w >= PanelDockLimit() && fPanelDockWidth > w) return;
    fPanelDockWidth = w;
}

void TDockPanel::FitToSplitter()
{
    const int limit = PanelDockLimit();
    const int w = fPanelDockCurrent;
    if (w > limit) {
        ShowWidth(w);
    } else if (w > CollapsedWidth && w < fPanelDockWidth && w < limit) {
        // The window grew again: so does the open panel, up to the width it
        // opens to.
        ShowWidth(std::min(fPanelDockWidth, limit));
    }
}

void TDockPanel::PanelDockClick()
{
    ShowWidth(CollapsedWidth);
}

void TDockPanel::OpenDock(QWidget*)
{
    if (!HasVisibleDockedClient() && PanelDockWidth() == CollapsedWidth)
        SetPanelDockWidth(std::max(fPanelDockWidth, int(DefaultWidth)));
}

void TDockPanel::CloseDock(QWidget*)
{
    SetDockDropHover(false);
    if (HasVisibleDockedClient()) return;
    RememberOpenWidth();
    ShowWidth(CollapsedWidth);
}

QRect TDockPanel::PanelDockScreenRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void TDockPanel::SetDockDropHover(bool on)
{
    if (on == fDockDropHover) return;
    fDockDropHover = on;
    // The hint lights up while a drop would dock the window.
    LabelDock->setAutoFillBackground(on);
    QPalette pal = LabelDock->palette();
    pal.setColor(QPalette::Window, on ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    pal.setColor(QPalette::WindowText,
                 on ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText));
    LabelDock->setPalette(pal);
}

void TDockPanel::DockDragMove(QWidget* client, const QPoint& globalPos)
{
    const bool over = client && client == fClient && PanelDockWidth() > CollapsedWidth && isVisible() &&
                      !HasVisibleDockedClient() && PanelDockScreenRect().contains(globalPos);
    SetDockDropHover(over);
}

bool TDockPanel::DockDrop(QWidget* client, const QPoint& globalPos)
{
    SetDockDropHover(false);
    TSpectrumWindow* s = fClient;
    if (!s || client != s || !s->isFloating()) return false;
    // The panel's own dock site is hidden while empty, so Qt's drag never
    // finds it; a drop anywhere on the open panel docks the window.
    if (PanelDockWidth() <= CollapsedWidth || !isVisible()) return false;
    if (!PanelDockScreenRect().contains(globalPos)) return false;
    DockSpectrumWindow(s);
    SyncDockSite();
    PanelDockAutoSize(s, false);
    return !s->isFloating();
}

void TDockPanel::PanelDockResize()
{
    const int w = PanelDockWidth();
    const bool empty = !HasVisibleDockedClient();
    LabelDock->setText(Tr("Drop window here or double click to minimize!"));
    LabelDock->setVisible(w > CollapsedWidth && empty);
    fDockSite->setVisible(!empty);
    update();
}

void TDockPanel::PanelDockUnDock(QWidget* client)
{
    PanelDockAutoSize(client, false);
}

void TDockPanel::PanelDockAutoSize(QWidget* client, bool isClosing)
{
    auto* dock = qobject_cast<QDockWidget*>(client);
    const bool docked = dock && !dock->isFloating() && dock->parentWidget() == fDockSite;
    if (docked) {
        if (isClosing) {
            const int visibleClients = HasVisibleDockedClient() ? 1 : 0;
            if (PanelDockWidth() > CollapsedWidth && visibleClients < 2) {
                RememberOpenWidth();
                ShowWidth(CollapsedWidth);
                LabelDock->hide();
            }
        } else {
            ShowWidth(fPanelDockWidth);
        }
    }
    update();
    emit clientChanged();
}

bool TDockPanel::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == this || watched == LabelDock) && event->type() == QEvent::MouseButtonDblClick) {
        PanelDockClick();
        return true;
    }
    if (watched == this && event->type() == QEvent::Resize) PanelDockResize();
    if (watched == fSplitter && event->type() == QEvent::Resize) {
        // The splitter keeps the panel within its share when the window or
        // the splitter's handle changes it.
        setMaximumWidth(PanelDockLimit());
        // Once the splitter has laid out its new width, the panel fits its
        // share again.
        QTimer::singleShot(0, this, [this] { FitToSplitter(); });
    }
    return QFrame::eventFilter(watched, event);
}
