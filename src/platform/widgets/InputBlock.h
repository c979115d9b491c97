#pragma once
// Keeps the user's input away from some windows of the program while another
// window of it waits: what a modal window does, without the window system
// being asked to activate the waiting window. On X11 Qt asks for every modal
// window it shows to be activated, and so takes the keyboard from whatever
// program the user is typing in; a window the program raises on its own
// while another program is active uses this instead, shown without
// activation. A click on a blocked window brings the waiting window forward
// and activates it: the user has turned to the program.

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_waiting;
    QList<QPointer<QWidget>> m_blocked;
};
