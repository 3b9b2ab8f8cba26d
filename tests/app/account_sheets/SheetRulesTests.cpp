// The rules of the master password sheet and of the two re-authentication sheets.
#include "app/account/AccountReauthSheetRules.hpp"
#include "app/account/MasterPasswordSheetRules.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace SheetRulesTests {

using Rules = MasterPasswordSheetRules;
using Step = AccountCodeStep;
using Address = AccountRecoveryKitModel::RecoveryKitAddress;
using Action = ReauthAction;

// Passes the length and strength checks, so a refused row that uses it fails for another reason.
// The row with a differing confirmation changes just its last digit, 58 to 59.
constexpr const char* strong = "quartz lantern meadow 58";

// Each row is a complete set of inputs for canSubmit, and isChange decides which of them count. An
// add looks at the code step and the typed code, while a change looks at the current password and
// ignores the step. Busy refuses both.
TEST(MasterPasswordSheetRules, SubmitNeedsIdleModelCurrentPasswordAcceptedPasswordAndAnOutstandingCode) {
    struct Case {
        // Printed when a row fails. The rows share one loop and EXPECT_EQ carries on after a
        // failure, so without this text the failing row could not be told from the others.
        const char* what;
        bool isChange;
        bool busy;
        Step step;
        const char* current;
        const char* next;
        const char* confirm;
        const char* code;
        bool submits;
    };
    // The code rows mark the limits: 5 digits fail, 6 and 8 pass, 9 fail. White space at the ends
    // is not counted, as " 123456\n" is eight characters long but passes as six digits. Full-width
    // digits fail although there are six of them, so a general Unicode digit test would be too
    // wide. Of the passwords, "qz8!Lm#4p" is one character short of the minimum of ten, and the
    // twelve equal letters are long enough but too weak.
    const Case cases[] = {
        {"add, no code asked yet: the first press sends the add", false, false, Step::idle(), "", strong, strong, "",
         true},
        {"add while busy", false, true, Step::idle(), "", strong, strong, "", false},
        {"add, code asked, none typed", false, false, Step::awaitingCode("c"), "", strong, strong, "", false},
        {"add, code with white space around it", false, false, Step::awaitingCode("c"), "", strong, strong, " 123456\n",
         true},
        {"add, eight digits", false, false, Step::awaitingCode("c"), "", strong, strong, "12345678", true},
        {"add, five digits", false, false, Step::awaitingCode("c"), "", strong, strong, "12345", false},
        {"add, nine digits", false, false, Step::awaitingCode("c"), "", strong, strong, "123456789", false},
        {"add, a letter", false, false, Step::awaitingCode("c"), "", strong, strong, "12345a", false},
        {"add, full-width digits", false, false, Step::awaitingCode("c"), "", strong, strong,
         "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16", false},
        {"add, a new code is needed", false, false, Step::needsResend(), "", strong, strong, "123456", false},
        {"add, confirmation differs", false, false, Step::idle(), "", strong, "quartz lantern meadow 59", "", false},
        {"add, nine characters", false, false, Step::idle(), "", "qz8!Lm#4p", "qz8!Lm#4p", "", false},
        {"add, long but weak", false, false, Step::idle(), "", "aaaaaaaaaaaa", "aaaaaaaaaaaa", "", false},
        {"change, no current password", true, false, Step::idle(), "", strong, strong, "", false},
        {"change", true, false, Step::idle(), "x", strong, strong, "", true},
        {"change ignores a stale code step", true, false, Step::needsResend(), "x", strong, strong, "", true},
        {"change while busy", true, true, Step::idle(), "x", strong, strong, "", false},
    };
    for (const Case& c : cases) {
        Rules::Inputs inputs;
        inputs.isChange = c.isChange;
        inputs.busy = c.busy;
        inputs.keysStep = c.step;
        inputs.currentPassword = c.current;
        inputs.newPassword = c.next;
        inputs.confirmPassword = c.confirm;
        inputs.verificationCode = c.code;
        // The same address in all rows, so a difference between two rows never comes from the
        // address that the strength is judged against.
        inputs.strengthEmail = "ada@velmora.test";
        EXPECT_EQ(Rules::canSubmit(inputs), c.submits) << c.what;
    }
}

TEST(MasterPasswordSheetRules, TheBackupTextsFollowWhatIsKnownOfTheBackup) {
    struct Case {
        bool isChange;
        // Has three states: available, not available, and not known yet (nullopt).
        std::optional<bool> available;
        bool backupOn;
        const char* explanationKey; // null: the change text
        const char* noteKey;        // null: no note
    };
    // For an add, the backup texts need available to be true. With false or nullopt the plain
    // explanation is used and there is no note, even though backupOn is true in those rows. With
    // available true, backupOn picks between the two notes, and a change gets neither note
    // whatever the flags say.
    const Case cases[] = {
        {false, true, true, Rules::addExplanationBackupOnKey, Rules::addingPasswordBackupOnKey},
        {false, true, false, Rules::addExplanationKey, Rules::addingPasswordBackupOffKey},
        {false, false, true, Rules::addExplanationKey, nullptr},
        {false, std::nullopt, true, Rules::addExplanationKey, nullptr},
        {true, true, true, nullptr, nullptr},
        {true, true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const std::string explanation = Rules::explanation(c.isChange, c.available, c.backupOn);
        EXPECT_EQ(explanation, c.explanationKey ? Rules::localized(c.explanationKey) : Rules::changeExplanation);
        const std::optional<std::string> note = Rules::backupNote(c.isChange, c.available, c.backupOn);
        // Compared as an optional, so an empty string would not pass for a missing note.
        EXPECT_EQ(note, c.noteKey ? std::optional<std::string>(Rules::localized(c.noteKey)) : std::nullopt);
    }
    // Every key has a text of its own, none of which names a cloud keychain this desktop lacks;
    // a key without one reads as itself.
    for (const char* key : {Rules::addExplanationKey, Rules::addExplanationBackupOnKey,
                            Rules::addingPasswordBackupOnKey, Rules::addingPasswordBackupOffKey}) {
        // An unknown key comes back unchanged, so a result that differs from the key shows that a
        // text exists for it. A new key has to be added to the list above by hand to be covered.
        EXPECT_NE(Rules::localized(key), key);
        EXPECT_EQ(Rules::localized(key).find("iCloud"), std::string::npos) << key;
    }
    EXPECT_EQ(Rules::localized("account.master_password.unknown"), "account.master_password.unknown");
}

// Three cases are told apart: no kit gives the account's address, a kit with an address gives that
// address, and a kit without one gives an empty string.
TEST(MasterPasswordSheetRules, TheStrengthIsJudgedAgainstTheKitsAddressWhenAKitIsOnShow) {
    EXPECT_EQ(Rules::strengthEmail(std::nullopt, "ada@velmora.test"), "ada@velmora.test");
    EXPECT_EQ(Rules::strengthEmail(Address::of(std::string("kit@velmora.test")), "ada@velmora.test"),
              "kit@velmora.test");
    EXPECT_EQ(Rules::strengthEmail(Address::of(std::nullopt), "ada@velmora.test"), "");
    // An empty address still gives a list of one empty string, not an empty list.
    EXPECT_EQ(Rules::strengthUserInputs(""), std::vector<std::string>{""});
    EXPECT_EQ(Rules::strengthUserInputs("kit@velmora.test"), std::vector<std::string>{"kit"});
}

TEST(ReauthSheetRules, EachWaitingActionHasItsLineAndAClosingSheetTheSignOutOne) {
    using R = AccountReauthSheetRules;
    struct Case {
        // Empty when no action is waiting. Both functions must still return a line then, and it is
        // the same one as for signing out other devices.
        std::optional<Action> action;
        const char* password;
        const char* code;
    };
    // The device id "d1" appears in neither text, so the subtitle depends on the kind of action
    // and not on its details.
    const Case cases[] = {
        {Action::revokeDevice("d1"), "To remove a device from your Velmora Account, enter your master password.",
         "To remove a device from your Velmora Account, enter the verification code we sent to your email."},
        {Action::signOutOtherDevices(), "To sign out your other devices, enter your Velmora Account master password.",
         "To sign out your other devices, enter the verification code we sent to your email."},
        {Action::regenerateEmergencyKit(),
         "To make a new Emergency Kit for your Velmora Account, enter your master password.",
         "To make a new Emergency Kit for your Velmora Account, enter the verification code we sent to your email."},
        {std::nullopt, "To sign out your other devices, enter your Velmora Account master password.",
         "To sign out your other devices, enter the verification code we sent to your email."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R::masterPasswordSubtitle(c.action), c.password);
        EXPECT_EQ(R::emailCodeSubtitle(c.action), c.code);
    }
}

TEST(ReauthSheetRules, WhatEachControlTakes) {
    using R = AccountReauthSheetRules;
    EXPECT_TRUE(R::canContinue(" ", false)); // not trimmed
    EXPECT_FALSE(R::canContinue("", false));
    EXPECT_FALSE(R::canContinue("secret", true));
    EXPECT_TRUE(R::canVerify("123456", Step::awaitingCode("c"), false));
    // Differs from the accepted call above in the busy flag alone.
    EXPECT_FALSE(R::canVerify("123456", Step::awaitingCode("c"), true));
    EXPECT_FALSE(R::canVerify("123456", Step::idle(), false)); // no code has been sent yet
    EXPECT_EQ(R::resendTitle(Step::needsResend()), "Send New Code");
    // Before the first code is sent the title already reads "Resend Code"; needsResend is the one
    // step that changes it.
    EXPECT_EQ(R::resendTitle(Step::idle()), "Resend Code");
    EXPECT_EQ(R::resendTitle(Step::awaitingCode("c")), "Resend Code");
    // The code sheet only for a confirmed passwordless account without a master password.
    EXPECT_TRUE(R::asksForEmailCode(true, false));
    // The first flag says confirmed passwordless, the second that a master password exists. If
    // both are set, the password wins and no e-mailed code is asked for. Lacking a password
    // without the confirmation is not enough either, as the next check shows.
    EXPECT_FALSE(R::asksForEmailCode(true, true));
    EXPECT_FALSE(R::asksForEmailCode(false, false));
}

} // namespace SheetRulesTests
} // namespace velmora
