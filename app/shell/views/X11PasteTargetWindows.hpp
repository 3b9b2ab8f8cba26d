#pragma once

#include "app/capture/views/DesktopEntryResolver.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"

#include <memory>

namespace velmora {

class X11Display;

// The paste target on X11: the window the window manager names in the root
// window's _NET_ACTIVE_WINDOW, with its WM_CLASS and _NET_WM_PID, and its
// re-activation by a _NET_ACTIVE_WINDOW request (from a pager, so the window
// manager does not refuse it as focus stealing).
class X11PasteTargetWindows final : public PasteTargetWindows {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<X11PasteTargetWindows> open(DesktopEntryResolver resolver, const char* displayName = nullptr);
    ~X11PasteTargetWindows() override;

    std::optional<PasteTargetWindow> activeWindow() override;
    bool isAlive(const PasteTargetWindow& window) override;
    bool activate(const PasteTargetWindow& window) override;

private:
    X11PasteTargetWindows(DesktopEntryResolver resolver, std::unique_ptr<X11Display> display);

    DesktopEntryResolver resolver_;
    std::unique_ptr<X11Display> display_;
};

} // namespace velmora
