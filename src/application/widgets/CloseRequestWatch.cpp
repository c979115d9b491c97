/*
 * Interns two atoms over Qt's X11 connection and installs itself as the application's native event
 * filter only when both exist; the destructor removes it again. nativeEventFilter picks out
 * WM_PROTOCOLS client messages that carry WM_DELETE_WINDOW for the watched window's own top level.
 * It asks wanted(), and on yes it swallows the event and queues handle() for the event loop.
 */
#include "CloseRequestWatch.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // With only_if_exists set the atom is not created; a name the server lacks comes back as
    // XCB_ATOM_NONE. The reply is the caller's to free.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

TCloseRequestWatch::TCloseRequestWatch(QWidget& window, std::function<bool()> wanted, std::function<void()> handle)
    : m_window(&window), m_wanted(std::move(wanted)), m_handle(std::move(handle))
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Without an X11 connection, m_installed stays false and the filter is never installed.
    if (!connection) return;
    m_protocols = InternAtom(connection, "WM_PROTOCOLS");
    m_delete = InternAtom(connection, "WM_DELETE_WINDOW");
    if (m_protocols == XCB_ATOM_NONE || m_delete == XCB_ATOM_NONE) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
}

TCloseRequestWatch::~TCloseRequestWatch()
{
    if (m_installed && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TCloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_window) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit of response_type marks an event sent by another client, as a window manager's
    // close request is; masking it keeps such events.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_delete) return false;
    // Only the window's own top level; its id exists once it is shown.
    if (!m_window->testAttribute(Qt::WA_WState_Created) || client->window != xcb_window_t(m_window->winId()))
        return false;
    if (!m_wanted || !m_wanted()) return false;
    // The window is the timer's context, so the call is dropped if the window is destroyed first.
    // The lambda holds its own copy of the handler.
    QTimer::singleShot(0, m_window.data(), [handle = m_handle] {
        if (handle) handle();
    });
    // Returning true keeps the request from Qt.
    return true;
}
