/*
 * Watches the X event stream for the window manager's delete-window message aimed at one window,
 * and lets a callback claim that message before Qt handles it. serverAtoms looks up the two atoms
 * that identify the message on the current X connection.
 */
#include "platform/windowsystemclose.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace quorvel {

WindowSystemCloseFilter::WindowSystemCloseFilter(const QWidget& window, Atoms atoms, std::function<bool()> take)
    : window_(window), atoms_(atoms), take_(std::move(take))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool WindowSystemCloseFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event another client sent, as a window manager sends this one.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    // This is zero while the widget has no native window yet, so no message can be meant for it.
    const WId own = window_.internalWinId();
    // Format 32 makes the data 32-bit words; the first word holds the protocol being invoked.
    if (own == 0 || client->window != own || client->format != 32 || client->type != atoms_.wmProtocols
        || client->data.data32[0] != atoms_.wmDeleteWindow)
        return false;
    return take_();
}

std::optional<WindowSystemCloseFilter::Atoms> WindowSystemCloseFilter::serverAtoms()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // Both requests go out before either reply is awaited, so the server is waited on once;
    // passing 0 for only_if_exists creates the atoms if they are absent.
    auto intern = [connection](std::string_view name) { return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()); };
    const xcb_intern_atom_cookie_t cookies[] = {intern("WM_PROTOCOLS"), intern("WM_DELETE_WINDOW")};
    constexpr std::uint32_t none = XCB_ATOM_NONE;
    std::uint32_t found[2] = {};
    for (int i = 0; i < 2; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        found[i] = reply ? reply->atom : none;
        // xcb allocates replies with malloc, so they are freed with free; a failed request gives a
        // null reply, which is counted as none.
        std::free(reply);
    }
    if (found[0] == none || found[1] == none)
        return std::nullopt;
    return Atoms{found[0], found[1]};
}

} // namespace quorvel
