#pragma once

#include <optional>
#include <string>

namespace velmora {

// What the permission step says and what its primary button does.
struct OnboardingPermissionAsk {
    std::string headline;
    std::string body;
    // The primary button's title.
    std::string ctaTitle;
    // The primary asks for the accessibility permission (and opens its settings page when there
    // is one); false: it asks only for keystroke posting, or, when `asksNothing`, moves on.
    bool opensAccessibilitySettings = false;
    bool showsPrimingCard = false;
    // There is nothing this desktop lets the user grant: the primary moves on to the finish step.
    bool asksNothing = false;

    bool operator==(const OnboardingPermissionAsk&) const = default;

    // Auto-paste may send keystrokes.
    static OnboardingPermissionAsk granted(bool isSandboxed);
    // Sending keystrokes still needs the user's permission. `glyphs` is the popup shortcut's
    // display text, none when no shortcut is set.
    static OnboardingPermissionAsk ungranted(bool isSandboxed, bool chordDetected,
                                             const std::optional<std::string>& glyphs);
    // The desktop session lets no application send keystrokes (Wayland): auto-paste is off,
    // the user pastes with Ctrl+V, and global shortcuts are bound in the desktop's own settings.
    static OnboardingPermissionAsk unavailableOnThisDesktop();
};

} // namespace velmora
