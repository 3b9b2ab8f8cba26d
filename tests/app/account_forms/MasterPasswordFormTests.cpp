/*
 * Checks what the master-password form shows for the text typed so far: a disabled button, hints,
 * the strength meter and the terms notice. Each answer comes from the arguments alone. Hints and
 * button are separate answers, so an empty confirmation disables the button without showing a
 * mismatch.
 */
#include "app/account/AccountMasterPasswordForm.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace master_password_form_tests {

using F = AccountMasterPasswordForm;

const std::string address = "erin@example.com";
const std::string strong = "Kx7#mQ2!vR";
const std::string lengthHint = "Master password must be at least 10 characters.";

// Inputs hold address, password, confirmation and the busy flag, in that order. Only the first row
// is enabled, and each row after it breaks one condition.
TEST(AccountMasterPasswordForm, createAccountFollowsTheSharedRulesAndTheBusyFlag) {
    const struct {
        std::string label;
        F::Inputs inputs;
        bool disabled;
    } cases[] = {
        {"ready", {address, strong, strong, false}, false},
        {"creating", {address, strong, strong, true}, true},
        {"nine characters", {address, "Kx7#mQ2!v", "Kx7#mQ2!v", false}, true},
        {"confirmation differs", {address, strong, "Kx7#mQ2!vr", false}, true},
        {"confirmation empty", {address, strong, "", false}, true},
        {"weak", {address, "abcd7xq2mr", "abcd7xq2mr", false}, true},
        {"address malformed", {"erin@example", strong, strong, false}, true},
        {"password holds the local part", {"marguerite@example.com", "marguerite42", "marguerite42", false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(F::isCreatePasswordDisabled(c.inputs), c.disabled);
    }
}

// The length hint shows for one to nine characters and stays away for an empty field. A mismatch
// needs only a typed confirmation, so "kxq" with "kx" brings up both hints.
TEST(AccountMasterPasswordForm, hintsShowForShortPasswordsAndDifferingConfirmations) {
    const struct {
        std::string password;
        std::string confirm;
        std::optional<std::string> length;
        bool mismatch;
    } cases[] = {
        {"", "", std::nullopt, false},
        {"a", "", lengthHint, false},
        {"kxqbmrtwz", "kxqbmrtwz", lengthHint, false},
        {"kxqbmrtwza", "kxqbmrtwza", std::nullopt, false},
        {"", "k", std::nullopt, true}, // confirmation typed first
        {"kxq", "kx", lengthHint, true},
        {strong, "Kx7#mQ2!vr", std::nullopt, true},
        {"éèêëàâäôö", "éèêëàâäôö", lengthHint, false}, // nine characters, eighteen bytes
        {"Kx7#mQ2!vé", "Kx7#mQ2!ve\u0301", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + " / " + c.confirm);
        const F::Hints hints = F::hints(c.password, c.confirm);
        EXPECT_EQ(hints.length, c.length);
        EXPECT_EQ(hints.mismatch, c.mismatch);
    }
}

TEST(AccountMasterPasswordForm, theMeterShowsFromTheFirstCharacterWithTheLocalPart) {
    EXPECT_FALSE(F::showsStrengthMeter(""));
    // A space is a typed character like others here, so the field is not trimmed before the meter
    // is shown.
    EXPECT_TRUE(F::showsStrengthMeter(" "));
    EXPECT_EQ(F::strengthUserInputs("Erin.Z@example.com"), std::vector<std::string>{"Erin.Z"});
}

TEST(AccountMasterPasswordForm, theTermsNoticeNamesTheButtonAndBothPages) {
    const F::TermsNotice notice = F::termsNotice("Create Account");
    EXPECT_EQ(notice.sentence(),
              "By clicking \u201CCreate Account\u201D, you agree to the Terms of Service and Privacy Policy.");
    EXPECT_EQ(notice.trimmedLeadIn, "By clicking \u201CCreate Account\u201D, you agree to the");
    // The lead-in ends in a space so that the first link can follow it directly. The trimmed form
    // is the same text without that space.
    EXPECT_EQ(notice.leadIn, notice.trimmedLeadIn + " ");
    // Only the end of each address is fixed here, so the host in front may change without touching
    // this test.
    EXPECT_TRUE(notice.termsURL.ends_with("/terms/"));
    EXPECT_TRUE(notice.privacyURL.ends_with("/privacy/"));
}

} // namespace master_password_form_tests
} // namespace velmora
