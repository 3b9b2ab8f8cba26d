#pragma once

#include "app/desktop/WindowPositioner.hpp"
#include "app/shell/statusitem/StatusBadge.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

struct StatusMenu;

// The tray icon as the desktop shows it: its badge, flash and tooltip, its menu, and where it
// sits. Implemented with Qt by the running application; tests record it. Main thread only.
class StatusItemHost {
public:
    // A click on the tray icon. The secondary click (right button) opens the
    // menu, which the host asks for with `menuRequested`.
    enum class StatusClick { primary, secondary, middle };

    struct StatusItemEvents {
        std::function<void(StatusClick)> clicked;
        // The menu to show now, built from the current state.
        std::function<StatusMenu()> menuRequested;
    };

    virtual ~StatusItemHost() = default;

    // Creates the tray icon and its menu. Without a tray on this desktop the
    // host says where the menu went and answers false.
    virtual bool setupStatusItem(StatusItemEvents events) = 0;
    // Whether the tray icon exists and is shown in a tray now.
    virtual bool hasStatusItem() const = 0;
    // The watchdog's repair: re-creates a tray icon that a restarted or newly
    // started tray does not hold. True when it created one.
    virtual bool reviveStatusItem() = 0;
    virtual void setStatusImage(StatusBadge badge) = 0;
    // Shows a flash image in place of the badge icon until the next setStatusImage.
    virtual void setStatusFlashImage(StatusFlash flash) = 0;
    virtual void setStatusToolTip(const std::string& text) = 0;
    // The tray icon's rectangle on screen (global, y upward); none when the tray does not say.
    virtual std::optional<WindowPositioner::Rect> statusItemFrame() const = 0;
};

} // namespace velmora
