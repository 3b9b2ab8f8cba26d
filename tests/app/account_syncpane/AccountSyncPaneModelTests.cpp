// The Account & Sync tab without its widgets: which sections show, the confirmations and what
// their answers do, which sheets are up and what closing them does, the handlers that follow the
// account while the tab is on screen, and "Sync Now".
#include "app/account/AccountSyncPaneModel.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/sync/SyncChoice.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/app/account_support/AccountDevicesFixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace pane_model_tests {

using Pane = AccountSyncPaneModel;
using Sheet = Pane::Sheet;
using Dialog = Pane::Confirmation::Kind;
using Press = AccountIdentitySection::Action;

// Builds panes over the account model, preferences and main queue of the base fixture. Tests
// change that shared state directly and then ask the pane what it shows, so no widget is involved.
class AccountSyncPane : public testing::AccountFlowsOverService {
protected:
    // The sources hold pointers into the fixture and callbacks that capture it, so a pane must not
    // outlive the test that made it. The two switches cover accounts being off and accounts being
    // on with no model available.
    std::unique_ptr<Pane> makePane(bool accounts = true, bool withModel = true) {
        Pane::Sources sources;
        sources.main = &main;
        sources.defaults = defaults.get();
        sources.backendChanges = &backendChanges;
        sources.accountsEnabled = [accounts] { return accounts; };
        sources.offer = [accounts] { return AccountSyncChoice::Offer{accounts, false}; };
        // Without a model the callback stays empty instead of returning null, which is the state
        // the pane reports as an account it can't reach.
        if (withModel) sources.makeViewModel = [this] { return model; };
        // The function is copied here, so a test has to assign runSyncPass before it calls
        // makePane. A later assignment does not reach a pane that already exists.
        sources.runSyncPass = runSyncPass;
        sources.directUpdate = [this] { ++directUpdates; };
        // The WebDAV sheet's state stays outside the pane: it reads the flag through one callback
        // and asks for closing through the other. Flipping webDAVSheetUp is therefore enough to
        // put that sheet up in a test.
        sources.isWebDAVSheetShowing = [this] { return webDAVSheetUp; };
        sources.closeWebDAVSheet = [this] { webDAVSheetUp = false; };
        auto pane = std::make_unique<Pane>(std::move(sources));
        pane->onChange = [this] { ++changes; };
        return pane;
    }

    // Left empty, this means there is no sync pass to run, and "Sync Now" then answers with a
    // notice.
    std::function<Task<void>()> runSyncPass{};
    int directUpdates = 0;
    bool webDAVSheetUp = false;
    int changes = 0;
};

TEST_F(AccountSyncPane, TheSectionsFollowTheAccountSwitchTheModelAndThePhase) {
    // Accounts off: only the sync section, and no account model is asked for.
    bool asked = false;
    {
        // Put together by hand because makePane always hands out the model silently, while here
        // the callback has to record whether it was called.
        Pane::Sources sources;
        sources.main = &main;
        sources.defaults = defaults.get();
        sources.backendChanges = &backendChanges;
        sources.accountsEnabled = [] { return false; };
        sources.makeViewModel = [&] {
            asked = true;
            return model;
        };
        Pane off(std::move(sources));
        // The fourth flag is the sync section, on here and in the next check. With accounts on and
        // no model, the first and last flags join it.
        EXPECT_EQ(off.sections(), (Pane::Sections{false, false, false, true, false}));
        EXPECT_FALSE(asked);
    }
    // Accounts on but no model could be made: the account part says it can't be reached.
    EXPECT_EQ(makePane(true, false)->sections(), (Pane::Sections{true, false, false, true, true}));

    // Devices show only while a session is here.
    const auto pane = makePane();
    struct Case {
        Phase phase;
        bool devices;
    };
    // A locked session still counts as a session, so its devices stay visible. Master password
    // setup does not, although it carries an address just as the locked phase does.
    const std::vector<Case> cases = {
        {Phase::locked("a@velmora.test"), true}, {Phase::unlocked(), true},          {Phase::needsVaultKey(), true},
        {Phase::needsMasterPassword("a@velmora.test"), false}, {Phase::signedOut(), false},
        {Phase::working(), false},                {Phase::recoveryRequest(), false}, {Phase::recoveryRedeem(), false},
    };
    for (const auto& testCase : cases) {
        // One pane serves all rows while the phase changes underneath it, so sections() has to
        // work from the model's current phase and not from the one seen when the pane was made.
        AccountViewModelArrangement(*model).setPhase(testCase.phase);
        EXPECT_EQ(pane->sections().devices, testCase.devices) << static_cast<int>(testCase.phase.kind);
        EXPECT_TRUE(pane->sections().account);
    }
}

TEST_F(AccountSyncPane, TheRetirementNoticeIsReadWhenThePaneIsMadeAndConsumedOnlyByItsDismissal) {
    // The flag has to be set before the pane is made, because that is when it is read.
    defaults->set(AccountSyncChoice::retirementNoticePendingKey, true);
    const auto pane = makePane();
    EXPECT_TRUE(pane->sections().retirementNotice);
    // Showing the notice must leave the stored flag alone. If reading cleared it, a user who
    // closed the window without dismissing the notice would not see it again.
    EXPECT_TRUE(defaults->boolForKey(AccountSyncChoice::retirementNoticePendingKey));
    pane->dismissRetirementNotice();
    EXPECT_FALSE(pane->sections().retirementNotice);
    EXPECT_FALSE(defaults->boolForKey(AccountSyncChoice::retirementNoticePendingKey));
    // A new pane reads the preference afresh, which proves the dismissal was stored and not just
    // hidden in the first pane.
    EXPECT_FALSE(makePane()->sections().retirementNotice);
}

TEST_F(AccountSyncPane, EachConfirmationHasItsTextsAndOnlyItsFirstButtonActs) {
    openPasswordAccount("ada@velmora.test");
    const auto pane = makePane();
    EXPECT_EQ(pane->confirmation(), std::nullopt);

    struct Case {
        // A closure, because some confirmations are raised through perform() and one through its
        // own request method.
        std::function<void()> ask;
        Dialog kind;
        const char* title;
        const char* confirm;
        bool destructive;
    };
    const std::vector<Case> cases = {
        {[&] { pane->perform(Press::confirmSignOut); }, Dialog::signOut, "Sign out on this computer?", "Sign Out",
         false},
        {[&] { pane->requestSignOutOtherDevices(); }, Dialog::signOutOtherDevices, "Sign out all other devices?",
         "Sign Out Other Devices", true},
        {[&] { pane->perform(Press::confirmKitRegeneration); }, Dialog::regenerateKit, "Generate a new Emergency Kit?",
         "Generate New Kit", false},
    };
    for (const auto& testCase : cases) {
        testCase.ask();
        const auto shown = pane->confirmation();
        ASSERT_TRUE(shown.has_value()) << testCase.title;
        EXPECT_EQ(shown->kind, testCase.kind);
        EXPECT_EQ(shown->title, testCase.title);
        EXPECT_EQ(shown->confirmTitle, testCase.confirm);
        EXPECT_EQ(shown->destructive, testCase.destructive);
        EXPECT_FALSE(shown->message.empty());
        // Cancel is answered with the kind that is showing, and it must clear the dialog so that
        // the next row starts from none.
        pane->answer(testCase.kind, false);
        EXPECT_EQ(pane->confirmation(), std::nullopt) << testCase.title;
    }
    // Work started by mistake would run on the main queue, so it gets its turn before the checks
    // that nothing happened. Without this they could pass too early.
    drainMain(3);
    // Every answer was Cancel: still signed in, nothing asked of the service.
    EXPECT_TRUE(model->phase.get().is(Phase::Kind::unlocked));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/revoke_other_devices"), 0u);

    // "Sign Out" signs this computer out.
    pane->perform(Press::confirmSignOut);
    pane->answer(Dialog::signOut, true);
    // Signing out finishes asynchronously, so the phase is waited for instead of being read
    // straight after the answer.
    ASSERT_TRUE(runUntil([&] { return model->phase.get().is(Phase::Kind::signedOut); }));
}

TEST_F(AccountSyncPane, ADeviceIsPutUpForRemovalByItsRowButNeverThisComputer) {
    openPasswordAccount("bo@velmora.test");
    // The computer needs a registered device of its own before the list can mark a row as this
    // one, hence the wait for the request before the pane is made.
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return requestsTo("/rest/v1/devices") > 0; }));
    const auto pane = makePane();
    pane->appeared();
    ASSERT_TRUE(runUntil([&] {
        // The list is loaded again on every try, until it has its single row and the current
        // device's id is known. The id is dereferenced below, so the assertion must hold first.
        run(model->deviceList().loadDevices());
        return model->deviceList().devices.get().size() == 1 && model->deviceList().currentDeviceID.get().has_value();
    }));

    // This computer's row, named in another letter case, puts nothing up.
    std::string upper = *model->deviceList().currentDeviceID.get();
    // The cast to unsigned char is required: std::toupper has undefined behaviour for negative
    // values other than EOF, which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Three ids are refused: this computer's in capitals, the same id exactly, and one that is not
    // in the list. Comparing with letter case would let the first one through as if it were
    // another device.
    pane->requestDeviceRemoval(upper);
    pane->requestDeviceRemoval(*model->deviceList().currentDeviceID.get());
    pane->requestDeviceRemoval("not-listed");
    EXPECT_EQ(pane->deviceToRevoke(), std::nullopt);
    EXPECT_EQ(pane->confirmation(), std::nullopt);

    // The titles name the device between curly quotation marks, or the unnamed device.
    AccountDevice named;
    named.id = "other";
    named.name = "Work Laptop";
    EXPECT_EQ(Pane::revokeTitle(named), "Remove \u201cWork Laptop\u201d from your account?");
    named.name.clear();
    EXPECT_EQ(Pane::revokeTitle(named), "Remove the unnamed device from your account?");
}

TEST_F(AccountSyncPane, RemovingAnotherDeviceAsksForTheMasterPasswordThenTheDialogClears) {
    openPasswordAccount("cy@velmora.test");
    const auto pane = makePane();
    pane->appeared();
    drainMain(3);
    // A second computer of the account, as the list names it.
    AccountDevice other;
    other.id = "second-computer";
    other.name = "Studio";
    AccountViewModelArrangement arrange(*model);
    // The pane finds the device by its id in this list, so the row has to be there before removal
    // is requested. An id that is not listed would be ignored.
    arrange.setDevices({other});
    pane->requestDeviceRemoval("second-computer");
    ASSERT_TRUE(pane->deviceToRevoke().has_value());
    EXPECT_EQ(pane->confirmation()->title, "Remove \u201cStudio\u201d from your account?");

    // Confirming clears the dialog at once, before the user has proved anything. From then on the
    // removal waits in the model as the pending re-authentication action, which is what brings the
    // sheet up.
    pane->answer(Dialog::revokeDevice, true);
    EXPECT_EQ(pane->deviceToRevoke(), std::nullopt);
    // No recent proof: the re-authentication sheet comes up instead, for the master password.
    ASSERT_TRUE(runUntil([&] { return model->reauth().pendingReauthAction.get().has_value(); }));
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::reauth});
    EXPECT_EQ(pane->reauthSheetKind(), Pane::ReauthSheetKind::masterPassword);
    // The kind of sheet is worked out at each call, so changing the account facts while the prompt
    // is pending switches it from master password to passwordless.
    arrange.setConfirmedPasswordless(true);
    model->screen().setHasMasterPassword(false);
    EXPECT_EQ(pane->reauthSheetKind(), Pane::ReauthSheetKind::passwordless);

    // Closing the sheet cancels the prompt.
    pane->sheetDismissed(Sheet::reauth);
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_TRUE(pane->sheets().empty());
}

TEST_F(AccountSyncPane, TheAccountWindowClosesItselfOnceUnlockedUnlessAKitIsOnIt) {
    const auto pane = makePane();
    pane->appeared();
    drainMain(3);
    pane->perform(Press::openSignIn);
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::signIn});
    EXPECT_TRUE(pane->signInSheetAllowsInteractiveDismissal());

    // Unlocked with a kit to hand over: the window stays and Escape does not close it.
    AccountViewModelArrangement arrange(*model);
    // The kit goes up before the phase changes, so that it is already there when the pane reacts
    // to the unlock. Otherwise the window could close before the key was handed over.
    model->recoveryKit().showRecoveryKit(
        std::string(64, 'a'), AccountRecoveryKitModel::RecoveryKitAddress::of("dee@velmora.test"), std::nullopt);
    arrange.setPhase(Phase::unlocked());
    main.runUntilIdle();
    EXPECT_TRUE(pane->isShowing(Sheet::signIn));
    EXPECT_FALSE(pane->signInSheetAllowsInteractiveDismissal());

    // The kit acknowledged: it closes by itself.
    model->recoveryKit().acknowledgeRecoveryKey();
    main.runUntilIdle();
    EXPECT_FALSE(pane->isShowing(Sheet::signIn));

    // The master password sheet closing with a kit left to show brings the window back on it.
    pane->perform(Press::editMasterPassword);
    EXPECT_TRUE(pane->isShowing(Sheet::masterPassword));
    // The second kit carries no address, and it must still bring the account window back once the
    // master password sheet closes.
    model->recoveryKit().showRecoveryKit(std::string(64, 'b'),
                                         AccountRecoveryKitModel::RecoveryKitAddress::of(std::nullopt), std::nullopt);
    pane->sheetDismissed(Sheet::masterPassword);
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::signIn});
    // Without a kit, closing the add-Secret-Key sheet opens nothing.
    model->recoveryKit().acknowledgeRecoveryKey();
    // With the account unlocked and no kit left, the account window closes here. It has to be gone
    // before the next sheet is tried, or the final check for no sheets would fail.
    main.runUntilIdle();
    pane->perform(Press::addSecretKey);
    pane->sheetDismissed(Sheet::addSecretKey);
    EXPECT_TRUE(pane->sheets().empty());
}

TEST_F(AccountSyncPane, AnArrivingAddAccountLinkClosesTheWebDAVSheetAndOpensTheAccountWindow) {
    const auto pane = makePane();
    pane->appeared();
    drainMain(3);
    webDAVSheetUp = true;
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::webDAV});

    // The link is put in place before the notification is posted, because the post carries just
    // the name and the link is fetched separately.
    waitingLink =
        AddAccountLinkModel::AddAccountLink{"eve@velmora.test", "A3-ABCDEF-GHJKLM-NPQRST-VWXYZ2-345678-9ABCDE"};
    center->post(AppNotifications::addAccountDeepLink);
    ASSERT_TRUE(runUntil([&] { return pane->isShowing(Sheet::signIn); }));
    EXPECT_FALSE(pane->isShowing(Sheet::webDAV));
    // The arrival mark must be down again afterwards, or the same link could be taken for a new
    // one.
    EXPECT_FALSE(model->addAccountLink().addAccountLinkArrived.get());
}

TEST_F(AccountSyncPane, ClosingTheRevealedKeyDropsItAndOutdatesAReveal) {
    const auto pane = makePane();
    AccountViewModelArrangement(*model).reveal("A3-ABCDEF-GHJKLM-NPQRST-VWXYZ2-345678-9ABCDE");
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::secretKeyReveal});
    // The counter is read before closing so that the step can be checked. A reveal begun under the
    // old number can then be told from a current one, and a late result need not bring the key
    // back on screen.
    const auto epoch = model->secretKey().secretKeyRevealEpoch();
    pane->sheetDismissed(Sheet::secretKeyReveal);
    EXPECT_EQ(model->secretKey().revealedSecretKey.get(), std::nullopt);
    EXPECT_EQ(model->secretKey().secretKeyRevealEpoch(), epoch + 1);
    EXPECT_TRUE(pane->sheets().empty());
}

TEST_F(AccountSyncPane, TheDeletionSheetOpensOnAFreshCodeStepAndNoOldError) {
    const auto pane = makePane();
    AccountViewModelArrangement arrange(*model);
    // Leftovers of an earlier attempt are planted in all three places: the code step, the typed
    // code and the error. Opening the sheet has to clear them, whatever way the previous one was
    // closed.
    arrange.setDeleteStep(AccountCodeStep::needsResend());
    model->deletion().setDeleteCode("123456");
    arrange.setErrorMessage("an earlier failure");
    pane->perform(Press::openDeleteAccountSheet);
    EXPECT_EQ(pane->sheets(), std::vector<Sheet>{Sheet::deleteAccount});
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), AccountCodeStep::idle());
    EXPECT_EQ(model->deletion().deleteCode.get(), "");
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    pane->sheetDismissed(Sheet::deleteAccount);
    EXPECT_TRUE(pane->sheets().empty());
}

TEST_F(AccountSyncPane, TheFirstRunWishSetWhileUnlockedTurnsAccountSyncOnAndClearingItDoesNothing) {
    openPasswordAccount("fay@velmora.test");
    const auto pane = makePane();
    pane->appeared();
    drainMain(3);
    // Writing false also changes the key, yet the choice must stay off. This matters because the
    // handler itself resets the wish to false after acting on true, and that write must not set
    // anything off.
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, false);
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::off);
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    // Nothing is drained between the write and this check, so the handler has to act within the
    // write itself.
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::account);
    EXPECT_FALSE(defaults->boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey));

    // Off the screen the handler is gone.
    applySyncChoice(SyncChoice::off, *defaults, backendChanges);
    pane->disappeared();
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, true);
    EXPECT_EQ(currentSyncChoice(*defaults), SyncChoice::off);
}

TEST_F(AccountSyncPane, SyncNowRunsOnePassAtATimeOrSaysWhyItCannot) {
    {
        // runSyncPass is still empty at this point, so this pane has nothing to run. It reports
        // the reason and must not stay marked as syncing.
        const auto none = makePane();
        none->syncNow(false);
        EXPECT_EQ(none->syncNotice(), std::optional<std::string>(Pane::syncUnavailableText));
        EXPECT_FALSE(none->isSyncingNow());
    }
    int passes = 0;
    auto release = std::make_shared<bool>(false);
    // The pass blocks until the test releases it, which keeps the first run open while a second
    // press is made. A coroutine lambda reads its captures through the closure, so the
    // std::function holding it must stay alive until the pass ends.
    runSyncPass = [&passes, release, this]() -> Task<void> {
        ++passes;
        while (!*release) {
            co_await sleepFor(main, std::chrono::milliseconds(10));
        }
    };
    const auto pane = makePane();
    pane->syncNow(false);
    // The mark is set before the pass has had a turn on the main queue. That is what lets the
    // second press, made straight away, be dropped: passes is 1 after the queue has run, not 2.
    EXPECT_TRUE(pane->isSyncingNow());
    pane->syncNow(false);
    main.runUntilIdle();
    EXPECT_EQ(passes, 1);
    *release = true;
    ASSERT_TRUE(runUntil([&] {
        // Time on this queue moves when the test advances it. Each step of 20 ms outlasts the 10
        // ms sleep, so the pass wakes, sees the release and finishes.
        main.advance(std::chrono::milliseconds(20));
        return !pane->isSyncingNow();
    }));
    EXPECT_EQ(pane->syncNotice(), std::nullopt);

    // An update the service asks for goes to the channel's own update.
    pane->syncNow(true);
    EXPECT_EQ(directUpdates, 1);
    EXPECT_EQ(passes, 1);
}

} // namespace pane_model_tests
} // namespace velmora
