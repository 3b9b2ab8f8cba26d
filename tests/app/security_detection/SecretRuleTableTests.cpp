#include "SecretFixtures.hpp"
#include "SecretRuleCases.hpp"

#include "app/security/secrets/SecretScanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velmora {
namespace {

using testing::rangeOf;
using testing::synthetic;
using testing::RuleCase;
using testing::providerCases;
using testing::cardAndNumberCases;
using testing::credentialCases;
using K = SecretKind;
using C = SecretConfidence;

TEST(SecretKindTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(allSecretKinds.size(), 24U);
    EXPECT_EQ(fromRawValue<SecretKind>("velmoraSecretKey"), K::velmoraSecretKey);
    EXPECT_EQ(static_cast<int>(*fromRawValue<SecretKind>("velmoraSecretKey")), 13);
    EXPECT_EQ(fromRawValue<SecretKind>("secret"), std::nullopt);
    EXPECT_EQ(fromRawValue<SecretKind>("JWT"), std::nullopt);
    for (std::size_t i = 0; i < allSecretKinds.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(allSecretKinds[i]), i);
        EXPECT_EQ(fromRawValue<SecretKind>(rawValue(allSecretKinds[i])), allSecretKinds[i]);
    }
}

TEST(SecretConfidenceTest, RawValuesAndOrder) {
    EXPECT_EQ(secretConfidenceFromRawValue(0), C::low);
    EXPECT_EQ(secretConfidenceFromRawValue(2), C::high);
    EXPECT_EQ(secretConfidenceFromRawValue(3), std::nullopt);
    EXPECT_EQ(secretConfidenceFromRawValue(-1), std::nullopt);
    EXPECT_LT(C::low, C::medium);
    EXPECT_LT(C::medium, C::high);
    const SecretFinding a{K::jwt, C::medium, {0, 5}};
    const SecretFinding b{K::jwt, C::high, {0, 5}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (SecretFinding{K::jwt, C::medium, {0, 5}}));
}

TEST(SecretRuleTableTest, HasTheFixedShape) {
    const auto& rules = SecretScanner::rules();
    ASSERT_EQ(rules.size(), 33U);
    const std::vector<K> expectedKinds{
        K::githubFineGrainedPAT, K::githubToken, K::gitlabPAT, K::awsAccessKeyID, K::stripeKey, K::openAIKey,
        K::slackToken, K::slackWebhook, K::googleAPIKey, K::npmToken, K::sendGridKey, K::twilioAPIKey,
        K::shopifyToken, K::velmoraSecretKey, K::context7Key, K::jwt, K::privateKeyBlock, K::paymentCard,
        K::paymentCard, K::paymentCard, K::paymentCard, K::ssn, K::genericCredential, K::genericCredential,
        K::genericCredential, K::genericCredential, K::commandLineToken, K::genericCredential,
        K::genericCredential, K::genericCredential, K::authorizationHeader, K::genericHighEntropy,
        K::passwordShaped};
    std::set<K> covered;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].kind, expectedKinds[i]) << "rule " << i;
        EXPECT_EQ(rules[i].backstop, i >= 18 && i <= 20) << "rule " << i;
        const bool keywordless = (i >= 17 && i <= 21) || i == 31 || i == 32;
        EXPECT_EQ(rules[i].keywords.empty(), keywordless) << "rule " << i;
        covered.insert(rules[i].kind);
    }
    EXPECT_EQ(covered.size(), 24U);
}

TEST(SecretRuleTableTest, EveryPatternAndRejectionCompiles) {
    for (std::size_t i = 0; i < SecretScanner::rules().size(); ++i) {
        const SecretRule& rule = SecretScanner::rules()[i];
        EXPECT_NO_THROW(Regex{rule.pattern}) << "rule " << i;
        for (const std::string& reject : rule.rejectSecretPatterns) EXPECT_NO_THROW(Regex{reject}) << reject;
    }
}

TEST(SecretRuleTableTest, ListsAndPrefixesHaveTheirFixedSizes) {
    using GC = SecretScanner::GenericCredential;
    using CL = SecretScanner::CommandLineSecret;
    EXPECT_EQ(GC::assignmentPrefix.size(), 313U);
    EXPECT_EQ(GC::isPhrasePrefix.size(), 271U);
    EXPECT_EQ(GC::keywords().size(), 24U);
    EXPECT_EQ(GC::rejects().size(), 11U);
    EXPECT_EQ(GC::symbolRejects().size(), 11U);
    EXPECT_EQ(CL::tokenKeywords().size(), 8U);
    EXPECT_EQ(CL::passwordKeywords().size(), 2U);
    ASSERT_EQ(CL::rejects().size(), 13U);
    EXPECT_EQ(CL::rejects()[11], GC::rejects()[5]);
    EXPECT_EQ(CL::rejects()[12], GC::rejects()[6]);
}

class SecretRuleCaseTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SecretRuleCaseTest, ReportsExactlyTheSecret) {
    const RuleCase& c = GetParam();
    const auto findings = SecretScanner::providerFindings(c.text, false);
    std::vector<SecretFinding> ofKind;
    std::copy_if(findings.begin(), findings.end(), std::back_inserter(ofKind),
                 [&](const SecretFinding& f) { return f.kind == c.kind; });
    if (c.secret.empty()) {
        EXPECT_THAT(ofKind, ::testing::IsEmpty());
    } else {
        EXPECT_THAT(ofKind, ::testing::Contains(SecretFinding{c.kind, c.confidence, rangeOf(c.text, c.secret)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, SecretRuleCaseTest, ::testing::ValuesIn(providerCases()),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Numbers, SecretRuleCaseTest, ::testing::ValuesIn(cardAndNumberCases()),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Credentials, SecretRuleCaseTest, ::testing::ValuesIn(credentialCases()),
                         [](const auto& info) { return info.param.name; });

// The card rules checked one by one, on their own patterns.
TEST(SecretRuleTableTest, GroupedCardRuleDemandsOneSeparatorText) {
    const Regex grouped(SecretScanner::rules()[20].pattern);
    const std::string visa = testing::luhnNumber("4", 16);
    struct Case {
        std::string text;
        bool matches;
    };
    const Case cases[] = {
        {testing::grouped(visa, "-"), true},
        {testing::grouped(visa, "\u2013"), true},
        {testing::grouped(visa, " "), true},
        {testing::grouped(visa, "\u00A0"), true},
        {testing::grouped(visa, "  "), true},
        {testing::grouped(visa, "   "), true},
        {testing::grouped(visa, "\u00A0 "), true},
        {testing::grouped(visa, "\t"), true},
        {testing::grouped(visa, "."), true},
        {visa.substr(0, 4) + "." + visa.substr(4, 4) + "-" + visa.substr(8, 4) + "-" + visa.substr(12), false},
        {visa.substr(0, 4) + "  " + visa.substr(4, 4) + " " + visa.substr(8, 4) + " " + visa.substr(12), false},
        {visa, false},
    };
    for (const Case& c : cases) EXPECT_EQ(grouped.firstMatch(c.text).has_value(), c.matches) << c.text;
}

TEST(SecretRuleTableTest, NumberedListCardRuleNeedsTheLeadingNumber) {
    const Regex numbered(SecretScanner::rules()[19].pattern);
    const std::string visa = testing::luhnNumber("4", 16);
    const auto match = numbered.firstMatch("12. " + testing::grouped(visa, " "));
    EXPECT_FALSE(match.has_value()); // "12." then a space: two separators
    const auto listed = numbered.firstMatch("12 " + testing::grouped(visa, " "));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->ranges[1]->utf16Location, 3U);
    EXPECT_FALSE(numbered.firstMatch(testing::grouped(visa, " ")).has_value());
}

} // namespace
} // namespace velmora
