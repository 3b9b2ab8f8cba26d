/*
 * Turns the environment and a set of probed facts into the startup choices for the clipboard and
 * for Qt's platform, plus the texts that explain a refusal. Nothing here opens a display: callers
 * pass in whether each one answers, and the functions work from their arguments alone. A non-empty
 * QT_QPA_PLATFORM takes precedence over the session's kind, both when requesting a platform and
 * when deciding whether to refuse the launch.
 */
#include "app/shell/DesktopSession.hpp"

#include <array>
#include <string_view>

namespace velmora {

namespace {

std::optional<std::string> nonEmpty(const DesktopSession::Environment& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// The platform names of a QT_QPA_PLATFORM list ("wayland;xcb", "offscreen:fontengine=…").
std::vector<std::string> platformNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound is inclusive so that the last entry ends the loop by moving start past the size.
    // For "wayland;xcb" (size 11) the ends are 7 and 11, and start goes 0, 8, 12. Empty entries,
    // as after a trailing semicolon, are dropped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        std::string entry = list.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) names.push_back(std::move(entry));
        start = end + 1;
    }
    return names;
}

// Whether a Qt platform can open its windows with what the session offers. A platform this
// program does not know is taken at its word.
bool platformCanStart(std::string_view name, const DesktopSession::Facts& facts) {
    if (name == "xcb") return facts.xDisplayReachable;
    // The prefix test also covers variants such as "wayland-egl".
    if (name.starts_with("wayland")) return facts.waylandDisplayReachable;
    return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

DesktopSession::Kind DesktopSession::kind(const Environment& environment) {
    // Wayland is tested before DISPLAY because a Wayland session with XWayland sets both. The
    // session type alone is enough, since WAYLAND_DISPLAY may be unset while the default socket is
    // in use.
    if (nonEmpty(environment, "WAYLAND_DISPLAY") || nonEmpty(environment, "XDG_SESSION_TYPE") == "wayland") {
        return Kind::wayland;
    }
    if (nonEmpty(environment, "DISPLAY")) return Kind::x11;
    return Kind::none;
}

// The native Wayland clipboard comes before X11. An empty list means the clipboard cannot be
// watched, and noClipboardReason puts that into words.
std::vector<DesktopSession::Clipboard> DesktopSession::clipboardChoices(const Facts& facts) {
    std::vector<Clipboard> choices;
    if (facts.waylandDisplayReachable && facts.clipboardManagerProtocol) choices.push_back(Clipboard::wayland);
    if (facts.xDisplayReachable) choices.push_back(Clipboard::x11);
    return choices;
}

// Expects facts for which clipboardChoices came back empty: a reachable Wayland display is then
// taken to lack the protocol, without testing for it again.
std::string DesktopSession::noClipboardReason(const Facts& facts) {
    switch (facts.kind) {
    case Kind::wayland:
        if (!facts.waylandDisplayReachable) return "the Wayland compositor does not answer and there is no X display";
        return "the Wayland compositor offers no clipboard-manager protocol and there is no X display (XWayland)";
    case Kind::x11:
        return "the X display does not answer";
    case Kind::none:
        break;
    }
    return "there is no display";
}

std::string DesktopSession::clipboardLogLine(Clipboard clipboard, const std::string& protocolName) {
    if (clipboard == Clipboard::x11) return "Clipboard: X11";
    return "Clipboard: Wayland (" + protocolName + ")";
}

std::string DesktopSession::noClipboardLogLine(const std::string& reason) { return "Clipboard: none (" + reason + ")"; }

const std::string& DesktopSession::noClipboardTitle() {
    static const std::string title = "This desktop gives programs no way to watch the clipboard";
    return title;
}

const std::string& DesktopSession::noClipboardMessage() {
    static const std::string message = "New copies aren't saved and clips can't be put back on the clipboard. Velmora "
                                       "works on KDE Plasma, sway, Hyprland and other wlroots desktops, on GNOME with "
                                       "XWayland, and in any X11 session.";
    return message;
}

const std::string& DesktopSession::waylandShortcutAdvice() {
    static const std::string advice =
        "On Wayland, programs can't take global shortcuts: bind \"velmora --show\" (and \"velmora --paste-slot 1\" "
        "… \"velmora --paste-stack\") in your desktop's keyboard shortcut settings.";
    return advice;
}

// A nullopt leaves the platform choice to the user's own setting or to Qt. In a Wayland session
// "wayland;xcb" lets Qt fall back to X, while "xcb" alone is asked for when only the X display
// answers.
std::optional<std::string> DesktopSession::qtPlatformRequest(const Environment& environment, const Facts& facts) {
    if (nonEmpty(environment, "QT_QPA_PLATFORM")) return std::nullopt;
    if (facts.kind == Kind::wayland && facts.waylandDisplayReachable) return "wayland;xcb";
    if (facts.kind == Kind::wayland && facts.xDisplayReachable) return "xcb";
    return std::nullopt;
}

std::optional<std::string> DesktopSession::launchRefusal(const Environment& environment, const Facts& facts) {
    const auto requested = nonEmpty(environment, "QT_QPA_PLATFORM");
    // These defaults stand in for the list Qt will try; keep them in line with qtPlatformRequest,
    // or a launch could be refused that would have worked.
    std::vector<std::string> names{"xcb"};
    if (requested) {
        names = platformNames(*requested);
    } else if (facts.kind == Kind::wayland) {
        names = {"wayland", "xcb"};
    }
    // One workable platform is enough: with "wayland;xcb" and only X reachable, the first name
    // fails, the second passes and the launch goes ahead. Past this loop no listed platform can
    // start, and the rest only picks the message.
    for (const auto& name : names) {
        if (platformCanStart(name, facts)) return std::nullopt;
    }
    const auto display = nonEmpty(environment, "DISPLAY");
    const auto wayland = nonEmpty(environment, "WAYLAND_DISPLAY");
    const bool triesX = std::find(names.begin(), names.end(), "xcb") != names.end();
    const bool triesWayland = std::any_of(names.begin(), names.end(),
                                          [](const std::string& name) { return name.starts_with("wayland"); });
    if (triesX && !triesWayland && !display && wayland) {
        // Qt was told to use X alone in a Wayland session without XWayland: the X display is missing.
        std::string refusal = "Qt's xcb platform needs an X display and DISPLAY is not set (this Wayland session "
                              "has no XWayland), so Velmora's windows cannot open";
        if (requested) refusal += " with QT_QPA_PLATFORM=" + quoted(*requested);
        return refusal + ". Start Velmora without QT_QPA_PLATFORM, or turn on XWayland.";
    }
    // The kind is tested too, because a session known as Wayland by its type alone has neither
    // variable set, yet does have a default display to name below.
    if (!display && !wayland && facts.kind == Kind::none) {
        return "there is no display to open Velmora's windows on (neither DISPLAY nor WAYLAND_DISPLAY is set). Start "
               "Velmora from a desktop session, or through scripts/with-session for a virtual one.";
    }
    // Names the variables that are set, so the user sees which display failed, for example
    // WAYLAND_DISPLAY="wayland-0" and DISPLAY=":0".
    std::string named;
    if (wayland) named = "WAYLAND_DISPLAY=" + quoted(*wayland);
    if (display) named += (named.empty() ? "" : " and ") + std::string("DISPLAY=") + quoted(*display);
    if (named.empty()) named = "the Wayland session's default display";
    std::string refusal = "the display (" + named + ") does not answer, so Velmora's windows cannot open";
    if (requested) refusal += " with QT_QPA_PLATFORM=" + quoted(*requested);
    return refusal + ". Start Velmora from a running desktop session.";
}

} // namespace velmora
