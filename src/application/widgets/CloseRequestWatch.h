#pragma once
// The window manager's close button of a window that a modal window blocks.
//
// While the Pellix download's progress window is modal to the main window,
// Qt drops a close request for the main window before the window sees it:
// the button would do nothing, without a word. Under X11 this watch sees
// the request (WM_DELETE_WINDOW) first: when wanted() says the request is
// the watch's, it is taken and handle() runs from the event loop (never
// inside the window system's event); otherwise it goes on to Qt as before.
// On other window systems the watch does nothing.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class TCloseRequestWatch : public QAbstractNativeEventFilter {
public:
    // wanted must not open a window; handle may.
    TCloseRequestWatch(QWidget& window, std::function<bool()> wanted, std::function<void()> handle);
    ~TCloseRequestWatch() override;
    TCloseRequestWatch(const TCloseRequestWatch&) = delete;
    TCloseRequestWatch& operator=(const TCloseRequestWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::function<bool()> m_wanted;
    std::function<void()> m_handle;
    std::uint32_t m_protocols = 0;
    std::uint32_t m_delete = 0;
    bool m_installed = false;
};
