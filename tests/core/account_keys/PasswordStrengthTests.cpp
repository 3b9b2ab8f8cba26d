/*
 * Rates sample passwords and compares the level, label, advice and crack time together, so a
 * change to the scoring shows in every value it affects. The main table covers common passwords,
 * user words, keyboard walks, runs and symbols; the later tests cover the minimum level, the
 * conversion from numbers and the link between walks and common passwords.
 */
#include "core/account/keys/PasswordStrength.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Level = PasswordStrength::Level;
// Expected for the rows of 4, 6 and 9 characters, even when the characters are mixed; the rows of
// 12 lower-case letters get mixAdvice instead.
constexpr const char* shortAdvice = "Use a longer password or a passphrase of a few words.";
constexpr const char* mixAdvice = "Mix in more words or characters.";

struct StrengthCase {
    const char* name;
    std::string password;
    std::vector<std::string> userInputs;
    Level level;
    // Nullopt for the empty password and for the rows rated strong.
    std::optional<std::string> feedback;
    std::string crackTime;
};

TEST(PasswordStrengthTest, RatesTheDocumentedCases) {
    // The times fit 2^bits divided by ten billion guesses a second, rounded down: 40 bits take
    // about 110 seconds, shown as 1 minute. A run lowers 56.4 bits to 41.4, about 290 seconds,
    // shown as 4 minutes. The symbol row counts code points, not bytes: 6 characters from a pool
    // of 26 + 100 give 41.9 bits.
    const std::vector<StrengthCase> cases{
        {"empty", "", {}, Level::veryWeak, std::nullopt, "instant"},
        {"common, any case", "PaSsWoRd", {}, Level::veryWeak, "Avoid common passwords.", "instant"},
        {"long common entry", "1234567890", {}, Level::veryWeak, "Avoid common passwords.", "instant"},
        {"four identical letters", "aaaa", {}, Level::veryWeak, shortAdvice, "instant"},
        // Pool 62, about 53.6 bits.
        {"nine mixed characters", "Xk7mQ2pRz", {}, Level::fair, shortAdvice, "15 days"},
        // About 56.4 bits, one class only.
        {"twelve lower-case letters", "qmzvtrwxkjhp", {}, Level::good, mixAdvice, "3 months"},
        // Capped at 40 bits by the 9-letter user input.
        {"contains the user's word",
         "johnsmith7#k2q",
         {"JohnSmith"},
         Level::weak,
         "Don't include your email or name.",
         "1 minute"},
        {"user input under 4 characters is ignored",
         "johnsmith7#k2q",
         {"jo"},
         Level::strong,
         std::nullopt,
         "centuries"},
        // 83.4 bits less 20 for the walk.
        {"starts with a keyboard walk", "qwertyK7m9Pz4X", {}, Level::strong, std::nullopt, "37 years"},
        {"words joined by hyphens", "correct-horse-staple", {}, Level::strong, std::nullopt, "centuries"},
        // Four letters in order cost 15 bits; a skipped letter costs nothing.
        {"alphabetical run", "qmzvabcdtrwx", {}, Level::weak, mixAdvice, "4 minutes"},
        {"descending run", "qmzvdcbatrwx", {}, Level::weak, mixAdvice, "4 minutes"},
        {"run with a gap", "qmzvabcetrwx", {}, Level::good, mixAdvice, "3 months"},
        // Symbols above U+007F that are no letters or digits add 100 to the pool once: 41.9 bits.
        {"non-ASCII symbols", "qm\u20ACzv\U0001F600", {}, Level::weak, shortAdvice, "6 minutes"},
    };
    for (const StrengthCase& c : cases) {
        const PasswordStrength::Assessment assessment = PasswordStrength::evaluate(c.password, c.userInputs);
        EXPECT_EQ(assessment.level, c.level) << c.name;
        EXPECT_EQ(assessment.label, PasswordStrength::label(c.level)) << c.name;
        EXPECT_EQ(assessment.feedback, c.feedback) << c.name;
        EXPECT_EQ(assessment.crackTimeDisplay, c.crackTime) << c.name;
    }
}

TEST(PasswordStrengthTest, FloorIsFairAndLevelsHaveLabels) {
    // The user's word caps this password at weak, one level under the floor. The next one is rated
    // exactly fair and passes, so the floor is inclusive.
    EXPECT_FALSE(PasswordStrength::meetsFloor("johnsmith7#k2q", {"johnsmith"}));
    EXPECT_TRUE(PasswordStrength::meetsFloor("Xk7mQ2pRz", {}));
    EXPECT_EQ(PasswordStrength::level(0), Level::veryWeak);
    EXPECT_EQ(PasswordStrength::level(4), Level::strong);
    // Numbers outside 0 to 4 give nullopt and are not moved to the nearest level.
    EXPECT_FALSE(PasswordStrength::level(5).has_value());
    EXPECT_FALSE(PasswordStrength::level(-1).has_value());
    EXPECT_EQ(PasswordStrength::label(Level::veryWeak), "Very Weak");
    EXPECT_EQ(PasswordStrength::label(Level::good), "Good");
    EXPECT_LT(Level::weak, Level::fair);
}

TEST(PasswordStrengthTest, EveryWalkIsAlsoACommonPassword) {
    // The fixed count also keeps the loop below from passing on an empty list.
    EXPECT_EQ(PasswordStrength::keyboardWalks().size(), 10u);
    for (const std::string_view walk : PasswordStrength::keyboardWalks()) {
        // A password that is nothing but a walk is thereby treated as common, not merely given the
        // deduction for starting with one.
        EXPECT_TRUE(PasswordStrength::isCommonPassword(walk)) << walk;
    }
    EXPECT_FALSE(PasswordStrength::isCommonPassword("correct-horse-staple"));
}

} // namespace
} // namespace velmora
