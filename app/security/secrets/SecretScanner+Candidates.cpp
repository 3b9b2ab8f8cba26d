// Where each rule can match, found in one pass over the text so that ICU searches
// only there. Every test below is a necessary condition read off the rule's pattern:
// it may let through places where nothing matches, never drop one where something
// does. Characters outside 7-bit ASCII are always let through (\w, \d, \s and case
// folding reach far into Unicode), except where a property is checked exactly.

#include "app/security/secrets/PatternRequirement.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {

namespace {

std::uint64_t fingerprint(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct Analysis {
    std::size_t ruleIndex;
    std::uint64_t pattern; // the fingerprint of the pattern text it was made for
    SecretScanner::Candidates::Search search;
    std::size_t minimumDigits;
};

using Search = SecretScanner::Candidates::Search;

// The card rules consume decimal digits, the card separators (space-like
// characters, tab, dot, hyphens), "/" in an expiry date; the number rule digits,
// hyphens and white space. Their fewest digits: 13 for a bare number, 14 for the
// shortest grouping (4-6-4), 15 with a leading list number, 9 for 3-2-4.
// The credential rules: see assignmentStarts and isPhraseStarts.
constexpr std::array<Analysis, 9> analyses{{
    {17, 0x2d6bb558d8cff5d8ULL, Search::numberRuns, 13},
    {18, 0xecced7fb42d53752ULL, Search::numberRuns, 14},
    {19, 0x5b07ce7cf0ca4091ULL, Search::numberRuns, 15},
    {20, 0xe4ae0dedf3e7346eULL, Search::numberRuns, 14},
    {21, 0x29a70cfa42f10332ULL, Search::numberRuns, 9},
    {22, 0x0d855913027f808aULL, Search::assignmentStarts, 0},
    {23, 0x3ad7815409b9ca4fULL, Search::isPhraseStarts, 0},
    {24, 0x954a9c76cd21acd0ULL, Search::assignmentStarts, 0},
    {25, 0x813285ae19cf44cfULL, Search::isPhraseStarts, 0},
}};

const Analysis* analysisOf(std::size_t ruleIndex) {
    static const auto valid = [] {
        std::array<bool, analyses.size()> result{};
        const auto& rules = SecretScanner::rules();
        for (std::size_t i = 0; i < analyses.size(); ++i) {
            const Analysis& a = analyses[i];
            result[i] = a.ruleIndex < rules.size() && fingerprint(rules[a.ruleIndex].pattern) == a.pattern;
        }
        return result;
    }();
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        if (analyses[i].ruleIndex == ruleIndex) return valid[i] ? &analyses[i] : nullptr;
    }
    return nullptr;
}

constexpr bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

constexpr bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every ASCII character \s may match, and a few more.
constexpr bool isAsciiBlank(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); }

// Membership of the 128 ASCII characters in a class.
template <typename Predicate>
constexpr std::array<bool, 128> asciiTable(Predicate predicate) {
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c) table[c] = predicate(c);
    return table;
}

// A character a card or number match can consume.
bool isNumberRunCharacter(char32_t c) {
    static constexpr auto ascii =
        asciiTable([](char32_t a) { return isAsciiDigit(a) || isAsciiBlank(a) || a == '.' || a == '-' || a == '/'; });
    if (c < 0x80) return ascii[c];
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR || u_isUWhiteSpace(static_cast<UChar32>(c)) ||
           u_isWhitespace(static_cast<UChar32>(c)) || c == 0x85 || c == 0x2011 || c == 0x2013;
}

// \d
bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return isAsciiDigit(c);
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// What an assignment may hold between the start of its name and its operator:
// [\w.-], the word's own space, [ \t\w.-] and [\s'"].
bool isBeforeOperator(char16_t unit) {
    static constexpr auto ascii = asciiTable([](char32_t c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || isAsciiBlank(c) || c == '_' || c == '.' || c == '-' || c == '"' ||
               c == '\'';
    });
    return unit >= 0x80 || ascii[unit];
}

// [\w.-], and every character outside ASCII.
bool isNameUnit(char16_t unit) {
    static constexpr auto ascii =
        asciiTable([](char32_t c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == '-'; });
    return unit >= 0x80 || ascii[unit];
}

// A character a value may hold: none of white space and quotes.
bool isValueCharacter(char32_t c) {
    if (c >= 0x80) return true;
    return !isAsciiBlank(c) && c != '"' && c != '\'' && c != '`';
}

// What an "is" phrase may hold before "is" or "was": [\w.-], the word's own space, [ \t\w.-], [ \t].
bool isBeforeVerb(char16_t unit) {
    static constexpr auto ascii = asciiTable([](char32_t c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == ' ' || c == '\t' || c == '_' || c == '.' || c == '-';
    });
    return unit >= 0x80 || ascii[unit];
}

char16_t foldAscii(char16_t unit) {
    return (unit >= 'A' && unit <= 'Z') ? static_cast<char16_t>(unit - 'A' + 'a') : unit;
}

bool isSpaceOrTab(char16_t unit) { return unit == ' ' || unit == '\t'; }

// Whether " is " or " was " (any letter case, spaces or tabs) begins at `i`.
bool verbAt(std::u16string_view text, std::size_t i) {
    const std::size_t n = text.size();
    if (!isSpaceOrTab(text[i])) return false;
    if (i + 3 < n && foldAscii(text[i + 1]) == 'i' && foldAscii(text[i + 2]) == 's' && isSpaceOrTab(text[i + 3])) {
        return true;
    }
    return i + 4 < n && foldAscii(text[i + 1]) == 'w' && foldAscii(text[i + 2]) == 'a' &&
           foldAscii(text[i + 3]) == 's' && isSpaceOrTab(text[i + 4]);
}

// Whether eight value characters in a row lie among the 16 characters after the
// operator at `at`: an operator takes at most four characters and the quotes and
// blanks after it five, and a value is at least eight characters long.
bool valueFollows(std::u16string_view text, std::size_t at) {
    std::size_t i = at + 1;
    int inRow = 0;
    for (int seen = 0; seen < 16 && i < text.size(); ++seen) {
        char32_t c = 0;
        U16_NEXT(text.data(), i, text.size(), c);
        inRow = isValueCharacter(c) ? inRow + 1 : 0;
        if (inRow >= 8) return true;
    }
    return false;
}

// Which rules are held to a reading of their pattern (see PatternRequirement)
// before ICU runs, and the fingerprint of the pattern text each was read off.
struct Requirement {
    std::size_t ruleIndex;
    std::uint64_t pattern;
    PatternRequirement holds;
};

const std::vector<Requirement>& requirements() {
    static const std::vector<Requirement> table = [] {
        using R = PatternRequirement;
        std::vector<Requirement> list{
            {0, 0x385882890108f1feULL, R(11 + 60, {{"github_pat_"}})},
            {1, 0xcf4cf4d2dd081128ULL, R(4 + 36, {{"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}})},
            {2, 0x1e8cd0cf460d5dfcULL, R(6 + 20, {{"glpat-"}})},
            {3, 0xce87c940a40b2d9cULL, R(4 + 16, {{"AKIA", "AGPA", "AIDA", "AROA", "AIPA", "ANPA", "ANVA", "ASIA", "A3T"}})},
            {4, 0x9fa7929e86ebb43fULL, R(8 + 24, {{"sk_live_", "sk_test_", "rk_live_", "rk_test_"}})},
            {5, 0x66cd398dde661e6fULL, R(3 + 20, {{"sk-"}})},
            {6, 0xa6f1795d76a67b16ULL, R(5 + 10, {{"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-", "xoxe-"}})},
            // The shortest path is "triggers/" and 16 characters.
            {7, 0xd819ba9f5610ddffULL, R(24 + 9 + 16, {{"://"}}, "hooks.slack.com/")},
            {8, 0xb716d58f211a6a60ULL, R(4 + 35, {{"AIza"}})},
            {9, 0x464d9b54a2781579ULL, R(4 + 36, {{"npm_"}})},
            {10, 0x3793e3c2d9dc518aULL, R(3 + 22 + 1 + 43, {{"SG."}})},
            {11, 0xa3decf899d0a0c10ULL, R(2 + 32, {{"SK"}})},
            {12, 0xc394df8e88ea6b2aULL, R(6 + 32, {{"shpat_", "shpca_", "shppa_", "shpss_"}})},
            {13, 0x5ce1678408fc2452ULL, R(2 + 32, {}, "v1")},
            {14, 0xa4129e47eb6773cbULL, R(7 + 20, {{"ctx7sk"}})},
            {15, 0x0d3b13573d7007faULL, R(3 + 10 + 1 + 10 + 1 + 10, {{"eyJ"}})},
            {16, 0xaa0c160944ccf838ULL, R(11 + 11 + 5, {{"-----BEGIN "}, {"PRIVATE KEY"}})},
            // "-pat", a blank and eight value characters.
            {26, 0x88fa1c227e0c0182ULL, R(1 + 3 + 1 + 8, {{"-"}})},
            {27, 0xdfc2e44b7e156747ULL, R(1 + 8 + 1 + 8, {{"-"}}, "password")},
            {28, 0x5c09b6d4d4522a3eULL, R(1 + 8 + 1 + 1 + 8 + 1, {{"-"}, {"\"", "'"}}, "password")},
            {29, 0x92f45be3b91efe9fULL, R(22 + 1 + 1 + 8 + 1, {{"-"}, {"\"", "'"}}, "convertto-securestring")},
            // "authorization:", a scheme of five letters, a blank and eight characters.
            {30, 0x75f88e37afce7fbaULL, R(13 + 1 + 5 + 1 + 8, {{":"}}, "authorization")},
        };
        // 29 upper-case letters and digits, with four white-space characters at most on each side.
        R key(29);
        key.maximumBytes = 29 + 8 * 4;
        key.asciiBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        key.asciiRun = true;
        key.bytesNeeded = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
        list.push_back({31, 0xfaf601513ffa6ad2ULL, key});
        // 12 to 64 letters, digits and symbols, with two white-space characters at most on each side.
        R password(12);
        password.maximumBytes = 64 + 4 * 4;
        password.asciiBytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*";
        password.asciiRun = true;
        password.bytesNeeded = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", "!@#$%^&*"};
        list.push_back({32, 0x0def6987448a33d7ULL, password});
        return list;
    }();
    return table;
}

// What a rule's matches hold, when it was read off the rule's current pattern.
const PatternRequirement* requirementOf(std::size_t ruleIndex) {
    static const std::vector<const PatternRequirement*> byRule = [] {
        const auto& rules = SecretScanner::rules();
        std::vector<const PatternRequirement*> result(rules.size(), nullptr);
        for (const Requirement& r : requirements()) {
            if (r.ruleIndex < rules.size() && fingerprint(rules[r.ruleIndex].pattern) == r.pattern) {
                result[r.ruleIndex] = &r.holds;
            }
        }
        return result;
    }();
    return ruleIndex < byRule.size() ? byRule[ruleIndex] : nullptr;
}

} // namespace

SecretScanner::Candidates::Search SecretScanner::Candidates::search(std::size_t ruleIndex) {
    const Analysis* analysis = analysisOf(ruleIndex);
    return analysis ? analysis->search : Search::wholeText;
}

std::size_t SecretScanner::Candidates::minimumDigits(std::size_t ruleIndex) {
    const Analysis* analysis = analysisOf(ruleIndex);
    return analysis ? analysis->minimumDigits : 0;
}

std::vector<SecretScanner::Candidates::Run> SecretScanner::Candidates::numberRuns(std::u16string_view text,
                                                                                  std::size_t minimumDigits) {
    std::vector<Run> runs;
    const std::size_t n = text.size();
    const char16_t* units = text.data();
    std::size_t floor = 0; // no run begins before this: the end of the last run looked at
    for (std::size_t i = 0; i < n;) {
        // A run worth a look holds a digit: skip to the next ASCII digit or wider character.
        while (i < n && units[i] < 0x80 && !isAsciiDigit(units[i])) ++i;
        if (i >= n) break;
        const std::size_t at = i;
        char32_t c = 0;
        U16_NEXT(units, i, n, c);
        if (!isNumberRunCharacter(c)) continue;
        // Its start: back over the run's characters, no further than the last run's end.
        std::size_t start = at;
        while (start > floor) {
            std::size_t before = start;
            char32_t p = 0;
            U16_PREV(units, floor, before, p);
            if (!isNumberRunCharacter(p)) break;
            start = before;
        }
        // Its end, counting its digits.
        Run run{start, start, 0};
        std::size_t end = start;
        while (end < n) {
            std::size_t after = end;
            char32_t next = 0;
            U16_NEXT(units, after, n, next);
            if (!isNumberRunCharacter(next)) break;
            if (isDecimalDigit(next)) ++run.digits;
            end = after;
        }
        run.end = end;
        if (run.digits >= minimumDigits) runs.push_back(run);
        floor = end;
        i = std::max(end, i);
    }
    return runs;
}

// An assignment match holds, from its start to its operator, only name characters,
// the word's space, [ \t\w.-] and [\s'"]; its operator starts with "=", ":" or "?",
// none of which those hold. So the operator is the first character past the start
// that is not one of them. And it is near the end of the run of name characters the
// match starts in: the word begins inside that run and has at most 13 characters,
// then come at most 20 and 3 more.
std::vector<std::size_t> SecretScanner::Candidates::assignmentStarts(std::u16string_view text,
                                                                     const std::vector<std::size_t>& starts) {
    constexpr int reachPastRun = 40; // characters; 12 + 20 + 3 at the most
    std::vector<std::size_t> kept;
    const std::size_t n = text.size();
    for (std::size_t start : starts) {
        if (start > n) continue;
        std::size_t at = start;
        while (at < n && isNameUnit(text[at])) ++at;
        for (int seen = 0; at < n && seen <= reachPastRun && isBeforeOperator(text[at]); ++seen) {
            U16_FWD_1(text.data(), at, n);
        }
        if (at >= n || !isBeforeOperator(text[at])) {
            const char16_t unit = at < n ? text[at] : u'\0';
            if ((unit == '=' || unit == ':' || unit == '?') && valueFollows(text, at)) kept.push_back(start);
        }
    }
    return kept;
}

// An "is" phrase match holds, from its start to the blank after its verb, only name
// characters, the word's space and [ \t\w.-]: the verb with a blank on each side lies
// in that stretch.
std::vector<std::size_t> SecretScanner::Candidates::isPhraseStarts(std::u16string_view text,
                                                                   const std::vector<std::size_t>& starts) {
    std::vector<std::size_t> kept;
    std::size_t stretchEnd = 0;
    bool stretchChecked = false;
    // In the current stretch: the last place a verb begins and the last character
    // outside ASCII (one past it; 0 when none).
    std::size_t lastVerb = 0;
    bool hasVerb = false;
    std::size_t lastWide = 0;
    for (std::size_t start : starts) {
        if (start > text.size()) continue;
        if (!stretchChecked || start >= stretchEnd) {
            stretchEnd = start;
            hasVerb = false;
            lastWide = 0;
            while (stretchEnd < text.size() && isBeforeVerb(text[stretchEnd])) {
                if (text[stretchEnd] >= 0x80) lastWide = stretchEnd + 1;
                if (isSpaceOrTab(text[stretchEnd]) && verbAt(text, stretchEnd)) {
                    lastVerb = stretchEnd;
                    hasVerb = true;
                }
                ++stretchEnd;
            }
            stretchChecked = true;
        }
        if ((hasVerb && lastVerb >= start) || lastWide > start) kept.push_back(start);
    }
    return kept;
}

// The credential words in a text of 7-bit ASCII: what a search for
// GenericCredential::credentialWords finds, match by match, each search resuming
// where the last match ended. ASCII letters fold only onto each other, so the
// words compare letter by letter; the one non-ASCII letter ("ñ") cannot occur.
std::optional<std::vector<std::size_t>> SecretScanner::Candidates::asciiCredentialWords(std::string_view text) {
    static const bool patternKnown = fingerprint(GenericCredential::credentialWords) == 0x65bbe7ef9402f96dULL;
    if (!patternKnown) return std::nullopt;
    if (!Text::isAscii(text)) return std::nullopt;
    const std::size_t n = text.size();
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // The length of `word` when it occurs at `at`, else 0.
    const auto literal = [&](std::size_t at, std::string_view word) -> std::size_t {
        if (at + word.size() > n) return 0;
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (fold(text[at + k]) != word[k]) return 0;
        }
        return word.size();
    };
    // `head`, an optional one of "_.- ", then `tail`; the separator is tried first.
    const auto joined = [&](std::size_t at, std::string_view head, std::string_view tail) -> std::size_t {
        if (!literal(at, head)) return 0;
        const std::size_t after = at + head.size();
        if (after < n) {
            const char c = text[after];
            if ((c == '_' || c == '.' || c == '-' || c == ' ') && literal(after + 1, tail)) {
                return head.size() + 1 + tail.size();
            }
        }
        return literal(after, tail) ? head.size() + tail.size() : 0;
    };
    const auto wordAt = [&](std::size_t at) -> std::size_t {
        switch (fold(text[at])) {
        case 'p':
            if (std::size_t m = literal(at, "password")) return m;
            if (std::size_t m = literal(at, "passwd")) return m;
            if (std::size_t m = literal(at, "passphrase")) return m;
            return joined(at, "private", "key");
        case 's':
            return literal(at, "secret");
        case 'c':
            if (std::size_t m = literal(at, "credential")) return m;
            if (std::size_t m = literal(at, "creds")) return m;
            if (std::size_t m = joined(at, "client", "secret")) return m;
            return literal(at, "contrasena");
        case 'a':
            if (std::size_t m = joined(at, "api", "key")) return m;
            if (std::size_t m = joined(at, "access", "key")) return m;
            if (std::size_t m = joined(at, "api", "token")) return m;
            if (std::size_t m = joined(at, "access", "token")) return m;
            return joined(at, "auth", "token");
        default:
            return 0;
        }
    };
    // The words' first two letters: pa, pr, se, cr, cl, co, ap, ac, au.
    static const auto opens = [] {
        std::array<std::array<bool, 128>, 128> table{};
        for (const char* pair : {"pa", "pr", "se", "cr", "cl", "co", "ap", "ac", "au"}) {
            for (const char first : {pair[0], static_cast<char>(pair[0] - 'a' + 'A')}) {
                for (const char second : {pair[1], static_cast<char>(pair[1] - 'a' + 'A')}) {
                    table[static_cast<unsigned char>(first)][static_cast<unsigned char>(second)] = true;
                }
            }
        }
        return table;
    }();
    std::vector<std::size_t> words;
    for (std::size_t at = 0; at < n;) {
        if (at + 1 >= n || !opens[static_cast<unsigned char>(text[at])][static_cast<unsigned char>(text[at + 1])]) {
            ++at;
            continue;
        }
        if (const std::size_t length = wordAt(at)) {
            words.push_back(at);
            at += length;
        } else {
            ++at;
        }
    }
    return words;
}

bool SecretScanner::Candidates::hasRequirement(std::size_t ruleIndex) { return requirementOf(ruleIndex) != nullptr; }

bool SecretScanner::Candidates::mayMatch(std::size_t ruleIndex, std::string_view text) {
    const PatternRequirement* requirement = requirementOf(ruleIndex);
    return !requirement || requirement->admits(text);
}

} // namespace velmora
