#pragma once

#include "app/account/AccountCodeStep.hpp"
#include "app/account/ReauthAction.hpp"

#include <optional>
#include <string>

namespace velmora {

// The rules of the two sheets that ask for proof before a guarded account action: the master
// password sheet and the e-mailed code sheet of an account without one. The re-authentication
// model keeps the waiting action, the code step, the busy flag and the error; the sheets keep only
// what is typed.
struct AccountReauthSheetRules {
    AccountReauthSheetRules() = delete;

    static constexpr const char* masterPasswordTitle = "Enter Your Master Password";
    static constexpr const char* passwordFieldTitle = "Master password";
    static constexpr const char* continueTitle = "Continue";
    static constexpr const char* emailCodeTitle = "Check Your Email";
    static constexpr const char* codePlaceholder = "6-digit code";
    static constexpr const char* verifyTitle = "Verify";
    static constexpr const char* cancelTitle = "Cancel";

    // The line under the master password sheet's title for the waiting action; with none (the
    // sheet is closing) the sign-out text.
    static std::string masterPasswordSubtitle(const std::optional<ReauthAction>& action);
    // The same for the e-mailed code sheet.
    static std::string emailCodeSubtitle(const std::optional<ReauthAction>& action);

    // "Send New Code" once the last code failed or was not sent, else "Resend Code".
    static std::string resendTitle(const AccountCodeStep& step);

    // Continue takes any typed text, a single space too (nothing is trimmed), while no proof runs.
    static bool canContinue(const std::string& password, bool reauthBusy) { return !password.empty() && !reauthBusy; }
    // Verify takes an outstanding code of 6 to 8 ASCII digits once trimmed, while nothing runs.
    static bool canVerify(const std::string& code, const AccountCodeStep& step,
                          bool reauthBusy) {
        return !reauthBusy && AccountCodeStep::canSubmit(code, step);
    }
    // Cancel, the resend button and the sheet's own close are refused while a request runs.
    static bool canLeave(bool reauthBusy) { return !reauthBusy; }

    // Which sheet asks for the proof: the e-mailed code only for a confirmed passwordless account
    // without a master password, the master password in every other case.
    static bool asksForEmailCode(bool isConfirmedPasswordless, bool hasMasterPassword) {
        return isConfirmedPasswordless && !hasMasterPassword;
    }
};

} // namespace velmora
