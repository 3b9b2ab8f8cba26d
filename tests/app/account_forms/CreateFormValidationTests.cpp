/*
 * Checks the rules by which the account forms accept an address, a password with its confirmation,
 * and a recovery key. The functions take what was typed as arguments and the tests hand nothing on
 * to each other, so their order does not matter. The password constants are shared, and one test
 * asks the estimator for their levels: if that test fails, the fixtures no longer fit and the form
 * tests built on them mean little. A password passes with at least ten characters, a level of fair
 * or better and an equal confirmation, and one of the two form checks also tests the address.
 */
#include "app/account/AccountCreateFormValidation.hpp"
#include "core/account/keys/PasswordStrength.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace create_form_validation_tests {

using V = AccountCreateFormValidation;
using Level = PasswordStrength::Level;

const std::string address = "erin@example.com";

// Passwords whose level the estimator gives for an address whose local part is too short to count.
const std::string fairTen = "kxqbmrtwza";     // ten lower-case letters
const std::string goodTen = "KxqBmrTwzA";     // ten mixed-case letters
const std::string strongTen = "Kx7#mQ2!vR";   // four character classes
const std::string weakTen = "abcd7xq2mr";     // a run "abcd" costs it
const std::string veryWeakTen = "kkkkxqbmrt"; // a long repeat costs it
// The accented and emoji pairs sit on both sides of the limit of ten characters, while their byte
// lengths are all far above it. A rule that counted bytes would accept the nine-character ones
// too.
const std::string accentedTen = "éèêëàâäôöû"; // 10 characters, 20 bytes
const std::string accentedNine = "éèêëàâäôö"; // 9 characters, 18 bytes
const std::string emojiTen = "🔑🔒🌟🚀🎉🍀🌈🔥💎⭐";    // 10 characters, 39 bytes
// Nine emoji of four bytes make 36. The star that completes the ten above takes three bytes, hence
// 39 there.
const std::string emojiNine = "🔑🔒🌟🚀🎉🍀🌈🔥💎";    // 9 characters, 36 bytes

// Empty pieces at the front are skipped, so "@a@b" gives "a" and "@example.com" gives
// "example.com". When nothing but "@" is left, the result is empty.
TEST(AccountCreateFormValidation, emailLocalPartSplitsOnceAtTheFirstNonEmptyPiece) {
    const struct {
        std::string email;
        std::string local;
    } cases[] = {
        {"erin@example.com", "erin"},
        {"erin", "erin"},
        {"", ""},
        {"@", ""},
        {"@@", ""},
        {"@example.com", "example.com"},
        {"@a@b", "a"},
        {"a@b@c", "a"},
        {"erin@", "erin"},
        {" Erin.Z@Example.com", " Erin.Z"}, // no trimming, no case folding
        {"jöe@example.com", "jöe"},
    };
    for (const auto& c : cases) {
        // The rows share one check, so the trace is what names the failing row.
        SCOPED_TRACE(c.email);
        EXPECT_EQ(V::emailLocalPart(c.email), c.local);
    }
}

// The text is judged as typed, with no trimming: a single space at either end is enough to fail,
// while upper case passes. Two lines that would each match alone still fail together.
TEST(AccountCreateFormValidation, emailPatternMatchesTheWholeUnchangedText) {
    const struct {
        std::string email;
        bool matches;
    } cases[] = {
        {"erin@example.com", true},
        {"Erin.Z+tag_1%x-y@mail.example.co.uk", true},
        {"ERIN@EXAMPLE.COM", true},
        {"erin@example", false},     // no dot after the "@"
        {"erin@example.c", false},   // one-letter top-level domain
        {"erin@example.c0m", false}, // digits in the top-level domain
        {" erin@example.com", false},
        {"erin@example.com ", false},
        {"erin@example.com\n", false}, // "$" alone would let a final line break through
        {"jöe@example.com", false},    // non-ASCII letter before the "@"
        {"erin@@example.com", false},
        {"@example.com", false},
        {"", false},
        {"erin@example.com\nmallory@example.com", false}, // anchors hold the whole text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(V::matchesEmailPattern(c.email), c.matches);
    }
}

struct PasswordCase {
    std::string label;
    std::string password;
    std::string confirm;
    // The result expected of both form checks when the address is well formed and its local part
    // is not in the password.
    bool accepted;
};

// The table is built on the first call and returned by reference. Its last row writes é once as a
// single code point and once as "e" with a combining accent: the bytes differ, yet the
// confirmation must count as equal.
const std::vector<PasswordCase>& passwordCases() {
    static const std::vector<PasswordCase> cases{
        {"nine characters", "kxqbmrtwz", "kxqbmrtwz", false},
        {"ten characters, fair", fairTen, fairTen, true},
        {"ten characters, good", goodTen, goodTen, true},
        {"ten characters, strong", strongTen, strongTen, true},
        {"ten characters, weak", weakTen, weakTen, false},
        {"ten characters, very weak", veryWeakTen, veryWeakTen, false},
        {"ten accented letters count as ten", accentedTen, accentedTen, true},
        {"nine accented letters are nine, not eighteen", accentedNine, accentedNine, false},
        {"ten emoji count as ten", emojiTen, emojiTen, true},
        {"nine emoji are nine, not thirty-six", emojiNine, emojiNine, false},
        {"empty confirmation", strongTen, "", false},
        {"both empty", "", "", false},
        {"confirmation differs", strongTen, "Kx7#mQ2!vr", false},
        {"confirmation is a prefix", strongTen, "Kx7#mQ2!v", false},
        {"confirmation canonically equivalent", "Kx7#mQ2!vé", "Kx7#mQ2!ve\u0301", true},
    };
    return cases;
}

// Weak and fair are the levels that matter most, as the forms draw their line between them. Were a
// fixture to drift across it, the acceptance tests would fail for a reason outside the form rules.
TEST(AccountCreateFormValidation, theEstimatorRatesTheFixturePasswordsAsTheirNamesSay) {
    const struct {
        std::string password;
        Level level;
    } cases[] = {{fairTen, Level::fair},
                 {goodTen, Level::good},
                 {strongTen, Level::strong},
                 {weakTen, Level::weak},
                 {veryWeakTen, Level::veryWeak}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(PasswordStrength::evaluate(c.password, {V::emailLocalPart(address)}).level, c.level);
    }
}

TEST(AccountCreateFormValidation, canSubmitAndCanSetMasterPasswordApplyThePasswordRules) {
    for (const auto& c : passwordCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(V::canSubmit(address, c.password, c.confirm), c.accepted);
        // The address comes first in canSubmit but last here. All three arguments are strings, so
        // a mix-up would still compile.
        EXPECT_EQ(V::canSetMasterPassword(c.password, c.confirm, address), c.accepted);
    }
}

TEST(AccountCreateFormValidation, onlyCanSubmitTestsTheAddressForm) {
    for (const std::string badAddress :
         {"erin@example", "erin@example.c", " erin@example.com", "erin@example.com ", "jöe@example.com", ""}) {
        SCOPED_TRACE(badAddress);
        EXPECT_FALSE(V::canSubmit(badAddress, strongTen, strongTen));
        // The same malformed address is passed here and makes no difference. This check uses the
        // address only to rate the password.
        EXPECT_TRUE(V::canSetMasterPassword(strongTen, strongTen, badAddress));
    }
}

TEST(AccountCreateFormValidation, theAddressLocalPartLowersAPasswordThatContainsIt) {
    const std::string password = "marguerite42";
    // The password has to be strong next to an unrelated local part. Only then can the refusals
    // below be put down to the address.
    ASSERT_EQ(PasswordStrength::evaluate(password, {"zed"}).level, Level::strong);
    EXPECT_TRUE(V::canSubmit("zed@example.com", password, password));
    EXPECT_FALSE(V::canSubmit("marguerite@example.com", password, password));
    // The capital M shows that case is ignored when the password is searched. The local part
    // itself keeps its case, so the folding happens in the rating.
    EXPECT_FALSE(V::canSetMasterPassword(password, password, "Marguerite@example.com"));
}

TEST(AccountCreateFormValidation, recoveryKeyIsCompleteCountsCharactersOutsideWhiteSpace) {
    const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string grouped;
    // Sixteen groups of four with 15 spaces give 79 characters, of which 64 count. The brackets
    // are needed because + binds tighter than ?:, and without them the digits would be added to
    // the empty branch alone.
    for (std::size_t i = 0; i < hex64.size(); i += 4) grouped += (i > 0 ? " " : "") + hex64.substr(i, 4);
    std::string lineBroken;
    // Four lines of 16 digits are joined by three breaks. Each break is two bytes but can count as
    // one character, and it must be skipped either way.
    for (std::size_t i = 0; i < hex64.size(); i += 16) lineBroken += (i > 0 ? "\r\n" : "") + hex64.substr(i, 16);
    std::string noBreak;
    // The no-break space lies outside ASCII and takes two bytes, so a test of single bytes for
    // white space would not skip it.
    for (std::size_t i = 0; i < hex64.size(); i += 8) noBreak += (i > 0 ? "\u00A0\t" : "") + hex64.substr(i, 8);

    const struct {
        std::string label;
        std::string typed;
        bool complete;
    } cases[] = {
        {"64 hex digits", hex64, true},
        {"sixteen groups of four", grouped, true},
        {"line breaks between groups", lineBroken, true},
        {"no-break spaces and tabs", noBreak, true},
        {"surrounding white space", "  \n" + hex64 + "\t ", true},
        {"upper case", "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", true},
        {"64 characters that are not hex digits", std::string(64, 'z'), true},
        {"63 characters", hex64.substr(1), false},
        {"65 characters", hex64 + "0", false},
        {"63 characters padded by spaces to 64", hex64.substr(1) + " ", false},
        {"empty", "", false},
        {"64 accented letters, 128 bytes",
         [] {
             std::string s;
             // The string constructor used for 'z' repeats one char, and "é" takes two bytes, so
             // the 64 letters are appended in a loop.
             for (int i = 0; i < 64; ++i) s += "é";
             return s;
         }(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // White space is left out before counting, so 63 digits and a space make 63, not 64. The
        // kind of character is not tested, as the row of 'z' shows.
        EXPECT_EQ(V::recoveryKeyIsComplete(c.typed), c.complete);
    }
}

} // namespace create_form_validation_tests
} // namespace velmora
