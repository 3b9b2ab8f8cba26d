#include "SecretFixtures.hpp"
#include "SecretRuleCases.hpp"

#include "app/security/secrets/SecretScanner.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

namespace velmora {
namespace {

using testing::synthetic;

// What each entry point reports on one text.
struct Verdicts {
    std::vector<SecretFinding> providers;
    std::vector<SecretFinding> firstProviders;
    std::vector<SecretFinding> content;
    std::optional<SecretFinding> first;
    std::optional<std::vector<std::size_t>> runStarts;
    bool beyondBound = false;
    bool operator==(const Verdicts&) const = default;
};

Verdicts verdictsOf(const std::string& text, bool beyondBound) {
    Verdicts v;
    const std::string_view bounded = SecretScanner::boundedInput(text);
    v.providers = SecretScanner::providerFindings(bounded, false);
    v.firstProviders = SecretScanner::providerFindings(bounded, true);
    v.content = SecretScanner::scanContentUninstrumented(text);
    v.first = SecretScanner::firstContentFinding(text);
    v.runStarts = SecretScanner::credentialRunStarts(bounded);
    if (beyondBound) v.beyondBound = SecretScanner::containsSecretBeyondBound(text);
    return v;
}

std::string describe(const std::vector<SecretFinding>& findings) {
    std::string out;
    for (const SecretFinding& f : findings) {
        out += std::string(rawValue(f.kind)) + "/" + std::to_string(static_cast<int>(f.confidence)) + "[" +
               std::to_string(f.range.lowerBound) + "," + std::to_string(f.range.upperBound) + ") ";
    }
    return out;
}

// The plain path and the candidate path agree on every entry point. Returns
// whether the text held a provider finding, so a corpus can show it exercises them.
bool expectSameVerdicts(const std::string& text, const std::string& label, bool beyondBound = false) {
    Verdicts plain;
    {
        SecretScanner::ReferenceScope reference;
        plain = verdictsOf(text, beyondBound);
    }
    const Verdicts fast = verdictsOf(text, beyondBound);
    EXPECT_EQ(fast.providers, plain.providers)
        << label << "\n  plain: " << describe(plain.providers) << "\n  fast:  " << describe(fast.providers);
    EXPECT_EQ(fast.firstProviders, plain.firstProviders) << label;
    EXPECT_EQ(fast.content, plain.content) << label;
    EXPECT_EQ(fast.first, plain.first) << label;
    EXPECT_EQ(fast.runStarts, plain.runStarts) << label;
    EXPECT_EQ(fast.beyondBound, plain.beyondBound) << label;
    return !plain.providers.empty();
}

std::vector<testing::RuleCase> allRuleCases() {
    std::vector<testing::RuleCase> cases = testing::providerCases();
    for (auto more : {testing::cardAndNumberCases(), testing::credentialCases()}) {
        cases.insert(cases.end(), more.begin(), more.end());
    }
    return cases;
}

// Each analysis holds for the pattern text it was made for. When a pattern changes,
// its rule falls back to a search of the whole text (still correct, much slower):
// this test then names the analysis to redo.
TEST(ScanPathComparisonTest, TheAnalysedRulesAreSearchedByTheirCandidates) {
    using Search = SecretScanner::Candidates::Search;
    for (std::size_t rule = 0; rule < SecretScanner::rules().size(); ++rule) {
        Search expected = Search::wholeText;
        if (rule >= 17 && rule <= 21) expected = Search::numberRuns;
        if (rule == 22 || rule == 24) expected = Search::assignmentStarts;
        if (rule == 23 || rule == 25) expected = Search::isPhraseStarts;
        EXPECT_EQ(SecretScanner::Candidates::search(rule), expected) << "rule " << rule;
    }
    EXPECT_EQ(SecretScanner::Candidates::minimumDigits(17), 13U);
    EXPECT_EQ(SecretScanner::Candidates::minimumDigits(21), 9U);
    EXPECT_EQ(SecretScanner::Candidates::asciiCredentialWords("my Api_Key and PASSWD"),
              (std::vector<std::size_t>{3, 15}));
    EXPECT_EQ(SecretScanner::Candidates::asciiCredentialWords("contrase\u00F1a"), std::nullopt);
}

TEST(ScanPathComparisonTest, RuleTableCasesGetTheSameVerdicts) {
    for (const testing::RuleCase& c : allRuleCases()) {
        expectSameVerdicts(c.text, c.name);
        // The same text inside others: after a word, at a line start, glued to letters and digits.
        expectSameVerdicts("see " + c.text + "\n", c.name + " in a line");
        expectSameVerdicts("x" + c.text + "9", c.name + " glued");
        expectSameVerdicts("1 " + c.text + " 2", c.name + " between numbers");
    }
}

// Characters outside ASCII that fold onto the ASCII letters of the credential words
// and verbs ("ſ" is a long s, "K" the Kelvin sign), next to the places the
// candidate path judges by ASCII alone.
TEST(ScanPathComparisonTest, CaseFoldsOntoAsciiLettersGetTheSameVerdicts) {
    const std::string value = "Xy7pQ2mK9wLs";
    const std::string texts[] = {
        "the password i\u017F " + value,     "the password wa\u017F " + value, "the pa\u017F\u017Fword is " + value,
        "the PASSWORD \u0130s " + value,     "my api \u212Aey = " + value,     "pa\u00DFword = " + value,
        "\u017Fecret: " + value,             "x.\u017Fecret-y=" + value,       "contrase\u00F1a is " + value,
        "secret \u017F is " + value,          "password\u00A0is " + value,      "password is\u00A0" + value,
        "password \u00E9 = " + value,         "passwordé = " + value,           "password:\u3000" + value,
    };
    int found = 0;
    for (const std::string& text : texts) found += expectSameVerdicts(text, text) ? 1 : 0;
    EXPECT_GE(found, 5);
    // A long s after a credential word passes for the verb "is".
    {
        SecretScanner::ReferenceScope reference;
        EXPECT_FALSE(SecretScanner::providerFindings(texts[0], false).empty());
    }
}

// Fragments of every rule's shapes, near misses, and the characters the prefilters
// must not misjudge: other scripts' digits and spaces, combining marks, emoji and
// other characters outside the BMP, case folds onto ASCII letters.
std::vector<std::string> corpusFragments() {
    std::vector<std::string> fragments;
    for (const testing::RuleCase& c : allRuleCases()) fragments.push_back(c.text);
    const std::string visa = testing::luhnNumber("4", 16);
    const std::string amex = testing::luhnNumber("37", 15);
    const std::string more[] = {
        visa, amex, testing::grouped(visa, " "), testing::grouped(visa, "-"), testing::grouped(visa, "\u2013"),
        testing::grouped(visa, "\u2011"), testing::grouped(visa, "\u00A0"), testing::grouped(visa, "\u2007"),
        testing::grouped(visa, "\u3000"), testing::grouped(visa, "  "), testing::grouped(visa, "\t"),
        testing::grouped(amex, "."), testing::luhnNumber("5", 16, 3), testing::luhnNumber("4", 19, 5),
        testing::luhnNumber("4", 13, 9), testing::luhnNumber("4", 16, 11, false), "12/29", "1/2030", " 123",
        "\u0661\u0662\u0663", "\uFF14\uFF11\uFF11\uFF11", "\U0001D7D9\U0001D7DA\U0001D7DB",
        "\u0664\u0661\u0661\u0661 \u0661\u0661\u0661\u0661",
        "123-45-6789", "123 45 6789", "123\u200945\u20096789", "078-05-1120", "DE44 ", "GB82 WEST 1234 5698 7654 32",
        "4111a111-1111-4111-8111-111111111111", "0000", "42", " ", "  ", "\t", "\n", "\r\n", ".", "-", "/", ":",
        "=", " = ", ":=", "==", "=>", "?=", " is ", " IS ", " was ", " i\u017F ", "password", "PASSWORD", "Passwd",
        "pa\u00DFword", "pa\u017F\u017Fword", "\u017Fecret", "secret", "client_secret", "client secret", "api-key",
        "API KEY", "apikey", "access.token", "auth token", "private_key", "credential", "creds", "contrase\u00F1a",
        "CONTRASENA", "passphrase", "\u212Aey", "my_db_", "x.", "\"", "'", "`", "&user=bob", "&", ";", ")", "\\n",
        "Zq8x2LmP0vN7", "P@ss!w0rd#x", "Tr0ub4dor&3x", "k2J9vQ7mX4pL", "${VAR}", "~/x/y", "https://example.org/a",
        "--token ", "--password ", "-api-key=", "Authorization: Bearer ", "ConvertTo-SecureString -String ",
        "e\u0301", "\u00E9", "\u65E5\u672C", "\u0928\u092E\u0938\u094D\u0924\u0947", "\U0001F600",
        "\U0001F44D\U0001F3FD",
        "\U0001F469\u200D\U0001F4BB", "\u200D", "\u200C", "\u00A0", "\u2028", "\u0085", "\uFEFF", "\u0130", "\u0131",
        synthetic(29, 50, testing::upperDigitAlphabet), synthetic(40, 51), synthetic(20, 52), synthetic(19, 53),
        synthetic(64, 54, testing::hexAlphabet), "Tr0ub4dor&3xyz",
    };
    fragments.insert(fragments.end(), std::begin(more), std::end(more));
    return fragments;
}

std::string randomText(std::mt19937& random, const std::vector<std::string>& fragments, int maxFragments) {
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> count(1, maxFragments);
    std::string text;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
        switch (random() % 10) {
        case 0: // random printable ASCII
            for (int k = static_cast<int>(random() % 12); k > 0; --k) text += static_cast<char>(' ' + random() % 95);
            break;
        case 1: // a long run: digits, blanks or name characters
            text += std::string(1 + random() % 40, "0 w-."[random() % 5]);
            break;
        default:
            text += fragments[pick(random)];
        }
        if (random() % 3 == 0) text += " ";
    }
    return text;
}

TEST(ScanPathComparisonTest, GeneratedTextsGetTheSameVerdicts) {
    const auto fragments = corpusFragments();
    std::mt19937 random(20261221);
    int withFindings = 0;
    for (int round = 0; round < 1'500; ++round) {
        const std::string text = randomText(random, fragments, 12);
        withFindings += expectSameVerdicts(text, "round " + std::to_string(round) + ": " + text) ? 1 : 0;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(withFindings, 500); // the corpus does reach the rules
}

// Both paths gate the keyword rules with the prefilter: it must find what a search
// of the lower-cased text for each keyword finds.
TEST(ScanPathComparisonTest, KeywordPrefilterFindsWhatASearchFinds) {
    const auto fragments = corpusFragments();
    std::mt19937 random(4242);
    for (int round = 0; round < 400; ++round) {
        std::string text = randomText(random, fragments, 12);
        for (char& c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) c = static_cast<char>('A' + random() % 26);
        }
        std::set<std::string> expected;
        std::string lowered = text;
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& bucket : SecretScanner::KeywordPrefilter::buckets()) {
            for (const auto& entry : bucket) {
                if (lowered.find(entry.bytes) != std::string::npos) expected.insert(entry.keyword);
            }
        }
        ASSERT_EQ(SecretScanner::KeywordPrefilter::present(text), expected) << text;
    }
}

// Whole texts: the rules anchored at both ends see what the candidate path sees.
TEST(ScanPathComparisonTest, ShortWholeTextsGetTheSameVerdicts) {
    const auto fragments = corpusFragments();
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomText(random, fragments, 2);
        expectSameVerdicts(text, "whole " + text);
        if (::testing::Test::HasFailure()) return;
    }
}

// Prose of `length` characters, words and punctuation.
std::string prose(std::size_t length, std::uint32_t seed) {
    static const std::string words[] = {"the ", "deploy ", "moved ", "to ", "Friday; ", "ticket ", "OPS-4411 ",
                                        "notes: ", "and ", "Zugang ", "\u00E4ndert ", "\u4F1A\u8B70 ", "42, ",
                                        "10:30\n"};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < length) out += words[random() % std::size(words)];
    out.resize(length);
    return out;
}

TEST(ScanPathComparisonTest, TextsAroundTheBoundAndWindowEdgesGetTheSameVerdicts) {
    const auto fragments = corpusFragments();
    std::mt19937 random(99);
    // Secrets just before and after the bound, and where the first windows past it
    // begin and end; ASCII only, then with wider characters before them.
    const std::size_t places[] = {99'980, 100'000, 100'010, 83'616, 183'616, 167'232, 250'000};
    for (const bool wide : {false, true}) {
        std::string text = prose(260'000, wide ? 2 : 1);
        if (!wide) {
            for (char& c : text) {
                if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
            }
        }
        for (std::size_t place : places) {
            const std::string secret =
                fragments[random() % 60] + " " + testing::grouped(testing::luhnNumber("4", 16), " ");
            text.replace(std::min(place, text.size() - secret.size()), secret.size(), secret);
        }
        expectSameVerdicts(text, wide ? "long, wide" : "long, ASCII", true);
        expectSameVerdicts(text.substr(0, 100'005), wide ? "just over, wide" : "just over, ASCII", true);
    }
    // One secret only, in wide text past the bound: each window must hold exactly its
    // own part of the text.
    for (const std::size_t place : {150'000U, 179'950U}) {
        std::string text = prose(180'000, 3);
        const std::string secret = " " + testing::grouped(testing::luhnNumber("4", 16), " ") + " ";
        std::size_t at = place;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        text.replace(at, secret.size(), secret);
        const std::size_t after = at + secret.size();
        std::size_t next = after;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        text.erase(after, next - after);
        expectSameVerdicts(text, "one secret at " + std::to_string(place), true);
        EXPECT_TRUE(SecretScanner::containsSecretBeyondBound(text));
    }
    // Where the bound falls: CR LF counts as one character, and a combining mark or
    // a wide character right after the bound joins or follows the last one.
    std::string lines;
    while (lines.size() < 100'100) lines += "pin 4111\r\n";
    for (const std::string_view after : {"", "\r\n", "\n", "\u0301", "\U0001F600", "e\u0301", "\r"}) {
        for (std::size_t cut : {99'995U, 100'000U, 100'001U, 100'002U, 100'003U}) {
            const std::string text = lines.substr(0, cut) + std::string(after) + testing::luhnNumber("4", 16) + " tail";
            EXPECT_EQ(SecretScanner::boundedInput(text),
                      std::string_view(text).substr(0, Text::prefix(text, 100'000).size()))
                << cut;
        }
    }
    expectSameVerdicts(lines + testing::luhnNumber("4", 16), "CR LF lines", true);
    // More bytes than the bound but about as many code points: wide letters, combining
    // marks, characters outside the BMP, and bytes that are not UTF-8.
    for (const std::string_view unit : {"\u00E9", "e\u0301", "\U0001F600", "\xC3", "\xE2\x82"}) {
        for (std::size_t count : {49'990U, 50'000U, 50'001U, 99'999U, 100'000U, 100'001U}) {
            std::string text;
            const std::size_t unitLength = Text::utf16Length(unit);
            for (std::size_t units = 0; units < count; units += unitLength) text += unit;
            text += "pin " + testing::luhnNumber("4", 16);
            EXPECT_EQ(SecretScanner::boundedInput(text),
                      std::string_view(text).substr(0, Text::prefix(text, 100'000).size()))
                << count;
            if (count == 100'000) expectSameVerdicts(text, "wide around the bound", true);
        }
    }
}

} // namespace
} // namespace velmora
