/*
 * Answers the host's two window events: one asks whether a window may close, the other tidies up
 * afterwards and, when no regular window is left, sets the activation policy again from the
 * settings.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/shell/ShellServices.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

bool AppDelegate::windowShouldClose(ShellHost::WindowKind window) {
    if (window != ShellHost::WindowKind::onboarding) return true;
    auto& settings = services_.settings();
    // The first-run window stays until the terms are accepted.
    if (!settings.boolForKey("hasCompletedOnboarding") && !TermsAcceptance::hasAccepted(settings)) return false;
    // Closing after acceptance counts as finishing: steps not yet taken are skipped, and the next
    // launch no longer opens the window.
    settings.set("hasCompletedOnboarding", DefaultsValue(true));
    logger_.info("Onboarding dismissed by the user — marked complete");
    return true;
}

void AppDelegate::windowDidClose(ShellHost::WindowKind window, const std::string& title) {
    logger_.debug("Window will close: {}", {pub(title)});
    handleWindowClosure(window);
}

void AppDelegate::handleWindowClosure(ShellHost::WindowKind window) {
    switch (window) {
    case ShellHost::WindowKind::popup:
        logger_.debug("Popup window cleanup complete");
        break;
    case ShellHost::WindowKind::onboarding:
        logger_.debug("Onboarding window cleanup complete");
        // The onboarding window was the last regular window more often than not.
        restorePolicyIfNoRegularWindowsRemain();
        break;
    case ShellHost::WindowKind::other:
        restorePolicyIfNoRegularWindowsRemain();
        break;
    }
}

void AppDelegate::restorePolicyIfNoRegularWindowsRemain() {
    // A count of 1 leaves the policy alone, so the count must already leave out the closing window
    // for the policy to be restored.
    if (host_.regularWindowCount() > 0) return;
    host_.setActivationPolicy(AppLifecyclePolicy::shouldShowInDock(services_.settings()));
    logger_.debug("Last regular window closed — restored activation policy");
}

} // namespace velmora
