/*
 * Decides whether a text is code by walking its lines from the top and stopping as soon as the
 * evidence suffices. Tests of the whole text come first: a "#!" start settles it as code, while an
 * angle-bracket frame or valid JSON settles it as not code. Each line is then split into tokens
 * and tried against the strong shapes (declaration, statement, SQL), one of which is enough. Only
 * when these fail is it tried against the weaker signals, which must turn up on two lines.
 */
#include "app/model/classification/ContentClassifier.hpp"

#include "app/model/classification/ClassifierSupport.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_set>
#include <vector>

namespace velmora {

namespace {

namespace CS = ClassifierSupport;

using KeywordSet = std::unordered_set<std::string_view>;
using Tokens = std::vector<std::string_view>;

// The sets hold views of string literals, which live as long as the program, so nothing is copied.
// Lookup is exact and case-sensitive: "func" is found, "Func" is not.
const KeywordSet& functionKeywords() {
    static const KeywordSet set{"func", "function", "def", "fn", "sub", "proc"};
    return set;
}
const KeywordSet& bindingKeywords() {
    static const KeywordSet set{"let", "var", "const", "val"};
    return set;
}
const KeywordSet& typeKeywords() {
    static const KeywordSet set{"class", "struct", "enum", "interface", "protocol",
                                "trait", "impl",   "record", "actor",   "type"};
    return set;
}
// After one of these words a second token is all that is asked for, so "import os" counts without
// a look at the rest of the line.
const KeywordSet& importKeywords() {
    static const KeywordSet set{"import", "#import", "#include"};
    return set;
}
const KeywordSet& controlKeywords() {
    static const KeywordSet set{"if", "for", "while", "switch", "foreach", "elseif"};
    return set;
}
const KeywordSet& jumpKeywords() {
    static const KeywordSet set{"return", "throw", "yield", "break", "continue", "goto"};
    return set;
}
const KeywordSet& modifierKeywords() {
    static const KeywordSet set{"public", "private", "protected", "internal", "fileprivate", "static", "final",
                                "override", "abstract", "export", "extern", "inline", "virtual"};
    return set;
}
// The first token is lower-cased before the lookup, so entries must be lower-case; "Git status"
// then matches "git". A second token is required as well, so the single word "make" is no command.
const KeywordSet& shellCommands() {
    static const KeywordSet set{
        "git",     "npm",    "npx",     "yarn",       "pnpm",    "brew",      "docker",  "kubectl",
        "helm",    "terraform", "pip",  "pip3",       "cargo",   "go",        "make",    "cmake",
        "curl",    "wget",   "ssh",     "scp",        "sudo",    "apt",       "apt-get", "yum",
        "dnf",     "systemctl", "chmod", "chown",     "mkdir",   "rmdir",     "tar",     "unzip",
        "python",  "python3", "node",   "deno",       "bun",     "ruby",      "gem",     "bundle",
        "swift",   "swiftc", "xcodebuild", "gradle",  "mvn",     "dotnet",    "psql",    "mysql",
        "sqlite3", "ansible", "vagrant", "openssl",   "ffmpeg",  "rsync",     "journalctl", "launchctl",
    };
    return set;
}

// Searched for anywhere in the line, with or without blanks around them, so "a->b" counts. They
// feed only the weaker signal.
constexpr std::array<std::string_view, 15> operatorTokens = {
    "=>", "->", "::", "!==", "===", "&&", "||", "!=", "+=", "-=", "*=", "/=", "??", "?.", "</",
};

// The trailing blank keeps words such as "SELECTED" out. A new opener must fit in eight
// characters, because the first test in looksLikeSQL sees no more of the line than that.
constexpr std::array<std::string_view, 7> sqlStatementOpeners = {
    "SELECT ", "INSERT ", "UPDATE ", "DELETE ", "CREATE ", "ALTER ", "DROP ",
};
// An article or possessive after FROM or INTO marks an English sentence, such as "Select a colour
// from the list". This veto runs before every accepting rule, so it also holds for a line typed in
// capitals.
constexpr std::array<std::string_view, 13> sqlProsePhrases = {
    " FROM THE ", " FROM A ",  " FROM AN ",   " FROM YOUR ", " FROM MY ", " FROM THIS ", " FROM OUR ",
    " INTO THE ", " INTO A ",  " INTO AN ",   " INTO YOUR ", " INTO MY ", " INTO THIS ",
};
// Compared with the line as typed, not with its upper-cased copy, so they match only where the
// keywords were written in capitals.
constexpr std::array<std::string_view, 7> sqlStrictOpeners = {
    "SELECT ", "INSERT INTO ", "UPDATE ", "DELETE FROM ", "CREATE ", "ALTER TABLE ", "DROP ",
};
constexpr std::array<std::string_view, 7> sqlStrictClauses = {
    " FROM ", " VALUES", " SET ", " TABLE ", " INDEX ", " VIEW ", " WHERE ",
};
// " VALUES" has no trailing blank so that "VALUES(" is found too.
constexpr std::array<std::string_view, 6> sqlRequiredClauses = {
    " FROM ", " INTO ", " SET ", " TABLE ", " VALUES", " WHERE ",
};
// Asked for last, when a line has neither a final ";" nor an "=" to tell it from prose.
constexpr std::array<std::string_view, 7> sqlConfirmingClauses = {
    " WHERE ", " JOIN ", " GROUP BY ", " ORDER BY ", " LIMIT ", " VALUES", " SELECT * ",
};

bool containsAny(std::string_view text, std::span<const std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return CS::contains(text, n); });
}

bool hasAnyPrefix(std::string_view text, std::span<const std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return CS::hasPrefix(text, p); });
}

bool firstCharacterIsUppercase(std::string_view text) {
    const auto first = Text::firstCodePoint(text);
    return first && Text::isUppercase(*first);
}

// Non-empty; the first character a letter, "_" or "$"; every character a letter,
// a number, "_", "$" or ".". A character's class is that of its first code point;
// the punctuation must stand alone, with nothing combined.
bool isIdentifierLike(std::string_view text) {
    if (text.empty()) return false;
    std::size_t offset = 0;
    bool firstCharacter = true;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        while (offset < text.size() && !CS::isCharacterBoundary(text, offset)) {
            Text::nextCodePoint(text, offset);
        }
        // Offsets count bytes, so a length of one means a lone ASCII character. An "_" with a
        // combining accent spans three bytes and is refused as a mark.
        const bool standalone = offset - start == 1;
        const bool letter = Text::isAlphabetic(c);
        const bool allowedMark = standalone && (c == '_' || c == '$' || (!firstCharacter && c == '.'));
        const bool number = !firstCharacter && Text::hasNumericType(c);
        if (!letter && !allowedMark && !number) return false;
        firstCharacter = false;
    }
    return true;
}

// Two routes lead to yes. Keywords typed in capitals need just a clause: "SELECT id FROM users".
// In any other case the line needs a required clause and one more sign: "select id from users" has
// " FROM " but nothing else and fails, while "select id from users limit 5" passes through " LIMIT
// ".
bool looksLikeSQL(std::string_view line) {
    // The openers are at most seven characters long, so the upper-cased start of the
    // line decides the first test before the whole line is mapped.
    if (!hasAnyPrefix(Text::uppercased(Text::prefix(line, 8)), sqlStatementOpeners)) return false;
    const std::string upper = Text::uppercased(line);
    if (!hasAnyPrefix(upper, sqlStatementOpeners)) return false;
    if (containsAny(upper, sqlProsePhrases)) return false;
    if (hasAnyPrefix(line, sqlStrictOpeners) && containsAny(line, sqlStrictClauses)) return true;
    if (!containsAny(upper, sqlRequiredClauses)) return false;
    if (CS::hasSuffix(line, ";") || CS::contains(line, "=")) return true;
    return containsAny(upper, sqlConfirmingClauses);
}

// Tries one rule per keyword group. `first` must be the front of `tokens`, and the tokens must
// come from `line`, since some rules read the words and others the whole line. "def run(self):"
// passes the first rule because its second token holds the "(".
bool hasDeclarationShape(std::string_view line, std::string_view first, const Tokens& tokens) {
    if (functionKeywords().contains(first) && tokens.size() >= 2 && CS::contains(tokens[1], "(")) return true;
    if (bindingKeywords().contains(first)) {
        // Covers a mark that stands apart from the name, as in "let x = 5". A token starting with
        // "==" is a comparison and does not count.
        if (tokens.size() >= 3 && isIdentifierLike(tokens[1]) &&
            ((CS::hasPrefix(tokens[2], "=") && !CS::hasPrefix(tokens[2], "==")) || CS::hasPrefix(tokens[2], ":"))) {
            return true;
        }
        if (tokens.size() >= 2) {
            const auto colon = CS::find(tokens[1], ":");
            const auto equals = CS::find(tokens[1], "=");
            if (colon || equals) {
                // Here the mark is attached to the name. The earlier of the two ends the name, and
                // an absent one counts as the token's length so that it cannot win: in "x:Int=5"
                // the colon is at 1 and the equals sign at 5, which leaves "x". A token that
                // starts with the mark leaves an empty name, which is refused.
                const std::size_t cut = std::min(colon.value_or(tokens[1].size()), equals.value_or(tokens[1].size()));
                return isIdentifierLike(tokens[1].substr(0, cut));
            }
        }
    }
    // The capital or underscore separates "class Parser" from prose such as "type something".
    if (typeKeywords().contains(first) && tokens.size() >= 2 &&
        (firstCharacterIsUppercase(tokens[1]) || CS::firstCharacterIs(tokens[1], '_'))) {
        return true;
    }
    // The rules below read tokens[1], so this check has to stay ahead of them.
    if (tokens.size() < 2) return false;
    if (importKeywords().contains(first)) return true;
    // The search starts right after "from", at a blank: "from os import path" leaves " os import
    // path", which holds " import ".
    if (first == "from") return CS::contains(line.substr(first.size()), " import ");
    if (first == "using") return CS::hasSuffix(line, ";") || firstCharacterIsUppercase(tokens[1]);
    if (first == "use") return CS::contains(line, "::") || CS::hasSuffix(line, ";");
    if (first == "require") return CS::contains(line, "(") || CS::contains(line, "'") || CS::contains(line, "\"");
    // Without a final ";" exactly two tokens are required, so "package main" passes and "package
    // deal for you" does not.
    if (first == "package" || first == "namespace") {
        return CS::hasSuffix(line, ";") || (tokens.size() == 2 && isIdentifierLike(tokens[1]));
    }
    return false;
}

bool hasStatementShape(std::string_view line, std::string_view first, const Tokens& tokens) {
    if (tokens.size() >= 2 && shellCommands().contains(Text::lowercased(first))) return true;
    // The parenthesis must open the second token. "if (ready)" counts, but "if(ready)" is a single
    // token that the set does not hold.
    if (controlKeywords().contains(first) && tokens.size() >= 2 && CS::hasPrefix(tokens[1], "(")) return true;
    // The semicolon tells "return total;" from prose such as "return soon".
    if (jumpKeywords().contains(first) && CS::hasSuffix(line, ";")) return true;
    if (modifierKeywords().contains(first) && tokens.size() >= 2 &&
        (CS::contains(line, "(") || CS::hasSuffix(line, "{"))) {
        return true;
    }
    return looksLikeSQL(line);
}

// The views in `tokens` point into `line`, which must outlive the call. The empty check protects
// front().
bool lineHasStrongCodeShape(std::string_view line) {
    const Tokens tokens = CS::splitAtSpaces(line, 3);
    if (tokens.empty()) return false;
    const std::string_view first = tokens.front();
    return hasDeclarationShape(line, first, tokens) || hasStatementShape(line, first, tokens);
}

bool lineHasMediumCodeSignal(std::string_view line) {
    if (containsAny(line, operatorTokens)) return true;
    if (CS::hasSuffix(line, ";") || CS::hasSuffix(line, "{")) return true;
    // A call needs a bare name right up to the parenthesis: "print(total)" passes, while "see
    // (below)" fails because the blank after "see" is no part of an identifier.
    if (const auto paren = CS::find(line, "(")) {
        if ((CS::hasSuffix(line, ")") || CS::contains(line, ");")) && *paren > 0 &&
            isIdentifierLike(line.substr(0, *paren))) {
            return true;
        }
    }
    // An assignment without a keyword, such as "count = 5"; the "=" must be a token of its own.
    const Tokens tokens = CS::splitAtSpaces(line, 2);
    return tokens.size() == 3 && isIdentifierLike(tokens[0]) && tokens[1] == "=";
}

} // namespace

bool ContentClassifier::isCode(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return false;
    if (CS::hasPrefix(trimmed, "#!")) return true;
    if (CS::hasPrefix(trimmed, "<") && CS::hasSuffix(trimmed, ">")) return false;
    // The comparison of first and last characters spares other texts the cost of a JSON parse. A
    // braced text that does not parse goes on to the line scan.
    if (((CS::hasPrefix(trimmed, "{") && CS::hasSuffix(trimmed, "}")) ||
         (CS::hasPrefix(trimmed, "[") && CS::hasSuffix(trimmed, "]"))) &&
        CS::parsesAsJSON(trimmed)) {
        return false;
    }
    int examinedLines = 0;
    bool sawMediumSignal = false;
    for (std::string_view piece : CS::nonEmptyLines(trimmed)) {
        // The count grows only for non-blank lines without a strong shape. Once 40 of them have
        // been examined, the next piece ends the search.
        if (examinedLines > 39) return false;
        const std::string line = Text::trimmingSpaces(piece);
        if (line.empty()) continue;
        if (lineHasStrongCodeShape(line)) return true;
        ++examinedLines;
        if (lineHasMediumCodeSignal(line)) {
            // Counts lines, not signals: a single line with both "=>" and a final ";" sets the
            // flag once, and a second line must confirm it.
            if (sawMediumSignal) return true;
            sawMediumSignal = true;
        }
    }
    return false;
}

} // namespace velmora
