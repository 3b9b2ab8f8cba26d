/*
 * Checks how the recovery form decides its titles, whether it can be submitted, and what a press
 * on submit or back leads to. The decisions are made from an Inputs value, which holds the phase,
 * the step within the redeem phase and the typed fields. The helpers build an Inputs value that is
 * ready to submit, and a case then spoils the part it is about. Presses also carry the step they
 * were drawn on, so one that arrives after the form has moved on can be recognised. The form
 * functions return an action and leave the given inputs as they were.
 */
#include "app/account/AccountRecoveryForm.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace recovery_form_tests {

using F = AccountRecoveryForm;
using Phase = AccountPhase;
using Step = F::RedeemStep;

// Sixteen groups of four make 64 digits, with 15 spaces between them that do not count.
const std::string key64 = "0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef";
const std::string strong = "Kx7#mQ2!vR";

F::Inputs request(std::string email, bool fromUnlock = false) {
    F::Inputs in;
    in.phase = Phase::recoveryRequest();
    in.returnPhaseIsLocked = fromUnlock;
    in.email = std::move(email);
    return in;
}

// The defaults satisfy all three steps. Arguments are positional, so a case that changes the key
// or password must also give a code, and "1" is enough for that.
F::Inputs redeem(Step step, std::string code = "123456", std::string key = key64, std::string password = strong) {
    F::Inputs in;
    in.phase = Phase::recoveryRedeem();
    in.redeemStep = step;
    in.email = "erin@example.com";
    in.recoveryOTP = std::move(code);
    in.recoveryKeyInput = std::move(key);
    in.newPassword = std::move(password);
    // The value is copied from the field because the password argument was moved from on the line
    // before and can no longer be relied on.
    in.confirmNewPassword = in.newPassword; // confirmed unless a case says otherwise
    return in;
}

// Must wrap the result of redeem, which sets the confirmation itself. Like the two helpers below
// it takes a copy and returns it changed, so the calls can be nested.
F::Inputs confirmedAs(F::Inputs in, std::string confirmation) {
    in.confirmNewPassword = std::move(confirmation);
    return in;
}

F::Inputs busy(F::Inputs in) {
    in.recoveryBusy = true;
    return in;
}

// Needed because redeem always fills in the same address, and one case wants a local part that
// occurs in the password.
F::Inputs withEmail(F::Inputs in, std::string email) {
    in.email = std::move(email);
    return in;
}

TEST(AccountRecoveryForm, titlesFollowThePhaseAndTheStep) {
    const struct {
        F::Inputs inputs;
        std::string title;
        std::string submit;
        std::string backFromUnlock;
        std::string backFromSignIn;
    } cases[] = {
        {request("erin@example.com"), "Reset your password", "Send reset code", "Back", "Back to sign in"},
        {redeem(Step::code), "Check your email", "Continue", "Back", "Back to sign in"},
        {redeem(Step::recoveryKey), "Enter your recovery key", "Continue", "Back", "Back"},
        {redeem(Step::newPassword), "Choose a new master password", "Reset password", "Back", "Back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The rows are const, so the return phase is switched on a copy.
        F::Inputs in = c.inputs;
        EXPECT_EQ(F::recoveryTitle(in), c.title);
        EXPECT_EQ(F::recoverySubmitTitle(in), c.submit);
        // Both origins are tried on each row. They differ only for the request and the code step,
        // where going back leaves the recovery. From the later steps it leads to the step before,
        // so the title is "Back" either way.
        in.returnPhaseIsLocked = true;
        EXPECT_EQ(F::backTitle(in), c.backFromUnlock);
        in.returnPhaseIsLocked = false;
        EXPECT_EQ(F::backTitle(in), c.backFromSignIn);
    }
}

// A step looks at what it needs: the key step ignores code and confirmation, while the last step
// checks code and key again along with the password. Spaces and tabs do not count as a code, but a
// line break does. The upper-case key is complete because its pieces of 32, 16 and 16 digits make
// 64.
TEST(AccountRecoveryForm, submitIsDisabledUntilTheStepsInputIsThere) {
    const struct {
        std::string label;
        F::Inputs inputs;
        bool disabled;
    } cases[] = {
        {"request, well-formed", request("erin@example.com"), false},
        {"request, leading space", request(" erin@example.com"), true},
        {"request, trailing space", request("erin@example.com "), true},
        {"request, trailing line break", request("erin@example.com\n"), true},
        {"request, no top-level domain", request("erin@example"), true},
        {"request, busy", busy(request("erin@example.com")), true},
        {"code typed", redeem(Step::code), false},
        {"code empty", redeem(Step::code, ""), true},
        {"code of spaces and tabs", redeem(Step::code, " \t "), true},
        {"code of a line break", redeem(Step::code, "\n"), false},
        {"code, busy", busy(redeem(Step::code)), true},
        {"key complete", redeem(Step::recoveryKey), false},
        {"key of 63", redeem(Step::recoveryKey, "1", key64.substr(1)), true},
        {"key of 65", redeem(Step::recoveryKey, "1", key64 + "f"), true},
        {"key in upper case across lines",
         redeem(Step::recoveryKey, "1", "0123456789ABCDEF0123456789ABCDEF\n0123456789ABCDEF\t0123456789ABCDEF"), false},
        {"key step ignores the code", redeem(Step::recoveryKey, ""), false},
        {"new password ready", redeem(Step::newPassword), false},
        {"new password of nine", redeem(Step::newPassword, "1", key64, "Kx7#mQ2!v"), true},
        {"new password weak", redeem(Step::newPassword, "1", key64, "abcd7xq2mr"), true},
        {"new password fair", redeem(Step::newPassword, "1", key64, "kxqbmrtwza"), false},
        {"new password holds the local part",
         withEmail(redeem(Step::newPassword, "1", key64, "marguerite42"), "marguerite@example.com"), true},
        {"new password, code cleared", redeem(Step::newPassword, ""), true},
        {"new password, code of spaces", redeem(Step::newPassword, "  "), true},
        {"new password, key incomplete", redeem(Step::newPassword, "1", key64.substr(2)), true},
        {"new password, busy", busy(redeem(Step::newPassword)), true},
        {"new password not confirmed", confirmedAs(redeem(Step::newPassword), ""), true},
        {"new password confirmed differently", confirmedAs(redeem(Step::newPassword), strong + "x"), true},
        {"confirmation in another Unicode form",
         confirmedAs(redeem(Step::newPassword, "1", key64, "Kx7#mQ2!v\u00e9"), "Kx7#mQ2!ve\u0301"), false},
        {"the key step ignores the confirmation", confirmedAs(redeem(Step::recoveryKey), ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cutting one character off the grouped key removes a digit and leaves 63, and cutting two
        // leaves 62. The spaces in it never make up for a missing digit.
        EXPECT_EQ(F::isRecoverySubmitDisabled(c.inputs), c.disabled);
    }
}

// A press counts only if its step is still the current one and the form is not disabled. After a
// double press on the code step the form is already at the key step, and the second press must not
// check a key that nobody has confirmed.
TEST(AccountRecoveryForm, aPressActsOnlyForTheStepItWasDrawnOn) {
    using A = F::SubmitAction;
    const struct {
        std::string label;
        F::Inputs inputs;
        // The step shown when the button was pressed, which may lag behind the step in the inputs.
        Step pressedOn;
        A action;
    } cases[] = {
        {"request sends, the model answers the wait", request("erin@example.com"), Step::code, A::sendCode},
        {"code continues", redeem(Step::code), Step::code, A::showRecoveryKeyStep},
        {"key continues", redeem(Step::recoveryKey), Step::recoveryKey, A::checkRecoveryKey},
        {"new password completes", redeem(Step::newPassword), Step::newPassword, A::completeRecovery},
        {"second press after the step moved", redeem(Step::recoveryKey), Step::code, A::ignore},
        {"late press from the key step", redeem(Step::newPassword), Step::recoveryKey, A::ignore},
        {"disabled code step", redeem(Step::code, " "), Step::code, A::ignore},
        {"disabled last step", redeem(Step::newPassword, "1", key64, "short"), Step::newPassword, A::ignore},
        {"busy last step", busy(redeem(Step::newPassword)), Step::newPassword, A::ignore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(F::submitRecovery(c.inputs, c.pressedOn), c.action);
    }
}

// Within the redeem phase back moves one step at a time, from new password to key and from key to
// code. On the code step and in the request phase it cancels the recovery.
TEST(AccountRecoveryForm, backStepsBackWithinRedeemAndCancelsElsewhere) {
    using B = F::BackAction;
    const struct {
        std::string label;
        F::Inputs inputs;
        Step pressedOn;
        B action;
    } cases[] = {
        {"request", request("erin@example.com"), Step::code, B::cancelRecovery},
        {"code step", redeem(Step::code), Step::code, B::cancelRecovery},
        {"key step", redeem(Step::recoveryKey), Step::recoveryKey, B::showCodeStep},
        {"new-password step", redeem(Step::newPassword), Step::newPassword, B::showRecoveryKeyStep},
        {"stale press", redeem(Step::code), Step::recoveryKey, B::ignore},
        {"busy does not stop going back", busy(redeem(Step::newPassword)), Step::newPassword, B::showRecoveryKeyStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A stale press is ignored here too, or one press too many would go back further than
        // intended. Unlike submit, going back stays possible while the form is busy.
        EXPECT_EQ(F::backFromRecovery(c.inputs, c.pressedOn), c.action);
    }
}

TEST(AccountRecoveryForm, theResendLinkCountsDownTheMinute) {
    // A fixed instant keeps the real clock out of it. The time that has passed is exactly what a
    // row states.
    const Date sent = Date::fromTimeIntervalSince1970(1'772'712'000);
    const struct {
        std::string label;
        std::optional<Date> lastSent;
        // Seconds from the send to the moment the link is drawn.
        double after;
        bool recoveryBusy;
        F::ResendLink link;
    } cases[] = {
        {"never sent", std::nullopt, 0, false, {"Resend code", true}},
        {"never sent, busy", std::nullopt, 0, true, {"Resend code", false}},
        {"just sent", sent, 0.001, false, {"Resend code (60s)", false}},
        {"at the send itself", sent, 0, false, {"Resend code (60s)", false}},
        {"a second later", sent, 1.0, false, {"Resend code (59s)", false}},
        {"half a second into the second", sent, 1.5, false, {"Resend code (59s)", false}},
        {"last second", sent, 59.2, false, {"Resend code (1s)", false}},
        {"minute over", sent, 60.0, false, {"Resend code", true}},
        {"minute over, busy", sent, 61.0, true, {"Resend code", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The seconds left are rounded up: after 1.5 seconds 58.5 remain and show as 59, after
        // 59.2 seconds 0.8 remain and show as 1. The count thus never reads 0, and at 60 the plain
        // title returns. Being busy disables the link but leaves its title alone.
        EXPECT_EQ(F::resendLink(c.lastSent, sent.addingTimeInterval(c.after), c.recoveryBusy), c.link);
    }
}

TEST(AccountRecoveryForm, derivedTextsNameTheAddressAndTheLimit) {
    EXPECT_EQ(F::codeStepText("erin@example.com"),
              "If an account exists for erin@example.com, a code is on its way. Enter it here. Next you'll need your "
              "Emergency Kit recovery key, then a new master password.");
    EXPECT_EQ(F::junkMailNote("no-reply@velmora.app"),
              "Not in your inbox? Check Junk, mark it Not Junk, and add no-reply@velmora.app to your contacts.");
    const struct {
        std::string password;
        std::optional<std::string> hint;
    } hints[] = {
        {"", std::nullopt},
        {"a", "New password must be at least 10 characters."},
        {"🔑🔒🌟🚀🎉🍀🌈🔥💎", "New password must be at least 10 characters."},
        {"🔑🔒🌟🚀🎉🍀🌈🔥💎⭐", std::nullopt},
    };
    // The limit is in characters here as well: nine emoji take 36 bytes and still bring up the
    // hint, ten do not. An empty field shows none.
    for (const auto& c : hints) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(F::newPasswordHint(c.password), c.hint);
    }
    // The strength rating gets the local part and not the whole address.
    EXPECT_EQ(F::strengthUserInputs("erin@example.com"), std::vector<std::string>{"erin"});
}

// An empty confirmation shows no hint even though it keeps the submit button disabled. A partly
// typed one such as "Kx7#" already counts as different, and so does any confirmation typed before
// the password.
TEST(AccountRecoveryForm, theMismatchHintShowsOnlyForATypedConfirmationThatDiffers) {
    EXPECT_FALSE(F::showsMismatchHint(strong, ""));
    EXPECT_FALSE(F::showsMismatchHint(strong, strong));
    EXPECT_TRUE(F::showsMismatchHint(strong, "Kx7#"));
    EXPECT_TRUE(F::showsMismatchHint("", "x"));
}

} // namespace recovery_form_tests
} // namespace velmora
