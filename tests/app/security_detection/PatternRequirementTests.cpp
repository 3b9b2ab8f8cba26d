#include "SecretFixtures.hpp"
#include "SecretRuleCases.hpp"

#include "app/security/secrets/PatternRequirement.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::synthetic;

// The rules held to a reading of their pattern before ICU runs.
std::vector<std::size_t> readRules() {
    std::vector<std::size_t> rules;
    for (std::size_t rule = 0; rule <= 16; ++rule) rules.push_back(rule);
    for (std::size_t rule = 26; rule <= 32; ++rule) rules.push_back(rule);
    return rules;
}

// Whether the rule's pattern matches anywhere in the text, searched in full by ICU.
bool patternMatches(std::size_t rule, const std::string& text) {
    SecretScanner::ReferenceScope reference;
    return !SecretScanner::ruleMatches(rule, text).empty();
}

// The shortest text each read rule matches, and others at its edges: a fold onto
// ASCII letters, upper case where the pattern ignores it, white space outside ASCII
// around the rules anchored at both ends.
std::vector<std::pair<std::size_t, std::string>> edgeMatches() {
    const std::string a20 = synthetic(20, 61);
    const std::string hex32 = synthetic(32, 62, testing::hexAlphabet);
    const std::string key32 = synthetic(32, 63, "23456789ABCDEFGHJKLMNPQRSTVWXYZ");
    const std::string ideographic = "\u3000";
    const std::string keyShaped = "ABCDEFGHJKLMNPQRSTUVWXYZ23456";
    return {
        {0, "github_" "pat_" + std::string(60, 'a')},
        {1, "gh" "o_" + synthetic(36, 64)},
        {2, "glpat" "-" + a20},
        {3, "A3T" "X" + synthetic(16, 65, testing::upperDigitAlphabet)},
        {4, "rk_" "test_" + synthetic(24, 66)},
        {5, "sk" "-" + a20},
        {6, "xoxe" "-" + synthetic(10, 67)},
        {7, "https://hooks.slack.com/triggers/" + synthetic(16, 68)},
        {7, "HTTPS://HOOKS.SLACK.COM/TRIGGERS/" + synthetic(16, 68)},
        {7, "https://hoo\u212As.slack.com/triggers/" + synthetic(16, 68)},
        {7, "https://hooks.\u017Flack.com/triggers/" + synthetic(16, 68)},
        {8, "AI" "za" + synthetic(35, 69)},
        {9, "npm" "_" + synthetic(36, 70)},
        {10, "SG" "." + synthetic(22, 71) + "." + synthetic(43, 72)},
        {11, "S" "K" + hex32},
        {12, "shp" "ss_" + hex32},
        {13, "V" "1" + key32},
        {13, "v" "1" + Text::lowercased(key32)},
        {14, "ctx7" "sk_" + a20},
        {15, "ey" "J" + synthetic(10, 73) + "." + synthetic(10, 74) + "." + synthetic(10, 75)},
        {16, "-----BEGIN PRIVATE KEY-----"},
        {26, "-pat abcdefgh"},
        {26, "--PAT=abcdefgh"},
        {27, "-password abcdefgh"},
        {27, "--PASSWORD=abcdefgh"},
        {27, "-pa\u017F\u017Fword abcdefgh"},
        {27, "-pa\u00DFword abcdefgh"},
        {28, "-password 'abcdefgh'"},
        {28, "-PassWord \"abcdefgh\""},
        {29, "ConvertTo-SecureString 'abcdefgh'"},
        {29, "CONVERTTO-SECURESTRING \"abcdefgh\""},
        {30, "authorization:basic abcdefgh"},
        {30, "AUTHORIZATION: Bearer abcdefgh"},
        {31, keyShaped},
        {31, "    " + keyShaped + "\t\n\r\f"},
        {31, ideographic + ideographic + ideographic + ideographic + keyShaped + ideographic + ideographic +
                 ideographic + ideographic},
        {31, "\u00A0\u2028" + keyShaped + "\u0085\u205F"},
        {32, "Abcdefghij1!"},
        {32, ideographic + ideographic + "Abcdefghij1!" + ideographic + ideographic},
        {32, "A1!" + std::string(61, 'b')},
        {32, ideographic + ideographic + "A1!" + std::string(61, 'b') + ideographic + ideographic},
    };
}

// Texts the read rules must be searched on: the rule table's examples and edges,
// glued to other text, inside a long text, in other letter cases, and the whole-text
// shapes framed by every ASCII byte and by white space outside ASCII.
std::vector<std::string> corpus() {
    std::vector<std::string> base;
    for (auto cases : {testing::providerCases(), testing::cardAndNumberCases(), testing::credentialCases()}) {
        for (const testing::RuleCase& c : cases) base.push_back(c.text);
    }
    for (const auto& [rule, text] : edgeMatches()) base.push_back(text);
    std::vector<std::string> texts;
    const std::string prose(5'000, ' ');
    for (const auto& [rule, text] : edgeMatches()) texts.push_back(prose + text + prose);
    for (const std::string& text : base) {
        texts.push_back(text);
        texts.push_back("x" + text + "9");
        texts.push_back(Text::lowercased(text));
        texts.push_back(Text::uppercased(text));
        texts.push_back("caf\u00E9 " + text + " \u4F1A\u8B70");
        if (!text.empty()) texts.push_back(text.substr(0, text.size() - 1));
        if (text.size() > 1) texts.push_back(text.substr(1));
    }
    const std::string keyShaped = "ABCDEFGHJKLMNPQRSTUVWXYZ23456";
    const std::string passwordShaped = "Abcdefghij1!";
    for (int byte = 1; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        for (const std::string& shape : {keyShaped, passwordShaped}) {
            texts.push_back(c + shape);
            texts.push_back(shape + c);
            texts.push_back(c + c + shape + c + c);
            texts.push_back(shape.substr(0, 6) + c + shape.substr(6));
        }
    }
    for (const char* space : {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2007", "\u200A", "\u200B", "\u2028",
                              "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF", "\u180E"}) {
        const std::string s = space;
        for (const std::string& shape : {keyShaped, passwordShaped}) {
            texts.push_back(s + shape + s);
            texts.push_back(s + s + s + s + shape + s + s + s + s);
            texts.push_back(s + s + s + s + s + shape);
        }
    }
    return texts;
}

TEST(PatternRequirementTest, EveryReadRuleIsHeldToTheReadingOfItsCurrentPattern) {
    const auto read = readRules();
    for (std::size_t rule = 0; rule < SecretScanner::rules().size(); ++rule) {
        const bool expected = std::find(read.begin(), read.end(), rule) != read.end();
        EXPECT_EQ(SecretScanner::Candidates::hasRequirement(rule), expected)
            << "rule " << rule << ": its pattern changed; read its requirement again";
    }
}

// The requirement never turns away a text the pattern matches.
TEST(PatternRequirementTest, NoTextARuleMatchesIsTurnedAway) {
    const auto texts = corpus();
    std::map<std::size_t, int> matched;
    for (std::size_t rule : readRules()) {
        for (const std::string& text : texts) {
            if (!patternMatches(rule, text)) continue;
            ++matched[rule];
            EXPECT_TRUE(SecretScanner::Candidates::mayMatch(rule, text))
                << "rule " << rule << " matches but was turned away: " << text.substr(0, 200);
        }
        EXPECT_GT(matched[rule], 0) << "the corpus never reaches rule " << rule;
    }
    for (const auto& [rule, text] : edgeMatches()) {
        EXPECT_TRUE(patternMatches(rule, text)) << "rule " << rule << " edge case no longer matches: " << text;
    }
}

// Near misses the requirement turns away without ICU: what each rule needs is missing.
TEST(PatternRequirementTest, TextsLackingWhatARuleNeedsAreTurnedAway) {
    const std::string hex32 = synthetic(32, 62, testing::hexAlphabet);
    const struct {
        std::size_t rule;
        std::string text;
    } cases[] = {
        {1, "gh" "p_" + synthetic(35, 64)},                  // one character short
        {3, "akia" + synthetic(16, 65, testing::upperDigitAlphabet)}, // the prefix in lower case
        {5, "ask-" + synthetic(18, 61)},                     // too short
        {7, "https://hooks.slack.com/triggers/" + synthetic(15, 68)},
        {7, "see hooks.slack.com/triggers/" + synthetic(30, 68)}, // no scheme
        {11, "ask the desk about " + hex32},                 // "sk" only in lower case
        {13, "GET /api/v1/users/" + synthetic(10, 63)},      // too short for a key
        {13, "no version here, just a long line of ordinary words"},
        {16, "-----BEGIN PUBLIC KEY-----\n" + synthetic(40, 26)},
        {26, "pat the dog gently, then the cat"},            // no hyphen
        {27, "-password short"},
        {27, "--passcode=abcdefghijkl"},
        {28, "-password abcdefgh abc"},                       // no quote
        {29, "ConvertTo-SecureString abcdefghijkl"},
        {30, "authorization bearer abcdefghijkl"},            // no colon
        {31, "ABCDEFGHJKLMNPQRSTUVWXYZ2345"},                 // 28 characters
        {31, "abcdefghjklmnpqrstuvwxyz23456"},                // lower case
        {31, "ABCDEFGHJKLMNPQRSTUVWXYZABCDE"},                // no digit
        {32, "Abcdefghij1"},                                  // no symbol
        {32, "Abcdefghij1! and some more words"},
        {32, "Abcdefg-hij1!"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(patternMatches(c.rule, c.text)) << "rule " << c.rule << " case is no near miss: " << c.text;
        EXPECT_FALSE(SecretScanner::Candidates::mayMatch(c.rule, c.text)) << "rule " << c.rule << ": " << c.text;
    }
    // A row of the benchmarks' seeded history wakes none of them.
    for (std::size_t rule : readRules()) {
        EXPECT_FALSE(SecretScanner::Candidates::mayMatch(rule, "clip number 4711 about topic 55")) << rule;
    }
}

// The reading on its own: each of its parts turns a text away.
TEST(PatternRequirementTest, EachPartOfAReadingTurnsTextsAway) {
    PatternRequirement dashed(10, {{"-"}, {"ab", "cd"}}, "key");
    EXPECT_TRUE(dashed.admits("x-cd KEY 1"));
    EXPECT_FALSE(dashed.admits("x-cd KEY"));    // too short
    EXPECT_FALSE(dashed.admits("x cd KEY 12")); // no hyphen
    EXPECT_FALSE(dashed.admits("x-ce KEY 12")); // neither literal of the second group
    EXPECT_FALSE(dashed.admits("x-cd KAY 12")); // no folded literal in an ASCII text
    EXPECT_TRUE(dashed.admits("x-cd \u212Aey 1"));  // outside ASCII the folded literal is not looked for

    PatternRequirement digits(4);
    digits.digitsOrWide = 3;
    EXPECT_TRUE(digits.admits("a1b2c3"));
    EXPECT_TRUE(digits.admits("\u0661\u0662"));  // other scripts' digits are let through
    EXPECT_FALSE(digits.admits("a1b2cc"));

    PatternRequirement whole(3);
    whole.maximumBytes = 6;
    whole.asciiBytes = "AB12";
    whole.asciiRun = true;
    whole.bytesNeeded = {"AB", "12"};
    EXPECT_TRUE(whole.admits(" A1 "));
    EXPECT_TRUE(whole.admits("\u3000A1"));
    EXPECT_FALSE(whole.admits("A1"));         // too short
    EXPECT_FALSE(whole.admits("AAAA111"));    // too long
    EXPECT_FALSE(whole.admits("A-1"));        // a byte it cannot hold
    EXPECT_FALSE(whole.admits("AAB"));        // no digit
    EXPECT_FALSE(whole.admits("A 1"));        // white space inside
    EXPECT_FALSE(whole.admits("A\u00A01"));   // a character outside ASCII inside
    whole.asciiRun = false;
    EXPECT_TRUE(whole.admits("A 1"));          // unless the bytes need not form one run
    EXPECT_FALSE(whole.admits("A-1"));
}

} // namespace
} // namespace velmora
