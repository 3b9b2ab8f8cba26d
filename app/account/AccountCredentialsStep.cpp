#include "app/account/AccountCredentialsStep.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountCredentialsStep::secretKeyStillNeeded(bool needsSecretKey, std::string_view secretKeyInput,
                                                  bool secretKeyHeldHere) {
    return needsSecretKey && !secretKeyHeldHere && Text::trimmingSpacesAndNewlines(secretKeyInput).empty();
}

bool AccountCredentialsStep::isSignInDisabled(const Inputs& inputs) {
    if (controlsDisabled(inputs.phase)) return true;
    if (inputs.email.empty()) return true;
    if (inputs.password.empty()) return true;
    return secretKeyStillNeeded(inputs.needsSecretKey, inputs.secretKeyInput, inputs.secretKeyHeldHere);
}

bool AccountCredentialsStep::controlsDisabled(const AccountViewModel::Phase& phase) {
    return phase.is(AccountViewModel::Phase::Kind::working);
}

} // namespace velmora
