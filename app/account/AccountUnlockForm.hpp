#pragma once

#include <string>

namespace velmora {

// The rules of the unlock form of the locked phase: which controls are on, and when Return
// unlocks. The form validates nothing else; the model reports every outcome. "Empty" means no
// characters at all: a password of spaces is a password. There is no biometric unlock on this
// desktop, so the form has no button for it; a prompt flag the model might still raise is honoured.
struct AccountUnlockForm {
    static constexpr const char* title = "Unlock your account";
    static constexpr const char* submitTitle = "Unlock";
    static constexpr const char* passwordTitle = "Master password";
    static constexpr const char* forgotPasswordTitle = "Forgot password?";
    static constexpr const char* signOutTitle = "Sign Out";
    static constexpr const char* footnote = "Your master password never leaves this device.";

    struct Inputs {
        std::string password{};
        bool needsSecretKey = false;
        std::string secretKeyInput{};
        bool unlockBusy = false;
        bool biometricPromptBusy = false;
        bool recoveryBusy = false;
        bool secretKeyHeldHere = false; // an empty Secret Key field unlocks with the held key
    };

    struct Controls {
        bool showsSecretKeyEntry = false;
        bool unlockEnabled = false; // the submit bar's primary button
        bool showsSpinner = false;  // in the primary button
        bool linksEnabled = false;  // "Forgot password?" and "Sign Out"
        bool returnUnlocks = false; // Return in a field starts the unlock
        // The window's Cancel, when it has one, is never disabled here.
        friend bool operator==(const Controls&, const Controls&) = default;
    };

    static Controls controls(const Inputs& inputs);
};

} // namespace velmora
