/*
 * Decides what the recovery form shows and what a press on it leads to, from a snapshot of the
 * inputs and no state of its own. The phase is looked at before the redeem step when choosing
 * titles and submit actions, because the step has meaning only after a code was asked for. Submit
 * and back presses yield an action value, and the caller carries it out and moves the step. The
 * remaining functions derive the resend countdown and the hint texts.
 */
#include "app/account/AccountRecoveryForm.hpp"

#include "app/account/AccountCreateFormValidation.hpp"
#include "platform/foundation/Text.hpp"

#include <cmath>

namespace velmora {

namespace {

// True for the request phase alone; callers treat every other phase as redeeming and go on to read
// redeemStep.
bool recoveryFormAsksForCode(const AccountRecoveryForm::Inputs& inputs) {
    return inputs.phase.is(AccountPhase::Kind::recoveryRequest);
}

// Only spaces and tabs are trimmed: a code of a line break is not empty.
bool recoveryCodeIsEmpty(std::string_view code) { return Text::trimmingSpaces(code).empty(); }

} // namespace

std::string AccountRecoveryForm::recoveryTitle(const Inputs& inputs) {
    if (recoveryFormAsksForCode(inputs)) return "Reset your password";
    switch (inputs.redeemStep) {
    case RedeemStep::code:
        return "Check your email";
    case RedeemStep::recoveryKey:
        return "Enter your recovery key";
    case RedeemStep::newPassword:
        return "Choose a new master password";
    }
    return {};
}

std::string AccountRecoveryForm::recoverySubmitTitle(const Inputs& inputs) {
    if (recoveryFormAsksForCode(inputs)) return "Send reset code";
    return inputs.redeemStep == RedeemStep::newPassword ? "Reset password" : "Continue";
}

std::string AccountRecoveryForm::backTitle(const Inputs& inputs) {
    // The code step is left out because going back from it cancels the recovery, so its label
    // depends on where the recovery began.
    if (inputs.phase.is(AccountPhase::Kind::recoveryRedeem) && inputs.redeemStep != RedeemStep::code)
        return "Back";
    return inputs.returnPhaseIsLocked ? "Back" : "Back to sign in";
}

bool AccountRecoveryForm::isRecoverySubmitDisabled(const Inputs& inputs) {
    if (inputs.recoveryBusy) return true;
    if (recoveryFormAsksForCode(inputs)) return !AccountCreateFormValidation::matchesEmailPattern(inputs.email);
    switch (inputs.redeemStep) {
    case RedeemStep::code:
        return recoveryCodeIsEmpty(inputs.recoveryOTP);
    case RedeemStep::recoveryKey:
        return !AccountCreateFormValidation::recoveryKeyIsComplete(inputs.recoveryKeyInput);
    case RedeemStep::newPassword:
        // The earlier fields are tested again because passing a step records no result: a recovery
        // key emptied since then disables the bar here too.
        if (recoveryCodeIsEmpty(inputs.recoveryOTP)) return true;
        if (!AccountCreateFormValidation::recoveryKeyIsComplete(inputs.recoveryKeyInput)) return true;
        return !AccountCreateFormValidation::canSetMasterPassword(inputs.newPassword, inputs.confirmNewPassword,
                                                                  inputs.email);
    }
    return true;
}

AccountRecoveryForm::SubmitAction AccountRecoveryForm::submitRecovery(const Inputs& inputs, RedeemStep pressedOn) {
    // The model itself answers a send within the wait, so the request phase always asks it.
    if (recoveryFormAsksForCode(inputs)) return SubmitAction::sendCode;
    // On a double press at the code step, the first returns showRecoveryKeyStep. Once the caller
    // has moved to recoveryKey, the second still carries code and stops here instead of checking
    // the key.
    if (pressedOn != inputs.redeemStep) return SubmitAction::ignore;
    if (isRecoverySubmitDisabled(inputs)) return SubmitAction::ignore;
    switch (inputs.redeemStep) {
    case RedeemStep::code:
        return SubmitAction::showRecoveryKeyStep;
    case RedeemStep::recoveryKey:
        return SubmitAction::checkRecoveryKey;
    case RedeemStep::newPassword:
        return SubmitAction::completeRecovery;
    }
    return SubmitAction::ignore;
}

AccountRecoveryForm::BackAction AccountRecoveryForm::backFromRecovery(const Inputs& inputs, RedeemStep pressedOn) {
    if (pressedOn != inputs.redeemStep) return BackAction::ignore;
    // Outside the redeem phase the step picks no target, so a press that passes the check above
    // cancels the recovery.
    if (inputs.phase.is(AccountPhase::Kind::recoveryRedeem)) {
        if (inputs.redeemStep == RedeemStep::recoveryKey) return BackAction::showCodeStep;
        if (inputs.redeemStep == RedeemStep::newPassword) return BackAction::showRecoveryKeyStep;
    }
    return BackAction::cancelRecovery;
}

long AccountRecoveryForm::resendWaitLeft(const std::optional<Date>& lastSentAt, Date now) {
    if (!lastSentAt) return 0;
    const double left = resendInterval - now.timeIntervalSince(*lastSentAt);
    // Written as a negation so that a NaN ends here as well; converting one to long would be
    // undefined.
    if (!(left > 0)) return 0;
    // Rounding up keeps the count at 1 or more until the wait is over: 18.4 seconds after a send,
    // 41.6 are left and 42 is returned; after 59.2 seconds it is 1.
    return static_cast<long>(std::ceil(left));
}

AccountRecoveryForm::ResendLink AccountRecoveryForm::resendLink(const std::optional<Date>& lastSentAt, Date now,
                                                                bool recoveryBusy) {
    // The wait outranks the busy flag: with 42 seconds left the link reads "Resend code (42s)" and
    // is disabled even when nothing runs.
    if (const long left = resendWaitLeft(lastSentAt, now); left > 0) {
        return {"Resend code (" + std::to_string(left) + "s)", false};
    }
    return {"Resend code", !recoveryBusy};
}

std::string AccountRecoveryForm::codeStepText(std::string_view email) {
    return "If an account exists for " + std::string(email) + ", a code is on its way. " +
           "Enter it here. Next you'll need your Emergency Kit recovery key, " + "then a new master password.";
}

std::string AccountRecoveryForm::junkMailNote(std::string_view senderAddress) {
    return "Not in your inbox? Check Junk, mark it Not Junk, and add " + std::string(senderAddress) +
           " to your contacts.";
}

std::optional<std::string> AccountRecoveryForm::newPasswordHint(std::string_view newPassword) {
    if (newPassword.empty()) return std::nullopt;
    // The limit and the number in the text come from one constant, so they cannot drift apart.
    if (Text::characterCount(newPassword) >= AccountCreateFormValidation::minimumPasswordLength) return std::nullopt;
    return "New password must be at least " + std::to_string(AccountCreateFormValidation::minimumPasswordLength) +
           " characters.";
}

bool AccountRecoveryForm::showsMismatchHint(std::string_view newPassword, std::string_view confirmNewPassword) {
    // A half-typed confirmation already counts as different: "abc" against "abcdef" shows the
    // hint.
    return !confirmNewPassword.empty() && !Text::canonicallyEquivalent(confirmNewPassword, newPassword);
}

std::vector<std::string> AccountRecoveryForm::strengthUserInputs(std::string_view email) {
    return {AccountCreateFormValidation::emailLocalPart(email)};
}

} // namespace velmora
