#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/shell/statusitem/StatusBadge.hpp"

#include <optional>
#include <string>

namespace velmora {

// How capture reports its health to the shell.
enum class CaptureHealthState { healthy, stalled, dropping, paused };

// What the sync status says the user should do.
struct SyncStatusSummary {
    enum class AccountAction { none, unlock, signIn };
    bool needsAttention = false;
    bool isClientUpgradeRequired = false;
    std::optional<std::string> attentionReason;
    AccountAction accountAction = AccountAction::none;
};

// The state the tray icon reports on, read afresh for every repaint.
struct StatusInputs {
    bool bootDegraded = false;
    bool keyUnavailable = false;
    bool capturePaused = false;
    bool savingOn = true;
    CaptureHealthState captureHealth = CaptureHealthState::healthy;
    std::optional<CopyFailure> unseenCopyFailure;
    // The tooltip of what the history database needs the user to know; none when all is well.
    std::optional<std::string> historyStoreNotice;
    SyncStatusSummary sync;
    std::optional<std::string> pendingUpdateVersion;
    bool accessibilityGranted = false;
};

// Which badge and tooltip the tray icon shows: the most important thing
// wrong, in a fixed order of priority.
struct StatusItemPolicy {
    static StatusBadge badge(const StatusInputs& inputs);
    static std::string toolTip(StatusBadge badge, const StatusInputs& inputs);
    static std::string syncUnhealthyToolTip(bool isClientUpgradeRequired, const std::optional<std::string>& reason);
};

} // namespace velmora
