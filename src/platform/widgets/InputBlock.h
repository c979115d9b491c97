#pragma once
// Keeps the user's input away from some windows of the program while another
// window of it waits: what a modal window does, without the window system
// being asked to activate the waiting window. On X11 Qt asks for every modal
// window it shows to be activated, and so takes the keyboard from whatever
// program the user is typing in; a window the program raises on its own
// while another program is active uses this instead, shown without
// activation. A click on a blocked window brings the waiting window forward
// and activates it: the user has turned to the program. The waiting window's
// own actions (a shortcut added to it) are never blocked.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TInputBlock : public QObject {
public:
    // Blocks the given windows; with none given, every visible top-level
    // window of the program but the waiting one. Windows shown later (a
    // question asked meanwhile) are not blocked.
    explicit TInputBlock(QWidget& waiting, const QList<QWidget*>& blocked = {});
    ~TInputBlock() override;
    TInputBlock(const TInputBlock&) = delete;
    TInputBlock& operator=(const TInputBlock&) = delete;

    bool Blocks(const QWidget* widget) const;

    // Input to this part of a blocked window goes through (a menu bar whose
    // commands the waiting work has disabled but the one to quit).
    void LetThrough(QWidget* part);
    // The window manager's close button of a blocked window reaches it
    // (a window that asks what to do with the waiting work).
    void LetCloseRequestsThrough() { m_closesPass = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Passes(const QWidget* widget) const;

    QPointer<QWidget> m_waiting;
    QList<QPointer<QWidget>> m_blocked;
    QList<QPointer<QWidget>> m_passing;
    bool m_closesPass = false;
};
