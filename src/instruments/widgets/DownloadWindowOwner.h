#pragma once
// The download progress windows belong to the program's main window while
// they show: the main window takes no input meanwhile (a key typed into it
// goes nowhere), and they are never on top of other programs.
//
// One way of blocking, whether or not the program is active: the window is
// shown without modality and without activation (a modal window would be
// activated by the window system and take the keyboard of whatever program
// the user types in; the Wearix window comes up again for each stream), and
// the main window's input is blocked instead. Quitting stays in reach, as
// the window asks what to do with the download: its close button, its menu
// bar (where the download leaves only Exit enabled) and the progress
// window's own shortcuts.
//
// They are created without a parent (the program's start-up owns them), so
// they borrow the main window as parent for the time they show and give it
// back when hidden: the main window never destroys them.

#include "InputBlock.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <memory>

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

    // Before show(): blocks the owner's input.
    void Attach()
    {
        QWidget* owner = Owner();
        if (owner && !m_window.parentWidget()) {
            const Qt::WindowFlags flags = m_window.windowFlags();
            m_window.setParent(owner, flags);
            m_borrowed = true;
        }
        m_block.reset();
        m_window.setWindowModality(Qt::NonModal);
        if (!owner) return;
        m_block = std::make_unique<TInputBlock>(m_window, QList<QWidget*>{owner});
        m_block->LetCloseRequestsThrough();
        if (auto* main = qobject_cast<QMainWindow*>(owner)) m_block->LetThrough(main->menuWidget());
    }

    // The owner's input is blocked.
    bool BlocksOwner() const { return bool(m_block); }

    // After hide(): the borrowed parent is given back.
    void Detach()
    {
        m_block.reset();
        if (!m_borrowed) return;
        m_borrowed = false;
        const Qt::WindowFlags flags = m_window.windowFlags();
        m_window.setParent(nullptr, flags);
    }

private:
    QWidget& m_window;
    QPointer<QWidget> m_explicit;
    bool m_borrowed = false;
    std::unique_ptr<TInputBlock> m_block;
};
