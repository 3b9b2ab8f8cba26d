// The proof of identity before a guarded action: the e-mailed code of an account without a master
// password, and its turn to the master-password prompt when the service asks for one.
#include "tests/app/account_support/AccountDevicesFixture.hpp"

#include "app/account/AccountMessages.hpp"

namespace velmora {
namespace {

using testing::AccountFlowsOverService;
using Step = AccountCodeStep;

// The check takes the typed text and the step together: "123456" may go out while a code is
// awaited, but the same text is refused in idle and in needsResend, where there is no challenge to
// check it against.
TEST(PasswordlessCodeEntry, OnlySixToEightAsciiDigitsOfAnOutstandingCodeCanBeSubmitted) {
    struct Case {
        const char* code;
        Step step;
        bool submits;
    };
    // White space around the code is dropped before it is judged, so " 123456\n" passes, while a
    // space inside, as in "123 456", is not removed and fails. The rows with five and nine digits
    // sit just outside the two limits. The rows with foreign digits keep a Unicode-aware digit
    // test from being used here.
    const Case cases[] = {
        {" 123456\n", Step::awaitingCode("c"), true},
        {"12345678", Step::awaitingCode("c"), true},
        {"12345", Step::awaitingCode("c"), false},
        {"123456789", Step::awaitingCode("c"), false},
        {"12a456", Step::awaitingCode("c"), false},
        {"123 456", Step::awaitingCode("c"), false},
        {"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", Step::awaitingCode("c"), false}, // full-width digits
        {"\u0661\u0662\u0663\u0664\u0665\u0666", Step::awaitingCode("c"), false}, // Arabic-Indic digits
        {"123456", Step::idle(), false},
        {"123456", Step::needsResend(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountCodeStep::canSubmit(c.code, c.step), c.submits) << c.code;
    }
}

TEST(PasswordlessCodeEntry, OnlyARejectedOrExpiredCodeReadsAsAWrongCode) {
    using Code = AccountAuthError::Code;
    // Both codes share one text, so the user is told the same thing whether the code was wrong or
    // too old.
    for (const Code code : {Code::codeExpiredOrInvalid, Code::reauthFailed}) {
        const std::exception_ptr error = std::make_exception_ptr(AccountAuthError::make(code));
        EXPECT_TRUE(AccountMessages::isInvalidOrExpiredCode(error));
        EXPECT_EQ(AccountMessages::passwordlessReauthMessage(error),
                  "That code is incorrect or expired. Request a new code and try again.");
    }
    // Other failures must not be blamed on the typed code. The expected text is taken from
    // friendlyMessage itself, so its wording can change without touching this test; what counts is
    // that the error is passed on to it.
    for (const Code code : {Code::reauthRequired, Code::sessionRevoked, Code::reauthPasswordRequired}) {
        const std::exception_ptr error = std::make_exception_ptr(AccountAuthError::make(code));
        EXPECT_FALSE(AccountMessages::isInvalidOrExpiredCode(error));
        EXPECT_EQ(AccountMessages::passwordlessReauthMessage(error), AccountMessages::friendlyMessage(error));
    }
}

TEST_F(AccountFlowsOverService, SigningOutTheOthersWithoutAPasswordRunsAfterTheEmailedCode) {
    const std::string email = "sam@velmora.test";
    codeOnlyAccount(email);

    // No proof has been given yet, so the action is parked as pending and a code is requested on
    // its own. The action itself runs later, from inside the confirm call.
    run(model->deviceList().signOutOtherDevices());
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    // A copy, because the model's step is replaced by the resend further down and the old
    // challenge ID is needed for comparison then.
    const Step sent = model->reauth().passwordlessReauth.get().modalStep;
    ASSERT_EQ(sent.kind, Step::Kind::awaitingCode);
    EXPECT_FALSE(model->reauth().reauthBusy.get());

    // A wrong code asks for a new one, and then nothing is sent until it came.
    run(model->reauth().confirmPasswordlessReauthCode("000000"));
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::needsResend());
    EXPECT_EQ(model->reauth().reauthError.get(), std::optional<std::string>(wrongCode));
    // Counted after the first wrong code, so an equal count below means that the second confirm
    // stopped in the model: the step is needsResend, and canSubmit refuses that.
    const std::size_t tries = requestsTo("/session/reauth");
    run(model->reauth().confirmPasswordlessReauthCode("000000"));
    EXPECT_EQ(requestsTo("/session/reauth"), tries);
    // The ignored confirm leaves the earlier message standing, so the user still sees why a new
    // code is needed.
    EXPECT_EQ(model->reauth().reauthError.get(), std::optional<std::string>(wrongCode));

    run(model->reauth().resendPasswordlessReauthCode());
    const Step resent = model->reauth().passwordlessReauth.get().modalStep;
    ASSERT_EQ(resent.kind, Step::Kind::awaitingCode);
    // A resend opens a new challenge instead of mailing the old one again, so a later confirm has
    // to use the new ID.
    EXPECT_NE(resent.challengeID, sent.challengeID);
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);

    // The code is read from the service here, after the resend, so that it belongs to the
    // challenge now outstanding. One confirm both proves the identity and runs the parked action,
    // which is why the device notice can be checked straight afterwards.
    run(model->reauth().confirmPasswordlessReauthCode(service->lastCode(email, "reauth").value()));
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::idle());
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);
    EXPECT_FALSE(model->reauth().reauthBusy.get());
    EXPECT_EQ(model->deviceList().deviceNotice.get(),
              std::optional<std::string>("Signed out everywhere except this computer. Other devices still appear "
                                         "in Devices, and each must sign in again to sync."));
    EXPECT_FALSE(model->deviceList().signOutOtherDevicesBusy.get());
}

TEST_F(AccountFlowsOverService, ANewEmergencyKitWithoutAPasswordIsMadeOnceItsEmailedCodeIsIn) {
    const std::string email = "kit@velmora.test";
    codeOnlyAccount(email);

    run(model->recovery().regenerateEmergencyKit());
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::regenerateEmergencyKit());
    ASSERT_EQ(model->reauth().passwordlessReauth.get().modalStep.kind, Step::Kind::awaitingCode);
    // No key may appear while the code is still awaited; otherwise the check at the end could pass
    // on a kit that was made without proof.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);

    run(model->reauth().confirmPasswordlessReauthCode(service->lastCode(email, "reauth").value()));
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::idle());
    EXPECT_FALSE(model->reauth().reauthBusy.get());
    // The kit made inside the window is on show.
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // 64 hexadecimal digits, which is a key of 32 bytes.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
}

TEST_F(AccountFlowsOverService, AServiceDemandingTheMasterPasswordPutsItsPromptInPlaceOfTheCode) {
    // Believed passwordless here, but the service knows of a password.
    const std::string accountID = passwordlessAccount("max@velmora.test");
    openHere(accountID);
    // Set after opening the account, so that the model's belief contradicts the service and takes
    // the e-mailed code path first.
    AccountViewModelArrangement(*model).setConfirmedPasswordless(true);

    run(model->deviceList().revokeDevice("other-device"));
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::revokeDevice("other-device"));
    // The pending action stays while the code step returns to idle. Together with the two
    // corrected flags below, that is the state of the master-password prompt, and the action is
    // still there to run once the password is given.
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::idle());
    EXPECT_TRUE(model->screen().hasMasterPassword.get());
    EXPECT_FALSE(model->screen().isConfirmedPasswordless.get());
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);
    EXPECT_FALSE(model->reauth().reauthBusy.get());
}

TEST_F(AccountFlowsOverService, AFailedFirstCodeRequestLeavesTheSheetUpToResend) {
    codeOnlyAccount("ida@velmora.test");
    // The count of 1 makes one challenge request fail, so the resend further down is answered
    // normally.
    service->failNext("POST /session/reauth/challenge", 1, 503, R"({"error":"unavailable"})");

    run(model->deviceList().signOutOtherDevices());
    // The action must stay pending after the failure, or the resend would have nothing to run once
    // its code is confirmed.
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep, Step::needsResend());
    ASSERT_TRUE(model->reauth().reauthError.get().has_value());
    EXPECT_FALSE(model->reauth().reauthError.get()->empty());
    EXPECT_FALSE(model->reauth().reauthBusy.get());

    run(model->reauth().resendPasswordlessReauthCode());
    EXPECT_EQ(model->reauth().passwordlessReauth.get().modalStep.kind, Step::Kind::awaitingCode);
    EXPECT_EQ(model->reauth().reauthError.get(), std::nullopt);
}

TEST_F(AccountFlowsOverService, ASecondConfirmWhileOneRunsSendsNothing) {
    const std::string email = "eve@velmora.test";
    codeOnlyAccount(email);
    run(model->deviceList().signOutOtherDevices());
    ASSERT_EQ(model->reauth().passwordlessReauth.get().modalStep.kind, Step::Kind::awaitingCode);
    const std::string code = service->lastCode(email, "reauth").value();

    const std::size_t checks = requestsTo("/session/reauth");
    // Holding the answer keeps the first confirm suspended in the middle of its request, so the
    // calls that follow surely meet a busy model.
    service->holdAnswers("POST /session/reauth");
    JoinHandle<void> first = spawn(main, model->reauth().confirmPasswordlessReauthCode(code));
    // Waiting until the service holds the request matters: before that, the spawned confirm might
    // not have started, and the second one could become the one that is sent.
    ASSERT_TRUE(runUntil([&] { return service->heldRequests("POST /session/reauth") == 1; }));
    EXPECT_TRUE(model->reauth().reauthBusy.get());
    // Both calls return while the first is still held, so a busy model drops them instead of
    // queueing them behind it.
    run(model->reauth().confirmPasswordlessReauthCode(code));
    run(model->reauth().resendPasswordlessReauthCode());
    // Closing the sheet is refused while the code is checked.
    model->reauth().cancelPasswordlessReauth();
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), Action::signOutOtherDevices());
    service->releaseAnswers("POST /session/reauth");
    ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
    // One check in all, and the action ran on its result. Had the cancel above been obeyed, the
    // confirmed code would have had no action left to run.
    EXPECT_EQ(requestsTo("/session/reauth"), checks + 1);
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_FALSE(model->reauth().reauthBusy.get());

    // Closed when nothing runs.
    model->reauth().cancelPasswordlessReauth();
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
}

} // namespace
} // namespace velmora
