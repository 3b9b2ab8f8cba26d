// The add-master-password sheet's e-mailed "keys" code against the test account service: checking
// a typed code, asking for a new one, and an account the service knows a password for after all.
#include "tests/app/account_support/AccountKeysFixture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace AddPasswordCodeTests {

using AddPasswordCode = testing::AccountKeysOverService;
using Step = AccountCodeStep;

constexpr const char* owner = "noor@velmora.test";
constexpr const char* newPassword = "quartz lantern meadow 58";
// The tests compare this whole sentence with errorMessage, both after the service refuses a code
// and after a check made with no code outstanding, so a change of wording in the model has to be
// repeated here.
constexpr const char* wrongCode = "That code is incorrect or expired. Request a new code and try again.";
constexpr const char* alreadyHasOne = "This account already has a master password. Use Change… instead.";

// The blocks build on each other: the step goes from awaitingCode to needsResend, back to
// awaitingCode and then to idle, and each stage needs the one before it.
TEST_F(AddPasswordCode, AWrongCodeAsksForANewOneAndTheNewOneLetsTheAddThrough) {
    unlockedPasswordless(owner);
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(newPassword)));
    // A copy of the step, so the old challengeID is still at hand for the comparison after the
    // resend has replaced the step in the model.
    const Step first = model->masterPassword().keysCodeStep.get();
    ASSERT_EQ(first.kind, Step::Kind::awaitingCode);

    EXPECT_FALSE(run(model->masterPassword().verifyAddPasswordEmailCode("000000")));
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::needsResend());
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(wrongCode));
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());

    // Without an outstanding code nothing is sent.
    const std::size_t checks = service->requests("/session/reauth").size();
    // Six digits, so it is the needsResend step that turns the call away and not the shape of the
    // code.
    EXPECT_FALSE(run(model->masterPassword().verifyAddPasswordEmailCode("123456")));
    EXPECT_EQ(service->requests("/session/reauth").size(), checks);
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(wrongCode));

    run(model->masterPassword().resendAddPasswordEmailCode());
    const Step second = model->masterPassword().keysCodeStep.get();
    ASSERT_EQ(second.kind, Step::Kind::awaitingCode);
    EXPECT_NE(second.challengeID, first.challengeID);
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());

    // The code as typed, white space and all.
    const std::string code = service->outbox(owner).back().code;
    EXPECT_TRUE(run(model->masterPassword().verifyAddPasswordEmailCode(" " + code + "\n")));
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::idle());
    // Verifying the code does not add the password. It puts the step back to idle, and the same
    // call that returned false at the start has to be made again.
    EXPECT_TRUE(run(model->masterPassword().addMasterPassword(newPassword)));
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
}

TEST_F(AddPasswordCode, AFailedRequestForANewCodeLeavesTheStepWaitingForOne) {
    unlockedPasswordless(owner);
    service->failNext("POST /session/reauth/challenge", 1, 503, R"({"error":"unavailable"})");
    // No add was tried first, so this call makes the challenge request that gets the 503. It ends
    // in needsResend with the busy flag cleared, which leaves the user able to ask again.
    run(model->masterPassword().resendAddPasswordEmailCode());
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::needsResend());
    ASSERT_TRUE(model->errorMessage.get().has_value());
    EXPECT_FALSE(model->errorMessage.get()->empty());
    EXPECT_FALSE(model->masterPassword().masterPasswordBusy.get());
}

TEST_F(AddPasswordCode, OutsideAnOpenVaultOrWhileARequestRunsNothingIsAsked) {
    unlockedPasswordless(owner);
    EXPECT_FALSE(run(model->masterPassword().addMasterPassword(newPassword)));
    // Counted after the refused add, so a mail sent by that add is already in the number and the
    // later mails + 1 stands for the resends alone.
    const std::size_t mails = service->outbox(owner).size();
    service->holdAnswers("POST /session/reauth/challenge");
    JoinHandle<void> first = spawn(main, model->masterPassword().resendAddPasswordEmailCode());
    // The spawned resend has to reach the service before the next checks. Otherwise the busy flag
    // might not be set yet and the two calls below would test nothing.
    ASSERT_TRUE(runUntil([&] { return service->heldRequests("POST /session/reauth/challenge") == 1; }));
    EXPECT_TRUE(model->masterPassword().masterPasswordBusy.get());
    run(model->masterPassword().resendAddPasswordEmailCode());
    EXPECT_FALSE(run(model->masterPassword().verifyAddPasswordEmailCode("123456")));
    service->releaseAnswers("POST /session/reauth/challenge");
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    // If mails was 1, the outbox now holds 2. A count of 3 would mean that the resend made while
    // busy had gone out too.
    EXPECT_EQ(service->outbox(owner).size(), mails + 1);

    // The first request is finished by now, so the locked phase alone is what stops both calls.
    // The resend returns nothing, so the outbox count is its evidence.
    AccountViewModelArrangement(*model).setPhase(AccountViewModel::Phase::locked(owner));
    EXPECT_FALSE(run(model->masterPassword().verifyAddPasswordEmailCode("123456")));
    run(model->masterPassword().resendAddPasswordEmailCode());
    EXPECT_EQ(service->outbox(owner).size(), mails + 1);
}

TEST_F(AddPasswordCode, AnAccountTheServiceKnowsAPasswordForTurnsToTheChangeForm) {
    // Believed passwordless here, but the service holds a password for it.
    keepStoredCopy(passwordlessAccount(owner));
    run(model->checkForRestoredSession());
    ASSERT_TRUE(model->phase.get().is(AccountViewModel::Phase::Kind::unlocked));
    ASSERT_FALSE(model->screen().hasMasterPassword.get());

    // Asking for a code is what brings the mismatch to light. The model then corrects both
    // password flags and goes to idle instead of waiting for a code.
    run(model->masterPassword().resendAddPasswordEmailCode());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    EXPECT_EQ(model->masterPassword().keysCodeStep.get(), Step::idle());
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(alreadyHasOne));
}

} // namespace AddPasswordCodeTests
} // namespace velmora
