#include "app/account/AccountUnlockForm.hpp"

#include "app/account/AccountCredentialsStep.hpp"

namespace velmora {

AccountUnlockForm::Controls AccountUnlockForm::controls(const Inputs& inputs) {
    Controls controls;
    controls.showsSecretKeyEntry = inputs.needsSecretKey;
    controls.unlockEnabled = !inputs.unlockBusy && !inputs.password.empty() &&
                             !AccountCredentialsStep::secretKeyStillNeeded(inputs.needsSecretKey, inputs.secretKeyInput,
                                                                           inputs.secretKeyHeldHere);
    controls.showsSpinner = inputs.unlockBusy;
    controls.linksEnabled = !inputs.unlockBusy && !inputs.biometricPromptBusy && !inputs.recoveryBusy;
    // Return does not look at the Secret Key: the model answers an empty one with its own message.
    controls.returnUnlocks = !inputs.unlockBusy && !inputs.password.empty();
    return controls;
}

} // namespace velmora
