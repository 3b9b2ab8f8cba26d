#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The words every Emergency Kit says about where the account lives and how to get back in: the
// plain-text kit, the kit PDF and the Setup Code sheet take them from here, so that no copy of the
// kit tells the user something another copy does not. This desktop has no synchronised keychain,
// so nothing here offers one as a way back in.
struct EmergencyKitWording {
    // The heading of the plain-text kit's section for signing in somewhere new.
    static constexpr std::string_view newComputerHeading = "ON A NEW COMPUTER";
    // Where the user signs in: the app, on a computer.
    static constexpr std::string_view appOnYourComputer = "The Velmora app on your computer";
    // When only the Recovery Key still opens the vault.
    static constexpr std::string_view noComputerHasTheKey = "none of your computers still has your account key";
    // The button of the sign-in and recovery forms that reads a kit file.
    static constexpr std::string_view kitFileButton = "Use Emergency Kit PDF\u2026";

    // The introduction of a kit with a master password and a Secret Key.
    static std::string newComputerIntroduction() {
        return "If you set up a new computer or forget your master password, you\u2019ll need these details \u2014 "
               "including your Secret Key and Recovery Key, which Velmora never holds and cannot recover for you.";
    }
    // The introduction of a kit of an account without a master password.
    static std::string noMasterPasswordIntroduction() {
        return "Your Velmora account has no master password. Signing in proves who you are, and this Recovery Key "
               "opens your encrypted vault when " +
               std::string(noComputerHasTheKey) + ".";
    }
    // Printed on a kit made by a password reset: the reset gave the account a new Secret Key, so the
    // kit made before it no longer signs in anywhere new.
    static constexpr std::string_view replacesEarlierKit =
        "This kit replaces your earlier Emergency Kit. Resetting your master password gave your account a new "
        "Secret Key, so the earlier kit no longer works and can't sign you in on a new computer. Your Recovery Key "
        "hasn't changed. Throw away the earlier kit.";
    // What to do with the kit's Setup Code.
    static std::string setupCodeInstruction() {
        return "In Velmora on your computer, click " + std::string(kitFileButton) +
               " (or click this code in your PDF viewer) to fill in your email and Secret Key.";
    }
};

} // namespace velmora
