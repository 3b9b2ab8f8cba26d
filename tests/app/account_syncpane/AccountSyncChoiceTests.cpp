// The "Sync" section's rules: the rows this run offers, the stored choice, what choosing writes,
// and what shows under the choice down to the status row's colour, title and action.
#include "app/account/AccountSyncChoice.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "app/settings/LaunchMigrations.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/ScopedEnvironment.hpp"
#include "tests/app/sync/SyncStatusRecorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace sync_choice_tests {

using Choice = AccountSyncChoice;
using Selection = Choice::Selection;
using RowID = Choice::Row;
using Phase = SyncChoiceAccountPhase;
using State = SyncStatusStore::State;
using Colour = Choice::StatusColour;

// The tables below store and read through the app's own key constants, so a renamed key moves the
// tests with it instead of leaving them writing to a key that nothing reads.
constexpr const char* accountKey = SyncChoiceKeys::accountSyncEnabled;
constexpr const char* iCloudKey = SyncChoiceKeys::iCloudSyncEnabled;
constexpr const char* backendKey = SyncChoiceKeys::backend;
// The first-run wish: account sync asked for during first run and not yet switched on. It is a
// separate key from the account switch, so the choice can read as off while the wish is still
// stored.
constexpr const char* firstRunKey = FirstRunAccountSync::accountChosenAtFirstRunKey;

// The flags stand in the order admin consent, accounts available, sync already on. The two helpers
// differ in the first flag, so a case that swaps one for the other tests the admin's say alone;
// passing false takes the accounts away as well.
OnboardingSyncAvailability allowed(bool accounts = true) { return {true, accounts, false}; }
OnboardingSyncAvailability forbidden(bool accounts = true) { return {false, accounts, false}; }

// The text is taken from the error itself and not copied here, because a failed or halted state
// carries just a description: an update is recognised by comparing that description with this
// exact text.
std::string upgradeText() { return SyncTransportError::clientUpgradeRequired().what(); }

// Both variables are matched against exactly "1". DISABLE_ACCOUNT set to "true" leaves the account
// on offer, and ENABLE_LOCAL_PAIRING set to "true" or to "1 " with a trailing space does not bring
// the nearby row.
TEST(AccountSyncChoice, TheRunOffersTheAccountOnlyWithAConfiguredServiceAndNearbyOnlyForExactlyOne) {
    const DefaultsValue::Dictionary service = {{AccountServiceConfig::urlSettingKey, "https://accounts.example.com"},
                                               {AccountServiceConfig::userPoolClientIDSettingKey, "client_1"}};
    // The address without the client ID: half a configuration must offer no account, the same as
    // none at all.
    const DefaultsValue::Dictionary apiOnly = {{AccountServiceConfig::urlSettingKey, "https://accounts.example.com"}};
    struct Case {
        const char* what;
        DefaultsValue::Dictionary settings;
        std::optional<std::string> disableAccount;
        std::optional<std::string> localPairing;
        Choice::Offer expected;
    };
    const Case cases[] = {
        {"nothing configured", {}, std::nullopt, std::nullopt, {false, false}},
        {"a configured service", service, std::nullopt, std::nullopt, {true, false}},
        {"a service without its identity provider", apiOnly, std::nullopt, std::nullopt, {false, false}},
        {"a configured service, accounts switched off", service, "1", std::nullopt, {false, false}},
        {"a configured service, DISABLE_ACCOUNT not exactly 1", service, "true", std::nullopt, {true, false}},
        {"pairing on", {}, std::nullopt, "1", {false, true}},
        {"pairing set to true", {}, std::nullopt, "true", {false, false}},
        {"pairing with a space", service, std::nullopt, "1 ", {true, false}},
    };
    for (const auto& c : cases) {
        // Both variables have to be in place before the offer is read below. The guards live for
        // one pass of the loop, so each case sets up its own environment.
        const testing::ScopedEnvironment disable("DISABLE_ACCOUNT", c.disableAccount);
        const testing::ScopedEnvironment pairing("ENABLE_LOCAL_PAIRING", c.localPairing);
        const auto settings = UserDefaults::makeInMemory(c.settings);
        const auto offer = Choice::offerOfThisRun(*settings);
        EXPECT_EQ(offer.accounts, c.expected.accounts) << c.what;
        EXPECT_EQ(offer.nearby, c.expected.nearby) << c.what;
    }
}

// The two switches and the backend text are stored apart and can disagree, so this table fixes
// which one wins. The account switch beats a "multipeer" backend. With both switches on, the
// backend decides: "iCloud" gives iCloud, while "multipeer" gives the account. With both off, the
// exact text "multipeer" means nearby, and an "account" backend means off.
TEST(AccountSyncChoice, TheStoredChoiceReadsBothSwitchesAndTheNearbyBackend) {
    struct Case {
        const char* what;
        DefaultsValue::Dictionary stored;
        Selection expected;
    };
    const Case cases[] = {
        {"nothing stored", {}, Selection::off},
        {"account", {{accountKey, true}, {backendKey, "account"}}, Selection::account},
        {"account switch alone", {{accountKey, true}}, Selection::account},
        {"account switch with the nearby backend stays account", {{accountKey, true}, {backendKey, "multipeer"}},
         Selection::account},
        {"nearby backend, both switches off", {{accountKey, false}, {backendKey, "multipeer"}}, Selection::nearby},
        {"nearby backend alone", {{backendKey, "multipeer"}}, Selection::nearby},
        {"the backend's letter case counts", {{backendKey, "Multipeer"}}, Selection::off},
        {"retired iCloud", {{iCloudKey, true}}, Selection::iCloud},
        {"both switches, iCloud backend", {{accountKey, true}, {iCloudKey, true}, {backendKey, "iCloud"}},
         Selection::iCloud},
        {"both switches, nearby backend", {{accountKey, true}, {iCloudKey, true}, {backendKey, "multipeer"}},
         Selection::account},
        {"off with the account backend", {{accountKey, false}, {backendKey, "account"}}, Selection::off},
    };
    for (const auto& c : cases) {
        const auto defaults = UserDefaults::makeInMemory(c.stored);
        EXPECT_EQ(Choice::selection(*defaults), c.expected) << c.what;
    }
}

// Rows follow the offer, while the selection follows what is stored, so the two can part. A stored
// account choice in a run without accounts yields just the Off row, and that row is not selected,
// since sync was never turned off.
TEST(AccountSyncChoice, TheRowsAreWhatThisRunCanDoWithTheAccountRowGatedByAdminAndPhase) {
    struct Case {
        const char* what;
        Choice::Offer offer;
        Selection selection;
        Phase phase;
        OnboardingSyncAvailability availability;
        std::vector<std::string> identifiers;
        // A list and not a single value, because a stored choice whose row is not offered, or the
        // retired iCloud choice, must leave it empty.
        std::vector<std::string> selected;
        // Empty means the account row must be enabled. In a case without an account row the value
        // is not compared at all.
        std::optional<std::string> accountReason;
    };
    const std::string account = "settings.sync.choice-account";
    const std::string nearby = "settings.sync.choice-nearby";
    const std::string off = "settings.sync.choice-off";
    // The admin's reason comes before the phase's: the forbidden case is unlocked and still
    // disabled. After that the phases share texts: signed out, working and recovery ask for a
    // sign-in, locked and a needed vault key ask to unlock, and a missing master password has its
    // own sentence.
    const Case cases[] = {
        {"nothing offered but Off", {false, false}, Selection::off, Phase::unlocked, allowed(false), {off}, {off},
         std::nullopt},
        {"a stored account choice without accounts selects no row", {false, false}, Selection::account,
         Phase::unlocked, allowed(false), {off}, {}, std::nullopt},
        {"accounts, unlocked", {true, false}, Selection::account, Phase::unlocked, allowed(), {account, off},
         {account}, std::nullopt},
        {"everything, nearby chosen", {true, true}, Selection::nearby, Phase::unlocked, allowed(),
         {account, nearby, off}, {nearby}, std::nullopt},
        {"nearby only", {false, true}, Selection::off, Phase::signedOut, allowed(false), {nearby, off}, {off},
         std::nullopt},
        {"a stored nearby choice without the switch selects no row", {true, false}, Selection::nearby,
         Phase::unlocked, allowed(), {account, off}, {}, std::nullopt},
        {"retired iCloud selects no row", {true, true}, Selection::iCloud, Phase::unlocked, allowed(),
         {account, nearby, off}, {}, std::nullopt},
        {"admin forbids, whatever the phase", {true, true}, Selection::off, Phase::unlocked, forbidden(),
         {account, nearby, off}, {off}, "Turned off by your organization's admin policy."},
        {"signed out", {true, false}, Selection::off, Phase::signedOut, allowed(), {account, off}, {off},
         "Sign in to your Velmora account above to turn this on."},
        {"working", {true, false}, Selection::off, Phase::working, allowed(), {account, off}, {off},
         "Sign in to your Velmora account above to turn this on."},
        {"recovery", {true, false}, Selection::off, Phase::recoveryRedeem, allowed(), {account, off}, {off},
         "Sign in to your Velmora account above to turn this on."},
        {"locked", {true, false}, Selection::off, Phase::locked, allowed(), {account, off}, {off},
         "Unlock your account above to turn this on."},
        {"needs the vault key", {true, false}, Selection::off, Phase::needsVaultKey, allowed(), {account, off}, {off},
         "Unlock your account above to turn this on."},
        {"needs a master password", {true, false}, Selection::off, Phase::needsMasterPassword, allowed(),
         {account, off}, {off}, "Create your master password above to turn this on."},
    };
    for (const auto& c : cases) {
        const auto rows = Choice::rows(c.offer, c.selection, c.phase, c.availability);
        std::vector<std::string> identifiers;
        std::vector<std::string> selected;
        for (const auto& row : rows) {
            identifiers.push_back(row.identifier);
            if (row.isSelected) selected.push_back(row.identifier);
            // The reason and the enabled flag are checked together so that they cannot drift
            // apart: a disabled account row must say why, and an enabled one must carry no
            // leftover reason.
            if (row.row == RowID::account) {
                EXPECT_EQ(row.disabledReason, c.accountReason) << c.what;
                EXPECT_EQ(row.isEnabled, !c.accountReason.has_value()) << c.what;
            } else {
                // Nearby and Off depend on neither the account nor the admin. They stay enabled in
                // the forbidden case too, so a person can always turn sync off.
                EXPECT_TRUE(row.isEnabled) << c.what;
                EXPECT_FALSE(row.disabledReason.has_value()) << c.what;
            }
        }
        // Comparing whole lists checks the order of the rows as well as their presence: account,
        // then nearby, then off. An extra or repeated row fails here too.
        EXPECT_EQ(identifiers, c.identifiers) << c.what;
        EXPECT_EQ(selected, c.selected) << c.what;
    }
}

TEST(AccountSyncChoice, TheAdministratorAllowsCloudSyncUnlessAPolicyInForceForbidsIt) {
    AdminPolicy policy;
    // A policy that is not enabled has no force, so its ban on cloud sync must be ignored. The
    // steps that follow change one field at a time on the same object: enabling it makes the ban
    // count, and allowing cloud sync lifts it again.
    policy.isEnabled = false;
    policy.allowCloudSync = false;
    EXPECT_TRUE(Choice::availability(policy, true).isCloudSyncAllowedByAdmin);
    policy.isEnabled = true;
    EXPECT_FALSE(Choice::availability(policy, true).isCloudSyncAllowedByAdmin);
    policy.allowCloudSync = true;
    EXPECT_TRUE(Choice::availability(policy, false).isCloudSyncAllowedByAdmin);
    // The second argument passes through as whether accounts are available, independent of the
    // policy, which allows cloud sync at this point.
    EXPECT_FALSE(Choice::availability(policy, false).isAccountEnabled);
    EXPECT_FALSE(Choice::availability(policy, true).isSyncAlreadyOn);
}

// What the defaults hold after a press, key by key (absent: not stored).
struct Stored {
    // Optional, because a key that was never stored and one stored as false are different outcomes
    // here: a refused press must leave the key absent, while choosing Off writes false.
    std::optional<bool> account;
    std::optional<bool> iCloud;
    std::optional<std::string> backend;
    std::optional<bool> firstRun;
    bool operator==(const Stored&) const = default;
};

// Declared ahead of the printer for Stored, which uses it. An optional of bool belongs to the
// standard library's namespace, so argument-dependent lookup would not find this operator if it
// came later.
std::ostream& operator<<(std::ostream& out, const std::optional<bool>& v) {
    return out << (v ? (*v ? "true" : "false") : "absent");
}
// With this printer a failed comparison names each key's value, for example "account=true
// iCloud=false backend=account firstRun=absent".
std::ostream& operator<<(std::ostream& out, const Stored& s) {
    out << "account=" << s.account << " iCloud=" << s.iCloud << " backend=" << s.backend.value_or("absent")
        << " firstRun=" << s.firstRun;
    return out;
}

Stored storedIn(const UserDefaults& d) {
    auto flag = [&](const char* key) -> std::optional<bool> {
        // Presence is asked first because the plain bool read next has no way to say that the key
        // is missing.
        if (!d.objectForKey(key)) return std::nullopt;
        return d.boolForKey(key);
    };
    return {flag(accountKey), flag(iCloudKey), d.stringForKey(backendKey), flag(firstRunKey)};
}

// A written choice stores both switches, even those absent before, and removes the first-run wish.
// From an empty store, choosing nearby leaves account=false, iCloud=false, backend=multipeer. A
// refused press, or one on the row already chosen, touches nothing, so the wish survives it.
TEST(AccountSyncChoice, ChoosingARowStoresItsWayOnceAndOffEndsTheNearbySync) {
    struct Case {
        const char* what;
        DefaultsValue::Dictionary before;
        RowID row;
        Phase phase;
        OnboardingSyncAvailability availability;
        // What choose must return, and also whether the change must be announced: true means
        // exactly one notice, false means none.
        bool wrote;
        Stored after;
    };
    // Off treats the backend by its value. "multipeer" is removed, because that text alone would
    // still read as nearby with both switches false; "account" and "iCloud" stay, since without
    // their switch they read as off.
    const Case cases[] = {
        {"account from off, the first-run wish goes", {{firstRunKey, true}, {backendKey, "account"}}, RowID::account,
         Phase::unlocked, allowed(), true, {true, false, "account", std::nullopt}},
        {"account from nearby replaces the nearby backend", {{backendKey, "multipeer"}}, RowID::account,
         Phase::unlocked, allowed(), true, {true, false, "account", std::nullopt}},
        {"account while locked does nothing", {{firstRunKey, true}}, RowID::account, Phase::locked, allowed(), false,
         {std::nullopt, std::nullopt, std::nullopt, true}},
        {"account while the admin forbids does nothing", {}, RowID::account, Phase::unlocked, forbidden(), false,
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"account when already chosen writes nothing", {{accountKey, true}, {firstRunKey, true}}, RowID::account,
         Phase::unlocked, allowed(), false, {true, std::nullopt, std::nullopt, true}},
        {"off from account keeps the backend", {{accountKey, true}, {backendKey, "account"}, {firstRunKey, true}},
         RowID::off, Phase::unlocked, allowed(), true, {false, false, "account", std::nullopt}},
        {"off from account with the nearby backend ends the nearby sync too",
         {{accountKey, true}, {backendKey, "multipeer"}}, RowID::off, Phase::unlocked, allowed(), true,
         {false, false, std::nullopt, std::nullopt}},
        {"off from nearby ends it", {{backendKey, "multipeer"}}, RowID::off, Phase::signedOut, allowed(), true,
         {false, false, std::nullopt, std::nullopt}},
        {"off from retired iCloud", {{iCloudKey, true}, {backendKey, "iCloud"}}, RowID::off, Phase::signedOut,
         allowed(), true, {false, false, "iCloud", std::nullopt}},
        {"off when already off writes nothing, the wish stays", {{firstRunKey, true}}, RowID::off, Phase::signedOut,
         allowed(), false, {std::nullopt, std::nullopt, std::nullopt, true}},
        {"nearby from account", {{accountKey, true}, {backendKey, "account"}, {firstRunKey, true}}, RowID::nearby,
         Phase::unlocked, allowed(), true, {false, false, "multipeer", std::nullopt}},
        {"nearby needs no account and no admin consent", {}, RowID::nearby, Phase::signedOut, forbidden(false), true,
         {false, false, "multipeer", std::nullopt}},
        {"nearby when already chosen writes nothing", {{backendKey, "multipeer"}}, RowID::nearby, Phase::signedOut,
         allowed(), false, {std::nullopt, std::nullopt, "multipeer", std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto defaults = UserDefaults::makeInMemory(c.before);
        SyncStatusRoad road;
        // The recorder is attached before the press, so it hears the notice that choose sends. It
        // is declared after the road it listens to and is therefore destroyed before it.
        const testing::SyncStatusRecorder recorder(road);
        EXPECT_EQ(Choice::choose(c.row, c.phase, c.availability, *defaults, road), c.wrote) << c.what;
        // A choice tells only that the backend changed.
        EXPECT_EQ(recorder.upgradesRequired, 0) << c.what;
        // One notice for a choice that wrote and none otherwise. A notice without a change, or a
        // second one for the same press, fails the case.
        EXPECT_EQ(recorder.backendChanges, c.wrote ? 1 : 0) << c.what;
        EXPECT_EQ(storedIn(*defaults), c.after) << c.what;
    }
}

TEST(AccountSyncChoice, AChosenRowReadsAsChosenAfterwards) {
    // One store serves the whole sequence, so each press starts from what the last one left. The
    // final Off, for instance, leaves the backend at "account" with the switch false, and that
    // must still read as off.
    const auto defaults = UserDefaults::makeInMemory();
    SyncStatusRoad center;
    const std::pair<RowID, Selection> presses[] = {{RowID::nearby, Selection::nearby},
                                                   {RowID::account, Selection::account},
                                                   {RowID::nearby, Selection::nearby},
                                                   {RowID::off, Selection::off},
                                                   {RowID::account, Selection::account},
                                                   {RowID::off, Selection::off}};
    for (const auto& [row, expected] : presses) {
        Choice::choose(row, Phase::unlocked, allowed(), *defaults, center);
        EXPECT_EQ(Choice::selection(*defaults), expected);
        // Nearby sync has its own reader of the same defaults, and it has to agree with the
        // selection after each press. Otherwise the tab could show one method while another is
        // enabled.
        EXPECT_EQ(SyncBackendSetting::localPeerEnabled(*defaults), expected == Selection::nearby);
    }
}

// The stored selection decides first. An account choice shows its status unless the admin forbids
// it, even with no accounts in this run, and nearby needs no consent. The wish counts only with
// sync off, admin consent, accounts available and an account not yet unlocked; signed out and
// locked both qualify.
TEST(AccountSyncChoice, UnderTheChoiceGoesItsStatusOrTheFirstRunWish) {
    using Below = Choice::Below;
    struct Case {
        const char* what;
        Selection selection;
        OnboardingSyncAvailability availability;
        bool wish;
        Phase phase;
        Below expected;
    };
    const Case cases[] = {
        {"account, allowed", Selection::account, allowed(), false, Phase::unlocked, Below::accountStatus},
        {"account without accounts still shows its status", Selection::account, allowed(false), false,
         Phase::signedOut, Below::accountStatus},
        {"account, forbidden", Selection::account, forbidden(), false, Phase::unlocked, Below::nothing},
        {"nearby", Selection::nearby, forbidden(false), false, Phase::signedOut, Below::nearbyStatus},
        {"iCloud", Selection::iCloud, allowed(), true, Phase::signedOut, Below::nothing},
        {"off with the wish, signed out", Selection::off, allowed(), true, Phase::signedOut, Below::firstRunPending},
        {"off with the wish, locked", Selection::off, allowed(), true, Phase::locked, Below::firstRunPending},
        {"off with the wish, unlocked", Selection::off, allowed(), true, Phase::unlocked, Below::nothing},
        {"off with the wish, forbidden", Selection::off, forbidden(), true, Phase::signedOut, Below::nothing},
        {"off with the wish, no accounts", Selection::off, allowed(false), true, Phase::signedOut, Below::nothing},
        {"off without the wish", Selection::off, allowed(), false, Phase::signedOut, Below::nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Choice::below(c.selection, c.availability, c.wish, c.phase), c.expected) << c.what;
    }
}

TEST(AccountSyncChoice, WithdrawingTheWishStoresFalseAndLeavesSyncOff) {
    const auto defaults = UserDefaults::makeInMemory({{firstRunKey, true}});
    Choice::withdrawFirstRunWish(*defaults);
    // Withdrawing stores false, whereas a written choice removes the key. The other three keys
    // must stay absent, because giving up the wish is not itself a choice of Off.
    EXPECT_EQ(storedIn(*defaults), (Stored{std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(Choice::below(Choice::selection(*defaults), allowed(), defaults->boolForKey(firstRunKey),
                            Phase::signedOut),
              Choice::Below::nothing);
}

// The checks run in order: the account switch, then the stored backend, then the backend the
// status store reports. With the switch on and "multipeer" stored, the line names Local Peer Sync
// even though the store reports the account.
TEST(AccountSyncChoice, TheStatusLinesNameWhatRunsInstead) {
    using Kind = Choice::StatusLine::Kind;
    struct Case {
        const char* what;
        bool accountSwitch;
        std::optional<std::string> backend;
        // The backend whose state the status store is currently showing; empty when nothing has
        // been reported yet.
        std::optional<SyncBackend> owner;
        Choice::StatusLine expected;
    };
    // No text or symbol here: this kind says that the full status row is to be shown, and that row
    // gets its words from the sync state.
    const Choice::StatusLine row{Kind::statusRow, {}, {}};
    const Choice::StatusLine waiting{Kind::label, "Waiting for the first sync\u2026", "clock"};
    // A report from another backend must not pass for the account's own, so it gives the waiting
    // line until the account reports. No report at all gives the normal row. A backend text that
    // is not known, such as "webdav", counts as the account.
    const Case cases[] = {
        {"account switch off", false, "account", SyncBackend::account, {}},
        {"nearby backend", true, "multipeer", SyncBackend::account,
         {Kind::label, "Using Local Peer Sync \u2014 only one sync method runs at a time.", "arrow.triangle.branch"}},
        {"iCloud backend", true, "iCloud", std::nullopt,
         {Kind::label, "Using iCloud Sync \u2014 only one sync method runs at a time.", "arrow.triangle.branch"}},
        {"the store still reports the nearby backend", true, "account", SyncBackend::multipeer, waiting},
        {"the store still reports iCloud", true, std::nullopt, SyncBackend::iCloud, waiting},
        {"account reported", true, "account", SyncBackend::account, row},
        {"nothing reported yet", true, std::nullopt, std::nullopt, row},
        {"an unknown backend text is the account", true, "webdav", std::nullopt, row},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Choice::accountStatusLine(c.accountSwitch, c.backend, c.owner), c.expected) << c.what;
    }
    // Nearby has the same rule for the reported backend: another one's report means waiting, while
    // its own or none gives the row.
    EXPECT_EQ(Choice::nearbyStatusLine(SyncBackend::account), waiting);
    EXPECT_EQ(Choice::nearbyStatusLine(SyncBackend::multipeer), row);
    EXPECT_EQ(Choice::nearbyStatusLine(std::nullopt), row);
}

// The title is settled in order: a required update, then a running pass, then the state. A failed
// state with the update text and a pass running still reads "Check for Updates…". The colour heeds
// the update but not the running pass, so an ordinary failure stays critical under "Syncing…".
TEST(AccountSyncChoice, TheStatusColourAndButtonFollowTheShownStateAndAnUpdateComesFirst) {
    using Channel = DistributionChannel;
    struct Case {
        const char* what;
        State state;
        bool syncingNow;
        Channel channel;
        Colour colour;
        std::string title;
    };
    // A fixed moment, used both as the time inside the states and as the current time of the row,
    // so the outcome does not depend on the clock.
    const Date at(700'000'000);
    const Case cases[] = {
        {"synced", State::synced(at), false, Channel::direct, Colour::positive, "Sync Now"},
        {"synced with skipped", State::syncedWithSkipped(at, "1 skipped"), false, Channel::direct, Colour::attention,
         "Sync Now"},
        {"failed", State::failed("Server unreachable"), false, Channel::direct, Colour::critical, "Retry"},
        {"halted", State::halted("Quota"), false, Channel::direct, Colour::critical, "Retry"},
        {"failed: update required", State::failed(upgradeText()), false, Channel::direct, Colour::attention,
         "Check for Updates\u2026"},
        {"halted: update required, store channel", State::halted(upgradeText()), false, Channel::macAppStore,
         Colour::attention, "Open App Store"},
        {"update required wins over a running Sync Now", State::failed(upgradeText()), true, Channel::direct,
         Colour::attention, "Check for Updates\u2026"},
        {"a running Sync Now", State::failed("Server unreachable"), true, Channel::direct, Colour::critical,
         "Syncing\u2026"},
        {"backing off", State::backingOff(at), false, Channel::direct, Colour::info, "Sync Now"},
        {"idle", State::idle(), false, Channel::direct, Colour::secondaryText, "Sync Now"},
        {"signed out", State::signedOut(), false, Channel::direct, Colour::secondaryText, "Sync Now"},
        {"locked", State::locked(), false, Channel::direct, Colour::attention, "Sync Now"},
        {"syncing", State::syncing(), false, Channel::direct, Colour::info, "Sync Now"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> detail;
        // Failed and halted are the states whose description is taken as the detail here. For the
        // others it stays empty, and an empty detail never asks for an update.
        if (const auto* f = std::get_if<State::Failed>(&c.state.value)) detail = f->description;
        if (const auto* h = std::get_if<State::Halted>(&c.state.value)) detail = h->description;
        const bool upgrade = Choice::updateRequired(detail);
        EXPECT_EQ(Choice::statusColour(c.state, upgrade), c.colour) << c.what;
        EXPECT_EQ(Choice::syncNowTitle(c.state, upgrade, c.channel, c.syncingNow), c.title) << c.what;
        // The row is given the detail and not the update flag, so it must reach the same colour
        // and title on its own as the two direct calls above.
        const auto row = Choice::statusRow(c.state, detail, 0, at, c.channel, c.syncingNow, "en_US");
        EXPECT_EQ(row.colour, c.colour) << c.what;
        EXPECT_EQ(row.buttonTitle, c.title) << c.what;
        // Enabling depends on the running pass alone, whatever the title says, so a second press
        // cannot start another pass meanwhile.
        EXPECT_EQ(row.buttonEnabled, !c.syncingNow) << c.what;
    }
}

TEST(AccountSyncChoice, SyncNowRunsAPassUnlessAnUpdateIsRequired) {
    using Action = Choice::SyncNowAction;
    using Channel = DistributionChannel;
    // The flags are whether an update is required and whether a callback for it exists. Without a
    // required update the other arguments make no difference. With one, the callback comes first,
    // even on the store channel, and the channel decides only when there is no callback.
    EXPECT_EQ(Choice::syncNowAction(false, true, Channel::direct), Action::syncPass);
    EXPECT_EQ(Choice::syncNowAction(false, false, Channel::macAppStore), Action::syncPass);
    EXPECT_EQ(Choice::syncNowAction(true, true, Channel::macAppStore), Action::updateCallback);
    EXPECT_EQ(Choice::syncNowAction(true, false, Channel::macAppStore), Action::openAppStore);
    EXPECT_EQ(Choice::syncNowAction(true, false, Channel::direct), Action::directUpdate);
    // Only the transport's own text asks for an update.
    EXPECT_FALSE(Choice::updateRequired(std::nullopt));
    // One trailing space is enough to miss: the comparison is with the whole text, so a message
    // that merely contains or resembles it stays an ordinary failure.
    EXPECT_FALSE(Choice::updateRequired(upgradeText() + " "));
    EXPECT_TRUE(Choice::updateRequired(upgradeText()));
}

TEST(AccountSyncChoice, TheStatusRowCarriesTheStoresTextDetailAndIssues) {
    const Date now(700'000'000);
    // The number is the count of issues: 3 makes the row offer them, while the 0 passed for the
    // idle row below hides them.
    const auto failed = Choice::statusRow(State::failed("Server unreachable"), "Server unreachable", 3, now,
                                          DistributionChannel::direct, false, "en_US");
    EXPECT_EQ(failed.text, "Sync failed");
    EXPECT_EQ(failed.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(failed.detail, "Server unreachable");
    EXPECT_TRUE(failed.showsIssues);
    const auto idle =
        Choice::statusRow(State::idle(), std::nullopt, 0, now, DistributionChannel::direct, false, "en_US");
    EXPECT_EQ(idle.text, "Not syncing");
    EXPECT_EQ(idle.detail, std::nullopt);
    EXPECT_FALSE(idle.showsIssues);
}

TEST(AccountSyncChoice, TheRetirementNoticeShowsWhileTheLaunchMigrationsFlagIsSetAndReadingKeepsIt) {
    // The key is declared in two places, by the launch migration that sets the flag and by the
    // choice that reads it. This compares their text, not their addresses; if they differed, the
    // notice would never show.
    EXPECT_STREQ(Choice::retirementNoticePendingKey, LaunchMigrations::ICloudSyncRetirement::noticePendingKey);
    const auto pending = UserDefaults::makeInMemory({{Choice::retirementNoticePendingKey, true}});
    EXPECT_TRUE(Choice::showsRetirementNotice(*pending));
    // Asked a second time on purpose: a read that cleared the flag would pass the first check and
    // fail this one.
    EXPECT_TRUE(Choice::showsRetirementNotice(*pending));
    // Consuming is the step that clears the flag, and its returned value shows that the notice was
    // still there after both reads.
    ASSERT_TRUE(LaunchMigrations::ICloudSyncRetirement::consumeNotice(*pending).has_value());
    EXPECT_FALSE(Choice::showsRetirementNotice(*pending));
    EXPECT_FALSE(Choice::showsRetirementNotice(*UserDefaults::makeInMemory()));
}

// Everything in the history goes to the paired computers once nearby sync is chosen, copies made
// while sync was off included: the row says so where the choice is made.
TEST(AccountSyncChoice, TheNearbyRowSaysChoosingItSendsWhatWasCopiedWhileSyncWasOff) {
    const auto rows = Choice::rows({false, true}, Selection::off, Phase::signedOut, allowed(false));
    const auto nearby = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.row == RowID::nearby; });
    // Stops the test before the iterator is dereferenced, should the row be missing; the next
    // check does the same for the optional subtitle.
    ASSERT_NE(nearby, rows.end());
    ASSERT_TRUE(nearby->subtitle.has_value());
    // Only this phrase is required, so the rest of the subtitle can be reworded without touching
    // the test.
    EXPECT_NE(nearby->subtitle->find("including what you copied while sync was off"), std::string::npos)
        << *nearby->subtitle;
}

} // namespace sync_choice_tests
} // namespace velmora
