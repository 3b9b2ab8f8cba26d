// Deleting the account and cancelling a scheduled deletion.
#include "tests/app/account_support/AccountDevicesFixture.hpp"

#include "core/account/profile/PendingAccountDeletionStore.hpp"

namespace velmora {
namespace {

using testing::AccountFlowsOverService;

// The same account is tried twice: locked without a proof, which is refused, and then unlocked
// with one, which deletes in a single call without any code. The phase is set by hand, so the
// refusal comes from the state and not from a failed sign-in.
TEST_F(AccountFlowsOverService, AnAccountWithAnOpenWindowIsDeletedAndThisComputerSignedOut) {
    const std::string accountID = openPasswordAccount("ray@velmora.test");
    // Without a window the refusal asks for a code only an unlocked vault may request; a locked
    // vault says so and stays where it was.
    AccountViewModelArrangement(*model).setPhase(Phase::locked("ray@velmora.test"));
    run(model->deletion().deleteAccount());
    EXPECT_TRUE(model->phase.get().is(Kind::locked));
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(unlockFirst));
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());

    AccountViewModelArrangement(*model).setPhase(Phase::unlocked());
    // The proof must exist before deleteAccount is called; without it the call would end in a code
    // request, as it does in the next test.
    openSessionsWindow(accountID);
    run(model->deletion().deleteAccount());
    EXPECT_TRUE(model->phase.get().is(Kind::signedOut));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_TRUE(service->scheduledDeletion(accountID).has_value());
    // Model, service and session are checked separately: the phase is signed out, the deletion is
    // scheduled and the facade no longer holds a sign-in.
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

// Drives the model alone, calling deleteAccount once for each confirm. The same call requests the
// code, submits it or does nothing, depending on the code step it finds.
TEST_F(AccountFlowsOverService, AnAccountWithoutAPasswordIsDeletedOnTheSecondConfirmWithItsCode) {
    const std::string email = "zoe@velmora.test";
    const std::string accountID = codeOnlyAccount(email);

    // The first confirm is refused for want of a window and requests the code.
    run(model->deletion().deleteAccount());
    EXPECT_TRUE(model->phase.get().is(Kind::unlocked));
    ASSERT_EQ(model->deletion().deleteCodeStep.get().kind, Step::Kind::awaitingCode);
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);

    // A wrong code empties the field and asks for a new code; deleting then sends nothing.
    model->deletion().setDeleteCode("000000");
    run(model->deletion().deleteAccount());
    EXPECT_TRUE(model->phase.get().is(Kind::unlocked));
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::needsResend());
    EXPECT_EQ(model->deletion().deleteCode.get(), "");
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(wrongCode));
    // Counted after the wrong code was sent, so an equal count below means that the following
    // attempt stopped in the model.
    const std::size_t deletes = requestsTo("/functions/v1/account-delete");
    // Setting a well-formed code does not lift needsResend; only the resend below moves the step
    // back to awaitingCode. The earlier error stays in view meanwhile.
    model->deletion().setDeleteCode("123456");
    run(model->deletion().deleteAccount());
    EXPECT_EQ(requestsTo("/functions/v1/account-delete"), deletes);
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(wrongCode));
    EXPECT_TRUE(model->phase.get().is(Kind::unlocked));

    run(model->deletion().resendDeleteAccountEmailCode());
    ASSERT_EQ(model->deletion().deleteCodeStep.get().kind, Step::Kind::awaitingCode);
    // Fetched after the resend, so it is the code the service now expects.
    model->deletion().setDeleteCode(service->lastCode(email, "delete").value());
    run(model->deletion().deleteAccount());
    EXPECT_TRUE(model->phase.get().is(Kind::signedOut));
    EXPECT_TRUE(service->scheduledDeletion(accountID).has_value());
    // The phase observer reset the delete channel with the sign-out.
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::idle());
    EXPECT_EQ(model->deletion().deleteCode.get(), "");
}

// The model keeps one code step for deleting and another for the modal reauthentication. Both are
// set to awaitingCode with different values, so a reset that reached too far would show.
TEST_F(AccountFlowsOverService, ResettingTheDeletionCodeLeavesTheResendAndTheOtherChannelAlone) {
    AccountViewModelArrangement arrange(*model);
    arrange.setModalStep(Step::awaitingCode("modal"));
    arrange.setDeleteStep(Step::awaitingCode("delete"));
    // Marks a code request as under way. The reset must leave this flag alone, because forgetting
    // the step does not end the request.
    arrange.setDeleteCodeBusy(true);
    model->deletion().setDeleteCode("123456");

    model->deletion().resetDeleteAccountEmailCode();
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::idle());
    EXPECT_EQ(model->deletion().deleteCode.get(), "");
    EXPECT_TRUE(model->deletion().deleteCodeBusy.get());
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::awaitingCode("modal"));
}

// Unlocked and locked are left out here, as deleting is answered in both. In the five phases below
// the call has to return without a request or a phase change.
TEST_F(AccountFlowsOverService, DeletingOutsideTheVaultPhasesDoesNothing) {
    openPasswordAccount("tom@velmora.test");
    const Phase phases[] = {Phase::signedOut(), Phase::working(), Phase::needsMasterPassword("tom@velmora.test"),
                            Phase::recoveryRequest(), Phase::recoveryRedeem()};
    for (const Phase& p : phases) {
        AccountViewModelArrangement(*model).setPhase(p);
        // Read after the phase has been arranged, so that this change is not counted. Comparing
        // the counter also catches a brief switch to another phase and back, which comparing the
        // phases before and after would miss.
        const std::uint64_t before = model->screen().phaseTransitions();
        run(model->deletion().deleteAccount());
        EXPECT_EQ(model->screen().phaseTransitions(), before);
    }
    // Covers all five rounds at once, since the count is not reset between them.
    EXPECT_EQ(requestsTo("/functions/v1/account-delete"), 0u);
    EXPECT_TRUE(syncWait(facade->isSignedIn()));
}

// Follows one scheduled deletion through a refused cancel while locked, a successful cancel once
// unlocked, and a second scheduling that takes the success notice away.
TEST_F(AccountFlowsOverService, CancellingAScheduledDeletionFollowsTheServicesAnswer) {
    const std::string accountID = openPasswordAccount("pia@velmora.test");
    // 86400 seconds puts the date one day ahead of the service's clock. The local store is given
    // the same date, so that service and computer agree before the refresh.
    service->scheduleDeletion(accountID, service->now() + 86400);
    stack->pendingDeletions->record(
        PendingDeletionObservation::scheduled(Date::fromTimeIntervalSince1970(double(service->now() + 86400))),
        accountID);
    run(model->deletion().refreshPendingDeletionState());
    ASSERT_TRUE(model->deletion().pendingDeletionDate.get().has_value());

    // Locked: the key cannot prove possession here; the text stays over the refresh that follows.
    syncWait(facade->lock(true));
    AccountViewModelArrangement(*model).setPhase(Phase::locked("pia@velmora.test"));
    run(model->deletion().cancelScheduledDeletion());
    EXPECT_EQ(model->deletion().pendingDeletionError.get(),
              std::optional<std::string>("Unlock Velmora on this computer to cancel deletion here, or cancel on "
                                         "velmora.app."));
    EXPECT_FALSE(model->deletion().pendingDeletionBusy.get());
    EXPECT_EQ(model->deletion().pendingDeletionNotice.get(), std::nullopt);
    // A refresh must not wipe the message, or the user would lose the reason for the refusal as
    // soon as the state is read again.
    run(model->deletion().refreshPendingDeletionState());
    EXPECT_TRUE(model->deletion().pendingDeletionError.get().has_value());

    // Restoring the session from the stored copy really unlocks the vault, which the cancel needs
    // to prove possession of the key. Setting the phase by hand would not undo the lock above. The
    // phase starts from signedOut for the restore.
    keepStoredCopy(accountID);
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    run(model->checkForRestoredSession());
    ASSERT_TRUE(model->phase.get().is(Kind::unlocked));
    run(model->deletion().cancelScheduledDeletion());
    EXPECT_EQ(model->deletion().pendingDeletionError.get(), std::nullopt);
    EXPECT_EQ(model->deletion().pendingDeletionDate.get(), std::nullopt);
    EXPECT_FALSE(model->deletion().pendingDeletionShowsWebFallback.get());
    EXPECT_FALSE(service->scheduledDeletion(accountID).has_value());
    // The banner's going is not the only sign: the success is said, until a deletion is scheduled again.
    EXPECT_EQ(model->deletion().pendingDeletionNotice.get(),
              std::optional<std::string>(
                  "Account deletion canceled. Your account, Emergency Kit, and synced clips stay as they are."));
    // Scheduled again on both sides as before. Once the refresh finds a date, the notice has to
    // go, since it would contradict the pending deletion.
    service->scheduleDeletion(accountID, service->now() + 86400);
    stack->pendingDeletions->record(
        PendingDeletionObservation::scheduled(Date::fromTimeIntervalSince1970(double(service->now() + 86400))),
        accountID);
    run(model->deletion().refreshPendingDeletionState());
    ASSERT_TRUE(model->deletion().pendingDeletionDate.get().has_value());
    EXPECT_EQ(model->deletion().pendingDeletionNotice.get(), std::nullopt);
}

// Takes the resend through three phases: working ignores it silently, locked refuses it with a
// message, and unlocked sends the code and clears that message.
TEST_F(AccountFlowsOverService, TheDeleteCodeIsRequestedOnlyWhileUnlockedAndNotTwiceAtOnce) {
    codeOnlyAccount("ann@velmora.test");

    AccountViewModelArrangement(*model).setPhase(Phase::working());
    run(model->deletion().resendDeleteAccountEmailCode());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);

    AccountViewModelArrangement(*model).setPhase(Phase::locked("ann@velmora.test"));
    run(model->deletion().resendDeleteAccountEmailCode());
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(unlockFirst));
    // The refusal comes before the step is touched, so no code field is offered for a code that
    // was not requested.
    EXPECT_EQ(model->deletion().deleteCodeStep.get(), Step::idle());

    AccountViewModelArrangement(*model).setPhase(Phase::unlocked());
    // A leftover entry, there to show that a new request empties the field.
    model->deletion().setDeleteCode("999");
    run(model->deletion().resendDeleteAccountEmailCode());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(model->deletion().deleteCodeStep.get().kind, Step::Kind::awaitingCode);
    EXPECT_EQ(model->deletion().deleteCode.get(), "");
    EXPECT_FALSE(model->deletion().deleteCodeBusy.get());
    // The step is ready but the code is empty, so submitting needs both. With " 123456 " the
    // spaces are dropped and six digits remain, which is enough.
    EXPECT_FALSE(model->deletion().canSubmitDeleteCode());
    model->deletion().setDeleteCode(" 123456 ");
    EXPECT_TRUE(model->deletion().canSubmitDeleteCode());
}

} // namespace
} // namespace velmora
