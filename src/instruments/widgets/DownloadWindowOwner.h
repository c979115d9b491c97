#pragma once
// The download progress windows belong to the program's main window while
// they show: modal to it alone (another program keeps its keyboard, and a
// key typed into the blocked main window goes nowhere), never on top of
// other programs, and never activated by being shown.
//
// They are created without a parent (the program's start-up owns them), so
// they borrow the main window as parent for the time they show and give it
// back when hidden: the main window never destroys them.

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

class TDownloadWindowOwner {
public:
    // The window is set up once: shown without activation.
    explicit TDownloadWindowOwner(QWidget& window) : m_window(window)
    {
        m_window.setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }

    // An explicit owner; otherwise the application's visible main window.
    void SetOwner(QWidget* owner) { m_explicit = owner; }

    QWidget* Owner() const
    {
        if (m_explicit) return m_explicit;
        if (m_window.parentWidget()) return m_window.parentWidget()->window();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &m_window && w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
        return nullptr;
    }

    // Before show(): modal to the owner only.
    void Attach()
    {
        QWidget* owner = Owner();
        if (owner && !m_window.parentWidget()) {
            const Qt::WindowFlags flags = m_window.windowFlags();
            m_window.setParent(owner, flags);
            m_borrowed = true;
        }
        m_window.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    }

    // After hide(): the borrowed parent is given back.
    void Detach()
    {
        if (!m_borrowed) return;
        m_borrowed = false;
        const Qt::WindowFlags flags = m_window.windowFlags();
        m_window.setParent(nullptr, flags);
    }

private:
    QWidget& m_window;
    QPointer<QWidget> m_explicit;
    bool m_borrowed = false;
};
