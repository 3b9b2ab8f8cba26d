/*
 * Finds out whether a compositing manager runs by asking the X server who owns its selection.
 * isActive() waits for the reply, while Pending sends the question in its constructor and collects
 * the reply in answer(). In both, an application without an X11 display counts as composited, and
 * a selection with no owner as not.
 */
#include "platform/qt/DesktopCompositing.hpp"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace velmora {

bool DesktopCompositing::isActive() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return true;
    return isActive(x11->display());
}

bool DesktopCompositing::isActive(_XDisplay* display) {
    if (!display) return true;
    const Atom atom = selection(display);
    return atom != 0 && XGetSelectionOwner(display, atom) != 0;
}

std::uint32_t DesktopCompositing::selection(_XDisplay* display) {
    if (!display) return 0;
    // Xlib keeps the atoms it has interned: only the first ask goes to the server.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    // False lets the server create the atom when no client has named it yet, so a missing manager
    // shows as a selection without an owner, not as atom 0.
    return static_cast<std::uint32_t>(XInternAtom(display, name.c_str(), False));
}

DesktopCompositing::Pending::Pending() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !x11->connection()) return;
    send(x11->connection(), selection(x11->display()));
}

DesktopCompositing::Pending::Pending(xcb_connection_t* connection, std::uint32_t selection) {
    send(connection, selection);
}

void DesktopCompositing::Pending::send(xcb_connection_t* connection, std::uint32_t selection) {
    if (connection == nullptr) return;
    if (selection == 0) {
        answer_ = false;
        return;
    }
    const xcb_get_selection_owner_cookie_t cookie = xcb_get_selection_owner(connection, selection);
    // Sent now, not when the connection is next flushed: the answer is to be in before it is read.
    xcb_flush(connection);
    connection_ = connection;
    sequence_ = cookie.sequence;
    waiting_ = true;
}

DesktopCompositing::Pending::~Pending() {
    // A reply nobody collects would stay queued in xcb for as long as the connection lives.
    if (waiting_) xcb_discard_reply(connection_, sequence_);
}

bool DesktopCompositing::Pending::answer() {
    if (!waiting_) return answer_;
    // Cleared first, since the reply can be taken only once: later calls return answer_, and the
    // destructor has nothing to discard.
    waiting_ = false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner_cookie_t{sequence_}, nullptr);
    // A failed request gives a null reply and counts as no manager; free() accepts null.
    answer_ = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return answer_;
}

} // namespace velmora
