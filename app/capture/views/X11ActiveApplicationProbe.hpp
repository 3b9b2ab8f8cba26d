#pragma once

#include "app/capture/ActiveApplication.hpp"
#include "app/capture/views/DesktopEntryResolver.hpp"

#include <memory>

namespace velmora {

// The front application of an X11 desktop: the window the window manager
// names in the root window's _NET_ACTIVE_WINDOW, its process (_NET_WM_PID) and
// WM_CLASS, resolved to an application identity by a DesktopEntryResolver.
// Activations are seen as changes of _NET_ACTIVE_WINDOW, on a thread of the
// probe's own; it and the queries share one connection to the display.
// Without a window manager that sets the property there is no front
// application. Thread-safe.
class X11ActiveApplicationProbe final : public ActiveApplicationProbe {
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit X11ActiveApplicationProbe(DesktopEntryResolver resolver, const char* displayName = nullptr);
    ~X11ActiveApplicationProbe() override;

    std::optional<ActiveApplication> frontmostApplication() const override;
    void setActivationHandler(ActivationHandler handler) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
