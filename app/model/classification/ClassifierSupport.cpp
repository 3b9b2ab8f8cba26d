/*
 * Provides text tests that compare bytes first and then accept a match only at grapheme cluster
 * boundaries, plus a JSON check that builds no document. The prefix, suffix, search and splitting
 * functions all rely on isCharacterBoundary, which looks up ICU break classes for the code points
 * on both sides of an offset. The views returned by the splitting functions point into the
 * caller's text, which has to outlive them.
 */
#include "app/model/classification/ClassifierSupport.hpp"

#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

namespace velmora::ClassifierSupport {

namespace {

int graphemeBreakClass(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool isControlClass(int gcb) {
    return gcb == U_GCB_CONTROL || gcb == U_GCB_CR || gcb == U_GCB_LF;
}

// Code point that ends just before `offset`.
char32_t codePointBefore(std::string_view text, std::size_t offset) {
    // Steps back over UTF-8 continuation bytes, at most to four bytes before the offset, the
    // longest encoding. For "é" stored as C3 A9 and offset 2, start moves from 1 to 0 and both
    // bytes are decoded. The offset must be above 0, or the subtraction wraps around.
    std::size_t start = offset - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && offset - start < 4) {
        --start;
    }
    std::size_t cursor = start;
    return Text::nextCodePoint(text, cursor);
}

// Accepts any well-formed document and builds nothing.
struct DiscardingHandler : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false makes sax_parse stop and report failure as its result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

} // namespace

// The rules that matter next to ASCII text: CR LF stays together, and extending
// marks, joiners and spacing marks attach to the character before them unless
// that is a control character.
bool isCharacterBoundary(std::string_view text, std::size_t offset) {
    // Both ends of the text count as boundaries. Returning here also keeps offset 0 away from
    // codePointBefore.
    if (offset == 0 || offset >= text.size()) return true;
    std::size_t cursor = offset;
    const char32_t next = Text::nextCodePoint(text, cursor);
    const int nextClass = graphemeBreakClass(next);
    const int previousClass = graphemeBreakClass(codePointBefore(text, offset));
    // Has to come before the control test, since CR and LF are both control classes and would be
    // split there.
    if (previousClass == U_GCB_CR && nextClass == U_GCB_LF) return false;
    if (isControlClass(previousClass) || isControlClass(nextClass)) return true;
    return !(nextClass == U_GCB_EXTEND || nextClass == U_GCB_ZWJ || nextClass == U_GCB_SPACING_MARK);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix) && isCharacterBoundary(text, prefix.size());
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix) && isCharacterBoundary(text, text.size() - suffix.size());
}

std::optional<std::size_t> find(std::string_view text, std::string_view needle) {
    // After a rejected match the search resumes one byte further on, so overlapping candidates are
    // tried too. An empty needle matches at 0.
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        if (isCharacterBoundary(text, at) && isCharacterBoundary(text, at + needle.size())) return at;
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view needle) {
    return find(text, needle).has_value();
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // The LF of a CR LF pair is skipped without moving start, so "a\r\nb" stays one piece. The
        // far side needs no test, as a boundary follows every LF.
        if (!isCharacterBoundary(text, at)) continue;
        if (at > start) lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> splitAtSpaces(std::string_view text, std::size_t maxSplits) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Stops once maxSplits pieces are collected. With "a  b c" and maxSplits 1, "a" is taken,
    // start becomes 2, and the rest is " b c" with its leading space.
    for (std::size_t at = 0; at < text.size() && pieces.size() < maxSplits; ++at) {
        if (text[at] != ' ' || !isCharacterBoundary(text, at + 1)) continue;
        if (at > start) pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

bool firstCharacterIs(std::string_view text, char c) {
    return !text.empty() && text.front() == c && isCharacterBoundary(text, 1);
}

bool parsesAsJSON(std::string_view text) {
    DiscardingHandler handler;
    // The first true makes leftover text after the value an error, so "{} x" fails.
    return nlohmann::json::sax_parse(text, &handler, nlohmann::json::input_format_t::json, true, true);
}

} // namespace velmora::ClassifierSupport
