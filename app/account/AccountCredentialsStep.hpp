#pragma once

#include "app/account/AccountScreenState.hpp"

#include <string>
#include <string_view>

namespace velmora {

// The rules of the account window's sign-in step (master password, and the Secret Key while
// this computer does not hold it).
struct AccountCredentialsStep {
    static constexpr const char* title = "Sign in to Velmora";
    static constexpr const char* submitTitle = "Sign In";
    static constexpr const char* passwordTitle = "Master password";
    static constexpr const char* changeTitle = "Change";
    static constexpr const char* forgotPasswordTitle = "Forgot password?";
    static constexpr const char* footnote =
        "Your master password never leaves this device. If you forget it, your Emergency Kit gets you back in.";

    struct Inputs {
        AccountPhase phase{};
        std::string email{};
        std::string password{};
        bool needsSecretKey = false;
        std::string secretKeyInput{};
        bool signInInFlight = false;
        bool secretKeyHeldHere = false; // an empty Secret Key field signs in with the held key
    };

    // The Secret Key is asked for, its field holds nothing once trimmed of spaces and line breaks,
    // and this computer holds no key of the account to use instead.
    static bool secretKeyStillNeeded(bool needsSecretKey, std::string_view secretKeyInput, bool secretKeyHeldHere);

    // "Sign In" and Return stay off while the model works, while the address or the password is
    // empty (neither is trimmed: a password of spaces is a password), or while the Secret Key is
    // still needed.
    static bool isSignInDisabled(const Inputs& inputs);

    // "Change", "Forgot password?", the create-account link and the fields are off while the
    // model works.
    static bool controlsDisabled(const AccountPhase& phase);

    // The bar's Cancel stops the running sign-in (the model's cancel) while one is in flight;
    // otherwise it is the window's own Cancel.
    static bool cancelStopsSignIn(const Inputs& inputs) { return inputs.signInInFlight; }

    // The way in for an account made on the website, which has no master password yet: a code
    // mailed to the address shown.
    static constexpr const char* emailCodeQuestion = "No master password yet?";
    static constexpr const char* emailCodeLinkTitle = "Email me a sign-in code";
};

// The rules of the step that signs in with an e-mailed code.
struct AccountSignInCodeStep {
    static constexpr const char* title = "Enter your sign-in code";
    static constexpr const char* codeTitle = "Code";
    static constexpr const char* submitTitle = "Sign In";
    static constexpr const char* backTitle = "Back";
    static constexpr const char* sendAgainTitle = "Send Again";
    static constexpr const char* footnote =
        "For an account made on the website, Velmora asks you to choose its master password once you're signed in.";

    // Where the code went; a code sent again says that only the newest one works.
    static std::string sentText(std::string_view email, bool resent);
    // "Back", "Send Again" and the field are off while a code is asked for or checked.
    static bool controlsDisabled(bool busy, const AccountPhase& phase);
};

} // namespace velmora
