#pragma once

#include "app/account/AccountScreenState.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The rules of the account recovery form of the recoveryRequest and recoveryRedeem phases: the
// titles, when the submit bar may run and what a press of it or of the back link does, the resend
// link's label, and the derived texts. The redeem step is the window's own state; every typed
// value is the model's. A press carries the step of the drawing it came from, so a late second
// press after the step changed is ignored instead of skipping a step.
struct AccountRecoveryForm {
    // The redeem phase's steps, in order.
    enum class RedeemStep { code, recoveryKey, newPassword };

    // Seconds between two e-mailed codes.
    static constexpr double resendInterval = 60.0;

    static constexpr const char* requestPromptFromUnlock = "We'll send a code to your account email.";
    static constexpr const char* requestPrompt = "Enter your account email and we'll send a code.";
    static constexpr const char* requestFootnote =
        "You'll also need your printed Emergency Kit recovery key — without it the account cannot be recovered.";
    static constexpr const char* codePlaceholder = "Code from the email";
    static constexpr const char* recoveryKeyPrompt =
        "It's printed on your Emergency Kit. The spaces between its groups are fine.";
    static constexpr const char* recoveryKeyPlaceholder = "Emergency Kit recovery key";
    static constexpr const char* useKitTitle = "Use Emergency Kit PDF…";
    static constexpr const char* newPasswordPrompt =
        "This replaces your old master password. Your synced clipboard stays intact.";
    static constexpr const char* newPasswordTitle = "New master password";
    static constexpr const char* confirmPasswordTitle = "Confirm new master password";
    static constexpr const char* mismatchHint = "Passwords don't match.";

    struct Inputs {
        AccountPhase phase{};
        bool returnPhaseIsLocked = false; // recovery began on the unlock form
        RedeemStep redeemStep = RedeemStep::code;
        std::string email{};
        std::string recoveryOTP{};
        std::string recoveryKeyInput{};
        std::string newPassword{};
        std::string confirmNewPassword{}; // the window's own, like the create-account confirmation
        bool recoveryBusy = false;
    };

    // What a press of the submit bar asks for.
    enum class SubmitAction {
        ignore,              // a press from an earlier drawing, or the bar is disabled
        sendCode,            // await the model's sendRecoveryCode
        showRecoveryKeyStep, // clear the error line, go to the Recovery Key step
        checkRecoveryKey,    // await the model's checkRecoveryKey; the new-password step once it opened
        completeRecovery,    // await the model's completeRecovery
    };

    // What a press of the back link asks for. Stepping back clears nothing.
    enum class BackAction { ignore, showCodeStep, showRecoveryKeyStep, cancelRecovery };

    struct ResendLink {
        std::string label; // "Resend code", or "Resend code (Ns)" during the wait
        bool enabled = false;
        friend bool operator==(const ResendLink&, const ResendLink&) = default;
    };

    // The header: "Reset your password" when asking for the code, else by redeem step.
    static std::string recoveryTitle(const Inputs& inputs);
    // "Send reset code", "Continue" or "Reset password".
    static std::string recoverySubmitTitle(const Inputs& inputs);
    // "Back" on the Recovery Key and new-password steps, and wherever recovery began on the
    // unlock form; "Back to sign in" otherwise.
    static std::string backTitle(const Inputs& inputs);

    // Busy; asking for the code with an address (as typed) that does not have the form of one; a
    // code of only spaces and tabs; an incomplete Recovery Key; or, on the last step, any of
    // those, a new password under 10 characters or weaker than fair for this address, or a
    // confirmation that is empty or differs from it (the rules of account creation).
    static bool isRecoverySubmitDisabled(const Inputs& inputs);

    static SubmitAction submitRecovery(const Inputs& inputs, RedeemStep pressedOn);
    static BackAction backFromRecovery(const Inputs& inputs, RedeemStep pressedOn);

    // Whole seconds left before another code may be asked for (the ceiling of 60 less the time
    // since the last send); 0 without a send or once the wait is over.
    static long resendWaitLeft(const std::optional<Date>& lastSentAt, Date now);
    static ResendLink resendLink(const std::optional<Date>& lastSentAt, Date now, bool recoveryBusy);

    // The code step's explanation, naming the address.
    static std::string codeStepText(std::string_view email);
    // The code step's note, naming the address the account service writes from.
    static std::string junkMailNote(std::string_view senderAddress);

    // The new-password step: the meter from the first character on, the length hint below 10.
    static bool showsStrengthMeter(std::string_view newPassword) { return !newPassword.empty(); }
    static std::optional<std::string> newPasswordHint(std::string_view newPassword);
    // "Passwords don't match." shows while the confirmation is not empty and differs.
    static bool showsMismatchHint(std::string_view newPassword, std::string_view confirmNewPassword);
    static std::vector<std::string> strengthUserInputs(std::string_view email);
};

} // namespace velmora
