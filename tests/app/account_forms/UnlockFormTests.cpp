/*
 * One table maps the unlock form's inputs to its complete set of controls, compared as a whole so
 * that a change in one flag cannot hide behind the others.
 */
#include "app/account/AccountUnlockForm.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace unlock_form_tests {

using F = AccountUnlockForm;

// The busy flags act differently: unlockBusy stops the button, the Return key and the links and
// starts the spinner, while a biometric prompt or a running recovery stops just the links. Return
// does not wait for the Secret Key: with "hunter2" typed and the key asked but empty,
// unlockEnabled is false and returnUnlocks is true.
TEST(AccountUnlockForm, controlsFollowThePasswordTheSecretKeyAndTheBusyFlags) {
    // password, needsSecretKey, secretKeyInput, unlockBusy, biometricPromptBusy, recoveryBusy,
    // secretKeyHeldHere
    const struct {
        std::string label;
        // Rows with six values leave secretKeyHeldHere at its default. Setting it lets an empty
        // key field through, yet the entry stays visible.
        F::Inputs inputs;
        F::Controls controls; // showsSecretKeyEntry, unlockEnabled, showsSpinner, linksEnabled, returnUnlocks
    } cases[] = {
        {"ready", {"hunter2", false, "", false, false, false}, {false, true, false, true, true}},
        {"empty password", {"", false, "", false, false, false}, {false, false, false, true, false}},
        {"password of spaces", {"   ", false, "", false, false, false}, {false, true, false, true, true}},
        {"unlocking", {"hunter2", false, "", true, false, false}, {false, false, true, false, false}},
        {"secret key asked, empty", {"hunter2", true, "", false, false, false}, {true, false, false, true, true}},
        {"secret key asked, blank", {"hunter2", true, " \n\t", false, false, false}, {true, false, false, true, true}},
        {"secret key asked, empty, one held here",
         {"hunter2", true, "", false, false, false, true},
         {true, true, false, true, true}},
        {"secret key asked and typed",
         {"hunter2", true, "A3-XYZ", false, false, false},
         {true, true, false, true, true}},
        {"secret key asked, no password", {"", true, "A3-XYZ", false, false, false}, {true, false, false, true, false}},
        {"prompt up", {"hunter2", false, "", false, true, false}, {false, true, false, false, true}},
        {"recovery busy", {"hunter2", false, "", false, false, true}, {false, true, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(F::controls(c.inputs), c.controls);
    }
}

} // namespace unlock_form_tests
} // namespace velmora
