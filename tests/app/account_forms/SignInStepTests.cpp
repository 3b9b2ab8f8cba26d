/*
 * Tables of inputs pin the rules that grey out the main button of the two sign-in steps, one gate
 * for the address and one for the credentials. Both gates answer whether the button is disabled,
 * so true in a table means blocked. The address gate judges the trimmed text, while the
 * credentials gate tests address and password for emptiness alone and looks past white space just
 * in the Secret Key.
 */
#include "app/account/AccountAddressStep.hpp"
#include "app/account/AccountCredentialsStep.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace sign_in_step_tests {

using Phase = AccountPhase;

TEST(AccountAddressStep, continueNeedsAnIdleStepAndAnAddressOnceTrimmed) {
    const struct {
        std::string label;
        bool busy;
        Phase phase;
        std::string email;
        bool disabled;
    } cases[] = {
        {"well-formed", false, Phase::signedOut(), "erin@example.com", false},
        {"spaces and capitals", false, Phase::signedOut(), "  Erin@Example.COM \n", false},
        {"check running", true, Phase::signedOut(), "erin@example.com", true},
        {"model working", false, Phase::working(), "erin@example.com", true},
        {"unlocked phase is not working", false, Phase::unlocked(), "erin@example.com", false},
        {"no top-level domain", false, Phase::signedOut(), "erin@example", true},
        {"one-letter top-level domain", false, Phase::signedOut(), "erin@example.c", true},
        {"empty", false, Phase::signedOut(), "", true},
        {"only spaces", false, Phase::signedOut(), "   ", true},
        {"inner space", false, Phase::signedOut(), "erin @example.com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AccountAddressStep::isContinueDisabled(c.busy, c.phase, c.email), c.disabled);
    }
}

TEST(AccountAddressStep, theContinuingAddressIsTrimmedWithItsCaseKept) {
    EXPECT_EQ(AccountAddressStep::continuingAddress("  Erin@Example.COM \n\t"), "Erin@Example.COM");
    // A no-break space (U+00A0) and a line separator (U+2028) go too, so a trim that knows just
    // ASCII white space would fail here.
    EXPECT_EQ(AccountAddressStep::continuingAddress("\u00A0erin@example.com\u2028"), "erin@example.com");
    // The inner space stays: this method does not validate, and isContinueDisabled is what refuses
    // such an address.
    EXPECT_EQ(AccountAddressStep::continuingAddress("erin @example.com"), "erin @example.com");
}

TEST(AccountCredentialsStep, signInNeedsAddressPasswordAndAnyAskedSecretKey) {
    using In = AccountCredentialsStep::Inputs;
    // Rows vary this accepted input by what their label names. The last row adds a seventh value,
    // a key already held here, which makes an empty key field acceptable; the others leave it at
    // its default.
    const In ready{Phase::signedOut(), "erin@example.com", "hunter2", false, "", false};
    const struct {
        std::string label;
        In inputs;
        bool disabled;
    } cases[] = {
        {"ready", ready, false},
        {"working", In{Phase::working(), ready.email, ready.password, false, "", false}, true},
        {"empty address", In{ready.phase, "", ready.password, false, "", false}, true},
        {"address of spaces is not empty", In{ready.phase, "  ", ready.password, false, "", false}, false},
        {"empty password", In{ready.phase, ready.email, "", false, "", false}, true},
        {"password of spaces", In{ready.phase, ready.email, "   ", false, "", false}, false},
        {"secret key asked, none typed", In{ready.phase, ready.email, ready.password, true, "", false}, true},
        {"secret key asked, only spaces", In{ready.phase, ready.email, ready.password, true, " \t\n ", false}, true},
        {"secret key asked and typed", In{ready.phase, ready.email, ready.password, true, "A3-ABCDEF", false}, false},
        {"secret key typed but not asked", In{ready.phase, ready.email, ready.password, false, "A3", false}, false},
        {"secret key asked, none typed, one held here",
         In{ready.phase, ready.email, ready.password, true, "", false, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AccountCredentialsStep::isSignInDisabled(c.inputs), c.disabled);
    }
}

} // namespace sign_in_step_tests
} // namespace velmora
