#include "app/security/secrets/SecretScanner.hpp"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

// The credential rules search only around credential words. On texts built to
// stress the edges of those stretches (words in runs of name characters,
// non-ASCII letters and case folds, long blank runs before "is", values near the
// end of the text) they must find exactly what a search of the whole text finds.
std::string randomText(std::mt19937& random) {
    static const std::vector<std::string> fragments{
        "password", "PASSWORD", "Passwd", "pa\u017F\u017Fword", "secret", "client secret", "api-key", "API KEY",
        "contraseña", "CONTRASEÑA", "auth_token", "creds", "my_db_", "x.", "-", "é", "日本", "=", " = ", ":", ":=",
        "==\"", "=>", "?=", " is ", " was ", "\t", "          ", "'", "\"", "`", "\n", "&user=bob", "&", ";", ")",
        "\\n", "Zq8x2LmP0vN7", "P@ss!w0rd#x", "Tr0ub4dor&3", "k2J9vQ7mX4pL", "aaaaaaaa", "${VAR}", "~/x/y",
        "https://example.org/a", "12345678901234", "Xy7pQ2mK9wLs", "!@#$%^&*", "ß", "İ", "\u212Aey"};
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(1, 60);
    std::string text;
    const int count = length(random);
    for (int i = 0; i < count; ++i) {
        text += fragments[pick(random)];
        if (random() % 7 == 0) text += std::string(random() % 3000, random() % 2 ? ' ' : 'w');
    }
    return text;
}

bool sameMatches(const std::vector<Regex::Match>& a, const std::vector<Regex::Match>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].ranges != b[i].ranges) return false;
    }
    return true;
}

TEST(CredentialRegionTest, RegionalSearchFindsWhatAWholeSearchFinds) {
    std::mt19937 random(20261216);
    std::vector<Regex> whole;
    for (std::size_t rule = 22; rule <= 25; ++rule) whole.emplace_back(SecretScanner::rules()[rule].pattern);
    int withMatches = 0;
    for (int round = 0; round < 250; ++round) {
        const std::string text = randomText(random);
        for (std::size_t rule = 22; rule <= 25; ++rule) {
            const auto expected = whole[rule - 22].allMatches(text);
            withMatches += expected.empty() ? 0 : 1;
            ASSERT_TRUE(sameMatches(SecretScanner::ruleMatches(rule, text), expected))
                << "rule " << rule << " on: " << text;
        }
    }
    EXPECT_GT(withMatches, 60); // the texts do exercise the rules
}

TEST(CredentialRegionTest, RunStartsAreWhereNameRunsHoldingAWordBegin) {
    const std::string filler(1'000, 'x');
    const std::string text = filler + " note: my_password = Zq8x2LmP0vN7 😀 x.secret-y" + filler + " api key";
    const auto starts = SecretScanner::credentialRunStarts(text);
    ASSERT_TRUE(starts.has_value());
    // "my_password" after "note: ", "x.secret-y…" after the emoji (two units), "api" after a space.
    EXPECT_EQ(*starts, (std::vector<std::size_t>{1'007, 1'037, 2'048}));
    EXPECT_TRUE(SecretScanner::credentialRunStarts(filler)->empty());
}

} // namespace
} // namespace velmora
