/*
 * The tests put a plain state through the rules of the account pane and check the resulting view:
 * hero, deletion banner, state block, credentials, error line and set-up notice. The phase decides
 * which of these exist, and the other fields fill in texts, tones and enabled flags. Most tests
 * call one section's function directly, and one goes through present to see the sections together.
 * Buttons carry an Action rather than a callback; the last test follows each Action through apply,
 * which edits the pane's requests and returns the changes meant for the model.
 */
#include "app/account/AccountIdentitySection.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace identity_section_tests {

using S = AccountIdentitySection;
using Phase = AccountPhase;
using Action = S::Action;
using Tone = S::Tone;
using Block = S::StateBlock::Kind;

// 2024-06-01 12:00 UTC, in seconds since the reference date of 2001-01-01.
constexpr double juneFirstNoon = 738936000.0;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It is kept by hand: a new phase kind must be added here, or the tests that loop over
// it will pass without having tried it.
const std::vector<Phase>& allPhases() {
    static const std::vector<Phase> phases = {
        Phase::locked("a@example.com"), Phase::needsMasterPassword("a@example.com"), Phase::signedOut(),
        Phase::working(), Phase::unlocked(), Phase::recoveryRequest(), Phase::recoveryRedeem(),
        Phase::needsVaultKey(),
    };
    return phases;
}

std::string nameOf(const Phase& phase) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a kind is added.
    switch (phase.kind) {
    case Phase::Kind::locked: return "locked";
    case Phase::Kind::needsMasterPassword: return "needsMasterPassword";
    case Phase::Kind::signedOut: return "signedOut";
    case Phase::Kind::working: return "working";
    case Phase::Kind::unlocked: return "unlocked";
    case Phase::Kind::recoveryRequest: return "recoveryRequest";
    case Phase::Kind::recoveryRedeem: return "recoveryRedeem";
    case Phase::Kind::needsVaultKey: return "needsVaultKey";
    }
    // Reached only if kind holds a value outside the cases above. Without it the function could
    // run off its end, which is undefined behaviour.
    return "?";
}

// Gives a state in the wanted phase with all else at its defaults. Tests rely on those defaults
// meaning that nothing is pending, busy or reported, and set just the fields they are about.
S::State stateIn(Phase phase) {
    S::State s;
    s.phase = std::move(phase);
    s.email = "model@example.com";
    // Locale and time zone are fixed because the deletion banner turns a date into text.
    s.locale = "en_US";
    s.timeZone = "UTC";
    return s;
}

TEST(AccountIdentitySection, theHeroNamesTheAccountByThePhasesAddressOrTheModelsAndDashesAnEmptyOne) {
    const struct {
        Phase phase;
        std::string email;
        // No value means that no hero is expected, which differs from a hero whose name is a dash.
        std::optional<std::string> name;
    } cases[] = {
        {Phase::locked("phase@example.com"), "model@example.com", "phase@example.com"},
        {Phase::locked(""), "model@example.com", "\u2014"},
        {Phase::needsMasterPassword("phase@example.com"), "", "phase@example.com"},
        {Phase::needsMasterPassword(""), "model@example.com", "\u2014"},
        {Phase::unlocked(), "model@example.com", "model@example.com"},
        {Phase::unlocked(), "", "\u2014"},
        {Phase::unlocked(), " ", " "}, // only the empty string is dashed
        {Phase::needsVaultKey(), "model@example.com", "model@example.com"},
        {Phase::needsVaultKey(), "", "\u2014"},
        {Phase::signedOut(), "model@example.com", std::nullopt},
        {Phase::working(), "model@example.com", std::nullopt},
        {Phase::recoveryRequest(), "model@example.com", std::nullopt},
        {Phase::recoveryRedeem(), "model@example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.phase) + " / '" + c.email + "'");
        EXPECT_EQ(S::identityHeroEmail(c.phase, c.email), c.name);
        S::State s = stateIn(c.phase);
        s.email = c.email;
        // The same phase and address now go through the full state, so the hero cannot drift from
        // identityHeroEmail.
        const std::optional<S::Hero> hero = S::hero(s);
        // This must stop the test on a mismatch, since a hero without an expected name would make
        // the check below dereference an empty optional.
        ASSERT_EQ(hero.has_value(), c.name.has_value());
        if (hero) {
            EXPECT_EQ(hero->accountName, *c.name);
        }
    }
}

TEST(AccountIdentitySection, signOutSitsInTheHeroOnlyWhileASessionIsHere) {
    for (const Phase& phase : allPhases()) {
        SCOPED_TRACE(nameOf(phase));
        const std::optional<S::Hero> hero = S::hero(stateIn(phase));
        // These three phases count as having a session on this computer. The set is spelled out
        // here instead of being asked of the code under test, so a change of the rule shows up.
        const bool session = phase.is(Phase::Kind::locked) || phase.is(Phase::Kind::unlocked) ||
                             phase.is(Phase::Kind::needsVaultKey);
        if (!session) {
            // Both forms are allowed because needsMasterPassword has a hero without the button,
            // while signedOut and the others have no hero.
            EXPECT_TRUE(!hero || !hero->signOut);
            continue;
        }
        ASSERT_TRUE(hero && hero->signOut);
        EXPECT_EQ(hero->signOut->title, "Sign Out\u2026");
        EXPECT_EQ(hero->signOut->action, Action::confirmSignOut);
        EXPECT_EQ(hero->signOut->help, "Signs out this computer only. Other devices stay signed in.");
        EXPECT_EQ(hero->signOut->identifier, "settings.account.sign-out");
    }
}

// With the vault locked the banner can only send the user to the web. Once it is unlocked the
// in-app button appears, and the web link joins it only when the fallback flag is set. Phases
// without a session show no banner, whatever the flags say.
TEST(AccountIdentitySection, theDeletionBannerOffersTheInAppCancelOnlyWithTheVaultOpen) {
    const std::string unlockedText = "Canceling keeps your account, Emergency Kit, and synced clips as they are.";
    const std::string lockedText = "Unlock Velmora on this computer to cancel deletion in one click, or cancel on "
                                   "velmora.app with your Emergency Kit or password.";
    const struct {
        std::string label;
        Phase phase;
        bool webFallback;
        bool busy;
        bool shown;
        std::string message;
        // An engaged false means the button is there but disabled, as while a cancel is running.
        std::optional<bool> cancelEnabled; // none: no "Cancel Deletion"
        bool webLink;
    } cases[] = {
        {"locked", Phase::locked("a@example.com"), false, false, true, lockedText, std::nullopt, true},
        {"needsVaultKey", Phase::needsVaultKey(), false, false, true, lockedText, std::nullopt, true},
        {"locked ignores the fallback flag", Phase::locked("a@example.com"), true, true, true, lockedText,
         std::nullopt, true},
        {"unlocked", Phase::unlocked(), false, false, true, unlockedText, true, false},
        {"unlocked, cancel running", Phase::unlocked(), false, true, true, unlockedText, false, false},
        {"unlocked, web fallback", Phase::unlocked(), true, false, true, unlockedText, true, true},
        {"needsMasterPassword", Phase::needsMasterPassword("a@example.com"), true, false, false, "", std::nullopt,
         false},
        {"signedOut", Phase::signedOut(), true, false, false, "", std::nullopt, false},
        {"working", Phase::working(), true, false, false, "", std::nullopt, false},
        {"recoveryRequest", Phase::recoveryRequest(), true, false, false, "", std::nullopt, false},
        {"recoveryRedeem", Phase::recoveryRedeem(), true, false, false, "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        S::State s = stateIn(c.phase);
        // Each row has a date, so whether the banner shows depends on the phase alone; the missing
        // date has its own test.
        s.pendingDeletionDate = Date(juneFirstNoon);
        s.pendingDeletionShowsWebFallback = c.webFallback;
        s.pendingDeletionBusy = c.busy;
        const std::optional<S::DeletionBanner> banner = S::deletionBanner(s);
        ASSERT_EQ(banner.has_value(), c.shown);
        // Rows without a banner end here, so their empty message and false link are placeholders
        // that are not compared.
        if (!banner) continue;
        // Searching backwards from position 0 can match only at position 0, so this asks whether
        // the title starts with the phrase. The rest of the date's wording is left open, apart
        // from the year checked next.
        EXPECT_EQ(banner->title.rfind("Account deletion scheduled for ", 0), 0u) << banner->title;
        EXPECT_NE(banner->title.find("2024"), std::string::npos) << banner->title;
        EXPECT_EQ(banner->message, c.message);
        // Presence is compared before the value, because dereferencing cancelEnabled is valid only
        // when the row expects a button.
        ASSERT_EQ(banner->cancelDeletion.has_value(), c.cancelEnabled.has_value());
        if (banner->cancelDeletion) {
            EXPECT_EQ(banner->cancelDeletion->title, "Cancel Deletion");
            EXPECT_EQ(banner->cancelDeletion->action, Action::cancelScheduledDeletion);
            EXPECT_EQ(banner->cancelDeletion->enabled, *c.cancelEnabled);
        }
        // The link and the button are independent: the unlocked row with the fallback flag expects
        // both at once.
        ASSERT_EQ(banner->webCancel.has_value(), c.webLink);
        if (banner->webCancel) {
            EXPECT_EQ(banner->webCancel->title, "Cancel on velmora.app \u2197");
            EXPECT_EQ(banner->webCancel->action, Action::openDeletionCancelPage);
        }
    }
}

TEST(AccountIdentitySection, theDeletionBannerNeedsADateAndCarriesItsError) {
    S::State s = stateIn(Phase::unlocked());
    s.pendingDeletionError = "Couldn't cancel.";
    // The date is what calls the banner up. An error alone has nowhere to be shown.
    EXPECT_FALSE(S::deletionBanner(s)) << "no date, no banner, even with an error";

    s.pendingDeletionDate = Date(juneFirstNoon);
    const std::optional<S::DeletionBanner> banner = S::deletionBanner(s);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->error, std::optional<std::string>("Couldn't cancel."));
    // The address equals deletionPageURL with the #cancel fragment added.
    EXPECT_EQ(S::deletionCancelURL(), "https://velmora.app/delete-account/#cancel");
}

// There is a block for every phase. Those without one of their own, working and the two recovery
// phases, fall back to the signed-out block, and needsVaultKey shares the locked one.
TEST(AccountIdentitySection, thePhaseChoosesExactlyOneStateBlock) {
    const struct {
        Phase phase;
        Block kind;
        std::string text;
        std::optional<std::string> button; // the one button of the locked and set-up blocks
    } cases[] = {
        {Phase::locked("a@example.com"), Block::locked, "Locked \u2014 unlock to resume Velmora Account sync.",
         "Unlock"},
        {Phase::needsVaultKey(), Block::locked, "Locked \u2014 unlock to resume Velmora Account sync.", "Unlock"},
        {Phase::needsMasterPassword("a@example.com"), Block::finishSetup,
         "Finish setting up \u2014 create your master password.", "Continue"},
        {Phase::unlocked(), Block::unlocked, "", std::nullopt},
        {Phase::signedOut(), Block::signedOut, "Sign in to sync your encrypted clipboard between your computers.",
         std::nullopt},
        {Phase::working(), Block::signedOut, "Sign in to sync your encrypted clipboard between your computers.",
         std::nullopt},
        {Phase::recoveryRequest(), Block::signedOut,
         "Sign in to sync your encrypted clipboard between your computers.", std::nullopt},
        {Phase::recoveryRedeem(), Block::signedOut, "Sign in to sync your encrypted clipboard between your computers.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.phase));
        const S::StateBlock block = S::stateBlock(stateIn(c.phase));
        EXPECT_EQ(block.kind, c.kind);
        EXPECT_EQ(block.text, c.text);
        // The unlocked and signed-out blocks expect no value here: the first has no such button,
        // and the second uses its own pair instead.
        ASSERT_EQ(block.button.has_value(), c.button.has_value());
        if (block.button) {
            EXPECT_EQ(block.button->title, *c.button);
            // Unlock and Continue ask for the same action as Sign In, so the sheet that opens has
            // to tell from the phase what to do.
            EXPECT_EQ(block.button->action, Action::openSignIn);
        }
        if (c.kind == Block::signedOut) {
            EXPECT_EQ(block.heading, "Not signed in");
            // The checks after this dereference both buttons, so both have to exist before the
            // test goes on.
            ASSERT_TRUE(block.signIn && block.createAccount);
            EXPECT_EQ(block.signIn->title, "Sign In");
            EXPECT_EQ(block.signIn->action, Action::openSignIn);
            EXPECT_EQ(block.createAccount->title, "Create an Account on velmora.app");
            EXPECT_EQ(block.createAccount->action, Action::createAccount);
        } else {
            // True only when neither button is present, which keeps the sign-in pair out of the
            // other blocks.
            EXPECT_FALSE(block.signIn || block.createAccount);
        }
    }
}

TEST(AccountIdentitySection, theSignedOutNoticeComesWithItsDismissOnlyWhenSet) {
    S::State s = stateIn(Phase::signedOut());
    S::StateBlock block = S::stateBlock(s);
    // Notice and dismiss button come as a pair; neither may show up while the model has no notice.
    EXPECT_FALSE(block.signedOutNotice || block.dismissSignedOutNotice);

    s.signedOutNotice = "You were signed out on this computer.";
    block = S::stateBlock(s);
    ASSERT_TRUE(block.signedOutNotice && block.dismissSignedOutNotice);
    EXPECT_EQ(block.signedOutNotice->text, "You were signed out on this computer.");
    EXPECT_EQ(block.signedOutNotice->identifier, "account.signed-out-notice");
    EXPECT_EQ(block.dismissSignedOutNotice->title, "Dismiss");
    EXPECT_EQ(block.dismissSignedOutNotice->action, Action::dismissSignedOutNotice);

    // The notice is still set in the state, so its absence here comes from the phase alone.
    s.phase = Phase::unlocked();
    EXPECT_FALSE(S::stateBlock(s).signedOutNotice) << "the notice belongs to the signed-out block";
}

// The parts of the unlocked block are decided separately. The row follows the switch flag, the
// notes appear even without a row, and the retry follows its own flag. Being busy disables the row
// and the retry but removes neither.
TEST(AccountIdentitySection, theUnlockedBlockShowsTheBackupRowNotesAndRetryAsTheModelReports) {
    // The flag beside each text marks a failure: false gives the secondary tone and true the
    // critical one.
    const std::vector<AccountKeyBackupModel::Note> twoNotes = {{"Informational.", false}, {"It failed.", true}};
    const struct {
        std::string label;
        bool showsSwitch;
        bool busy;
        bool offersRetry;
        std::vector<AccountKeyBackupModel::Note> notes;
        bool row;
        std::vector<Tone> tones;
        // No value means no retry is offered; false means it is offered but disabled while busy.
        std::optional<bool> retryEnabled;
    } cases[] = {
        {"nothing offered", false, false, false, {}, false, {}, std::nullopt},
        {"an unavailable note without the switch", false, false, false, {{"Unavailable here.", false}}, false,
         {Tone::secondary}, std::nullopt},
        {"the switch", true, false, false, {}, true, {}, std::nullopt},
        {"two notes keep their order and tones", true, false, false, twoNotes, true,
         {Tone::secondary, Tone::critical}, std::nullopt},
        {"retry", true, false, true, twoNotes, true, {Tone::secondary, Tone::critical}, true},
        {"retry while busy", true, true, true, {}, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        S::State s = stateIn(Phase::unlocked());
        s.showsICloudKeyBackupSwitch = c.showsSwitch;
        s.iCloudKeyBackupBusy = c.busy;
        s.iCloudKeyBackupOffersRetry = c.offersRetry;
        s.iCloudKeyBackupNotes = c.notes;
        // Held on for all rows, so the switch has to show its stored position even while a retry
        // to turn the backup off is on offer.
        s.iCloudKeyBackupEnabled = true;
        const S::StateBlock block = S::stateBlock(s);
        ASSERT_EQ(block.backupRow.has_value(), c.row);
        if (block.backupRow) {
            EXPECT_EQ(block.backupRow->title, "Back up your account key to iCloud Keychain");
            EXPECT_TRUE(block.backupRow->isOn);
            EXPECT_EQ(block.backupRow->enabled, !c.busy);
            EXPECT_EQ(block.backupRow->action, Action::setICloudKeyBackup);
        }
        // Sizes must agree before the loop, which indexes the shown notes, the given notes and the
        // tones together.
        ASSERT_EQ(block.backupNotes.size(), c.tones.size());
        for (std::size_t i = 0; i < c.tones.size(); ++i) {
            EXPECT_EQ(block.backupNotes[i].text, c.notes[i].text);
            EXPECT_EQ(block.backupNotes[i].tone, c.tones[i]);
        }
        ASSERT_EQ(block.backupRetry.has_value(), c.retryEnabled.has_value());
        if (block.backupRetry) {
            // The retry turns the backup off again, whatever position the switch shows.
            EXPECT_EQ(block.backupRetry->action, Action::retryICloudKeyBackupOff);
            EXPECT_EQ(block.backupRetry->enabled, *c.retryEnabled);
        }
    }
}

// The path changes at version 15, from "Passwords & Keychain" to "Passwords". 14 and 15 test both
// sides of that edge, and 13 and 26 show that it holds further out.
TEST(AccountIdentitySection, theKeychainHelpNamesTheSettingsLayoutOfTheVersion) {
    const struct {
        int version;
        std::string path;
    } cases[] = {
        {13, "system settings \u203a [your name] \u203a iCloud \u203a Passwords & Keychain \u203a Sync this computer"},
        {14, "system settings \u203a [your name] \u203a iCloud \u203a Passwords & Keychain \u203a Sync this computer"},
        {15, "system settings \u203a [your name] \u203a iCloud \u203a Passwords \u203a Sync this computer"},
        {26, "system settings \u203a [your name] \u203a iCloud \u203a Passwords \u203a Sync this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(S::keychainSettingsPath(c.version), c.path);
    }
    // Called without a version, the method must give the same layout as 15.
    EXPECT_EQ(S::keychainSettingsPath(), S::keychainSettingsPath(15));
}

// Credentials exist for the three session phases. A locked account can change a master password
// but not add one, so without a password its row is missing; when unlocked the row offers Add
// instead. The Secret Key and Emergency Kit rows need the unlocked phase, whatever the other flags
// say.
TEST(AccountIdentitySection, theCredentialsRowsFollowThePhaseAndWhatTheAccountHas) {
    // Stands for the expected Secret Key row: absent, offering to add a key, or offering to show
    // it.
    enum class Key { none, add, show };
    const struct {
        std::string label;
        Phase phase;
        bool hasMasterPassword;
        bool needsUpgrade;
        bool canShow;
        bool credentials;
        // No value means that the whole Master Password row is absent, not just its button.
        std::optional<std::string> masterPasswordButton;
        Key secretKey;
        bool emergencyKit;
    } cases[] = {
        {"locked with a password", Phase::locked("a@example.com"), true, true, true, true, "Change\u2026", Key::none,
         false},
        {"locked without one: no password row", Phase::locked("a@example.com"), false, true, true, true, std::nullopt,
         Key::none, false},
        {"needsVaultKey without one", Phase::needsVaultKey(), false, false, true, true, std::nullopt, Key::none, false},
        {"needsVaultKey with one", Phase::needsVaultKey(), true, false, false, true, "Change\u2026", Key::none, false},
        {"unlocked with a password, key to show", Phase::unlocked(), true, false, true, true, "Change\u2026",
         Key::show, true},
        {"unlocked without a password: add one", Phase::unlocked(), false, false, false, true, "Add\u2026", Key::none,
         true},
        {"unlocked, key to add", Phase::unlocked(), true, true, false, true, "Change\u2026", Key::add, true},
        {"unlocked, both: adding wins", Phase::unlocked(), true, true, true, true, "Change\u2026", Key::add, true},
        {"needsMasterPassword", Phase::needsMasterPassword("a@example.com"), true, true, true, false, std::nullopt,
         Key::none, false},
        {"signedOut", Phase::signedOut(), true, true, true, false, std::nullopt, Key::none, false},
        {"working", Phase::working(), true, true, true, false, std::nullopt, Key::none, false},
        {"recoveryRedeem", Phase::recoveryRedeem(), true, true, true, false, std::nullopt, Key::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        S::State s = stateIn(c.phase);
        // Many rows set flags that their phase should ignore: signedOut, for one, has all three on
        // and still expects no credentials.
        s.hasMasterPassword = c.hasMasterPassword;
        s.needsSecretKeyUpgrade = c.needsUpgrade;
        s.canShowSecretKey = c.canShow;
        const std::optional<S::Credentials> cred = S::credentials(s);
        ASSERT_EQ(cred.has_value(), c.credentials);
        // Phases without credentials are done here, since everything below reads through cred.
        if (!cred) continue;

        ASSERT_EQ(cred->masterPassword.has_value(), c.masterPasswordButton.has_value());
        if (cred->masterPassword) {
            EXPECT_EQ(cred->masterPassword->title, "Master Password");
            EXPECT_EQ(cred->masterPassword->button.title, *c.masterPasswordButton);
            EXPECT_EQ(cred->masterPassword->button.action, Action::editMasterPassword);
        }

        // When an upgrade is needed and a key could also be shown, Add wins: needsUpgrade and
        // canShow both true expect addSecretKey, not revealSecretKey.
        switch (c.secretKey) {
        case Key::none: EXPECT_FALSE(cred->secretKey); break;
        case Key::add:
            ASSERT_TRUE(cred->secretKey);
            EXPECT_EQ(cred->secretKey->button.title, "Add\u2026");
            EXPECT_EQ(cred->secretKey->button.action, Action::addSecretKey);
            break;
        case Key::show:
            ASSERT_TRUE(cred->secretKey);
            EXPECT_EQ(cred->secretKey->button.title, "Show\u2026");
            EXPECT_EQ(cred->secretKey->button.action, Action::revealSecretKey);
            EXPECT_EQ(cred->secretKey->button.identifier, "account.settings.show-secret-key");
            break;
        }

        // The kit row depends on the phase alone; an unlocked account without a master password
        // has it as well.
        ASSERT_EQ(cred->emergencyKit.has_value(), c.emergencyKit);
        if (cred->emergencyKit) {
            EXPECT_EQ(cred->emergencyKit->title, "Emergency Kit");
            EXPECT_EQ(cred->emergencyKit->button.title, "Generate New\u2026");
            EXPECT_EQ(cred->emergencyKit->button.action, Action::confirmKitRegeneration);
        }
    }
}

// The Secret Key button changes its busy flag with its role. As Add it is disabled by
// masterPasswordBusy, and as Show by secretKeyRevealBusy, so a running reveal leaves Add enabled
// and a password change leaves Show enabled.
TEST(AccountIdentitySection, busyFlagsDisableTheirOwnButtonsOnly) {
    const struct {
        std::string label;
        bool masterPasswordBusy;
        bool revealBusy;
        bool recoveryBusy;
        bool needsUpgrade;
        bool passwordEnabled;
        bool secretKeyEnabled;
        bool kitEnabled;
    } cases[] = {
        {"idle, show", false, false, false, false, true, true, true},
        {"password busy, show", true, false, false, false, false, true, true},
        {"password busy, add", true, false, false, true, false, false, true},
        {"reveal busy, show", false, true, false, false, true, false, true},
        {"reveal busy, add", false, true, false, true, true, true, true},
        {"recovery busy", false, false, true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        S::State s = stateIn(Phase::unlocked());
        s.hasMasterPassword = true;
        // A key can be shown in every row, so needsUpgrade alone decides whether the button adds
        // or shows.
        s.canShowSecretKey = true;
        s.needsSecretKeyUpgrade = c.needsUpgrade;
        s.masterPasswordBusy = c.masterPasswordBusy;
        s.secretKeyRevealBusy = c.revealBusy;
        s.recoveryBusy = c.recoveryBusy;
        // Set so that the notice appears too: its kit button must follow recoveryBusy together
        // with the one in the credentials.
        s.setupNotice = "Already set up.";
        const std::optional<S::Credentials> cred = S::credentials(s);
        ASSERT_TRUE(cred && cred->masterPassword && cred->secretKey && cred->emergencyKit);
        EXPECT_EQ(cred->masterPassword->button.enabled, c.passwordEnabled);
        EXPECT_EQ(cred->secretKey->button.enabled, c.secretKeyEnabled);
        EXPECT_EQ(cred->emergencyKit->button.enabled, c.kitEnabled);
        const std::optional<S::SetupNotice> notice = S::setupNotice(s);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->generateKit.enabled, c.kitEnabled);
        ASSERT_TRUE(notice->dismiss);
        // Dismissing starts no work on the account, so none of the busy flags may disable it.
        EXPECT_TRUE(notice->dismiss->enabled);
    }
}

TEST(AccountIdentitySection, theRevealErrorShowsOnlyUnderTheSecretKeyRow) {
    S::State s = stateIn(Phase::unlocked());
    s.secretKeyRevealError = "Your Secret Key isn't available to show on this computer right now.";
    // By default a state can neither show nor add a key, so there is no Secret Key row for the
    // error to sit under. Dereferencing the result directly is valid because an unlocked phase has
    // credentials.
    EXPECT_FALSE(S::credentials(s)->secretKeyError) << "no row, no error line";

    s.canShowSecretKey = true;
    const std::optional<S::Credentials> cred = S::credentials(s);
    ASSERT_TRUE(cred->secretKeyError);
    EXPECT_EQ(cred->secretKeyError->text, *s.secretKeyRevealError);
    // Although it reports an error, the line is in the secondary tone and not the critical one.
    EXPECT_EQ(cred->secretKeyError->tone, Tone::secondary);
    EXPECT_EQ(cred->secretKeyError->identifier, "account.settings.secret-key-error");
}

// The row needs an unlocked phase, a key that can be shown, and either a usable switch or a note
// explaining why it is not usable. With neither of the last two, as when no synchronised keychain
// exists, the row stays away.
TEST(AccountIdentitySection, theSecretKeyCopyRowAppearsOnlyWhenTheModelHasSomethingForIt) {
    const struct {
        std::string label;
        Phase phase;
        bool canShow;
        bool interactive;
        bool enabled;
        std::optional<std::string> note;
        std::optional<std::string> error;
        bool row;
        // The tone turns critical when an error is set alongside the note; a note by itself, such
        // as the administrator's, stays secondary.
        std::optional<Tone> noteTone;
    } cases[] = {
        {"no synchronised keychain: nothing reported", Phase::unlocked(), true, false, false, std::nullopt,
         std::nullopt, false, std::nullopt},
        {"available", Phase::unlocked(), true, true, false, std::nullopt, std::nullopt, true, std::nullopt},
        {"turned off by the administrator", Phase::unlocked(), true, false, false,
         "Turned off by your organization's administrator.", std::nullopt, true, Tone::secondary},
        {"a failed save", Phase::unlocked(), true, false, true, "Couldn't save.", "Couldn't save.", true,
         Tone::critical},
        {"no key to show", Phase::unlocked(), false, true, true, "x", std::nullopt, false, std::nullopt},
        {"locked", Phase::locked("a@example.com"), true, true, true, "x", std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        S::State s = stateIn(c.phase);
        s.hasMasterPassword = true;
        s.canShowSecretKey = c.canShow;
        s.secretKeyICloudSyncInteractive = c.interactive;
        s.secretKeyICloudSyncEnabled = c.enabled;
        s.secretKeyICloudSyncNote = c.note;
        s.secretKeyICloudSyncError = c.error;
        const std::optional<S::Credentials> cred = S::credentials(s);
        // All rows use a phase with a session, so credentials must exist even where the copy row
        // is not expected.
        ASSERT_TRUE(cred);
        ASSERT_EQ(cred->secretKeyICloudSync.has_value(), c.row);
        if (!cred->secretKeyICloudSync) {
            // A note must not be left standing without its row: two rows set the note "x" and
            // still expect nothing.
            EXPECT_FALSE(cred->secretKeyICloudSyncNote);
            continue;
        }
        const S::SwitchRow& row = *cred->secretKeyICloudSync;
        EXPECT_EQ(row.title, "Save Secret Key in iCloud Keychain");
        EXPECT_EQ(row.isOn, c.enabled);
        // A switch that is not interactive is still shown with its position, only disabled, so
        // that its note has something to explain.
        EXPECT_EQ(row.enabled, c.interactive);
        EXPECT_EQ(row.action, Action::setSecretKeyICloudSync);
        // The help is built from the default path, so the wording changes together with
        // keychainSettingsPath.
        EXPECT_EQ(row.help, "Requires iCloud Keychain on in " + S::keychainSettingsPath() + ".");
        EXPECT_EQ(row.identifier, "account.settings.icloud-secret-key-sync");
        ASSERT_EQ(cred->secretKeyICloudSyncNote.has_value(), c.noteTone.has_value());
        if (cred->secretKeyICloudSyncNote) {
            EXPECT_EQ(cred->secretKeyICloudSyncNote->text, *c.note);
            EXPECT_EQ(cred->secretKeyICloudSyncNote->tone, *c.noteTone);
            EXPECT_EQ(cred->secretKeyICloudSyncNote->identifier, "account.settings.icloud-secret-key-note");
        }
    }
}

TEST(AccountIdentitySection, aConfirmedPasswordlessAccountDeletesInTheAppOthersOnTheWeb) {
    // Credentials are dereferenced below without a check, so only phases that have them may be
    // listed here.
    for (const Phase& phase : {Phase::locked("a@example.com"), Phase::unlocked(), Phase::needsVaultKey()}) {
        SCOPED_TRACE(nameOf(phase));
        S::State s = stateIn(phase);
        s.isConfirmedPasswordless = true;
        // Taken as a copy because the optional returned by credentials dies with this statement,
        // and a reference into it would dangle.
        S::Button control = S::credentials(s)->deleteAccount;
        EXPECT_EQ(control.title, "Delete Account\u2026");
        EXPECT_EQ(control.action, Action::openDeleteAccountSheet);
        EXPECT_EQ(control.help, "Permanently deletes your Velmora Account.");
        EXPECT_EQ(control.identifier, "settings.account.delete-account");

        // Anything short of a confirmed passwordless account gets the web page. The identifier
        // changes along with the action, so a lookup by identifier can tell the two buttons apart.
        s.isConfirmedPasswordless = false;
        control = S::credentials(s)->deleteAccount;
        EXPECT_EQ(control.title, "Delete Account \u2197");
        EXPECT_EQ(control.action, Action::openDeleteAccountPage);
        EXPECT_EQ(control.help, "Opens velmora.app/delete-account in your browser.");
        EXPECT_EQ(control.identifier, "settings.account.delete-account-link");
    }
    EXPECT_EQ(S::deletionPageURL(), "https://velmora.app/delete-account/");
}

// The two lines have different reach: an error shows in all three session phases, the set-up
// notice only when unlocked. So a locked account with both set shows the error and no notice.
TEST(AccountIdentitySection, theErrorLineAndTheSetUpNoticeKeepToTheirPhases) {
    for (const Phase& phase : allPhases()) {
        SCOPED_TRACE(nameOf(phase));
        S::State s = stateIn(phase);
        s.errorMessage = "Something failed.";
        s.setupNotice = "This account was already set up.";
        // The same three phases as for the sign-out button, again written out independently of the
        // code under test.
        const bool session = phase.is(Phase::Kind::locked) || phase.is(Phase::Kind::unlocked) ||
                             phase.is(Phase::Kind::needsVaultKey);
        EXPECT_EQ(S::errorLine(s), session ? std::optional<std::string>("Something failed.") : std::nullopt);
        const std::optional<S::SetupNotice> notice = S::setupNotice(s);
        ASSERT_EQ(notice.has_value(), phase.is(Phase::Kind::unlocked));
        if (notice) {
            EXPECT_EQ(notice->text, "This account was already set up.");
            EXPECT_EQ(notice->generateKit.title, "Generate Emergency Kit\u2026");
            EXPECT_EQ(notice->generateKit.action, Action::confirmKitRegeneration);
            // A notice that comes from setupNotice can be dismissed; the one for an owed kit,
            // tested next, cannot.
            ASSERT_TRUE(notice->dismiss);
            EXPECT_EQ(notice->dismiss->action, Action::dismissSetupNotice);
        }
    }
    // A fresh unlocked state shows that the phase alone brings up neither line: each also needs
    // its text.
    S::State s = stateIn(Phase::unlocked());
    EXPECT_FALSE(S::errorLine(s));
    EXPECT_FALSE(S::setupNotice(s));
}

// An owed kit raises a notice of its own, without a dismiss button, so it stays until the state
// changes. A set-up notice takes its place when both apply, and that one can be dismissed although
// the kit is still owed.
TEST(AccountIdentitySection, anEmergencyKitOwedIsSaidWhileUnlockedAndCannotBeDismissed) {
    struct Case {
        const char* name;
        Phase phase;
        std::optional<std::string> setupNotice;
        std::optional<std::string> text;  // none: no notice
        bool dismissable;
    };
    const std::vector<Case> cases = {
        {"unlocked", Phase::unlocked(), std::nullopt, std::string(UnsavedEmergencyKit::paneNotice), false},
        {"the set-up notice says it first", Phase::unlocked(), std::string("Already set up."),
         std::string("Already set up."), true},
        {"locked", Phase::locked("a@example.com"), std::nullopt, std::nullopt, false},
        {"signed out", Phase::signedOut(), std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S::State s = stateIn(c.phase);
        // Owed in every row, so the locked and signed-out rows prove that the phase suppresses the
        // notice.
        s.emergencyKitOwed = true;
        s.setupNotice = c.setupNotice;
        const std::optional<S::SetupNotice> notice = S::setupNotice(s);
        ASSERT_EQ(notice.has_value(), c.text.has_value());
        if (!notice) continue;
        EXPECT_EQ(notice->text, *c.text);
        // Both notices lead to the same confirmation, whichever text is showing.
        EXPECT_EQ(notice->generateKit.action, Action::confirmKitRegeneration);
        EXPECT_EQ(notice->dismiss.has_value(), c.dismissable);
    }
}

// Every field that could bring up a lower section is set on purpose, so each absence below is owed
// to the phase and not to missing data. Going through present also checks that the combined view
// keeps the rules of the single sections.
TEST(AccountIdentitySection, setUpUnfinishedShowsNothingBelowItsBlockEvenWithADeletionScheduled) {
    S::State s = stateIn(Phase::needsMasterPassword("new@example.com"));
    s.pendingDeletionDate = Date(juneFirstNoon);
    s.errorMessage = "Something failed.";
    s.setupNotice = "Already set up.";
    s.hasMasterPassword = true;
    const S::View view = S::present(s);
    ASSERT_TRUE(view.hero);
    EXPECT_EQ(view.hero->accountName, "new@example.com");
    // The account is named but not yet set up, so the hero comes without its sign-out button.
    EXPECT_FALSE(view.hero->signOut);
    EXPECT_FALSE(view.deletionBanner);
    EXPECT_EQ(view.stateBlock.kind, Block::finishSetup);
    EXPECT_FALSE(view.credentials);
    EXPECT_FALSE(view.errorLine);
    EXPECT_FALSE(view.setupNotice);
}

// An action may raise a request in the pane, ask for changes to the model, do both, or do neither.
// The rows with two empty results pin that apply leaves those actions alone, so whoever handles
// the button has to act on them.
TEST(AccountIdentitySection, eachButtonAsksThePaneOrTheModelForItsOwnChange) {
    using P = S::PaneRequests;
    using M = S::ModelChanges;
    // Starts from default requests and lets the given function set one flag, so each row names
    // only what differs from the default.
    const auto pane = [](auto set) {
        P p;
        set(p);
        return p;
    };
    // The designated members of M must be written in the order in which the type declares them, or
    // the table will not compile.
    const struct {
        Action action;
        P pane;
        M model;
    } cases[] = {
        {Action::confirmSignOut, pane([](P& p) { p.confirmingSignOut = true; }), {}},
        {Action::openSignIn, pane([](P& p) { p.showingSignInSheet = true; }), {}},
        {Action::editMasterPassword, pane([](P& p) { p.showingMasterPasswordSheet = true; }), {}},
        {Action::addSecretKey, pane([](P& p) { p.showingAddSecretKeySheet = true; }), {}},
        {Action::confirmKitRegeneration, pane([](P& p) { p.confirmingKitRegeneration = true; }), {}},
        {Action::openDeleteAccountSheet, pane([](P& p) { p.showingDeleteAccountSheet = true; }),
         M{.clearErrorMessage = true, .resetDeleteCode = true}},
        {Action::dismissSignedOutNotice, {}, M{.clearSignedOutNotice = true}},
        {Action::dismissSetupNotice, {}, M{.clearSetupNotice = true}},
        {Action::cancelScheduledDeletion, {}, {}},
        {Action::openDeletionCancelPage, {}, {}},
        {Action::createAccount, {}, {}},
        {Action::setICloudKeyBackup, {}, {}},
        {Action::retryICloudKeyBackupOff, {}, {}},
        {Action::revealSecretKey, {}, {}},
        {Action::setSecretKeyICloudSync, {}, {}},
        {Action::openDeleteAccountPage, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        P p;
        // The leftover text makes clearing visible: with an empty field, an action that wiped it
        // by mistake would look the same as one that left it alone.
        p.deleteConfirmationEmail = "typed earlier";
        P expected = c.pane;
        // Opening the delete sheet has to start with an empty confirmation field, so an address
        // typed on an earlier visit cannot confirm a new deletion. All other actions keep the
        // text.
        expected.deleteConfirmationEmail =
            c.action == Action::openDeleteAccountSheet ? std::string() : std::string("typed earlier");
        // This call edits p in place besides returning the model's changes, so it has to come
        // before p is compared.
        EXPECT_EQ(S::apply(c.action, p), c.model);
        // The requests are compared as a whole, which also catches an action that raises a second
        // flag beyond its own.
        EXPECT_EQ(p, expected);
    }
}

} // namespace identity_section_tests
} // namespace velmora
