/*
 * Gathers the session's facts over short-lived native connections. The X display is tried whenever
 * DISPLAY is set and not empty, whatever the session kind; the compositor only in a Wayland
 * session, where the registry listener records the preferred clipboard protocol in a RegistryScan
 * on the stack.
 */
#include "app/shell/views/DesktopSessionProbe.hpp"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

namespace velmora {

namespace {

// The clipboard-manager protocols, preferred first: the standard one, then wlroots' own.
constexpr const char* clipboardManagerInterfaces[] = {"ext_data_control_manager_v1", "zwlr_data_control_manager_v1"};

struct RegistryScan {
    int best = -1; // index into clipboardManagerInterfaces
};

// Called once per announced global, in the compositor's order, so the lowest index wins rather
// than the first match. If the wlroots protocol comes first, best goes from -1 to 1 and then to 0
// when the standard one follows.
void announced(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* scan = static_cast<RegistryScan*>(data);
    for (int index = 0; index < static_cast<int>(std::size(clipboardManagerInterfaces)); ++index) {
        if (std::strcmp(interface, clipboardManagerInterfaces[index]) != 0) continue;
        if (scan->best < 0 || index < scan->best) scan->best = index;
    }
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{announced, withdrawn};

} // namespace

bool DesktopSessionProbe::xDisplayAnswers(const char* displayName) {
    // xcb_connect returns an object even when it fails, so failure is read from the error state
    // and the object is released in both cases.
    xcb_connection_t* connection = xcb_connect(displayName, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

DesktopSession::Facts DesktopSessionProbe::probe(const DesktopSession::Environment& environment) {
    DesktopSession::Facts facts;
    facts.kind = DesktopSession::kind(environment);
    const auto display = environment.find("DISPLAY");
    if (display != environment.end() && !display->second.empty()) {
        facts.xDisplayReachable = xDisplayAnswers(display->second.c_str());
    }
    if (facts.kind != DesktopSession::Kind::wayland) return facts;
    // nullptr: $WAYLAND_DISPLAY, or the session's default socket when it is not set.
    wl_display* compositor = wl_display_connect(nullptr);
    if (compositor == nullptr) return facts;
    facts.waylandDisplayReachable = true;
    RegistryScan scan;
    wl_registry* registry = wl_display_get_registry(compositor);
    wl_registry_add_listener(registry, &registryListener, &scan);
    // Blocks until the compositor has handled the registry request, so its announcements have
    // reached the scan by then. A failure takes back the reachable mark and leaves the protocol
    // unset.
    if (wl_display_roundtrip(compositor) < 0) facts.waylandDisplayReachable = false;
    wl_registry_destroy(registry);
    wl_display_disconnect(compositor);
    if (facts.waylandDisplayReachable && scan.best >= 0) facts.clipboardManagerProtocol = clipboardManagerInterfaces[scan.best];
    return facts;
}

} // namespace velmora
