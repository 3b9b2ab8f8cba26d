#pragma once

namespace velmora {

// What a one-click cancel of the account's scheduled deletion came to, as the
// account screens are told. The cancel flow itself belongs to the account
// session; the texts shown for each outcome are PendingAccountDeletionCopy's.
enum class ScheduledDeletionCancelOutcome {
    cancelled,
    notScheduled,
    tryAgain,
    vaultLocked,
    sessionExpired,
    cannotCancelOnThisMac,
    serverUnavailable,
};

} // namespace velmora
