/*
 * Guesses the language of a text by scoring it against a fixed table of grammars, and turns
 * language identifiers into display names. detectLanguage trims the text into a document, derives
 * a shortened, lowercased sample from it, and passes both to confidence for each grammar. There an
 * illegal needle or a failed shape test gives 0; otherwise the signatures, the keywords and the
 * shape add up. The highest score wins if it is above 1, and the answer is "plaintext" if not.
 */
#include "app/model/classification/CodeLanguageDetector.hpp"

#include "app/model/classification/ClassifierSupport.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora {

namespace {

namespace CS = ClassifierSupport;

enum class Shape { cssRuleSet, jsonDocument, xmlDocument, yamlMapping, sqlStatement, dockerfile };

// One row of the scoring table. A signature counts 3 and a keyword 1, an illegal needle anywhere
// in the sample rules the language out, and a shape, when set, has to hold for the row to score at
// all. The views refer to string literals, which live as long as the program.
struct Grammar {
    std::string_view language;
    std::vector<std::string_view> signatures;
    std::vector<std::string_view> keywords;
    std::vector<std::string_view> illegal;
    std::optional<Shape> shape;
};

// Bounds the sample, which the signature, keyword and illegal searches and all shape tests except
// the JSON one work on.
constexpr std::size_t sampleLength = 8000;
// Compared with the byte size of the whole document, so it can change independently of
// sampleLength although the numbers agree.
constexpr std::size_t jsonParseLimitBytes = 8000;

// Needles have to be lowercase, because the sample is lowercased before the search. Row order
// matters as well: on equal scores detectLanguage keeps the earlier row. The table is built on the
// first call and lives until the program ends, so pointers to its rows stay valid.
const std::vector<Grammar>& grammars() {
    static const std::vector<Grammar> table{
        {"swift",
         {"func ", "import foundation", "guard let ", "@objc", "-> some ", "@main"},
         {"var ", "let ", "class ", "struct ", "enum ", "extension "},
         {},
         std::nullopt},
        {"javascript",
         {"require(", "console.log", "document.", "=> {", "export default"},
         {"function ", "const ", "let ", "var ", "async ", "await "},
         {},
         std::nullopt},
        {"python",
         {"if __name__", "def __init__", "elif ", "self."},
         {"def ", "import ", "from ", "class ", "return ", "print("},
         {},
         std::nullopt},
        {"java",
         {"import java", "system.out.println", "@override", "public static void main"},
         {"public class", "private ", "public ", "void ", "extends ", "implements "},
         {},
         std::nullopt},
        {"kotlin",
         {"import kotlin", "data class", "companion object", "@composable"},
         {"fun ", "val ", "var ", "object "},
         {},
         std::nullopt},
        {"rust",
         {"println!", "#[derive", "-> result<", "&str", "impl "},
         {"fn ", "let mut ", "pub fn", "use ", "match ", "enum "},
         {},
         std::nullopt},
        {"go",
         {"package main", "func main()", "func (", "fmt.println", ":= range"},
         {"func ", "package ", "type ", ":= ", "import ("},
         {},
         std::nullopt},
        {"php", {"<?php", "$this->", "echo $", "public function"}, {"function ", "namespace ", "use "}, {}, std::nullopt},
        {"ruby",
         {"attr_accessor", "puts ", "elsif ", "do |", "require_relative"},
         {"def ", "module ", "require ", "\nend"},
         {},
         std::nullopt},
        {"cpp",
         {"std::cout", "#include <", "using namespace std", "int main("},
         {"#include", "std::", "int main", "namespace ", "template<"},
         {},
         std::nullopt},
        {"csharp",
         {"using system", "console.writeline", "namespace ", "public static void main"},
         {"public class", "private ", "public ", "var ", "async task"},
         {},
         std::nullopt},
        {"sql",
         {"inner join", "left join", "group by", "order by", "create table"},
         {"where ", "join ", "values (", "primary key"},
         {},
         Shape::sqlStatement},
        {"html",
         {"<!doctype", "</html>", "<meta ", "<script", "<body"},
         {"<html", "<div", "<span", "<head", "<p>", "<a href", "class=\""},
         {},
         std::nullopt},
        {"css",
         {},
         {"px", "rem", "!important", "margin:", "padding:", "color:", "background:", "font-size", "@media"},
         {"func ", "def ", "fn ", "struct ", "class ", "=>", "->", "return ", "if (", "for (", "<?php", "public ",
          "private "},
         Shape::cssRuleSet},
        {"json", {}, {}, {}, Shape::jsonDocument},
        {"xml", {"<?xml", "xmlns"}, {}, {}, Shape::xmlDocument},
        {"yaml", {"steps:", "jobs:", "dependencies:", "runs-on:"}, {}, {}, Shape::yamlMapping},
        {"shell",
         {"#!/bin/bash", "#!/bin/sh", "#!/usr/bin/env"},
         {"echo ", "cd ", "grep ", "sudo ", "chmod ", "mkdir ", "export "},
         {},
         std::nullopt},
        {"docker", {}, {}, {}, Shape::dockerfile},
    };
    return table;
}

// Empty pieces are dropped before trimming, so a line of nothing but spaces still appears here as
// an empty string.
std::vector<std::string> trimmedLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view piece : CS::nonEmptyLines(text)) lines.push_back(Text::trimmingSpaces(piece));
    return lines;
}

// Every character passes `allowed`, judged by its first code point; `punctuation`
// lists ASCII characters that also pass when they stand alone.
template <typename Allowed>
bool allCharacters(std::string_view text, Allowed allowed, std::string_view punctuation) {
    // An empty text passes, which is why both callers test for emptiness themselves.
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        while (offset < text.size() && !CS::isCharacterBoundary(text, offset)) Text::nextCodePoint(text, offset);
        // In valid UTF-8 a cluster of one byte is a bare ASCII character, so the cast to char
        // loses nothing. A hyphen with a combining mark takes more bytes and does not count as
        // punctuation.
        const bool standalonePunctuation = offset - start == 1 && punctuation.find(static_cast<char>(c)) != std::string_view::npos;
        if (!allowed(c) && !standalonePunctuation) return false;
    }
    return true;
}

// Needs one line that opens a block and one that declares a property, in either order. A rule
// written on a single line ends in "}" and supplies neither.
bool hasCSSRuleSet(std::string_view sample) {
    bool selector = false;
    bool declaration = false;
    for (const std::string& line : trimmedLines(sample)) {
        // At-rules such as "@media print {" open a block too, but they do not count as a selector.
        if (CS::hasSuffix(line, "{") && !CS::hasPrefix(line, "@")) {
            const std::string head = Text::trimmingSpaces(std::string_view(line).substr(0, line.size() - 1));
            // A parenthesis or equals sign before the brace is typical of program code, such as
            // "while (x) {" or "a = {".
            if (!head.empty() && !CS::contains(head, "(") && !CS::contains(head, "=")) selector = true;
        }
        if (CS::hasSuffix(line, ";")) {
            if (const auto colon = CS::find(line, ":")) {
                const std::string_view view(line);
                const std::string name = Text::trimmingSpaces(view.substr(0, *colon));
                // Takes what lies between the colon and the final semicolon. In "color: red;" the
                // colon is at 5 and the size is 11, so 4 bytes from 6 give " red", trimmed to
                // "red". The length cannot wrap, because the colon always comes before the last
                // byte.
                const std::string value = Text::trimmingSpaces(view.substr(*colon + 1, view.size() - 1 - (*colon + 1)));
                if (!name.empty() && !value.empty() && allCharacters(name, Text::isAlphabetic, "-")) declaration = true;
            }
        }
        if (selector && declaration) return true;
    }
    return false;
}

bool isJSONDocument(std::string_view document) {
    if (!CS::hasPrefix(document, "{") && !CS::hasPrefix(document, "[")) return false;
    // Above the limit the parse is skipped, and a quote directly followed by a colon is enough. A
    // long array of bare numbers therefore does not pass.
    if (document.size() > jsonParseLimitBytes) return CS::contains(document, "\":");
    // Parses the document and not the lowercased sample, in which an invalid True would have
    // become true.
    return CS::parsesAsJSON(document);
}

// HTML can pass this test too and is then told apart by score: "<html><body></body></html>" gets 4
// as xml, but 7 as html from two signatures and one keyword.
bool isXMLDocument(std::string_view sample) {
    return CS::hasPrefix(sample, "<") && CS::contains(sample, "</") && CS::contains(sample, ">");
}

// Requires two key lines and some sign of nesting: a leading "---", a list item or an indented
// key. For "jobs:" followed by "  build: x", the first line counts one key, the second counts
// another with indent 2 and sets nested, so the test holds. Two flat "key: value" lines alone do
// not.
bool isYAMLMapping(std::string_view sample) {
    bool nested = CS::hasPrefix(sample, "---");
    int keyLines = 0;
    for (std::string_view line : CS::nonEmptyLines(sample)) {
        std::size_t indent = 0;
        while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t') &&
               CS::isCharacterBoundary(line, indent + 1)) {
            ++indent;
        }
        const std::string_view content = line.substr(indent);
        // A list item shows nesting but is not counted as a key line, even when it contains a key,
        // as in "- name: x".
        if (CS::hasPrefix(content, "- ")) {
            nested = true;
            continue;
        }
        const auto colon = CS::find(content, ":");
        if (!colon) continue;
        const std::string_view key = content.substr(0, *colon);
        const auto isLetterOrNumber = [](char32_t c) { return Text::isAlphabetic(c) || Text::hasNumericType(c); };
        if (key.empty() || !allCharacters(key, isLetterOrNumber, "_-.")) continue;
        const std::string_view rest = content.substr(*colon + 1);
        // The colon has to end the line or be followed by a space, so "12:30" is not taken for a
        // key.
        if (!rest.empty() && !CS::hasPrefix(rest, " ")) continue;
        ++keyLines;
        if (indent > 0) nested = true;
    }
    return keyLines >= 2 && nested;
}

// The word pairs may stand anywhere in the sample and in any order, while the openers below count
// only at the start of a trimmed line.
bool isSQLStatement(std::string_view sample) {
    if ((CS::contains(sample, "select ") && CS::contains(sample, "from ")) ||
        (CS::contains(sample, "update ") && CS::contains(sample, " set "))) {
        return true;
    }
    constexpr std::array<std::string_view, 4> openers = {"insert into", "delete from", "create table", "alter table"};
    for (const std::string& line : trimmedLines(sample)) {
        for (std::string_view opener : openers) {
            if (CS::hasPrefix(line, opener)) return true;
        }
    }
    return false;
}

// The base line and the instruction may come in either order, but each has to start a line. "FROM
// alpine" and "RUN ls" arrive here in lowercase and together satisfy the test.
bool isDockerfile(std::string_view sample) {
    constexpr std::array<std::string_view, 9> instructions = {
        "run ", "cmd ", "entrypoint ", "copy ", "workdir ", "expose ", "env ", "add ", "label ",
    };
    bool base = false;
    bool instruction = false;
    for (const std::string& line : trimmedLines(sample)) {
        if (CS::hasPrefix(line, "from ")) {
            base = true;
        } else if (std::any_of(instructions.begin(), instructions.end(),
                               [&](std::string_view p) { return CS::hasPrefix(line, p); })) {
            instruction = true;
        }
        if (base && instruction) return true;
    }
    return false;
}

bool shapeHolds(Shape shape, std::string_view sample, std::string_view document) {
    switch (shape) {
    case Shape::cssRuleSet: return hasCSSRuleSet(sample);
    case Shape::jsonDocument: return isJSONDocument(document);
    case Shape::xmlDocument: return isXMLDocument(sample);
    case Shape::yamlMapping: return isYAMLMapping(sample);
    case Shape::sqlStatement: return isSQLStatement(sample);
    case Shape::dockerfile: return isDockerfile(sample);
    }
    // Each listed enumerator returns inside the switch; this covers a value outside them.
    return false;
}

// Counts the needles that occur, not their occurrences: ten uses of "echo " still add 1.
int countContained(const std::vector<std::string_view>& needles, std::string_view sample) {
    return static_cast<int>(
        std::count_if(needles.begin(), needles.end(), [&](std::string_view n) { return CS::contains(sample, n); }));
}

int confidence(const Grammar& grammar, std::string_view sample, std::string_view document) {
    // Keeps similar-looking code out of css, the only row with illegal needles. A line "class Foo
    // {" followed by "name: string;" would pass hasCSSRuleSet, but "class " brings the score to 0
    // first.
    if (countContained(grammar.illegal, sample) > 0) return 0;
    int bonus = 0;
    if (grammar.shape) {
        if (!shapeHolds(*grammar.shape, sample, document)) return 0;
        bonus = 4;
    }
    // For "#include <iostream>" followed by "int main() {}", cpp finds two signatures and two
    // keywords: 3 * 2 + 0 + 2 = 8. A needle contained in another one counts separately, as
    // "#include" does beside "#include <". A row with only a shape, such as json, scores exactly
    // 4.
    return 3 * countContained(grammar.signatures, sample) + bonus + countContained(grammar.keywords, sample);
}

// Uppercases the first character of each word and lowercases the rest, going by whole characters
// so that combining marks stay with their letter. Only whitespace starts a new word, so "visual
// basic" gives "Visual Basic" but "objective-c" gives "Objective-c".
std::string capitalized(std::string_view text) {
    std::string result;
    bool wordStart = true;
    for (std::string_view character : Text::characters(text)) {
        const auto first = Text::firstCodePoint(character);
        if (first && Text::isSpaceOrNewline(*first)) {
            result += character;
            wordStart = true;
            continue;
        }
        result += wordStart ? Text::uppercased(character) : Text::lowercased(character);
        wordStart = false;
    }
    return result;
}

} // namespace

std::string CodeLanguageDetector::detectLanguage(std::string_view text) {
    const std::string document = Text::trimmingSpacesAndNewlines(text);
    if (document.empty()) return "plaintext";
    // Cutting after the trim means leading blank space uses up none of the sample, and prefix
    // tests such as the one for "<" see the first visible character.
    const std::string sample = Text::lowercased(Text::prefix(document, sampleLength));
    int bestScore = 0;
    const Grammar* best = nullptr;
    for (const Grammar& grammar : grammars()) {
        const int score = confidence(grammar, sample, document);
        // The strict comparison leaves ties with the earlier row: "let a; var b" scores 2 for both
        // swift and javascript, and swift is kept.
        if (score > bestScore) {
            bestScore = score;
            best = &grammar;
        }
    }
    // A lone keyword scores 1 and is too weak to name a language; two keywords or one signature
    // are enough.
    return best != nullptr && bestScore > 1 ? std::string(best->language) : "plaintext";
}

// Also knows identifiers that detectLanguage does not return, such as "typescript" and "c". An
// identifier outside the map is capitalised word by word instead of being refused.
std::string CodeLanguageDetector::displayName(std::string_view identifier) {
    static const std::unordered_map<std::string_view, std::string_view> names{
        {"swift", "Swift"}, {"javascript", "JavaScript"}, {"typescript", "TypeScript"}, {"python", "Python"},
        {"java", "Java"},   {"kotlin", "Kotlin"},         {"rust", "Rust"},             {"go", "Go"},
        {"php", "PHP"},     {"ruby", "Ruby"},             {"cpp", "C++"},               {"c", "C"},
        {"csharp", "C#"},   {"sql", "SQL"},               {"html", "HTML"},             {"css", "CSS"},
        {"json", "JSON"},   {"xml", "XML"},               {"yaml", "YAML"},             {"shell", "Shell"},
        {"docker", "Docker"}, {"plaintext", "Plaintext"},
    };
    // The lowercased key is a temporary that is gone after this statement, which does no harm
    // because the result is read from the map's own literals.
    const auto found = names.find(Text::lowercased(identifier));
    return found != names.end() ? std::string(found->second) : capitalized(identifier);
}

} // namespace velmora
