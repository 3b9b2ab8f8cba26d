#include "SecretFixtures.hpp"

#include "app/security/secrets/SecretScanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velmora {
namespace {

using testing::rangeOf;
using testing::synthetic;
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

// One example: the text, the kind the providers must report and the part of
// the text the finding must cover, at the confidence given. An empty part means
// no finding of that kind.
struct RuleCase {
    std::string name;
    std::string text;
    K kind;
    std::string secret;
    C confidence = C::medium;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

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

std::string gh(char type, std::uint32_t seed, bool valid = true) {
    return std::string("gh") + type + "_" + testing::checksummedBody(seed, valid);
}

std::vector<RuleCase> providerCases() {
    const std::string fineGrained = "github_" "pat_" + synthetic(82, 1, "0123456789ABCDEFabcdef_");
    const std::string glpat = "glpat" "-" + synthetic(20, 2);
    const std::string aws = "AKIA" + synthetic(16, 3, testing::upperDigitAlphabet);
    const std::string awsA3t = "A3TX" + synthetic(16, 4, testing::upperDigitAlphabet);
    const std::string stripe = "sk_" "live_" + synthetic(24, 5);
    const std::string restricted = "rk_" "test_" + synthetic(30, 6);
    const std::string openai = "sk-" "proj-" + synthetic(40, 7);
    const std::string slack = "xoxb" "-" + synthetic(12, 8) + "-" + synthetic(12, 9);
    const std::string hook = "https://hooks.slack.com/services/T" + synthetic(8, 10, testing::upperDigitAlphabet) +
                             "/B" + synthetic(8, 11, testing::upperDigitAlphabet) + "/" + synthetic(24, 12);
    const std::string workflow = "https://hooks.slack.com/workflows/" + synthetic(20, 13);
    const std::string google = "AIza" + synthetic(35, 14);
    const std::string npmValid = "npm_" + testing::checksummedBody(15);
    const std::string npmInvalid = "npm_" + testing::checksummedBody(15, false);
    const std::string sendgrid = "SG." + synthetic(22, 16) + "." + synthetic(43, 17);
    const std::string twilio = "SK" + synthetic(32, 18, testing::hexAlphabet);
    const std::string shopify = "shpat" "_" + synthetic(32, 19, testing::hexAlphabet);
    const std::string shopifySecret = "shpss" "_" + synthetic(32, 20, testing::hexAlphabet);
    const std::string keyBody = synthetic(32, 21, "23456789ABCDEFGHJKLMNPQRSTVWXYZ");
    std::string velmoraKey = "V1";
    for (std::size_t i = 0; i < 32; i += 4) velmoraKey += "-" + keyBody.substr(i, 4);
    const std::string ctx7 = "ctx7sk" "-" + synthetic(24, 22);
    const std::string jwt = "eyJ" + synthetic(16, 23) + ".eyJ" + synthetic(20, 24) + "." + synthetic(20, 25);
    const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIB" + synthetic(40, 26) +
                            "\n-----END RSA PRIVATE KEY-----";
    const std::string pgp = "-----BEGIN PGP PRIVATE KEY BLOCK-----\n" + synthetic(40, 27);

    return {
        {"fineGrainedPAT", "token: " + fineGrained + " end", K::githubFineGrainedPAT, fineGrained},
        {"fineGrainedPATTooShort", "github_" "pat_" + synthetic(59, 1), K::githubFineGrainedPAT, ""},
        {"githubValidChecksum", "x " + gh('p', 30) + " y", K::githubToken, gh('p', 30), C::high},
        {"githubBadChecksum", gh('p', 30, false), K::githubToken, gh('p', 30, false), C::medium},
        {"githubOAuth", gh('o', 31), K::githubToken, gh('o', 31), C::high},
        {"githubUserToServer", gh('u', 32), K::githubToken, gh('u', 32), C::high},
        {"githubServerToServer", gh('s', 33), K::githubToken, gh('s', 33), C::high},
        {"githubRefresh", gh('r', 34), K::githubToken, gh('r', 34), C::high},
        {"githubUnknownType", "ghx_" + testing::checksummedBody(35), K::githubToken, ""},
        {"githubBodyTooLong", gh('p', 36) + "Z", K::githubToken, ""},
        {"gitlab", "GITLAB=" + glpat, K::gitlabPAT, glpat},
        {"gitlabTooShort", "glpat" "-" + synthetic(19, 2), K::gitlabPAT, ""},
        {"aws", "id " + aws, K::awsAccessKeyID, aws},
        {"awsThreeCharacterPrefix", awsA3t, K::awsAccessKeyID, awsA3t},
        {"awsLowerCase", "akia" + synthetic(16, 3, "0123456789abcdef"), K::awsAccessKeyID, ""},
        {"awsTooShort", "AKIA" + synthetic(15, 3, testing::upperDigitAlphabet), K::awsAccessKeyID, ""},
        {"stripeLive", stripe, K::stripeKey, stripe},
        {"stripeRestrictedTest", restricted, K::stripeKey, restricted},
        {"stripePublishable", "pk_" "live_" + synthetic(24, 5), K::stripeKey, ""},
        {"openAIProject", "OPENAI_API_KEY " + openai, K::openAIKey, openai},
        {"openAITooShort", "sk-" + synthetic(19, 7), K::openAIKey, ""},
        {"slack", slack, K::slackToken, slack},
        {"slackUnknownType", "xoxz" "-" + synthetic(12, 8), K::slackToken, ""},
        {"slackWebhook", "post to " + hook, K::slackWebhook, hook},
        {"slackWorkflow", workflow, K::slackWebhook, workflow},
        {"slackWebhookUpperCaseHost", Text::uppercased(hook.substr(0, 24)) + hook.substr(24), K::slackWebhook,
         Text::uppercased(hook.substr(0, 24)) + hook.substr(24)},
        {"slackWebhookPlainHttp", "http://hooks.slack.com/services/T1/B1/" + synthetic(24, 12), K::slackWebhook, ""},
        {"google", google, K::googleAPIKey, google},
        {"googleTooShort", "AIza" + synthetic(34, 14), K::googleAPIKey, ""},
        {"npmValid", npmValid, K::npmToken, npmValid, C::high},
        {"npmInvalid", npmInvalid, K::npmToken, npmInvalid, C::medium},
        {"sendGrid", sendgrid, K::sendGridKey, sendgrid},
        {"twilio", twilio, K::twilioAPIKey, twilio},
        {"twilioNotHex", "SK" + synthetic(32, 18, "ghijklmnopqrstuv"), K::twilioAPIKey, ""},
        {"shopify", shopify, K::shopifyToken, shopify},
        {"shopifySharedSecret", shopifySecret, K::shopifyToken, shopifySecret},
        {"shopifyUnknownType", "shpxx" "_" + synthetic(32, 19, testing::hexAlphabet), K::shopifyToken, ""},
        {"velmoraKeyGrouped", "key " + velmoraKey + " ok", K::velmoraSecretKey, velmoraKey},
        {"velmoraKeyLowerCase", Text::lowercased(velmoraKey), K::velmoraSecretKey, Text::lowercased(velmoraKey)},
        {"velmoraKeyShort", velmoraKey.substr(0, velmoraKey.size() - 1), K::velmoraSecretKey, ""},
        {"velmoraKeyWithAmbiguousSymbol", "V1" + keyBody.substr(0, 31) + "O", K::velmoraSecretKey, ""},
        {"context7", ctx7, K::context7Key, ctx7},
        {"jwt", "Bearer-less " + jwt, K::jwt, jwt},
        {"jwtTwoSegments", "eyJ" + synthetic(16, 23) + "." + synthetic(20, 24), K::jwt, ""},
        {"pemBlock", "key:\n" + pem + "\nafter", K::privateKeyBlock, pem},
        {"pemUnterminated", pgp, K::privateKeyBlock, pgp},
        {"pemPublicKey", "-----BEGIN PUBLIC KEY-----\nMIIB" + synthetic(40, 26), K::privateKeyBlock, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Providers, SecretRuleCaseTest, ::testing::ValuesIn(providerCases()),
                         [](const auto& info) { return info.param.name; });

std::vector<RuleCase> cardAndNumberCases() {
    const std::string visa = testing::luhnNumber("4", 16);
    const std::string amex = testing::luhnNumber("37", 15);
    const std::string mixed = visa.substr(0, 4) + "\t" + visa.substr(4, 4) + " " + visa.substr(8, 4) + "." +
                              visa.substr(12, 4);
    return {
        {"cardSpaces", "card " + testing::grouped(visa, " ") + " thanks", K::paymentCard,
         testing::grouped(visa, " "), C::high},
        {"cardBare", visa, K::paymentCard, visa, C::high},
        {"cardAmex465", testing::grouped(amex, " "), K::paymentCard, testing::grouped(amex, " "), C::high},
        {"cardLuhnFails", testing::luhnNumber("4", 16, 7, false), K::paymentCard, ""},
        {"cardNoBrand", testing::luhnNumber("1", 16), K::paymentCard, ""},
        {"cardWithExpiryAndCode", visa + " 12/29 123", K::paymentCard, visa + " 12/29 123", C::high},
        {"cardAfterExpiry", "09/27 " + testing::grouped(visa, "-"), K::paymentCard,
         "09/27 " + testing::grouped(visa, "-"), C::high},
        {"cardDots", testing::grouped(visa, "."), K::paymentCard, testing::grouped(visa, "."), C::high},
        {"cardNumberedListMixedSeparators", "1 " + mixed, K::paymentCard, mixed, C::high},
        {"cardNarrowNoBreakSpaces", testing::grouped(visa, "\u202F"), K::paymentCard,
         testing::grouped(visa, "\u202F"), C::high},
        {"cardInsideUuidLayout", visa.substr(0, 8) + "-" + visa.substr(8, 4) + "-1234-5678-" + visa.substr(0, 12),
         K::paymentCard, ""},
        {"cardInsideIban", "DE44 " + testing::grouped(visa, " ") + " 00", K::paymentCard, ""},
        {"ssn", "SSN 123-45-6789.", K::ssn, "123-45-6789", C::high},
        {"ssnSpaces", "123 45 6789", K::ssn, "123 45 6789", C::high},
        {"ssnArea666", "666-45-6789", K::ssn, ""},
        {"ssnArea900", "900-45-6789", K::ssn, ""},
        {"ssnGroupZero", "123-00-6789", K::ssn, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Numbers, SecretRuleCaseTest, ::testing::ValuesIn(cardAndNumberCases()),
                         [](const auto& info) { return info.param.name; });

std::vector<RuleCase> credentialCases() {
    return {
        {"assignment", "api_key = \"a8F3kL9mQ2xZ7\"", K::genericCredential, "a8F3kL9mQ2xZ7"},
        {"assignmentColonInIdentifier", "DB_PASSWORD: Zq8x2LmP0vN7", K::genericCredential, "Zq8x2LmP0vN7"},
        {"assignmentWalrus", "secret := \"k2J9vQ7mX4pL\"", K::genericCredential, "k2J9vQ7mX4pL"},
        {"assignmentSpanish", "contraseña = Rk29xLmQ7pVz", K::genericCredential, "Rk29xLmQ7pVz"},
        {"assignmentTooLong", "password=" + synthetic(151, 40) + " ", K::genericCredential, ""},
        {"assignmentLowEntropy", "password=aaaaaaaaaaaaaaaa", K::genericCredential, ""},
        {"rejectPlaceholder", "password = changeme12345", K::genericCredential, ""},
        {"rejectLettersOnly", "password = some_variable_name", K::genericCredential, ""},
        {"rejectTemplate", "password: ${DB_PASSWORD_VALUE}", K::genericCredential, ""},
        {"rejectPath", "secret_file = /etc/velmora/secret.pem", K::genericCredential, ""},
        {"rejectUrl", "api_key: https://example.org/key1", K::genericCredential, ""},
        {"rejectConfigLookup", "password = config.database.password1", K::genericCredential, ""},
        {"rejectYourApiKey", "api_key = your_api_key_here", K::genericCredential, ""},
        {"isPhrase", "the password is Xy7pQ2mK9wLs", K::genericCredential, "Xy7pQ2mK9wLs"},
        {"symbolValue", "password=P@ss!w0rd#x", K::genericCredential, "P@ss!w0rd#x"},
        {"symbolValueStopsAtParameter", "password=Tr0ub4dor&3x&user=bob", K::genericCredential, "Tr0ub4dor&3x"},
        {"symbolRejectEmail", "passwd: someone@example.org", K::genericCredential, ""},
        {"symbolRejectMask", "password: ********", K::genericCredential, ""},
        {"commandLineToken", "gh auth login --token " + synthetic(20, 41), K::commandLineToken, synthetic(20, 41)},
        {"commandLineTokenEquals", "tool --api-key=" + synthetic(24, 42) + " run", K::commandLineToken,
         synthetic(24, 42)},
        {"commandLineTokenVariable", "tool --token $GITHUB_TOKEN", K::commandLineToken, ""},
        {"commandLineTokenMask", "tool --token xxxxxxxxxx", K::commandLineToken, ""},
        {"commandLinePassword", "mysql --password hunter2Hunter", K::genericCredential, "hunter2Hunter"},
        {"commandLinePasswordQuoted", "run --password \"correct horse battery\"", K::genericCredential,
         "correct horse battery"},
        {"commandLinePasswordPrompt", "run --password \"enter your password\"", K::genericCredential, ""},
        {"convertToSecureString", "ConvertTo-SecureString -String 'P@ssw0rd1234' -AsPlainText -Force",
         K::genericCredential, "P@ssw0rd1234"},
        {"authorizationBearer", "Authorization: Bearer " + synthetic(32, 43), K::authorizationHeader,
         synthetic(32, 43)},
        {"authorizationQuotedBasic", "\"authorization\": \"Basic " + synthetic(20, 44) + "\"",
         K::authorizationHeader, synthetic(20, 44)},
        {"authorizationLowEntropy", "Authorization: Bearer aaaaaaaaaaaa", K::authorizationHeader, ""},
        {"wholeTextKey", "  " + synthetic(29, 45, testing::upperDigitAlphabet) + "\n", K::genericHighEntropy,
         synthetic(29, 45, testing::upperDigitAlphabet)},
        {"wholeTextKeyInSentence", "code " + synthetic(29, 45, testing::upperDigitAlphabet), K::genericHighEntropy,
         ""},
        {"passwordShaped", "Tr0ub4dor&3xyz", K::passwordShaped, "Tr0ub4dor&3xyz"},
        {"passwordShapedSymbolFirstOnly", "!Tr0ub4dor3xyz", K::passwordShaped, ""},
        {"passwordShapedNoDigit", "Troubador&xyzw", K::passwordShaped, ""},
    };
}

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
