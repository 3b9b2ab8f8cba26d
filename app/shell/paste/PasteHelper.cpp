/*
 * Carries out the last step of a paste: it checks that auto-paste is allowed, posts V pressed and
 * then released with the same modifiers, and reports one outcome on the paste road for each call.
 * When auto-paste is not allowed, it also offers the guide. The window in front is looked up at
 * each keystroke, so the modifiers fit the window that has the keyboard then.
 */
#include "app/shell/paste/PasteHelper.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/shell/paste/PasteKeystrokePoster.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"
#include "app/shell/paste/TerminalWindowClasses.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

PasteHelper::PasteHelper(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

void PasteHelper::postSyntheticCommandV() {
    logger_.debug("postSyntheticCommandV() called");
    // An unset canAutoPaste counts as not allowed; calling an empty std::function would throw.
    const bool allowed = dependencies_.canAutoPaste && dependencies_.canAutoPaste();
    if (!allowed) {
        logger_.debug("Auto-paste disabled or no accessibility permission");
        // No haptics on this desktop.
        dependencies_.road.reportOutcome(PasteOutcome{});
        const bool permission = dependencies_.canAutoPaste && dependencies_.canAutoPaste();
        offerAccessibilityGuideOnceIfNeeded(permission, dependencies_.defaults, dependencies_.center);
        return;
    }
    if (!postKeystroke()) {
        // The clip stays on the clipboard for a paste by hand; the user is told it did not happen.
        dependencies_.road.reportOutcome(PasteOutcome{});
        return;
    }
    logger_.debug("Simulated paste command");
    dependencies_.road.reportOutcome(PasteOutcome::pasted());
}

bool PasteHelper::postKeystroke() {
    if (dependencies_.keystrokes == nullptr) {
        // Logged at the first attempt only; later pastes on this helper still fail, but add no
        // line to the log.
        if (!saidNoKeystrokes_) {
            saidNoKeystrokes_ = true;
            logger_.error("This desktop gives no way to send the paste keystroke: paste by hand with Ctrl+V");
        }
        return false;
    }
    unsigned modifiers = KeyCombination::control;
    if (dependencies_.windows != nullptr) {
        // With no window in front the keys stay Ctrl+V. One matching name is enough: a className
        // of "XTerm" matches "xterm", so shift joins control.
        if (const auto front = dependencies_.windows->activeWindow();
            front && TerminalWindowClasses::isTerminal(front->instanceName, front->className)) {
            modifiers |= KeyCombination::shift;
        }
    }
    if (!dependencies_.keystrokes->post({true, modifiers})) {
        logger_.error("The paste keystroke could not be sent");
        return false;
    }
    // Both halves must be posted for the paste to count as performed.
    if (!dependencies_.keystrokes->post({false, modifiers})) {
        logger_.error("The paste keystroke was pressed but could not be released");
        return false;
    }
    return true;
}

void PasteHelper::offerAccessibilityGuideOnceIfNeeded(bool hasPermission, UserDefaults& defaults,
                                                      NotificationCenter& center) {
    // Returning here leaves the flag unwritten, so a user who switches auto-paste on later can
    // still get the offer.
    if (hasPermission || !AppLifecyclePolicy::isAutoPasteEnabled(defaults)) return;
    if (defaults.boolForKey(hasOfferedAccessibilityOnPasteFailureKey)) return;
    // Stored before the post, so a listener that leads back here finds the offer already made.
    defaults.set(hasOfferedAccessibilityOnPasteFailureKey, DefaultsValue(true));
    center.post(AppNotifications::accessibilityGuideRequested);
}

} // namespace velmora
