/*
 * Decides whether a clip is shown as JSON and which text is shown for it. The outer brackets are
 * checked first, which turns most other text away cheaply. A text within the parse limit is then
 * parsed in full and written out again with sorted keys and indentation. A larger one is judged
 * only by its first token, plus the colon after a first key, and is shown unchanged. These checks
 * look at a bounded number of characters, so their cost does not grow with the clip.
 */
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"

#include <array>

namespace velmora {

namespace {

constexpr std::size_t jsonBlankSkipLimit = 256;
constexpr std::size_t jsonKeyLimit = 256;
constexpr std::size_t jsonKeyAndBlankLimit = 279;
constexpr std::size_t jsonLiteralWindow = 8;

// The first characters of a text, walked no further than asked.
struct JSONWindow {
    std::string held;
    std::vector<std::string_view> characters;

    // `held` is declared before `characters` and so is initialised first; the views point into it,
    // and swapping the two members would split a string that does not exist yet.
    JSONWindow(std::string_view text, std::size_t count)
        : held(Text::prefix(text, count)), characters(Text::characters(held)) {}
    std::size_t offsetOf(std::size_t index) const {
        return static_cast<std::size_t>(characters[index].data() - held.data());
    }
};

bool jsonIsBlankByte(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

bool jsonIsBlank(std::string_view character) {
    return character == " " || character == "\t" || character == "\n" || character == "\r" || character == "\r\n";
}

} // namespace

// Compares only the outermost pair and ignores blanks around it: "  {} " gives offset 2 and '{'. A
// lone "{" or a mismatched "[}" gives nothing. What lies between is left to the caller.
std::optional<ClipHoverCardModel::Delimiters> ClipHoverCardModel::outerJSONDelimiters(std::string_view text) {
    std::size_t open = 0;
    while (open < text.size() && jsonIsBlankByte(text[open])) ++open;
    if (open == text.size()) return std::nullopt;
    const char first = text[open];
    if (first != '{' && first != '[') return std::nullopt;
    std::size_t last = text.size();
    while (last > open + 1 && jsonIsBlankByte(text[last - 1])) --last;
    if (last <= open + 1) return std::nullopt;
    const char closing = text[last - 1];
    if ((first == '{' && closing == '}') || (first == '[' && closing == ']')) return Delimiters{open, first};
    return std::nullopt;
}

// `quoteOffset` is the byte offset of the key's opening quote. A key whose closing quote is not
// among the first `jsonKeyLimit` characters after it is refused.
bool ClipHoverCardModel::hasJSONKeyColon(std::string_view text, std::size_t quoteOffset) {
    if (quoteOffset + 1 >= text.size()) return false;
    const JSONWindow window(text.substr(quoteOffset + 1), jsonKeyLimit + jsonKeyAndBlankLimit + 2);
    const auto& characters = window.characters;
    std::optional<std::size_t> closing;
    bool escaped = false;
    for (std::size_t k = 0; k < characters.size() && k < jsonKeyLimit; ++k) {
        // The character after a backslash is skipped, so an escaped quote does not end the key,
        // and in a double backslash the second does not escape what follows.
        if (escaped) {
            escaped = false;
        } else if (characters[k] == "\\") {
            escaped = true;
        } else if (characters[k] == "\"") {
            closing = k;
            break;
        }
    }
    if (!closing) return false;
    std::size_t index = *closing + 1;
    // The count starts at the key's length, so key and blanks share one allowance: a key of 10
    // characters may be followed by 269 blanks, one of 255 by only 24.
    std::size_t counted = *closing;
    while (index < characters.size() && counted < jsonKeyAndBlankLimit && jsonIsBlank(characters[index])) {
        ++index;
        ++counted;
    }
    if (index >= characters.size()) return false;
    return characters[index] == ":";
}

bool ClipHoverCardModel::looksLikeLargeJSONInterior(std::string_view text, std::size_t openOffset, char openChar) {
    if (openOffset + 1 >= text.size()) return false;
    const std::string_view interior = text.substr(openOffset + 1);
    const JSONWindow window(interior, jsonBlankSkipLimit + 1 + jsonLiteralWindow);
    const auto& characters = window.characters;
    std::size_t index = 0;
    while (index < characters.size() && index < jsonBlankSkipLimit && jsonIsBlank(characters[index])) ++index;
    if (index >= characters.size()) return false;
    const std::string_view token = characters[index];
    if (openChar == '{') {
        if (token == "}") return true;
        // The window starts just behind the opening bracket, so its offsets are shifted back to
        // the full text. In `{ "a":1}` the quote is at 1 in the window and at 0 + 1 + 1 = 2 in the
        // text.
        if (token == "\"") return hasJSONKeyColon(text, openOffset + 1 + window.offsetOf(index));
        return false;
    }
    if (token == "]" || token == "{" || token == "[" || token == "\"" || token == "-") return true;
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return true;
    // Eight characters hold the longest word, "false", and the one after it, which has to be a
    // blank, a comma or "]". So "[true,1]" passes and "[truex]" does not.
    const std::size_t windowEnd = std::min(characters.size(), index + jsonLiteralWindow);
    for (const std::string_view word : std::array<std::string_view, 3>{"true", "false", "null"}) {
        if (windowEnd - index < word.size()) continue;
        bool matches = true;
        for (std::size_t k = 0; k < word.size() && matches; ++k) {
            matches = characters[index + k] == word.substr(k, 1);
        }
        if (!matches) continue;
        const std::size_t after = index + word.size();
        if (after == windowEnd) return true;
        const std::string_view next = characters[after];
        return jsonIsBlank(next) || next == "," || next == "]";
    }
    return false;
}

std::optional<std::string> ClipHoverCardModel::resolveJSONDisplaySource(std::string_view text) {
    const auto delimiters = outerJSONDelimiters(text);
    if (!delimiters) return std::nullopt;
    if (text.size() <= jsonParseByteLimit) {
        const auto value = JSONReading::parseIfValid(text);
        if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
        try {
            // Keys come out sorted, so their order can differ from the clip's. If writing throws,
            // the clip's own text is shown instead.
            return FoundationJSONWriter({.sortedKeys = true, .prettyPrinted = true}).write(*value);
        } catch (const std::exception&) {
            return std::string(text);
        }
    }
    // Past the byte limit nothing is parsed or reformatted; text after the checked start does not
    // affect the answer, apart from the closing bracket.
    if (looksLikeLargeJSONInterior(text, delimiters->openOffset, delimiters->openChar)) return std::string(text);
    return std::nullopt;
}

} // namespace velmora
