/*
 * Builds the permission step's wording and the flags its primary button acts on, with one factory
 * per situation. Each starts from a default ask, so a flag it does not set stays false. Nothing
 * here checks or requests a permission: the caller must pick the factory that fits the current
 * state.
 */
#include "app/onboarding/OnboardingPermissionAsk.hpp"

#include "app/onboarding/OnboardingCopy.hpp"

namespace velmora {

OnboardingPermissionAsk OnboardingPermissionAsk::granted(bool isSandboxed) {
    OnboardingPermissionAsk ask;
    ask.headline = "Auto-paste is on.";
    ask.body = isSandboxed ? "Velmora can paste your pick straight into the app you're in."
                           : "Velmora can paste your pick automatically now, in any app.";
    ask.ctaTitle = "Continue";
    return ask;
}

// The sandbox decides the wording and the button together: sandboxed, the button leads to no
// settings page; otherwise it does. Keep ctaTitle and opensAccessibilitySettings matched in each
// branch, or the button will promise something it does not do.
OnboardingPermissionAsk OnboardingPermissionAsk::ungranted(bool isSandboxed, bool chordDetected,
                                                           const std::optional<std::string>& glyphs) {
    OnboardingPermissionAsk ask;
    // Starts with a space because both branches append it straight after a full stop.
    const std::string end = " Velmora only sends your paste \u2014 it never reads what's in other apps.";
    if (isSandboxed) {
        ask.headline = "One quick permission, then it pastes for you.";
        ask.body = OnboardingShortcutCopy::permissionOpening(chordDetected, glyphs,
                                                             "Velmora keeps everything you copy, ready to paste.") +
                   " To paste for you, your desktop needs your OK. The rest works." + end;
        ask.ctaTitle = "Allow Velmora to Paste";
        ask.opensAccessibilitySettings = false;
    } else {
        ask.headline = "One quick permission, then it works everywhere.";
        ask.body = OnboardingShortcutCopy::permissionOpening(chordDetected, glyphs,
                                                             "Velmora pastes straight into whatever app you're in.") +
                   " For that to work in every app, your desktop needs your OK." + end;
        ask.ctaTitle = "Open system settings";
        ask.opensAccessibilitySettings = true;
    }
    ask.showsPrimingCard = true;
    return ask;
}

OnboardingPermissionAsk OnboardingPermissionAsk::unavailableOnThisDesktop() {
    OnboardingPermissionAsk ask;
    ask.headline = "Auto-paste is off on this desktop.";
    ask.body = "This desktop doesn't let applications send keystrokes, so Velmora copies the clip you pick and you "
               "paste it yourself with Ctrl+V. To open your history from anywhere, bind the command velmora --show "
               "in your desktop's keyboard shortcut settings (GNOME: Settings \u203a Keyboard \u203a Custom "
               "Shortcuts; KDE: System Settings \u203a Shortcuts).";
    ask.ctaTitle = "Continue";
    // Sets this ask apart from granted(), which also says "Continue" and leaves
    // opensAccessibilitySettings false.
    ask.asksNothing = true;
    return ask;
}

} // namespace velmora
