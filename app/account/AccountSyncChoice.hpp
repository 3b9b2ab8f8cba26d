#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "app/sync/OnboardingSyncAvailability.hpp"
#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/Dates.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SyncStatusListener;
class UserDefaults;
struct AdminPolicy;

// The rules of the "Sync" section of the Account & Sync pane: which ways of syncing it offers, which
// one is chosen, what choosing writes, and what shows under the choice (the status row with its
// "Sync Now" button, a line naming the way that runs instead, or the first-run wish). The choice
// lives only in the user defaults ("sync.accountSyncEnabled", "iCloudSyncEnabled", "sync.backend",
// "sync.accountChosenAtFirstRun") and is read again on every drawing; nothing here keeps a copy.
//
// Only one way of syncing runs at a time: the orchestrator runs the backend "sync.backend" names.
// Syncing with nearby computers is that backend set to "multipeer" with the account switch off; the
// account switch with "multipeer" stored (written by hand) stays the account choice, whose status
// line then says that the nearby sync runs instead. Choosing "Off" also ends the nearby sync.
//
// Pure functions of their arguments, except choose() and withdrawFirstRunWish(), which write the
// defaults. Main executor.
struct AccountSyncChoice {
    AccountSyncChoice() = delete;

    // The rows of the choice, in their order on screen.
    enum class Row { account, nearby, off };
    // The way that is stored now. iCloud is the retired backend: no row offers it, and no row shows
    // as chosen while it is stored.
    enum class Selection { account, nearby, iCloud, off };

    // What this run can do.
    struct Offer {
        // Accounts are on and an account service with its identity provider is configured.
        bool accounts{false};
        // Pairing with nearby computers is switched on (ENABLE_LOCAL_PAIRING is "1").
        bool nearby{false};
        bool operator==(const Offer&) const = default;
    };
    // The switches of this run, read afresh on every call.
    static Offer offerOfThisRun(const UserDefaults& settings);

    struct ChoiceRow {
        Row row{Row::off};
        std::string title{};
        std::optional<std::string> subtitle{};
        // Why the row cannot be chosen; shown only while it is not enabled.
        std::optional<std::string> disabledReason{};
        // Reached through the row's info button.
        std::optional<std::string> info{};
        bool isSelected{false};
        bool isEnabled{true};
        std::string identifier{};
        bool operator==(const ChoiceRow&) const = default;
    };

    static constexpr const char* accountTitle = "Velmora Account";
    static constexpr const char* accountSubtitle =
        "End-to-end encrypted between your signed-in computers. The server never sees plaintext. Reaches every "
        "computer signed in to your Velmora Account that also chooses it.";
    static constexpr const char* accountInfo =
        "Items are encrypted on this device and only readable by your other signed-in computers \u2014 the server "
        "never sees plaintext, your master password or your recovery key. Beta: Velmora has had no independent "
        "security audit yet.";
    static constexpr const char* nearbyTitle = "Nearby Computers";
    static constexpr const char* nearbySubtitle =
        "End-to-end encrypted, directly between this computer and the computers paired with it under Advanced. "
        "No server in between. Choosing it sends them your whole clipboard history, including what you copied "
        "while sync was off.";
    static constexpr const char* offTitle = "Off";
    static constexpr const char* offSubtitle = "No sync. Your clipboard history stays on this computer.";

    // The account view model's phase, as the rules read it.
    static SyncChoiceAccountPhase phaseOf(const AccountPhase& phase);
    // The section's availability: cloud sync is allowed when the effective administrator policy is
    // not in force or allows it; accounts as the offer says; sync is never "already on" here.
    static OnboardingSyncAvailability availability(const AdminPolicy& effectivePolicy, bool accountsEnabled);

    // The stored way: the account and iCloud switches as the sync choice reads them, and, with both
    // off, "sync.backend" holding "multipeer" for the nearby sync.
    static Selection selection(const UserDefaults& defaults);

    // Why the account row cannot be chosen: the administrator first, then the account's phase.
    static std::optional<std::string> accountDisabledReason(SyncChoiceAccountPhase phase,
                                                            const OnboardingSyncAvailability& availability);

    // The rows this run offers, top to bottom: the account row when accounts are offered, the nearby
    // row when pairing is switched on, and always "Off". Off and nearby are always enabled.
    static std::vector<ChoiceRow> rows(const Offer& offer, Selection selection, SyncChoiceAccountPhase phase,
                                       const OnboardingSyncAvailability& availability);

    // Chooses a row. The account row does nothing while it has a disabled reason for `phaseNow` (the
    // phase at the press) and `availability` (as drawn). A row that is already chosen writes nothing.
    // Otherwise the first-run wish is removed and the way is stored: the account as the sync choice
    // stores it; nearby with both switches off and "sync.backend" "multipeer"; "Off" with both
    // switches off and "sync.backend" left as it was unless it named the nearby sync, which is
    // removed. Then `syncStatus` hears that the backend changed. True when it wrote.
    static bool choose(Row row, SyncChoiceAccountPhase phaseNow, const OnboardingSyncAvailability& availability,
                       UserDefaults& defaults, SyncStatusListener& syncStatus);

    // What shows under the rows.
    enum class Below {
        nothing,
        // The account status line (accountStatusLine()).
        accountStatus,
        // The nearby sync's status line (nearbyStatusLine()).
        nearbyStatus,
        // The first-run wish, with its withdraw button.
        firstRunPending,
    };
    // The account choice shows its status line while the administrator allows cloud sync; the nearby
    // choice always shows its own; "Off" shows the first-run wish while accounts are offered, cloud
    // sync is allowed, the wish is pending and the account is not unlocked; otherwise nothing.
    static Below below(Selection selection, const OnboardingSyncAvailability& availability, bool chosenAtFirstRun,
                       SyncChoiceAccountPhase phase);

    // A status line: nothing, one label (text and symbol, help font, secondary text), or the status row.
    struct StatusLine {
        enum class Kind { nothing, label, statusRow };
        Kind kind{Kind::nothing};
        std::string text{};
        std::string symbol{};
        bool operator==(const StatusLine&) const = default;
    };
    static constexpr const char* waitingText = "Waiting for the first sync\u2026";
    static constexpr const char* waitingSymbol = "clock";
    static constexpr const char* supersededSymbol = "arrow.triangle.branch";

    // Nothing while the account switch is off; the superseded line while "sync.backend" names the
    // iCloud or nearby backend; the waiting line while the status store still reports another
    // backend's last pass; otherwise the status row.
    static StatusLine accountStatusLine(bool accountSyncEnabled, const std::optional<std::string>& backendRaw,
                                        std::optional<SyncBackend> owner);
    // The waiting line while the status store still reports another backend's last pass; otherwise
    // the status row.
    static StatusLine nearbyStatusLine(std::optional<SyncBackend> owner);
    // "Account Sync", "iCloud Sync", "Local Peer Sync".
    static std::string backendName(SyncBackend backend);
    // "Using <name> — only one sync method runs at a time."
    static std::string supersededText(SyncBackend backend);

    static constexpr const char* firstRunText = "Velmora Account sync turns on when you sign in.";
    static constexpr const char* firstRunSymbol = "clock";
    static constexpr const char* firstRunWithdrawTitle = "Don't turn it on";
    static constexpr const char* firstRunWithdrawIdentifier = "settings.sync.first-run-choice-withdraw";
    // The withdraw button: the wish becomes false; sync stays as it is.
    static void withdrawFirstRunWish(UserDefaults& defaults);

    // --- the status row ---

    enum class StatusColour { positive, attention, info, critical, secondaryText };
    // What the "Sync Now" button does.
    enum class SyncNowAction {
        // The update action the pane was given.
        updateCallback,
        // The application's page in the store.
        openAppStore,
        // The updater's check, or the download page when there is none.
        directUpdate,
        // A pass: a forced one through the running coordinator, or one through a new orchestrator.
        syncPass,
    };

    static constexpr const char* failureDetailIdentifier = "sync.failure-detail";
    // The label is drawn again this often, so that relative times stay current.
    static constexpr std::chrono::seconds statusRefreshInterval{15};

    // The shown failure detail is the text of the transport's "update required" error.
    static bool updateRequired(const std::optional<std::string>& displayDetailText);
    static StatusColour statusColour(const SyncStatusStore::State& shown, bool updateRequired);
    // "Check for Updates…" or "Open App Store" when an update is required, whatever the busy flag;
    // else "Syncing…" while a "Sync Now" runs; else "Retry" after a failure or a halt and "Sync Now"
    // otherwise.
    static std::string syncNowTitle(const SyncStatusStore::State& shown, bool updateRequired,
                                    DistributionChannel channel, bool isSyncingNow);
    static SyncNowAction syncNowAction(bool updateRequired, bool hasUpdateCallback, DistributionChannel channel);

    struct StatusRow {
        std::string text{};
        std::string symbol{};
        StatusColour colour{StatusColour::secondaryText};
        std::string buttonTitle{};
        bool buttonEnabled{true};
        // The failure detail under the label, wrapped at full height.
        std::optional<std::string> detail{};
        // The sync issues list follows (with at most this many rows).
        bool showsIssues{false};
        bool operator==(const StatusRow&) const = default;
    };
    // The whole row for the store's shown state, its detail and issue count, at `now`.
    static StatusRow statusRow(const SyncStatusStore::State& shown, const std::optional<std::string>& detail,
                               std::size_t issueCount, Date now, DistributionChannel channel, bool isSyncingNow,
                               const std::string& locale = {});

    // --- the iCloud retirement notice ---

    static constexpr const char* retirementNoticePendingKey = "icloudSyncRetirementNoticePending";
    static constexpr const char* retirementNoticeIdentifier = "settings.sync.icloud-retirement-notice";
    static constexpr const char* retirementDismissIdentifier = "settings.sync.icloud-retirement-dismiss";
    static constexpr const char* retirementNoticeSymbol = "info.circle.fill";
    // The notice shows when the pane is made while the launch migration's flag is set in the given
    // store; making the pane only reads the flag (its dismiss button consumes it).
    static bool showsRetirementNotice(const UserDefaults& retirementDefaults);
};

} // namespace velmora
