// What the "Sync" section draws for a set of plain inputs: the rows, what stands under them and
// the issues block with its rows resolved from the history.
#include "app/account/AccountSyncSectionContent.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace AccountSyncSectionContentTests {

using Content = AccountSyncSectionContent;
using Inputs = Content::Inputs;
using Below = Content::Below;
using Selection = AccountSyncChoice::Selection;
using Phase = SyncChoiceAccountPhase;
using State = SyncStatusStore::State;
using Colour = AccountSyncChoice::StatusColour;
using Action = SyncIssuesDisclosure::RowAction;
using Type = ClipboardContentType;

// A fixed moment keeps the relative times stable: a sync at now minus 60 seconds reads "Synced 1
// minute ago" on whatever day the test runs.
const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);

// The administrator permits sync here; the argument decides only whether accounts are enabled.
OnboardingSyncAvailability allowed(bool accounts = true) {
    OnboardingSyncAvailability availability;
    availability.isCloudSyncAllowedByAdmin = true;
    availability.isAccountEnabled = accounts;
    return availability;
}

// Differs from allowed() in the administrator's flag alone, so a changed result can be put down to
// that flag.
OnboardingSyncAvailability forbidden() {
    OnboardingSyncAvailability availability = allowed();
    availability.isCloudSyncAllowedByAdmin = false;
    return availability;
}

// Account sync chosen and running through the account backend, last synced a minute ago.
Inputs accountRunning() {
    // The base that the tests below start from. They change only the inputs they are about, so an
    // edit here shifts the meaning of many cases at once.
    Inputs inputs;
    inputs.offer = {true, true};
    inputs.selection = Selection::account;
    inputs.accountSyncEnabled = true;
    // The backend as stored, in raw text. The owner below is the backend whose pass reported the
    // state. The two can disagree, and the cases vary them separately.
    inputs.backendRaw = "account";
    inputs.phase = Phase::unlocked;
    inputs.availability = allowed();
    inputs.shown = State::synced(now.addingTimeInterval(-60));
    inputs.owner = SyncBackend::account;
    inputs.now = now;
    // Fixed so that the wording of times does not follow the settings of the machine.
    inputs.locale = "en_US";
    return inputs;
}

// Sets just the fields that an issue row draws on. The size is given by hand and is independent of
// the preview's length.
VelmoraItem clip(std::string id, std::string preview, ClipboardContentTypeSet types, std::int64_t size) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview.text = std::move(preview);
    item.contentTypes = types;
    item.size = size;
    return item;
}

// Put together at run time from a prefix and a body with a checksum, so that the detector takes it
// for a real token. Tests call it again to build the expected text, so it has to return the same
// value each time.
std::string token() { return "ghp_" + testing::checksummedBody(11); }
// The bullet takes several bytes in UTF-8, so the usual string constructor that repeats one char
// cannot be used.
std::string dots(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "\u2022";
    return out;
}

// What stands under the rows, in words, for comparing with a table.
struct Under {
    // Says which of the possible parts stands under the rows. For nothing, the text and the symbol
    // stay empty.
    Below below;
    std::string text;
    std::string symbol;
    bool operator==(const Under&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Under& under) {
    // A scoped enum has no stream output of its own, so a failure prints the number of the value.
    return out << static_cast<int>(under.below) << " | " << under.text << " | " << under.symbol;
}

// Reads the part that below names and ignores the others. That part must be filled in, since the
// optional is dereferenced without a check.
Under underOf(const Content::Content& content) {
    // There is no default branch, so a compiler can warn when a new value of the enum is not
    // handled here.
    switch (content.below) {
    case Below::nothing:
        return {Below::nothing, {}, {}};
    case Below::line:
        return {Below::line, content.line->text, content.line->symbol};
    case Below::statusRow:
        return {Below::statusRow, content.statusRow->text, content.statusRow->symbol};
    case Below::firstRunPending:
        return {Below::firstRunPending, content.firstRun->text, content.firstRun->symbol};
    }
    // Reached only for a value outside the listed ones; the function has to return something on
    // that path.
    return {};
}

TEST(AccountSyncSectionContent, UnderTheRowsStandsTheLineOfTheStoredWayAndTheStateOfItsBackend) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing. Each one states
        // only how its case departs from the running account.
        void (*arrange)(Inputs&);
        Under expected;
    };
    // Read each case as accountRunning() plus its change. A stored backend other than the chosen
    // way gives the "Using" line, a state reported by another backend gives the waiting line, and
    // a state with no owner yet is still shown as a status row.
    const Case cases[] = {
        {"account running", [](Inputs&) {}, {Below::statusRow, "Synced 1 minute ago", "checkmark.circle.fill"}},
        {"account with the nearby backend stored",
         [](Inputs& in) { in.backendRaw = "multipeer"; },
         {Below::line, "Using Local Peer Sync \u2014 only one sync method runs at a time.", "arrow.triangle.branch"}},
        {"account with the iCloud backend stored",
         [](Inputs& in) { in.backendRaw = "iCloud"; },
         {Below::line, "Using iCloud Sync \u2014 only one sync method runs at a time.", "arrow.triangle.branch"}},
        {"account while the store reports the nearby pass",
         [](Inputs& in) { in.owner = SyncBackend::multipeer; },
         {Below::line, "Waiting for the first sync\u2026", "clock"}},
        {"account before any pass reported",
         [](Inputs& in) { in.owner = std::nullopt; },
         {Below::statusRow, "Synced 1 minute ago", "checkmark.circle.fill"}},
        {"account forbidden by the administrator",
         [](Inputs& in) { in.availability = forbidden(); },
         {Below::nothing, {}, {}}},
        {"account choice with its switch off",
         [](Inputs& in) { in.accountSyncEnabled = false; },
         {Below::nothing, {}, {}}},
        {"nearby while the store reports the account pass",
         [](Inputs& in) {
             // The choice and the stored backend agree on nearby, but the state at hand comes from
             // an account pass. Showing it would credit nearby sync with a result it never had, so
             // the waiting line stands there.
             in.selection = Selection::nearby;
             in.accountSyncEnabled = false;
             in.backendRaw = "multipeer";
         },
         {Below::line, "Waiting for the first sync\u2026", "clock"}},
        {"nearby reporting",
         [](Inputs& in) {
             // The account switch is still on from the base inputs. The nearby status shows all
             // the same, because selection, stored backend and owner all name it.
             in.selection = Selection::nearby;
             in.backendRaw = "multipeer";
             in.owner = SyncBackend::multipeer;
             in.shown = State::syncing();
         },
         {Below::statusRow, "Syncing\u2026", "arrow.triangle.2.circlepath"}},
        {"off with the first-run wish while signed out",
         [](Inputs& in) {
             // The line needs all of this together: sync off, the wish from the first run, a
             // signed-out phase and accounts enabled. The two cases that follow each take one of
             // the last two away and end with nothing.
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
             in.chosenAtFirstRun = true;
             in.phase = Phase::signedOut;
         },
         {Below::firstRunPending, "Velmora Account sync turns on when you sign in.", "clock"}},
        {"off with the first-run wish once unlocked",
         [](Inputs& in) {
             // The phase is still unlocked from the base inputs, so a promise to start at sign-in
             // would no longer be true.
             in.selection = Selection::off;
             in.chosenAtFirstRun = true;
         },
         {Below::nothing, {}, {}}},
        {"off with the first-run wish and accounts switched off",
         [](Inputs& in) {
             in.selection = Selection::off;
             in.chosenAtFirstRun = true;
             in.phase = Phase::signedOut;
             in.availability = allowed(false);
         },
         {Below::nothing, {}, {}}},
        {"the retired iCloud way", [](Inputs& in) { in.selection = Selection::iCloud; }, {Below::nothing, {}, {}}},
        {"account chosen, signed out since its last pass",
         [](Inputs& in) { in.phase = Phase::signedOut; },
         {Below::line, "Velmora Account sync resumes when you sign in.", "clock"}},
        {"account chosen, locked",
         [](Inputs& in) { in.phase = Phase::locked; },
         {Below::line, "Velmora Account sync resumes when you unlock your account.", "clock"}},
        {"account chosen, without its master password yet",
         [](Inputs& in) { in.phase = Phase::needsMasterPassword; },
         {Below::line, "Velmora Account sync starts when you create your master password.", "clock"}},
        {"account chosen, signed out, the nearby backend stored",
         [](Inputs& in) {
             // Two lines could apply here, the one about signing in and the one about the other
             // backend. The stored backend wins.
             in.phase = Phase::signedOut;
             in.backendRaw = "multipeer";
         },
         {Below::line, "Using Local Peer Sync \u2014 only one sync method runs at a time.", "arrow.triangle.branch"}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the changes of one case do not leak into the next.
        Inputs inputs = accountRunning();
        c.arrange(inputs);
        const auto content = Content::make(inputs);
        EXPECT_EQ(underOf(content), c.expected) << c.name;
        // Exactly the part that the line names is filled in.
        EXPECT_EQ(content.line.has_value(), c.expected.below == Below::line) << c.name;
        // Together with the checks around it, this catches a part that is filled in although
        // something else is shown, which underOf would not notice.
        EXPECT_EQ(content.statusRow.has_value(), c.expected.below == Below::statusRow) << c.name;
        EXPECT_EQ(content.firstRun.has_value(), c.expected.below == Below::firstRunPending) << c.name;
    }
}

TEST(AccountSyncSectionContent, TheRowsFollowTheOfferTheStoredWayAndWhyTheAccountCannotBeChosen) {
    Inputs inputs = accountRunning();
    // With the choice off and the account locked, one set of inputs shows both the selected "Off"
    // row and an account row that gives its reason for being disabled.
    inputs.selection = Selection::off;
    inputs.phase = Phase::locked;
    const auto content = Content::make(inputs);
    // An ASSERT and not an EXPECT, because the lines below index the rows and must not run on a
    // shorter list.
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(content.rows[0].identifier, "settings.sync.choice-account");
    EXPECT_FALSE(content.rows[0].isEnabled);
    EXPECT_EQ(content.rows[0].disabledReason, "Unlock your account above to turn this on.");
    EXPECT_EQ(content.rows[1].identifier, "settings.sync.choice-nearby");
    EXPECT_EQ(content.rows[2].identifier, "settings.sync.choice-off");
    EXPECT_TRUE(content.rows[2].isSelected);

    // With neither way on offer only "Off" is left, so the list of rows is never empty here.
    inputs.offer = {false, false};
    const auto offOnly = Content::make(inputs);
    ASSERT_EQ(offOnly.rows.size(), 1u);
    EXPECT_EQ(offOnly.rows[0].title, "Off");
}

// Signed out with the account chosen, the section claims no way of syncing runs: no row shows as
// chosen (the account row says why it cannot be), "Off" can still be chosen, and nothing offers
// a pass that would be turned away.
TEST(AccountSyncSectionContent, SignedOutTheAccountChoiceShowsNoSyncingAndNoSyncNow) {
    Inputs inputs = accountRunning();
    inputs.phase = Phase::signedOut;
    const auto content = Content::make(inputs);
    ASSERT_EQ(content.rows.size(), 3u);
    // The stored selection is still the account, yet no row is marked, not even "Off", because
    // that is not what the user chose.
    for (const auto& row : content.rows) EXPECT_FALSE(row.isSelected) << row.title;
    EXPECT_EQ(content.rows[0].disabledReason, "Sign in to your Velmora account above to turn this on.");
    // The last row is "Off". It has to stay usable, so that a user can drop the account choice
    // without signing in first.
    EXPECT_TRUE(content.rows[2].isEnabled);
    EXPECT_FALSE(content.statusRow.has_value());
    EXPECT_FALSE(content.issues.has_value());

    // Only the phase changes. The account row is selected again at once, which shows that the
    // choice was kept while signed out.
    inputs.phase = Phase::unlocked;
    const auto unlocked = Content::make(inputs);
    EXPECT_TRUE(unlocked.rows[0].isSelected);
    ASSERT_TRUE(unlocked.statusRow.has_value());
    EXPECT_EQ(unlocked.statusRow->buttonTitle, "Sync Now");
}

TEST(AccountSyncSectionContent, TheStatusRowColoursItsStateAndOffersTheUpdateInsteadOfAPass) {
    // Taken from the error itself, because the state carries nothing but the message. A failure
    // with this text is shown as a required update and one with another text as an ordinary
    // failure, so a copied literal would break with the first change of wording.
    const std::string upgrade = SyncTransportError::clientUpgradeRequired().what();
    struct Case {
        const char* name;
        State shown;
        std::optional<std::string> detail;
        DistributionChannel channel;
        // Whether the user's own request for a pass is still under way, which is separate from the
        // state shown beside it.
        bool syncingNow;
        Colour colour;
        std::string button;
        bool buttonEnabled;
    };
    // The state picks the colour, and a request under way disables the button. For an ordinary
    // failure the button then reads "Syncing…" while the colour stays critical. A required update
    // keeps its own title even then, and the channel decides between "Check for Updates…" and
    // "Open App Store".
    const Case cases[] = {
        {"synced", State::synced(now.addingTimeInterval(-60)), std::nullopt, DistributionChannel::direct, false,
         Colour::positive, "Sync Now", true},
        {"failed", State::failed("The server could not be reached."), "The server could not be reached.",
         DistributionChannel::direct, false, Colour::critical, "Retry", true},
        {"a pass pressed for", State::failed("x"), "x", DistributionChannel::direct, true, Colour::critical,
         "Syncing\u2026", false},
        {"update required, direct", State::failed(upgrade), upgrade, DistributionChannel::direct, true,
         Colour::attention, "Check for Updates\u2026", false},
        {"update required, store", State::halted(upgrade), upgrade, DistributionChannel::macAppStore, false,
         Colour::attention, "Open App Store", true},
        {"idle", State::idle(), std::nullopt, DistributionChannel::direct, false, Colour::secondaryText, "Sync Now",
         true},
    };
    for (const Case& c : cases) {
        Inputs inputs = accountRunning();
        inputs.shown = c.shown;
        inputs.detail = c.detail;
        inputs.channel = c.channel;
        inputs.isSyncingNow = c.syncingNow;
        const auto content = Content::make(inputs);
        ASSERT_TRUE(content.statusRow.has_value()) << c.name;
        EXPECT_EQ(content.statusRow->colour, c.colour) << c.name;
        EXPECT_EQ(content.statusRow->buttonTitle, c.button) << c.name;
        EXPECT_EQ(content.statusRow->buttonEnabled, c.buttonEnabled) << c.name;
        // The detail is passed through unchanged, and a case without one must not gain one.
        EXPECT_EQ(content.statusRow->detail, c.detail) << c.name;
        // The base inputs contain no issues, so even a failed state does not bring up the issues
        // block.
        EXPECT_FALSE(content.issues.has_value()) << c.name;
    }
}

// Three issues: a loaded clip whose preview holds a token, a header row not loaded, and an id
// that is not in the history; the second is excluded from sync.
class AccountSyncSectionIssues : public ::testing::Test {
protected:
    // The inputs hold pointers to the fixture's clips, header rows and exclusion set and do not
    // own them. Those members have to live as long as the inputs are used.
    AccountSyncSectionIssues() {
        inputs = accountRunning();
        inputs.issues = {
            {"secret", SyncItemIssue::Reason::pushFailed("timeout")},
            {"header", SyncItemIssue::Reason::oversized(12'000'000, 10'000'000)},
            {"gone", SyncItemIssue::Reason::undecryptableLocal()},
        };
        inputs.loaded = &loaded;
        inputs.unloaded = &unloaded;
        inputs.excluded = &excluded;
    }

    // The token sits between ordinary words, so a test can tell masking the token apart from
    // hiding the whole preview.
    const ClipHistory::ClipList loaded{clip("secret", "deploy with " + token() + " today", {Type::text}, 80)};
    // This clip has a preview on purpose: the row must still show kind and size, because only the
    // header is there.
    const HistoryRowList unloaded = std::vector<ClipboardHistoryMetadata>{
        ClipboardHistoryMetadata::fromItem(clip("header", "A preview the header keeps", {Type::image}, 1'500'000))};
    // Holds the id of the header row alone, so the menus of the rows differ by this set.
    const std::set<std::string> excluded{"header"};
    Inputs inputs;
};

TEST_F(AccountSyncSectionIssues, ClosedTheListIsItsCountAloneAndResolvesNothing) {
    inputs.issuesOpen = false;
    const auto content = Content::make(inputs);
    ASSERT_TRUE(content.statusRow.has_value());
    // The status row points at the issues as well, even while their list is closed.
    EXPECT_TRUE(content.statusRow->showsIssues);
    ASSERT_TRUE(content.issues.has_value());
    EXPECT_EQ(content.issues->label, "3 items need attention");
    EXPECT_EQ(content.issues->symbol, "exclamationmark.triangle");
    EXPECT_FALSE(content.issues->isOpen);
    // The label already gives the count, so a closed list can leave its rows unresolved and spare
    // the search through the history.
    EXPECT_TRUE(content.issues->rows.empty());
    EXPECT_EQ(content.issues->remainder, std::nullopt);
    EXPECT_EQ(content.issues->footnote, SyncIssuesDisclosure::footnote);
}

TEST_F(AccountSyncSectionIssues, OpenEachRowShowsItsClipMaskedWhereItMayHoldASecretWithItsCaptionAndMenu) {
    inputs.issuesOpen = true;
    const auto content = Content::make(inputs);
    ASSERT_TRUE(content.issues.has_value());
    const auto& rows = content.issues->rows;
    // Stops the test if a row is missing, since the checks below index the rows directly.
    ASSERT_EQ(rows.size(), 3u);

    EXPECT_EQ(rows[0].id, "secret");
    // Only the token gives way to the twelve dots; the words on both sides stay readable, so the
    // clip can still be recognised.
    EXPECT_EQ(rows[0].firstLine, "deploy with " + dots(12) + " today");
    EXPECT_TRUE(rows[0].firstLineMasked);
    EXPECT_TRUE(rows[0].firstLineIsPreview);
    // Checks for the raw token separately, so that a leak is reported as such even if the expected
    // mask changes one day.
    EXPECT_EQ(rows[0].firstLine.find(token()), std::string::npos);
    EXPECT_EQ(rows[0].caption, "Couldn't be uploaded");
    ASSERT_EQ(rows[0].menu.size(), 3u);
    EXPECT_EQ(rows[0].menu[0].action, Action::showHistory);
    // "secret" is not in the exclusion set, so the entry offers to exclude it. The header row is
    // in the set and offers the opposite.
    EXPECT_EQ(rows[0].menu[1].title, "Exclude from Sync");
    EXPECT_EQ(rows[0].menu[2].action, Action::deleteItem);

    // A header row always shows its kind and size, never its preview.
    EXPECT_EQ(rows[1].firstLine, SyncIssuesDisclosure::fallbackLabel(HistoryRowItems::deferredItem(unloaded.front())));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The size after it is covered by the comparison above.
    EXPECT_EQ(rows[1].firstLine.rfind("Image \u2014 ", 0), 0u);
    // No text from the clip is shown in this row, so there is nothing to mask.
    EXPECT_FALSE(rows[1].firstLineMasked);
    EXPECT_FALSE(rows[1].firstLineIsPreview);
    ASSERT_EQ(rows[1].menu.size(), 3u);
    EXPECT_EQ(rows[1].menu[1].title, "Include in Sync");

    EXPECT_EQ(rows[2].firstLine, "Item no longer in history");
    EXPECT_EQ(rows[2].icon, "questionmark.square.dashed");
    EXPECT_EQ(rows[2].caption, "Can't be read on this computer, so it can't sync");
    // No clip is left to show or delete, so only the exclusion, which needs just the id, is
    // offered.
    ASSERT_EQ(rows[2].menu.size(), 1u);
    EXPECT_EQ(rows[2].menu[0].action, Action::toggleExclusion);
}

TEST_F(AccountSyncSectionIssues, APolicyThatOnlyFlagsSecretsShowsThePreviewInTheClear) {
    inputs.issuesOpen = true;
    // The one difference from the masked case above. The same clip now shows its token, so the
    // masking depends on the policy and not on the detection alone.
    inputs.redactionPolicy = SecretRedactionPolicy::flagOnly;
    const auto content = Content::make(inputs);
    ASSERT_TRUE(content.issues.has_value());
    EXPECT_EQ(content.issues->rows[0].firstLine, "deploy with " + token() + " today");
    EXPECT_FALSE(content.issues->rows[0].firstLineMasked);
    EXPECT_TRUE(content.issues->rows[0].firstLineIsPreview);
}

TEST_F(AccountSyncSectionIssues, PastTheLimitOnlyTheFirstRowsShowAndALineCountsTheRest) {
    struct Case {
        std::size_t count;
        std::size_t shown;
        std::optional<std::string> remainder;
        std::string label;
    };
    // The limit is 25 rows. At 25 issues there is no remainder line, at 26 it says "and 1 more",
    // and 300 issues give 300 − 25 = 275 more.
    const Case cases[] = {
        {1, 1, std::nullopt, "1 item needs attention"},
        {25, 25, std::nullopt, "25 items need attention"},
        {26, 25, "and 1 more", "26 items need attention"},
        {300, 25, "and 275 more", "300 items need attention"},
    };
    for (const Case& c : cases) {
        // Removes the three issues of the fixture, and on later rounds those of the case before,
        // so that the count is exact.
        inputs.issues.clear();
        for (std::size_t i = 0; i < c.count; ++i) {
            // None of these ids is in the history, so the rows resolve as missing. They still
            // count and take up places like any other.
            inputs.issues.push_back({"id-" + std::to_string(i), SyncItemIssue::Reason::undecryptableLocal()});
        }
        inputs.issuesOpen = true;
        const auto content = Content::make(inputs);
        ASSERT_TRUE(content.issues.has_value()) << c.count;
        EXPECT_EQ(content.issues->rows.size(), c.shown) << c.count;
        // The last visible row shows that the first issues are kept in order: for both 26 and 300
        // issues it is "id-24".
        EXPECT_EQ(content.issues->rows.back().id, "id-" + std::to_string(c.shown - 1)) << c.count;
        EXPECT_EQ(content.issues->remainder, c.remainder) << c.count;
        EXPECT_EQ(content.issues->label, c.label) << c.count;
    }
}

TEST_F(AccountSyncSectionIssues, TheIssuesFollowOnlyAStatusRow) {
    inputs.issuesOpen = true;
    inputs.owner = SyncBackend::multipeer; // the waiting line stands in for the row
    EXPECT_FALSE(Content::make(inputs).issues.has_value());
    // Puts the owner back first, so that the missing issues in the next check come from the
    // administrator's ban alone.
    inputs.owner = SyncBackend::account;
    inputs.availability = forbidden();
    EXPECT_FALSE(Content::make(inputs).issues.has_value());
}

TEST(AccountSyncSectionContent, TheStoredChoiceIsReadFromTheDefaults) {
    auto defaults = UserDefaults::makeInMemory();
    // The same inputs go through the three reads below, so each read has to replace what the one
    // before it left.
    Inputs inputs;
    Content::readChoice(inputs, *defaults);
    EXPECT_EQ(inputs.selection, Selection::off);
    EXPECT_FALSE(inputs.accountSyncEnabled);
    EXPECT_EQ(inputs.backendRaw, std::nullopt);
    EXPECT_FALSE(inputs.chosenAtFirstRun);

    // The stored backend alone is enough to make nearby the selection. The wish from the first run
    // is set beside it and does not change that.
    defaults->set(SyncChoiceKeys::backend, std::string("multipeer"));
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    Content::readChoice(inputs, *defaults);
    EXPECT_EQ(inputs.selection, Selection::nearby);
    EXPECT_EQ(inputs.backendRaw, "multipeer");
    EXPECT_TRUE(inputs.chosenAtFirstRun);

    // The backend still says "multipeer", so the defaults now name both ways. The account switch
    // takes precedence, and the selection becomes account.
    defaults->set(SyncChoiceKeys::accountSyncEnabled, true);
    Content::readChoice(inputs, *defaults);
    EXPECT_EQ(inputs.selection, Selection::account);
    EXPECT_TRUE(inputs.accountSyncEnabled);
    // The account switch with the nearby backend stored says that the nearby sync runs instead.
    inputs.availability = allowed();
    // The phase and the availability are not part of the stored choice, so the test supplies them
    // before it builds the content.
    inputs.phase = Phase::unlocked;
    EXPECT_EQ(Content::make(inputs).below, Below::line);
}

} // namespace AccountSyncSectionContentTests
} // namespace velmora
