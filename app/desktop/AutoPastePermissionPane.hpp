#pragma once

#include "app/desktop/SandboxEnvironment.hpp"

#include <optional>
#include <string>

namespace velmora {

// Texts about what auto-paste needs. Auto-paste sends Ctrl+V through the X
// server's XTEST extension: an X11 session has it, a Wayland session does not
// let applications send keystrokes, and there is nothing the user can grant.
struct AutoPastePermissionPane {
    struct FailureGuide {
        std::string title;
        std::string message;
        std::string primaryButtonTitle;
        std::string secondaryButtonTitle;
        bool asksForPostEventPermission = false;
        bool operator==(const FailureGuide&) const = default;
    };

    // The tray icon's tooltip when no status badge applies.
    static std::string statusItemTooltip(bool granted);
    // `hotkey` is the display text of the show-history shortcut.
    // `hotkeyTaken`: whether Velmora holds its global shortcut itself (not on Wayland).
    static std::string guideText(const std::string& hotkey, bool hotkeyTaken = true);
    static FailureGuide failureGuide(const std::string& hotkey, const SandboxEnvironment& sandbox);
    static std::string popupHint(bool hotkeyTaken = true);
    static std::string settingsFooter();
    // No settings pane can turn keystroke sending on.
    static std::optional<std::string> settingsURL() { return std::nullopt; }
};

} // namespace velmora
