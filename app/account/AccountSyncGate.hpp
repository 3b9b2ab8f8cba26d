#pragma once

#include "app/account/AccountCodeStep.hpp"
#include "app/account/AccountScreenState.hpp"

#include <string>

namespace velmora {

// The rules of the account deletion sheet: what must be typed before an account may be deleted,
// when the "Delete Account" button may be pressed, and the sheet's texts. The pane keeps the typed
// confirmation; the view model keeps the phase, the code step, the typed code and the busy flags.
// Pure functions of their arguments.
struct AccountSyncGate {
    AccountSyncGate() = delete;

    static constexpr const char* title = "Delete Velmora Account";
    static constexpr const char* deletedLine =
        "Deleted immediately and permanently: the encrypted clips synced to our servers, your list of devices, "
        "and your sign-in. This cannot be undone.";
    static constexpr const char* keptLine =
        "Kept: this computer's clipboard history. Deleting the account does not touch it \u2014 we only ever held "
        "ciphertext we could not read. To erase it too, use History & Storage \u203a Clear all stored data.";
    static constexpr const char* otherComputersLine =
        "Your other computers keep the clips they already synced until you clear them there.";
    static constexpr const char* codePrompt = "Enter the verification code sent to your email to delete your account.";
    static constexpr const char* codePlaceholder = "6-digit code";
    static constexpr const char* cancelTitle = "Cancel";
    static constexpr const char* deleteTitle = "Delete Account";
    // What confirms when no account e-mail is known.
    static constexpr const char* deleteWord = "DELETE";
    // What the identity section shows for an empty e-mail; it counts as no e-mail here.
    static constexpr const char* emailPlaceholder = "\u2014";

    // The typed text confirms when, trimmed of white space and line breaks at both ends, it is not
    // empty and equals the trimmed account e-mail ignoring letter case; with no account e-mail only
    // the word DELETE confirms, in any letter case. No prefix or partial match counts.
    static bool deletionConfirmed(const std::string& typed, const std::string& account);

    // The e-mail the deletion is confirmed with: the one the locked and master-password phases carry,
    // the view model's `email` once unlocked or waiting for the vault key, and "" in every other phase
    // and for the identity section's placeholder.
    static std::string accountEmail(const AccountPhase& phase, const std::string& email);

    // The sheet is busy while the view model works (a deletion runs) or a resend is in flight.
    static bool isBusy(const AccountPhase& phase, bool deleteBusy) {
        return phase.is(AccountPhase::Kind::working) || deleteBusy;
    }

    // "Delete Account" is enabled only when not busy and confirmed, and then: always with no code step;
    // with a code requested, only for an outstanding code of 6 to 8 ASCII digits once trimmed; never
    // while a new code must be requested.
    static bool canDelete(bool busy, bool confirmed, const AccountCodeStep& step,
                          const std::string& code);

    // "Type <e-mail> to confirm.", or "Type DELETE to confirm." with no account e-mail.
    static std::string confirmationPrompt(const std::string& accountEmail);

    // The code field and its resend button show once a code step has begun.
    static bool showsCodeBlock(const AccountCodeStep& step) {
        return step.kind != AccountCodeStep::Kind::idle;
    }
    // "Send New Code" after a refused or unsent code, else "Resend Code".
    static std::string resendTitle(const AccountCodeStep& step);

    // The red of the trash mark and of the "Delete Account" button (sRGB, opaque).
    struct Colour {
        double red;
        double green;
        double blue;
        bool operator==(const Colour&) const = default;
    };
    static Colour destructiveColour(bool darkScheme);
};

} // namespace velmora
