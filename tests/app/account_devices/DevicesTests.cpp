// The device list, removing a device, and signing this computer out.
#include "tests/app/account_support/AccountDevicesFixture.hpp"

#include "core/account/profile/AccountDeviceStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"

namespace velmora {
namespace {

using testing::AccountFlowsOverService;

// An attempt to remove this computer through the list must come to nothing, without a request and
// without a password prompt. Listing failures and phase changes are then tried on the same loaded
// list.
TEST_F(AccountFlowsOverService, TheListShowsThisComputerWhichCannotBeRemovedThroughIt) {
    openPasswordAccount("lee@velmora.test");
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    // The registration runs on its own after being scheduled, so the test has to wait until a
    // request for it is seen.
    ASSERT_TRUE(runUntil([&] { return requestsTo("/rest/v1/devices") > 0; }));

    // A counted request does not yet mean a stored row. The listing is therefore repeated until it
    // returns one device, and the steps below can rely on element 0.
    ASSERT_TRUE(runUntil([&] {
        run(model->deviceList().loadDevices());
        return model->deviceList().devices.get().size() == 1;
    }));
    ASSERT_TRUE(model->deviceList().currentDeviceID.get().has_value());
    EXPECT_TRUE(model->deviceList().devices.get()[0].sameDevice(*model->deviceList().currentDeviceID.get()));

    // Counts are taken before the call and compared after it, so the check holds whatever requests
    // the setup has made.
    const std::size_t revokes = requestsTo("/rest/v1/rpc/revoke_device");
    run(model->deviceList().revokeDevice(*model->deviceList().currentDeviceID.get()));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/revoke_device"), revokes);
    // A removal that only lacked a fresh password would be left pending here. Finding none shows
    // that this computer is turned down before that question comes up.
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);

    // A failed listing leaves what was shown, without a message.
    service->failNext("GET /rest/v1/devices", 1, 500, R"({"message":"down"})");
    // The failure is set for one request. The size of 1 checked next is the row from the earlier
    // load, which a failed answer must not clear.
    run(model->deviceList().loadDevices());
    EXPECT_EQ(model->deviceList().devices.get().size(), 1u);
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);

    // Outside the vault phases nothing is asked for.
    const std::size_t lists = requestsTo("/rest/v1/devices");
    AccountViewModelArrangement(*model).setPhase(Phase::working());
    run(model->deviceList().loadDevices());
    EXPECT_EQ(requestsTo("/rest/v1/devices"), lists);
}

TEST_F(AccountFlowsOverService, RemovingADeviceWithAPasswordAsksForItFirstThenNamesWhatHappened) {
    // The account ID is kept because the sessions window further down is opened for this account.
    const std::string accountID = openPasswordAccount("kai@velmora.test");

    // No window: the master-password prompt for the same action.
    run(model->deviceList().revokeDevice("gone-device"));
    // The pending action carries the device ID along, so the removal asked for can be told apart
    // from one of another device. Until the password is given, the service hears nothing.
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::revokeDevice("gone-device"));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/revoke_device"), 0u);

    openSessionsWindow(accountID);
    // With the window open the removal is run directly. The count was 0 before, so the single
    // request comes from this step.
    run(model->deviceList().runRevokeDevice("gone-device"));
    EXPECT_EQ(requestsTo("/rest/v1/rpc/revoke_device"), 1u);
    // No device was registered under this ID, so the message has no name to show and says "The
    // unnamed device". The outcome counts as an error, and the notice stays empty.
    EXPECT_EQ(model->errorMessage.get(),
              std::optional<std::string>("The unnamed device had already been removed from the list, so this "
                                         "couldn't sign it out. To make sure it isn't signed in, use Sign Out All "
                                         "Other Devices."));
    EXPECT_EQ(model->deviceList().deviceNotice.get(), std::nullopt);

    // A failure other than a closed window is shown and nothing is reloaded.
    service->failNext("POST /rest/v1/rpc/revoke_device", 1, 500, R"({"message":"down"})");
    const std::size_t lists = requestsTo("/rest/v1/devices");
    // The listing count is read just before this call, so a reload after the failed removal would
    // show up as one more request.
    run(model->deviceList().revokeDevice("gone-device"));
    ASSERT_TRUE(model->errorMessage.get().has_value());
    EXPECT_EQ(requestsTo("/rest/v1/devices"), lists);
}

TEST_F(AccountFlowsOverService, AListArrivingAfterTheSignOutIsNotShown) {
    openPasswordAccount("uma@velmora.test");
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return requestsTo("/rest/v1/devices") > 0; }));

    // Holding the answer opens a gap between request and reply, in which the test can change the
    // phase.
    service->holdAnswers("GET /rest/v1/devices");
    // The load is spawned because its answer is held: waiting for it here would never reach the
    // line that releases it.
    JoinHandle<void> loading = spawn(main, model->deviceList().loadDevices());
    // The phase may change only once the service holds the request. Changed earlier, the load
    // would stop at its phase check and no late answer would exist.
    ASSERT_TRUE(runUntil([&] { return service->heldRequests("GET /rest/v1/devices") == 1; }));
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    service->releaseAnswers("GET /rest/v1/devices");
    // The load must have finished before the list is read, since a list that is still waiting for
    // its answer is empty too.
    ASSERT_TRUE(runUntil([&] { return loading.isDone(); }));
    EXPECT_TRUE(model->deviceList().devices.get().empty());
}

TEST_F(AccountFlowsOverService, SigningOutFromTheLockedScreenWaitsForARunningUnlock) {
    openPasswordAccount("ivy@velmora.test");
    // The two busy flags are set one at a time, so each is shown to hold back a sign-out by
    // itself.
    AccountViewModelArrangement arrange(*model);
    arrange.setPhase(Phase::locked("ivy@velmora.test"));
    arrange.setUnlockBusy(true);
    run(model->signOut());
    EXPECT_TRUE(model->phase.get().is(Kind::locked));
    arrange.setUnlockBusy(false);
    arrange.setBiometricPromptBusy(true);
    run(model->signOut());
    EXPECT_TRUE(model->phase.get().is(Kind::locked));
    // The session is checked as well as the phase: a refused sign-out must leave the account
    // signed in, not just keep the locked screen up.
    EXPECT_TRUE(syncWait(facade->isSignedIn()));

    arrange.setBiometricPromptBusy(false);
    // The phase is still locked here and only the flags have been cleared, so it was the flags
    // that held the earlier calls back.
    run(model->signOut());
    EXPECT_TRUE(model->phase.get().is(Kind::signedOut));
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

TEST_F(AccountFlowsOverService, SigningOutClearsThisComputersTracesOfTheAccount) {
    openPasswordAccount("ola@velmora.test");
    // The default and the typed fields are filled in first, because finding them empty after the
    // sign-out would otherwise prove nothing.
    defaults->set(FirstRunAccountSync::accountChosenAtFirstRunKey, DefaultsValue(true));
    model->signIn().password.set("typed");
    model->signIn().secretKeyInput.set("A3-TYPED");

    run(model->signOut());
    EXPECT_TRUE(model->phase.get().is(Kind::signedOut));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
    // The key has to be gone altogether. A stored false would still give a value and fail this
    // check.
    EXPECT_FALSE(defaults->objectForKey(FirstRunAccountSync::accountChosenAtFirstRunKey).has_value());
    EXPECT_TRUE(model->deviceList().devices.get().empty());
    EXPECT_EQ(model->signIn().password.get(), "");
    EXPECT_EQ(model->signIn().secretKeyInput.get(), "");
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

using testing::AccountFlowsOverService;

// Removing another computer ends its sign-in and takes its row off the list, at the service and
// on screen; a computer whose sign-in had already ended is named as such, and one removed
// meanwhile elsewhere is said to be gone already.
TEST_F(AccountFlowsOverService, RemovingAnotherComputerEndsItsSignInAndTakesItOffTheList) {
    const std::string email = "noa@velmora.test";
    const std::string accountID = openPasswordAccount(email);
    // Each direct sign-in gives a session of its own, and its token registers the row. That ties
    // Office and Attic to different sessions, which can end separately.
    const auto office = service->signInDirectly(email);
    syncWait(stack->devices->registerDevice("office-id", "Office", "linux", office.accessToken));
    const auto attic = service->signInDirectly(email);
    syncWait(stack->devices->registerDevice("attic-id", "Attic", "linux", attic.accessToken));
    // Only the sign-in ends here. The Attic row stays, which is why two devices are still listed
    // below.
    service->endSession(attic.originJTI);
    run(model->deviceList().loadDevices());
    ASSERT_EQ(model->deviceList().devices.get().size(), 2u);
    // The window is opened once and serves the three removals in the loop.
    openSessionsWindow(accountID);
    const auto listed = [&] {
        std::vector<std::string> ids;
        for (const AccountDevice& device : model->deviceList().devices.get()) ids.push_back(device.id);
        return ids;
    };

    // The rows share one account and depend on their order. Removing "office-id" leaves
    // "attic-id", removing "attic-id" leaves an empty list, and the last row needs it to be gone
    // already.
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> notice;
        std::optional<std::string> error;
        std::vector<std::string> left;
    } cases[] = {
        {"signed in", "office-id", std::nullopt, std::nullopt, {"attic-id"}},
        {"its sign-in had ended", "attic-id",
         "\u201CAttic\u201D was removed from the list. The sign-in recorded for it had already ended.", std::nullopt,
         {}},
        {"already removed", "attic-id", std::nullopt,
         "The unnamed device had already been removed from the list, so this couldn't sign it out. To make sure it "
         "isn't signed in, use Sign Out All Other Devices.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(model->deviceList().revokeDevice(c.id));
        // Notice and error are compared in each row, empty ones included. The third row thus also
        // shows that the Attic notice of the second has been cleared when the error appears.
        EXPECT_EQ(model->deviceList().deviceNotice.get(), c.notice);
        EXPECT_EQ(model->errorMessage.get(), c.error);
        EXPECT_EQ(listed(), c.left) << "the list is read again from the service";
    }
    // The row leaving the list would not prove that Office was signed out, so the session itself
    // is looked up at the service.
    EXPECT_TRUE(service->isSessionEnded(office.originJTI));
}

// The account facade on a clock the test moves.
class DevicesOnSyncPasses : public AccountFlowsOverService {
protected:
    // The initializer of the clock member runs before this body although it is declared further
    // down, so the pointer handed to the base class is already set.
    DevicesOnSyncPasses() { enrollmentClock = clock; }

    // Registering and listing use the same path, so the method tells them apart: a POST is a
    // registration.
    std::size_t registrations() const {
        std::size_t count = 0;
        for (const auto& request : service->requests("/rest/v1/devices")) count += request.method == "POST" ? 1 : 0;
        return count;
    }
    // What is not a POST counts as a listing. Five requests with two POSTs among them give three
    // listings.
    std::size_t listings() const { return requestsTo("/rest/v1/devices") - registrations(); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
};

TEST_F(DevicesOnSyncPasses, ThisComputerIsSeenWhenItSyncsNotOnlyWhenItSignedIn) {
    openPasswordAccount("ada@velmora.test");
    // Work left over from opening the account is let through first, so the count taken next is a
    // settled starting point.
    drainMain(4);
    const std::size_t atSignIn = registrations();
    facade->devices().scheduleDeviceRegistration(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return registrations() == atSignIn + 1; }));

    // A pass within a minute of the last registration sends nothing more.
    clock->advance(std::chrono::seconds(50));
    facade->devices().noteSyncPassCompleted();
    // A request that must not come cannot be waited for. The main queue is drained for a few
    // rounds instead, so that one already on its way would be counted.
    drainMain(4);
    EXPECT_EQ(registrations(), atSignIn + 1);

    // Twenty minutes later a pass registers it again: the list says it was seen then (the
    // registration's own time is the device store's clock, the system's here).
    clock->advance(std::chrono::minutes(20));
    // The time is taken from the system because it is compared with the stored time, not with the
    // clock the test moves.
    const Date passedAt = Date::now();
    facade->devices().noteSyncPassCompleted();
    ASSERT_TRUE(runUntil([&] { return registrations() == atSignIn + 2; }));
    run(model->deviceList().loadDevices());
    ASSERT_EQ(model->deviceList().devices.get().size(), 1u);
    ASSERT_TRUE(model->deviceList().devices.get()[0].lastSeen);
    // One second of slack is allowed. A time 0.4 seconds before the pass gives -0.4 and is
    // accepted, one 2 seconds before gives -2 and is not.
    EXPECT_GE(model->deviceList().devices.get()[0].lastSeen->timeIntervalSince(passedAt), -1.0);

    // And again only a minute after that one.
    clock->advance(std::chrono::seconds(30));
    facade->devices().noteSyncPassCompleted();
    drainMain(4);
    EXPECT_EQ(registrations(), atSignIn + 2);
    // This makes 61 seconds since the last registration. The pass at 30 seconds sent nothing and
    // must not restart the minute, or only 31 seconds would have gone by and nothing would be
    // sent.
    clock->advance(std::chrono::seconds(31));
    facade->devices().noteSyncPassCompleted();
    EXPECT_TRUE(runUntil([&] { return registrations() == atSignIn + 3; }));
}

TEST_F(DevicesOnSyncPasses, AShownListIsListedAgainOncePerSyncPass) {
    openPasswordAccount("bo@velmora.test");
    run(model->deviceList().loadDevices());
    const std::size_t before = listings();
    const std::size_t shown = model->deviceList().devices.get().size();

    // Another computer of the account registers; this one's next pass shows it.
    const std::string token = syncWait(manager->currentAccessToken(false));
    // Registering through the store leaves the model's list as it was, so the new row can only
    // come from the refresh. The POST does not disturb the count of listings.
    syncWait(stack->devices->registerDevice("0B0E6A52-6F4D-4C1B-9A57-2D3C4E5F6A7B", "vm", "Linux", token));
    const Date passAt = Date::fromTimePoint(clock->wallNow());
    run(model->deviceList().refreshDevicesAfterSyncPass(passAt));
    EXPECT_EQ(listings(), before + 1);
    EXPECT_EQ(model->deviceList().devices.get().size(), shown + 1);

    // The same pass told twice lists once; the next pass lists again.
    run(model->deviceList().refreshDevicesAfterSyncPass(passAt));
    EXPECT_EQ(listings(), before + 1);
    // A pass is told from the one before by its time. Adding 30 seconds makes a new one without
    // moving the clock.
    run(model->deviceList().refreshDevicesAfterSyncPass(Date(passAt.timeIntervalSinceReferenceDate() + 30)));
    EXPECT_EQ(listings(), before + 2);

    // Signed out, a pass lists nothing.
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    // The time is again a new one, so it is the signed-out phase that stops the listing and not
    // the check for a repeated pass.
    run(model->deviceList().refreshDevicesAfterSyncPass(Date(passAt.timeIntervalSinceReferenceDate() + 60)));
    EXPECT_EQ(listings(), before + 2);
}

} // namespace
} // namespace velmora
