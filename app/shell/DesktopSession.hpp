#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the login session offers this program, and what follows from it: which clipboard
// Velmora watches, whether it may grab shortcuts or send keystrokes over X11, which Qt
// platform it asks for, and whether it can start at all. Pure: the facts are read by the
// probe in the views (DesktopSessionProbe) and handed in.
class DesktopSession {
public:
    DesktopSession() = delete;

    using Environment = std::map<std::string, std::string>;

    // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland: Wayland (XWayland's DISPLAY beside it
    // does not make it an X11 session). Else DISPLAY set: X11. Else none.
    enum class Kind { wayland, x11, none };
    static Kind kind(const Environment& environment);

    // What the probe found.
    struct Facts {
        Kind kind = Kind::none;
        // An X display answered (an X11 session's, or XWayland's).
        bool xDisplayReachable = false;
        // The Wayland compositor answered.
        bool waylandDisplayReachable = false;
        // The clipboard-manager protocol the compositor offers; none when it offers none.
        std::optional<std::string> clipboardManagerProtocol;
    };

    // The clipboard Velmora watches and writes.
    enum class Clipboard { wayland, x11 };
    // The clipboards to try, best first: the compositor's clipboard-manager protocol where it
    // is offered; an X display otherwise (an X11 session, or a compositor that mirrors its
    // clipboard into XWayland as GNOME's does). Empty: there is no way to watch the clipboard.
    static std::vector<Clipboard> clipboardChoices(const Facts& facts);
    // Why there is no clipboard to watch, in plain words, for the log and the notice.
    static std::string noClipboardReason(const Facts& facts);

    // The log line naming the clipboard Velmora watches.
    static std::string clipboardLogLine(Clipboard clipboard, const std::string& protocolName);
    static std::string noClipboardLogLine(const std::string& reason);

    // The notice shown when no clipboard can be watched.
    static const std::string& noClipboardTitle();
    static const std::string& noClipboardMessage();

    // Shortcuts grabbed on the X server and keystrokes sent through its XTEST extension reach
    // only X windows: in a Wayland session (whatever Qt's platform) neither is done.
    static bool usesX11Input(Kind kind) { return kind == Kind::x11; }
    // The on-screen windows, the paste target and the pointer are read over X11 only in an
    // X11 session.
    static bool readsX11Windows(Kind kind) { return kind == Kind::x11; }
    // How global shortcuts work in a Wayland session: the desktop's own shortcut settings.
    static const std::string& waylandShortcutAdvice();

    // The Qt platform to ask for: none when the user named one in QT_QPA_PLATFORM, or outside a
    // Wayland session (Qt's own choice, X11); in a Wayland session the native one first and
    // XWayland as the fall-back, or XWayland alone when the compositor does not answer.
    static std::optional<std::string> qtPlatformRequest(const Environment& environment, const Facts& facts);

    // Why this launch cannot open a window, before Qt is asked to: no display named (and no
    // Qt platform that needs none), or the named display does not answer. None: go on.
    static std::optional<std::string> launchRefusal(const Environment& environment, const Facts& facts);
};

} // namespace velmora
