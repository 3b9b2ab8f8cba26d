#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// What the window manager says a window is. The desktop and a dock (a panel, the tray's bar) take
// no paste, even while they have the keyboard.
enum class PasteWindowRole { application, desktop, dock };

// A top-level window a paste can go to, as the desktop names it.
struct PasteTargetWindow {
    std::uint64_t windowID = 0;
    // The two parts of WM_CLASS.
    std::string instanceName;
    std::string className;
    // The application's identity (desktop-entry id, else lower-cased WM_CLASS).
    std::optional<std::string> bundleID;
    std::optional<int> pid;
    PasteWindowRole role = PasteWindowRole::application;
    // Put away (minimised) or not shown: such a window does not have the keyboard, whatever the
    // window manager still names in front.
    bool hidden = false;
    bool operator==(const PasteTargetWindow&) const = default;

    // An application's window on the screen: a paste may be typed into it.
    bool takesPastes() const { return role == PasteWindowRole::application && !hidden; }
};

// This application's identity among the desktop's windows: its own windows are never a paste's target.
inline constexpr const char* ownApplicationBundleID = "velmora";

// The desktop's windows as the paste needs them: which one is in front, and
// bringing one forward again. Main thread only.
class PasteTargetWindows {
public:
    virtual ~PasteTargetWindows() = default;
    // The window in front now, with its role and whether it is put away; none when the window
    // manager names no window (the desktop without a window of its own has the keyboard).
    virtual std::optional<PasteTargetWindow> activeWindow() = 0;
    // Whether the window still exists (its application has not quit).
    virtual bool isAlive(const PasteTargetWindow& window) = 0;
    // Whether the window is put away now (minimised, or no longer shown): bringing it forward
    // would undo what the user did.
    virtual bool isPutAway(const PasteTargetWindow& window) = 0;
    // Asks the window manager to bring the window forward. False when the
    // request could not be sent. It becomes active later, if at all: watch
    // activeWindow().
    virtual bool activate(const PasteTargetWindow& window) = 0;
};

} // namespace velmora
