#include "app/shell/views/X11PasteTargetWindows.hpp"

#include "platform/foundation/Logger.hpp"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velmora {

namespace {

// The source indication of a pager: the window manager honours it without its focus-stealing rules.
constexpr std::uint32_t pagerSourceIndication = 2;
// As many values as a window id or a process id can sensibly come with; a longer property is not read.
constexpr std::uint32_t cardinalWords = 17;
// WM_CLASS as Xlib's XGetClassHint reads it: up to BUFSIZ bytes.
constexpr std::uint32_t classWords = 2048;
// The applications kept worked out: the windows a person moves between in a while.
constexpr std::size_t resolvedKept = 16;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

PropertyReply propertyReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return reply;
}

// The first value of a format-32 property of at most `cardinalWords` values.
std::optional<std::uint32_t> firstCardinal(const PropertyReply& reply) {
    if (!reply || reply->format != 32 || reply->bytes_after > 0 || reply->value_len == 0) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// The two texts of WM_CLASS, as XGetClassHint splits them: the instance up to the first NUL, the
// class after it (empty without one).
void readClass(const PropertyReply& reply, PasteTargetWindow& target) {
    if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return;
    const auto length = static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(reply.get())));
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    const auto end = value.find('\0');
    target.instanceName = std::string(value.substr(0, end));
    if (end == std::string_view::npos) return;
    const auto rest = value.substr(end + 1);
    target.className = std::string(rest.substr(0, rest.find('\0')));
}

// The requests for a window's process, WM_CLASS, type, state and whether it is shown, sent together.
struct FactRequests {
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t state;
    xcb_get_window_attributes_cookie_t attributes;
};

FactRequests askFacts(xcb_connection_t* connection, std::uint32_t window, std::uint32_t wmPid,
                      std::uint32_t windowType, std::uint32_t windowState) {
    return {xcb_get_property(connection, 0, window, wmPid, XCB_GET_PROPERTY_TYPE_ANY, 0, cardinalWords),
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, classWords),
            xcb_get_property(connection, 0, window, windowType, XCB_ATOM_ATOM, 0, cardinalWords),
            xcb_get_property(connection, 0, window, windowState, XCB_ATOM_ATOM, 0, cardinalWords),
            xcb_get_window_attributes(connection, window)};
}

void discard(xcb_connection_t* connection, const FactRequests& requests) {
    xcb_discard_reply(connection, requests.pid.sequence);
    xcb_discard_reply(connection, requests.wmClass.sequence);
    xcb_discard_reply(connection, requests.type.sequence);
    xcb_discard_reply(connection, requests.state.sequence);
    xcb_discard_reply(connection, requests.attributes.sequence);
}

// Whether a format-32 list of atoms (at most `cardinalWords` of them) holds `atom`.
bool holdsAtom(const PropertyReply& reply, std::uint32_t atom) {
    if (!reply || reply->format != 32 || atom == XCB_ATOM_NONE) return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::find(atoms, atoms + reply->value_len, atom) != atoms + reply->value_len;
}

// Whether the window is mapped and all its parents are (a minimised window's frame is unmapped).
bool isViewable(xcb_connection_t* connection, xcb_get_window_attributes_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* attributes = xcb_get_window_attributes_reply(connection, cookie, &error);
    std::free(error);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::uint32_t internAtomReply(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_intern_atom_reply(connection, cookie, &error);
    std::free(error);
    const std::uint32_t atom = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

std::unique_ptr<X11PasteTargetWindows> X11PasteTargetWindows::open(DesktopEntryResolver resolver,
                                                                   const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        Logger("App").error("The window to paste into cannot be read: the display {} cannot be opened",
                            {pub(displayName != nullptr ? displayName : "named by $DISPLAY")});
        return nullptr;
    }
    return onConnection(std::move(resolver), connection, screenNumber, true);
}

std::unique_ptr<X11PasteTargetWindows> X11PasteTargetWindows::forApplication(DesktopEntryResolver resolver) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr) {
        Logger("App").error("The window to paste into cannot be read: the application has no X11 connection");
        return nullptr;
    }
    return onConnection(std::move(resolver), x11->connection(), DefaultScreen(x11->display()), false);
}

std::unique_ptr<X11PasteTargetWindows> X11PasteTargetWindows::onConnection(DesktopEntryResolver resolver,
                                                                           xcb_connection_t* connection,
                                                                           int screenNumber, bool owned) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        if (owned) xcb_disconnect(connection);
        Logger("App").error("The window to paste into cannot be read: the display has no screen {}", {pub(screenNumber)});
        return nullptr;
    }
    const std::uint32_t root = screens.data->root;
    const auto intern = [connection](std::string_view name) {
        return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    };
    const auto activeCookie = intern("_NET_ACTIVE_WINDOW");
    const auto pidCookie = intern("_NET_WM_PID");
    const auto typeCookie = intern("_NET_WM_WINDOW_TYPE");
    const auto desktopCookie = intern("_NET_WM_WINDOW_TYPE_DESKTOP");
    const auto dockCookie = intern("_NET_WM_WINDOW_TYPE_DOCK");
    const auto stateCookie = intern("_NET_WM_STATE");
    const auto hiddenCookie = intern("_NET_WM_STATE_HIDDEN");
    Atoms atoms;
    atoms.activeWindow = internAtomReply(connection, activeCookie);
    atoms.wmPid = internAtomReply(connection, pidCookie);
    atoms.windowType = internAtomReply(connection, typeCookie);
    atoms.typeDesktop = internAtomReply(connection, desktopCookie);
    atoms.typeDock = internAtomReply(connection, dockCookie);
    atoms.windowState = internAtomReply(connection, stateCookie);
    atoms.stateHidden = internAtomReply(connection, hiddenCookie);
    return std::unique_ptr<X11PasteTargetWindows>(
        new X11PasteTargetWindows(std::move(resolver), connection, owned, root, atoms));
}

X11PasteTargetWindows::X11PasteTargetWindows(DesktopEntryResolver resolver, xcb_connection_t* connection, bool owned,
                                             std::uint32_t root, Atoms atoms)
    : resolver_(std::move(resolver)), connection_(connection), ownsConnection_(owned), root_(root), atoms_(atoms) {}

X11PasteTargetWindows::~X11PasteTargetWindows() {
    if (ownsConnection_) xcb_disconnect(connection_);
}

void X11PasteTargetWindows::dropQueuedEvents() {
    // The events of the application's connection are Qt's to read.
    if (!ownsConnection_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

std::optional<PasteTargetWindow> X11PasteTargetWindows::activeWindow() {
    if (xcb_connection_has_error(connection_) != 0) return std::nullopt;
    dropQueuedEvents();
    // The window in front is most often the one found last time: its facts go in the same
    // round trip, and are asked again for another window only.
    const auto activeRequest = xcb_get_property(connection_, 0, root_, atoms_.activeWindow, XCB_GET_PROPERTY_TYPE_ANY,
                                                0, cardinalWords);
    std::optional<FactRequests> guessed;
    if (lastWindow_ != 0) guessed = askFacts(connection_, lastWindow_, atoms_.wmPid, atoms_.windowType, atoms_.windowState);
    const auto active = firstCardinal(propertyReply(connection_, activeRequest));
    if (!active || *active == XCB_WINDOW_NONE) {
        if (guessed) discard(connection_, *guessed);
        lastWindow_ = 0;
        return std::nullopt;
    }
    FactRequests requests{};
    if (guessed && *active == lastWindow_) {
        requests = *guessed;
    } else {
        if (guessed) discard(connection_, *guessed);
        requests = askFacts(connection_, *active, atoms_.wmPid, atoms_.windowType, atoms_.windowState);
    }
    lastWindow_ = *active;

    PasteTargetWindow target;
    target.windowID = *active;
    if (const auto pid = firstCardinal(propertyReply(connection_, requests.pid)); pid && *pid > 0 && *pid < 1u << 22) {
        target.pid = static_cast<int>(*pid);
    }
    readClass(propertyReply(connection_, requests.wmClass), target);
    if (target.pid || !target.instanceName.empty() || !target.className.empty()) target.bundleID = bundleIDOf(target);
    // A desktop or a panel can hold the keyboard, and a window manager may go on naming a window
    // the user has minimised: neither is a window to type a paste into.
    const auto type = propertyReply(connection_, requests.type);
    if (holdsAtom(type, atoms_.typeDesktop)) {
        target.role = PasteWindowRole::desktop;
    } else if (holdsAtom(type, atoms_.typeDock)) {
        target.role = PasteWindowRole::dock;
    }
    const bool viewable = isViewable(connection_, requests.attributes);
    target.hidden = !viewable || holdsAtom(propertyReply(connection_, requests.state), atoms_.stateHidden);
    return target;
}

std::optional<std::string> X11PasteTargetWindows::bundleIDOf(const PasteTargetWindow& window) {
    // A process keeps the environment it was started with, and the desktop entries are read once:
    // the same window of the same process under the same WM_CLASS is the same application.
    const auto same = std::find_if(resolved_.begin(), resolved_.end(),
                                   [&window](const Resolved& resolved) { return resolved.facts == window; });
    if (same != resolved_.end()) return same->bundleID;
    auto bundleID = resolver_.resolve(window.pid, window.instanceName, window.className).bundleID;
    if (resolved_.size() >= resolvedKept) resolved_.erase(resolved_.begin());
    resolved_.push_back({window, bundleID});
    return bundleID;
}

bool X11PasteTargetWindows::isAlive(const PasteTargetWindow& window) {
    if (xcb_connection_has_error(connection_) != 0) return false;
    dropQueuedEvents();
    xcb_generic_error_t* error = nullptr;
    auto* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, static_cast<std::uint32_t>(window.windowID)), &error);
    std::free(error);
    const bool alive = attributes != nullptr;
    std::free(attributes);
    return alive;
}

bool X11PasteTargetWindows::isPutAway(const PasteTargetWindow& window) {
    if (xcb_connection_has_error(connection_) != 0) return false;
    dropQueuedEvents();
    const auto id = static_cast<std::uint32_t>(window.windowID);
    const auto state = xcb_get_property(connection_, 0, id, atoms_.windowState, XCB_ATOM_ATOM, 0, cardinalWords);
    const auto attributes = xcb_get_window_attributes(connection_, id);
    const bool hidden = holdsAtom(propertyReply(connection_, state), atoms_.stateHidden);
    return !isViewable(connection_, attributes) || hidden;
}

bool X11PasteTargetWindows::activate(const PasteTargetWindow& window) {
    if (xcb_connection_has_error(connection_) != 0) return false;
    dropQueuedEvents();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<std::uint32_t>(window.windowID);
    event.type = atoms_.activeWindow;
    event.data.data32[0] = pagerSourceIndication;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    return xcb_flush(connection_) > 0;
}

} // namespace velmora
