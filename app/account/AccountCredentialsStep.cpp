/*
 * Answers, from the values passed in, which controls of the password and e-mailed code steps are
 * off, and words the notice about a sent code. isSignInDisabled builds on the two other
 * credentials checks, so changing either one moves the button as well.
 */
#include "app/account/AccountCredentialsStep.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountCredentialsStep::secretKeyStillNeeded(bool needsSecretKey, std::string_view secretKeyInput,
                                                  bool secretKeyHeldHere) {
    // A field of blanks counts as empty: with a key asked for and none held, " " gives true, while
    // a held key gives false whatever was typed.
    return needsSecretKey && !secretKeyHeldHere && Text::trimmingSpacesAndNewlines(secretKeyInput).empty();
}

bool AccountCredentialsStep::isSignInDisabled(const Inputs& inputs) {
    if (controlsDisabled(inputs.phase)) return true;
    if (inputs.email.empty()) return true;
    if (inputs.password.empty()) return true;
    return secretKeyStillNeeded(inputs.needsSecretKey, inputs.secretKeyInput, inputs.secretKeyHeldHere);
}

bool AccountCredentialsStep::controlsDisabled(const AccountPhase& phase) {
    return phase.is(AccountPhase::Kind::working);
}

std::string AccountSignInCodeStep::sentText(std::string_view email, bool resent) {
    if (resent) {
        return "A new sign-in code is on its way to " + std::string(email) + ". Only the newest code works.";
    }
    return "A sign-in code is on its way to " + std::string(email) + ". Enter it here to sign in.";
}

bool AccountSignInCodeStep::controlsDisabled(bool busy, const AccountPhase& phase) {
    return busy || phase.is(AccountPhase::Kind::working);
}

} // namespace velmora
