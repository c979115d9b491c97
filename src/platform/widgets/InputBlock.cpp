/*
 * Keeps user input away from chosen top-level windows through one event filter installed on the
 * whole application. The constructor records the windows to block as guarded pointers, so a window
 * deleted meanwhile simply drops out of the list, and the destructor removes the filter again.
 * eventFilter sorts each event into plain input, shortcuts, close requests and everything else,
 * and asks Blocks, which first lets through anything inside a part given to LetThrough and then
 * compares the widget's top-level window with the blocked list.
 */
#include "InputBlock.h"

#include <QAction>
#include <QApplication>
#include <QEvent>

TInputBlock::TInputBlock(QWidget& waiting, const QList<QWidget*>& blocked) : m_waiting(&waiting)
{
    if (blocked.isEmpty()) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &waiting && w->isVisible()) m_blocked << w;
    } else {
        for (QWidget* w : blocked)
            if (w && w != &waiting) m_blocked << w->window();
    }
    // On the application object the filter sees the events of every object in the program before
    // they are delivered.
    qApp->installEventFilter(this);
}

TInputBlock::~TInputBlock()
{
    // The application object may already be gone when the block is destroyed after it.
    if (qApp) qApp->removeEventFilter(this);
}

void TInputBlock::LetThrough(QWidget* part)
{
    if (part) m_passing << part;
}

bool TInputBlock::Passes(const QWidget* widget) const
{
    for (const QPointer<QWidget>& p : m_passing)
        if (p && widget && (widget == p || p->isAncestorOf(widget))) return true;
    return false;
}

bool TInputBlock::Blocks(const QWidget* widget) const
{
    if (!widget || Passes(widget)) return false;
    const QWidget* window = widget->window();
    for (const QPointer<QWidget>& b : m_blocked)
        if (b && b == window) return true;
    return false;
}

bool TInputBlock::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    case QEvent::Shortcut: {
        // A shortcut goes to its action, not to a widget: it counts for the
        // window that has the keyboard, unless the action is the waiting
        // window's own.
        if (auto* a = qobject_cast<QAction*>(watched); a && m_waiting && m_waiting->actions().contains(a))
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w ? Blocks(w) : Blocks(QApplication::activeWindow())) return true;
        return false;
    }
    case QEvent::Close:
        // The window manager's close button of a blocked window; the
        // program's own closing goes on.
        if (!m_closesPass && event->spontaneous() && Blocks(qobject_cast<QWidget*>(watched))) {
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
    // Only the plain input events listed above reach this point, and each is swallowed when it is
    // aimed at a blocked window.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!Blocks(w)) return false;
    // Only the press brings the waiting window forward, so one click raises it once, while its
    // release and any double click are just swallowed.
    if (event->type() == QEvent::MouseButtonPress && m_waiting) {
        m_waiting->raise();
        m_waiting->activateWindow();
    }
    return true;
}
