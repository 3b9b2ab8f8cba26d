#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One on-screen window as the window system describes it: the name of the
// application that owns it and the window's title. Either may be missing.
struct WindowDescription {
    std::optional<std::string> ownerName = {};
    std::optional<std::string> windowName = {};
};

// One running application, named by its identifier on this desktop (the
// process name); applications without one are skipped by every test.
struct RunningApplication {
    std::optional<std::string> identifier = {};
};

// Where the screen observers read the desktop. `windows` answers nothing when
// the window system gives no list (as on Wayland); `applications` is empty
// when nothing can be listed. Either may be called off the main thread.
struct ScreenWindowList {
    std::function<std::optional<std::vector<WindowDescription>>()> windows = {};
    std::function<std::vector<RunningApplication>()> applications = {};
};

} // namespace velmora
