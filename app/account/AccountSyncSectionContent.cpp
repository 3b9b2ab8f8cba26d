/*
 * Turns one Inputs value into the Content that the sync section draws. The caller fills the stored
 * values through readChoice first, because make works from its inputs alone and never looks at the
 * defaults. make takes the choice rows from AccountSyncChoice, then lets the answer of its below()
 * pick the single block under them. Status lines for the account and for nearby sync share one
 * helper, which adds the status row and, when that row asks for it, the issue list.
 */
#include "app/account/AccountSyncSectionContent.hpp"

#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <variant>

namespace velmora {

namespace {

AccountSyncSectionContent::IssueRow syncSectionIssueRow(const SyncItemIssue& issue,
                                                        const AccountSyncSectionContent::Inputs& inputs) {
    // Null lists resolve against these empty ones. Being const lvalues of the same type, they let
    // the conditionals below bind by reference, where a temporary would copy the whole history for
    // each row.
    static const ClipHistory::ClipList noClips;
    static const HistoryRowList noRows;
    const SyncIssuesDisclosure::ResolvedRow resolved = SyncIssuesDisclosure::resolveRow(
        issue.id, inputs.loaded ? *inputs.loaded : noClips, inputs.unloaded ? *inputs.unloaded : noRows);
    AccountSyncSectionContent::IssueRow row;
    row.id = issue.id;
    row.icon = resolved.icon();
    row.firstLine = SyncIssuesDisclosure::firstLine(resolved);
    if (std::holds_alternative<SyncIssuesDisclosure::ResolvedRow::LoadedPreview>(resolved.value)) {
        // The preview may hold a secret: only its presentation leaves here.
        const RedactedPreviewPresentation shown =
            RedactedPreviewRule::presentation(row.firstLine, false, inputs.redactionPolicy, std::nullopt);
        // Until here firstLine holds the preview as resolved, so a return placed before this
        // assignment would hand out the unredacted text.
        row.firstLine = shown.text;
        row.firstLineMasked = shown.isMasked;
        row.firstLineIsPreview = true;
    }
    row.caption = SyncIssuesDisclosure::caption(issue.reason);
    // Without a set of excluded ids, the menu is built as for an item that still syncs.
    const bool excluded = inputs.excluded && inputs.excluded->contains(issue.id);
    row.menu = SyncIssuesDisclosure::menu(resolved, excluded);
    return row;
}

AccountSyncSectionContent::Issues syncSectionIssues(const AccountSyncSectionContent::Inputs& inputs) {
    AccountSyncSectionContent::Issues issues;
    issues.label = SyncIssuesDisclosure::label(inputs.issues.size());
    issues.isOpen = inputs.issuesOpen;
    // A closed list still carries its label with the full count, but no rows and no remainder.
    if (!issues.isOpen) return issues;
    // Only the rows that show are resolved: each searches the history.
    const std::size_t shown = SyncIssuesDisclosure::visibleRowCount(inputs.issues.size(), inputs.maxVisibleRows);
    issues.rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) issues.rows.push_back(syncSectionIssueRow(inputs.issues[i], inputs));
    // Takes the same two numbers as visibleRowCount above, so that the remainder matches the rows
    // left out. With 8 issues and a maximum of 5, at most 5 rows are resolved while the label
    // still counts 8.
    issues.remainder = SyncIssuesDisclosure::remainderLine(inputs.issues.size(), inputs.maxVisibleRows);
    return issues;
}

void syncSectionPlaceStatus(AccountSyncSectionContent::Content& content, const AccountSyncChoice::StatusLine& line,
                            const AccountSyncSectionContent::Inputs& inputs) {
    using Kind = AccountSyncChoice::StatusLine::Kind;
    // Only statusRow goes on past the switch; the other kinds finish here and leave statusRow and
    // issues unset.
    switch (line.kind) {
    case Kind::nothing:
        content.below = AccountSyncSectionContent::Below::nothing;
        return;
    case Kind::label:
        content.below = AccountSyncSectionContent::Below::line;
        content.line = AccountSyncSectionContent::Line{line.text, line.symbol};
        return;
    case Kind::statusRow:
        break;
    }
    content.below = AccountSyncSectionContent::Below::statusRow;
    content.statusRow = AccountSyncChoice::statusRow(inputs.shown, inputs.detail, inputs.issues.size(), inputs.now,
                                                     inputs.channel, inputs.isSyncingNow, inputs.locale);
    if (content.statusRow->showsIssues) content.issues = syncSectionIssues(inputs);
}

} // namespace

// Touches only these four fields. Phase, availability and the status values stay as the caller set
// them, and make needs them too.
void AccountSyncSectionContent::readChoice(Inputs& inputs, const UserDefaults& defaults) {
    inputs.selection = AccountSyncChoice::selection(defaults);
    inputs.accountSyncEnabled = defaults.boolForKey(SyncChoiceKeys::accountSyncEnabled);
    inputs.backendRaw = defaults.stringForKey(SyncChoiceKeys::backend);
    inputs.chosenAtFirstRun = defaults.boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey);
}

std::optional<std::string> AccountSyncSectionContent::accountWaitText(SyncChoiceAccountPhase phase) {
    switch (phase) {
    case SyncChoiceAccountPhase::unlocked:
        return std::nullopt;
    case SyncChoiceAccountPhase::locked:
    case SyncChoiceAccountPhase::needsVaultKey:
        return std::string(resumesOnUnlockText);
    case SyncChoiceAccountPhase::needsMasterPassword:
        return std::string(startsWithMasterPasswordText);
    case SyncChoiceAccountPhase::signedOut:
    case SyncChoiceAccountPhase::working:
    case SyncChoiceAccountPhase::recoveryRequest:
    case SyncChoiceAccountPhase::recoveryRedeem:
        // Phases with no usable sign-in yet, including one still working, share the sign-in text.
        break;
    }
    return std::string(resumesOnSignInText);
}

AccountSyncSectionContent::Content AccountSyncSectionContent::make(const AccountSyncSectionContent::Inputs& inputs) {
    AccountSyncSectionContent::Content content;
    content.rows = AccountSyncChoice::rows(inputs.offer, inputs.selection, inputs.phase, inputs.availability);
    switch (AccountSyncChoice::below(inputs.selection, inputs.availability, inputs.chosenAtFirstRun, inputs.phase)) {
    case AccountSyncChoice::Below::nothing:
        break;
    case AccountSyncChoice::Below::accountStatus: {
        const AccountSyncChoice::StatusLine line =
            AccountSyncChoice::accountStatusLine(inputs.accountSyncEnabled, inputs.backendRaw, inputs.owner);
        // The status row of an account that cannot sync would show its last pass as if it still
        // held, with a "Sync Now" that is turned away.
        const auto wait = accountWaitText(inputs.phase);
        // Both conditions matter: a label or an empty line stands even while the account waits. In
        // phase locked with a statusRow line, the account row loses its mark and the unlock text
        // takes the row's place.
        if (line.kind == AccountSyncChoice::StatusLine::Kind::statusRow && wait) {
            for (auto& row : content.rows) {
                if (row.row == AccountSyncChoice::Row::account) row.isSelected = false;
            }
            content.below = Below::line;
            content.line = Line{*wait, waitsForAccountSymbol};
            // Leaves the outer switch before syncSectionPlaceStatus, which would overwrite the
            // waiting line with the status row.
            break;
        }
        syncSectionPlaceStatus(content, line, inputs);
        break;
    }
    case AccountSyncChoice::Below::nearbyStatus:
        // The account phase isn't checked again here, so a locked account doesn't replace this
        // status with a waiting line.
        syncSectionPlaceStatus(content, AccountSyncChoice::nearbyStatusLine(inputs.owner), inputs);
        break;
    case AccountSyncChoice::Below::firstRunPending:
        content.below = Below::firstRunPending;
        content.firstRun = FirstRunLine{};
        break;
    }
    return content;
}

} // namespace velmora
