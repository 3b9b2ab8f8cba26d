#include "app/shell/paste/PasteFocusPolicy.hpp"

namespace velmora {

PasteFocusPolicy::Plan PasteFocusPolicy::decide(Route route, const Context& context) {
    // A paste from the popup, or any paste while it is shown, goes to the window that had the
    // keyboard when the popup was asked for, and to no other: with none, or with that window
    // minimised since, it is a copy.
    const bool noTarget = context.popupOpenedOverNoWindow || (context.targetBundleID && context.isTargetPutAway);
    if (noTarget && (route == Route::popupAction || context.isPopupVisible)) return CopyOnly{};
    if (!context.isPopupVisible) {
        return PasteAfter{route == Route::popupAction ? popupDelay : hotkeyDelay};
    }
    bool targetReady = context.targetBundleID.has_value() && context.isTargetRunning;
    // An automation brings the target forward only when the popup took focus
    // for a screen reader and the target is where the popup was opened from.
    if (route == Route::automation) {
        targetReady = targetReady && context.popupActivatedForVoiceOver && context.targetIsPopupOrigin;
    }
    if (targetReady) return ActivateTargetThenPaste{*context.targetBundleID, activationTimeout};
    return HidePopupThenPaste{popupDelay};
}

} // namespace velmora
