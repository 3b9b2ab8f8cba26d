#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The rules of the create-account form, where a new account's master password is chosen and
// confirmed for the address the model's needsMasterPassword phase carries. The confirmation is
// the window's own state; the password is the model's.
struct AccountMasterPasswordForm {
    static constexpr const char* title = "Create your master password";
    static constexpr const char* explanation =
        "Velmora protects your account with two keys: your master password (which you remember) and a unique "
        "Secret Key (created next on your Emergency Kit). You need both on a new computer, and only your password "
        "after that.";
    static constexpr const char* passwordTitle = "Master password";
    static constexpr const char* confirmTitle = "Confirm master password";
    static constexpr const char* submitTitle = "Create Account";
    static constexpr const char* differentEmailTitle = "Use a Different Email";
    static constexpr const char* mismatchHint = "Passwords don't match.";
    static constexpr const char* footnote =
        "Your master password never leaves this device. Next, you'll save your Emergency Kit — it holds your "
        "Secret Key for new computers and your Recovery Key if you forget your master password.";

    struct Inputs {
        std::string email{}; // the phase's address
        std::string password{};
        std::string confirmPassword{};
        bool signupBusy = false;
    };

    // The live hints under the fields; either, both or neither show.
    struct Hints {
        std::optional<std::string> length; // "Master password must be at least 10 characters."
        bool mismatch = false;             // show mismatchHint
        friend bool operator==(const Hints&, const Hints&) = default;
    };

    // While an account is being created, or while the shared create-account rules refuse the
    // address, the password and the confirmation. Return in either field obeys the same rule.
    static bool isCreatePasswordDisabled(const Inputs& inputs);

    // The length hint while the password is not empty and shorter than 10 characters; the
    // mismatch hint while the confirmation is not empty and differs from the password.
    static Hints hints(std::string_view password, std::string_view confirmPassword);

    // "Master password must be at least 10 characters."
    static std::string lengthHint();

    // The strength meter shows from the first character on.
    static bool showsStrengthMeter(std::string_view password) { return !password.empty(); }

    // The words the strength meter treats as the user's own: the address's local part.
    static std::vector<std::string> strengthUserInputs(std::string_view email);

    // "Cancel" and "Use a Different Email" are off while an account is being created.
    static bool secondaryActionsDisabled(const Inputs& inputs) { return inputs.signupBusy; }

    // The consent sentence for the button it refers to, in its pieces: the lead-in, the two link
    // labels with the conjunction between them, and the period.
    struct TermsNotice {
        std::string leadIn;        // for the one-line arrangement
        std::string trimmedLeadIn; // the two-line arrangement's first line
        std::string termsLinkLabel;
        std::string termsURL;
        std::string conjunction;
        std::string privacyLinkLabel;
        std::string privacyURL;
        std::string trailingPeriod;
        // The pieces joined, as the one-line arrangement reads.
        std::string sentence() const;
    };
    static TermsNotice termsNotice(const std::string& actionTitle);
};

} // namespace velmora
