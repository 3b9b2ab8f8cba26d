// The account deletion sheet's rules: the typed confirmation, the account e-mail it is checked
// against, and when "Delete Account" may be pressed.
#include "app/account/AccountSyncGate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace sync_gate_tests {

using Gate = AccountSyncGate;
using Phase = AccountPhase;
using Step = AccountCodeStep;

// The table pins three rules together: both sides are trimmed, compared without letter case, and
// compared as whole strings. A prefix such as "ada" or one extra letter therefore never confirms,
// and the word DELETE stops working as soon as an e-mail is known.
TEST(AccountSyncGate, OnlyTheAccountEmailOrWithoutOneTheWordDeleteConfirms) {
    struct Case {
        const char* what;
        std::string typed;
        std::string account;
        bool confirmed;
    };
    // Each row keeps one reason apart. A blank account ("  \n") must be trimmed before it is
    // tested for emptiness, or DELETE would be measured against whitespace. Blank input is refused
    // with and without an e-mail, so two empty strings must not count as a match.
    const Case cases[] = {
        {"the e-mail as it is", "ada@example.com", "ada@example.com", true},
        {"other letter case", "Ada@EXAMPLE.com", "ada@example.com", true},
        {"spaces around it and a trailing line break", "  ada@example.com \n", "ada@example.com", true},
        {"the account e-mail itself padded", "ada@example.com", " ada@example.com\t", true},
        {"one character missing", "ada@example.co", "ada@example.com", false},
        {"one character extra", "ada@example.comm", "ada@example.com", false},
        {"a prefix of it", "ada", "ada@example.com", false},
        {"DELETE while an e-mail is known", "DELETE", "ada@example.com", false},
        {"no e-mail: DELETE", "DELETE", "", true},
        {"no e-mail: delete in lower case with spaces", "  delete ", "", true},
        {"no e-mail: mixed case", "DeLeTe", "", true},
        {"no e-mail: a blank account counts as none", "DELETE", "  \n", true},
        {"no e-mail: only part of the word", "DELE", "", false},
        {"no e-mail: the word twice", "DELETE DELETE", "", false},
        {"nothing typed", "", "", false},
        {"only spaces and line breaks with no e-mail", " \n\t ", "", false},
        {"only spaces and line breaks with an e-mail", "   ", "ada@example.com", false},
        {"non-ASCII letters compared without case", "\u00c9LODIE@example.com", "\u00e9lodie@example.com", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gate::deletionConfirmed(c.typed, c.account), c.confirmed) << c.what;
    }
}

// The phase decides where the address comes from. Locked and master password setup carry their
// own, unlocked and waiting for the vault key read the model, and the remaining phases give an
// empty string even when the model still holds text.
TEST(AccountSyncGate, TheAccountEmailComesFromThePhaseOrTheModelAndThePlaceholderCountsAsNone) {
    struct Case {
        const char* what;
        Phase phase;
        std::string modelEmail;
        std::string expected;
    };
    const Case cases[] = {
        {"locked carries its address", Phase::locked("lock@example.com"), "form@example.com", "lock@example.com"},
        {"master password setup carries its address", Phase::needsMasterPassword("new@example.com"), "",
         "new@example.com"},
        {"unlocked reads the model", Phase::unlocked(), "ada@example.com", "ada@example.com"},
        {"waiting for the vault key reads the model", Phase::needsVaultKey(), "ada@example.com", "ada@example.com"},
        {"signed out has none", Phase::signedOut(), "typed@example.com", ""},
        {"working has none", Phase::working(), "ada@example.com", ""},
        {"recovery request has none", Phase::recoveryRequest(), "ada@example.com", ""},
        {"recovery redeem has none", Phase::recoveryRedeem(), "ada@example.com", ""},
        {"the placeholder dash", Phase::unlocked(), "\u2014", ""},
        {"a locked phase with the placeholder", Phase::locked("\u2014"), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Gate::accountEmail(c.phase, c.modelEmail), c.expected) << c.what;
    }
    // With no e-mail known, the word confirms and the prompt asks for it.
    const std::string none = Gate::accountEmail(Phase::signedOut(), "x@example.com");
    EXPECT_TRUE(Gate::deletionConfirmed("delete", none));
    EXPECT_EQ(Gate::confirmationPrompt(none), "Type DELETE to confirm.");
    EXPECT_EQ(Gate::confirmationPrompt("ada@example.com"), "Type ada@example.com to confirm.");
}

// All conditions must hold at once: not busy, confirmed and, in a code step, a usable code. Rows
// that expect false mostly break a single condition, so a failure points at the rule that slipped.
TEST(AccountSyncGate, DeleteNeedsConfirmationNoBusyFlagAndInACodeStepAnOutstandingCode) {
    struct Case {
        const char* what;
        Phase phase;
        bool deleteBusy;
        bool confirmed;
        Step step;
        std::string code;
        bool canDelete;
    };
    // The code limits are tried at their edges: 5 digits fail, 6 and 8 pass, 9 fail. Outer spaces
    // are trimmed, while an inner space, a letter or full-width digits spoil the code. Without a
    // code step an empty code is no obstacle.
    const Case cases[] = {
        {"confirmed, no code step", Phase::unlocked(), false, true, Step::idle(), "", true},
        {"not confirmed", Phase::unlocked(), false, false, Step::idle(), "", false},
        {"a deletion is running", Phase::working(), false, true, Step::idle(), "", false},
        {"a resend is in flight", Phase::unlocked(), true, true, Step::awaitingCode("c"), "123456", false},
        {"code step, no code", Phase::unlocked(), false, true, Step::awaitingCode("c"), "", false},
        {"code step, five digits", Phase::unlocked(), false, true, Step::awaitingCode("c"), "12345", false},
        {"code step, six digits", Phase::unlocked(), false, true, Step::awaitingCode("c"), "123456", true},
        {"code step, eight digits", Phase::unlocked(), false, true, Step::awaitingCode("c"), "12345678", true},
        {"code step, nine digits", Phase::unlocked(), false, true, Step::awaitingCode("c"), "123456789", false},
        {"code step, spaces at both ends", Phase::unlocked(), false, true, Step::awaitingCode("c"), " 123456 ", true},
        {"code step, a space inside", Phase::unlocked(), false, true, Step::awaitingCode("c"), "123 456", false},
        {"code step, a letter", Phase::unlocked(), false, true, Step::awaitingCode("c"), "12345a", false},
        {"code step, full-width digits", Phase::unlocked(), false, true, Step::awaitingCode("c"),
         "\uff11\uff12\uff13\uff14\uff15\uff16", false},
        {"code step, code confirmed but not this sheet's", Phase::unlocked(), false, false, Step::awaitingCode("c"),
         "123456", false},
        {"a new code must be requested, whatever is typed", Phase::unlocked(), false, true, Step::needsResend(),
         "123456", false},
    };
    for (const auto& c : cases) {
        // Either input is enough to make the sheet busy. The working phase blocks with the flag
        // false, and the flag blocks in the unlocked phase even though "123456" would otherwise
        // pass.
        const bool busy = Gate::isBusy(c.phase, c.deleteBusy);
        EXPECT_EQ(Gate::canDelete(busy, c.confirmed, c.step, c.code), c.canDelete) << c.what;
    }
}

// The code block stays up when a new code is needed, since that is where the resend button sits.
// Only the button's title changes between the two steps.
TEST(AccountSyncGate, TheCodeBlockAndItsResendTitleFollowTheStep) {
    EXPECT_FALSE(Gate::showsCodeBlock(Step::idle()));
    EXPECT_TRUE(Gate::showsCodeBlock(Step::awaitingCode("c")));
    EXPECT_TRUE(Gate::showsCodeBlock(Step::needsResend()));
    EXPECT_EQ(Gate::resendTitle(Step::awaitingCode("c")), "Resend Code");
    EXPECT_EQ(Gate::resendTitle(Step::needsResend()), "Send New Code");
}

} // namespace sync_gate_tests
} // namespace velmora
