#pragma once

// The rule table's examples: for each rule, texts it must report and near misses it
// must not. Shared by the table's own tests and the comparison of the scan paths.

#include "SecretFixtures.hpp"

#include "app/security/secrets/SecretFinding.hpp"
#include "platform/foundation/Text.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace velmora::testing {

using K = SecretKind;
using C = SecretConfidence;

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

inline void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

inline std::string gh(char type, std::uint32_t seed, bool valid = true) {
    return std::string("gh") + type + "_" + checksummedBody(seed, valid);
}

inline std::vector<RuleCase> providerCases() {
    const std::string fineGrained = "github_" "pat_" + synthetic(82, 1, "0123456789ABCDEFabcdef_");
    const std::string glpat = "glpat" "-" + synthetic(20, 2);
    const std::string aws = "AKIA" + synthetic(16, 3, upperDigitAlphabet);
    const std::string awsA3t = "A3TX" + synthetic(16, 4, upperDigitAlphabet);
    const std::string stripe = "sk_" "live_" + synthetic(24, 5);
    const std::string restricted = "rk_" "test_" + synthetic(30, 6);
    const std::string openai = "sk-" "proj-" + synthetic(40, 7);
    const std::string slack = "xoxb" "-" + synthetic(12, 8) + "-" + synthetic(12, 9);
    const std::string hook = "https://hooks.slack.com/services/T" + synthetic(8, 10, upperDigitAlphabet) +
                             "/B" + synthetic(8, 11, upperDigitAlphabet) + "/" + synthetic(24, 12);
    const std::string workflow = "https://hooks.slack.com/workflows/" + synthetic(20, 13);
    const std::string google = "AIza" + synthetic(35, 14);
    const std::string npmValid = "npm_" + checksummedBody(15);
    const std::string npmInvalid = "npm_" + checksummedBody(15, false);
    const std::string sendgrid = "SG." + synthetic(22, 16) + "." + synthetic(43, 17);
    const std::string twilio = "SK" + synthetic(32, 18, hexAlphabet);
    const std::string shopify = "shpat" "_" + synthetic(32, 19, hexAlphabet);
    const std::string shopifySecret = "shpss" "_" + synthetic(32, 20, hexAlphabet);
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
        {"githubUnknownType", "ghx_" + checksummedBody(35), K::githubToken, ""},
        {"githubBodyTooLong", gh('p', 36) + "Z", K::githubToken, ""},
        {"gitlab", "GITLAB=" + glpat, K::gitlabPAT, glpat},
        {"gitlabTooShort", "glpat" "-" + synthetic(19, 2), K::gitlabPAT, ""},
        {"aws", "id " + aws, K::awsAccessKeyID, aws},
        {"awsThreeCharacterPrefix", awsA3t, K::awsAccessKeyID, awsA3t},
        {"awsLowerCase", "akia" + synthetic(16, 3, "0123456789abcdef"), K::awsAccessKeyID, ""},
        {"awsTooShort", "AKIA" + synthetic(15, 3, upperDigitAlphabet), K::awsAccessKeyID, ""},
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
        {"shopifyUnknownType", "shpxx" "_" + synthetic(32, 19, hexAlphabet), K::shopifyToken, ""},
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

inline std::vector<RuleCase> cardAndNumberCases() {
    const std::string visa = luhnNumber("4", 16);
    const std::string amex = luhnNumber("37", 15);
    const std::string mixed = visa.substr(0, 4) + "\t" + visa.substr(4, 4) + " " + visa.substr(8, 4) + "." +
                              visa.substr(12, 4);
    return {
        {"cardSpaces", "card " + grouped(visa, " ") + " thanks", K::paymentCard,
         grouped(visa, " "), C::high},
        {"cardBare", visa, K::paymentCard, visa, C::high},
        {"cardAmex465", grouped(amex, " "), K::paymentCard, grouped(amex, " "), C::high},
        {"cardLuhnFails", luhnNumber("4", 16, 7, false), K::paymentCard, ""},
        {"cardNoBrand", luhnNumber("1", 16), K::paymentCard, ""},
        // 13 digits that pass the Luhn check and start like a Mastercard, which has 16.
        {"cardPrefixAtAnotherLength", "load-229-1963719938-text", K::paymentCard, ""},
        {"cardPrefixAtAnotherLengthBare", luhnNumber("2221", 13), K::paymentCard, ""},
        {"cardWithExpiryAndCode", visa + " 12/29 123", K::paymentCard, visa + " 12/29 123", C::high},
        {"cardAfterExpiry", "09/27 " + grouped(visa, "-"), K::paymentCard,
         "09/27 " + grouped(visa, "-"), C::high},
        {"cardDots", grouped(visa, "."), K::paymentCard, grouped(visa, "."), C::high},
        {"cardNumberedListMixedSeparators", "1 " + mixed, K::paymentCard, mixed, C::high},
        {"cardNarrowNoBreakSpaces", grouped(visa, "\u202F"), K::paymentCard,
         grouped(visa, "\u202F"), C::high},
        {"cardInsideUuidLayout", visa.substr(0, 8) + "-" + visa.substr(8, 4) + "-1234-5678-" + visa.substr(0, 12),
         K::paymentCard, ""},
        {"cardInsideIban", "DE44 " + grouped(visa, " ") + " 00", K::paymentCard, ""},
        {"ssn", "SSN 123-45-6789.", K::ssn, "123-45-6789", C::high},
        {"ssnSpaces", "123 45 6789", K::ssn, "123 45 6789", C::high},
        {"ssnArea666", "666-45-6789", K::ssn, ""},
        {"ssnArea900", "900-45-6789", K::ssn, ""},
        {"ssnGroupZero", "123-00-6789", K::ssn, ""},
    };
}

inline std::vector<RuleCase> credentialCases() {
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
        {"wholeTextKey", "  " + synthetic(29, 45, upperDigitAlphabet) + "\n", K::genericHighEntropy,
         synthetic(29, 45, upperDigitAlphabet)},
        {"wholeTextKeyInSentence", "code " + synthetic(29, 45, upperDigitAlphabet), K::genericHighEntropy,
         ""},
        {"passwordShaped", "Tr0ub4dor&3xyz", K::passwordShaped, "Tr0ub4dor&3xyz"},
        {"passwordShapedSymbolFirstOnly", "!Tr0ub4dor3xyz", K::passwordShaped, ""},
        {"passwordShapedNoDigit", "Troubador&xyzw", K::passwordShaped, ""},
    };
}

} // namespace velmora::testing
