#pragma once

#include "app/account/AccountSyncChoice.hpp"
#include "app/account/SyncIssuesDisclosure.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/sync/OnboardingSyncAvailability.hpp"
#include "app/sync/SyncBackend.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The text of the iCloud retirement notice as the pane hands it to its section.
struct AccountSyncRetirementNotice {
    std::string title{};
    std::string message{};
    std::string dismissTitle{};
    bool operator==(const AccountSyncRetirementNotice&) const = default;
};

// Everything the "Sync" section of the Account & Sync pane draws, worked out from plain values:
// the choice rows, what stands under them (a status line, the status row with its "Sync Now"
// button, or the first-run wish) and the sync issues block under the status row. The rules are
// AccountSyncChoice's and SyncIssuesDisclosure's; this only puts their answers together for one
// drawing. Pure; nothing is kept between calls.
struct AccountSyncSectionContent {
    AccountSyncSectionContent() = delete;

    struct Inputs {
        // --- the choice ---
        AccountSyncChoice::Offer offer{};
        // The stored way (AccountSyncChoice::selection over the defaults).
        AccountSyncChoice::Selection selection{AccountSyncChoice::Selection::off};
        // "sync.accountSyncEnabled", "sync.backend" as stored, "sync.accountChosenAtFirstRun".
        bool accountSyncEnabled{false};
        std::optional<std::string> backendRaw{};
        bool chosenAtFirstRun{false};
        SyncChoiceAccountPhase phase{SyncChoiceAccountPhase::signedOut};
        OnboardingSyncAvailability availability{};

        // --- the status store ---
        SyncStatusStore::State shown{};
        // The store's displayDetailText().
        std::optional<std::string> detail{};
        std::optional<SyncBackend> owner{};
        std::vector<SyncItemIssue> issues{};

        // --- what the issue rows are resolved from (none: empty) ---
        const ClipHistory::ClipList* loaded{nullptr};
        const HistoryRowList* unloaded{nullptr};
        // The ids excluded from sync now.
        const std::set<std::string>* excluded{nullptr};
        // How previews that hold a secret are shown.
        SecretRedactionPolicy redactionPolicy{SecretRedactionPolicy::redactPreview};

        Date now{};
        // For the relative times of the status text (empty: the process's locale).
        std::string locale{};
        DistributionChannel channel{DistributionChannel::direct};
        bool isSyncingNow{false};
        bool issuesOpen{false};
        std::size_t maxVisibleRows{SyncIssuesDisclosure::defaultMaxVisibleRows};
    };

    // Fills the choice's stored values of `inputs` (selection, the account switch, the raw
    // backend and the first-run wish) from `defaults`, read now.
    static void readChoice(Inputs& inputs, const UserDefaults& defaults);

    // The account chosen while the account cannot sync (signed out, locked, or still without
    // its master password): no row shows as chosen, and instead of a status row whose "Sync Now"
    // could do nothing, one line says what starts it. The choice stays stored.
    static constexpr const char* resumesOnSignInText = "Velmora Account sync resumes when you sign in.";
    static constexpr const char* resumesOnUnlockText = "Velmora Account sync resumes when you unlock your account.";
    static constexpr const char* startsWithMasterPasswordText =
        "Velmora Account sync starts when you create your master password.";
    static constexpr const char* waitsForAccountSymbol = "clock";
    // The line for the account's phase; none once it is unlocked.
    static std::optional<std::string> accountWaitText(SyncChoiceAccountPhase phase);

    // A single line in the help font and the secondary text style: the waiting or superseded line.
    struct Line {
        std::string text{};
        std::string symbol{};
        bool operator==(const Line&) const = default;
    };

    // The first-run wish with its withdraw button.
    struct FirstRunLine {
        std::string text{AccountSyncChoice::firstRunText};
        std::string symbol{AccountSyncChoice::firstRunSymbol};
        std::string withdrawTitle{AccountSyncChoice::firstRunWithdrawTitle};
        std::string withdrawIdentifier{AccountSyncChoice::firstRunWithdrawIdentifier};
        bool operator==(const FirstRunLine&) const = default;
    };

    // One shown issue.
    struct IssueRow {
        std::string id{};
        std::string icon{};
        // What the first line draws: for a loaded preview its presentation under the redaction
        // policy (a secret's masked form, never its clear text), otherwise plain text.
        std::string firstLine{};
        // The first line is a masked form: its "•" runs are set monospaced.
        bool firstLineMasked{false};
        // The first line is the clip's own preview (which may hold a secret), not a label.
        bool firstLineIsPreview{false};
        std::string caption{};
        std::vector<SyncIssuesDisclosure::MenuEntry> menu{};
        bool operator==(const IssueRow&) const = default;
    };

    // The collapsible list of issues under the status row.
    struct Issues {
        std::string label{};
        std::string symbol{SyncIssuesDisclosure::labelSymbol};
        bool isOpen{false};
        // The rows while the list is open (at most maxVisibleRows); none while it is closed.
        std::vector<IssueRow> rows{};
        // "and <n> more" while open and some issues do not show.
        std::optional<std::string> remainder{};
        std::string footnote{SyncIssuesDisclosure::footnote};
        bool operator==(const Issues&) const = default;
    };

    enum class Below { nothing, line, statusRow, firstRunPending };

    struct Content {
        std::vector<AccountSyncChoice::ChoiceRow> rows{};
        Below below{Below::nothing};
        // Set with Below::line.
        std::optional<Line> line{};
        // Set with Below::statusRow.
        std::optional<AccountSyncChoice::StatusRow> statusRow{};
        // Set with Below::firstRunPending.
        std::optional<FirstRunLine> firstRun{};
        // Set under a status row while the status store reports issues.
        std::optional<Issues> issues{};
        bool operator==(const Content&) const = default;
    };

    static Content make(const Inputs& inputs);
};

} // namespace velmora
