/*
 * Picks the tray icon's badge from the current state and words the tooltip for it. The badge is
 * chosen first and then passed to toolTip with the same inputs, which supply the details, such as
 * the reason a copy failed. Nothing is kept between calls.
 */
#include "app/shell/statusitem/StatusItemPolicy.hpp"

#include "app/desktop/AutoPastePermissionPane.hpp"

namespace velmora {

// The first match wins, so the order of the tests is the priority. With the key unavailable and
// capture paused, the badge is keyUnavailable; paused shows once the key is back.
StatusBadge StatusItemPolicy::badge(const StatusInputs& inputs) {
    if (inputs.bootDegraded || inputs.historyStoreNotice) return StatusBadge::degraded;
    if (inputs.keyUnavailable) return StatusBadge::keyUnavailable;
    if (inputs.capturePaused || !inputs.savingOn) return StatusBadge::paused;
    // Of the health states only stalled raises a badge; dropping and paused fall through to the
    // later tests.
    if (inputs.captureHealth == CaptureHealthState::stalled) return StatusBadge::stalled;
    if (inputs.unseenCopyFailure) return StatusBadge::copyNotSaved;
    if (inputs.sync.needsAttention) return StatusBadge::syncUnhealthy;
    if (inputs.pendingUpdateVersion) return StatusBadge::updateAvailable;
    return StatusBadge::none;
}

std::string StatusItemPolicy::toolTip(StatusBadge badge, const StatusInputs& inputs) {
    switch (badge) {
    case StatusBadge::none: return AutoPastePermissionPane::statusItemTooltip(inputs.accessibilityGranted);
    case StatusBadge::paused: return "Velmora — new copies aren't being saved";
    case StatusBadge::stalled: return "Velmora isn't watching the clipboard";
    case StatusBadge::degraded:
        // The notice is shown only when it alone caused the badge; a degraded boot takes
        // precedence.
        if (inputs.historyStoreNotice && !inputs.bootDegraded) return *inputs.historyStoreNotice;
        return "Velmora — degraded launch, clips may not survive a restart";
    case StatusBadge::keyUnavailable: return "Can't access the encryption key — new copies aren't saved";
    case StatusBadge::copyNotSaved:
        // The badge comes as a separate argument, so the failure may be absent here and is tested
        // before it is read.
        if (!inputs.unseenCopyFailure) return "Velmora — your last copy wasn't saved";
        return "Velmora — Your last copy wasn't saved: " + std::string(failureReasonWords(*inputs.unseenCopyFailure));
    case StatusBadge::syncUnhealthy:
        return syncUnhealthyToolTip(inputs.sync.isClientUpgradeRequired, inputs.sync.attentionReason);
    case StatusBadge::updateAvailable: return "Velmora — An update is available";
    }
    return "Velmora";
}

std::string StatusItemPolicy::syncUnhealthyToolTip(bool isClientUpgradeRequired, const std::optional<std::string>& reason) {
    // A required upgrade hides any reason given, since syncing cannot go on without it.
    if (isClientUpgradeRequired) return "Velmora — Update Velmora to continue syncing";
    if (!reason) return "Velmora — sync needs attention";
    return "Velmora — sync needs attention: " + *reason;
}

} // namespace velmora
