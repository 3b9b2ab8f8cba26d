/*
 * Names and draws the kinds of text a clip can hold, and guesses the kind from the text alone.
 * detectContentType runs cheap surface tests in order and stops at the first match, so a loose
 * test placed early hides the ones after it. The code test sees a bounded prefix; the others see
 * the whole text, and the JSON, XML and colour tests trim their own copy.
 */
#include "app/popup/SmartContentTypeDetector.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

namespace SmartContentTypes {

// The switch has no default, so a compiler can warn when a new kind lacks a symbol; the return
// after it serves values outside the enumeration. Code and XML share one symbol.
std::string_view icon(SmartContentType type) {
    switch (type) {
    case SmartContentType::text: return "doc.text";
    case SmartContentType::code: return "chevron.left.forwardslash.chevron.right";
    case SmartContentType::image: return "photo";
    case SmartContentType::link: return "link";
    case SmartContentType::color: return "paintpalette";
    case SmartContentType::file: return "doc";
    case SmartContentType::json: return "curlybraces";
    case SmartContentType::markdown: return "textformat";
    case SmartContentType::csv: return "tablecells";
    case SmartContentType::xml: return "chevron.left.forwardslash.chevron.right";
    case SmartContentType::email: return "envelope";
    }
    return "doc.text";
}

std::string_view displayName(SmartContentType type) {
    switch (type) {
    case SmartContentType::text: return "Text";
    case SmartContentType::code: return "Code";
    case SmartContentType::image: return "Image";
    case SmartContentType::link: return "Link";
    case SmartContentType::color: return "Color";
    case SmartContentType::file: return "File";
    case SmartContentType::json: return "JSON";
    case SmartContentType::markdown: return "Markdown";
    case SmartContentType::csv: return "CSV";
    case SmartContentType::xml: return "XML";
    case SmartContentType::email: return "Email";
    }
    return "Text";
}

} // namespace SmartContentTypes

namespace SmartContentTypeDetector {

namespace {

// The code test never reads past this many characters.
constexpr std::size_t smartTypeCodeWindow = 5000;

constexpr std::array<std::string_view, 13> markdownMarkers{"# ", "## ", "### ", "- ", "* ", "1. ", "```",
                                                           "**", "__",  "*",   "_",  "[",  "]("};

bool isAsciiHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Line feed, vertical tab, form feed, carriage return, next line, line and paragraph separators.
bool isLineBreak(char32_t c) {
    // Expects decoded code points, not bytes: 0x85 also occurs inside other UTF-8 characters, such
    // as "Å" (C3 85), which a byte comparison would split.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The lines of `text`, split at every line-break character ("\r\n" makes an empty line between).
std::vector<std::string_view> csvLines(std::string_view text) {
    // The views point into the caller's text, which must outlive them. There is at least one line,
    // even for empty text, and a break at the very end adds an empty last line: "a,b" plus a line
    // feed gives "a,b" and "".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t at = offset;
        if (isLineBreak(Text::nextCodePoint(text, offset))) {
            lines.push_back(text.substr(start, at - start));
            start = offset;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Each comma separates, with no regard to quotes, so "x,y,z" has three fields and an empty line
// has one.
std::size_t csvFieldCount(std::string_view line) {
    std::size_t fields = 1;
    for (char c : line) {
        if (c == ',') ++fields;
    }
    return fields;
}

// The text is not trimmed, so even a trailing space rules it out. The scheme is required because a
// parsed result may come without one.
bool isLink(std::string_view text) {
    if (Text::containsCodePoint(text, &Text::isWhiteSpaceProperty)) return false;
    const auto url = UrlComponents::parse(text);
    return url && url->scheme.has_value();
}

} // namespace

bool isHexColor(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    // A view into the trimmed copy, which therefore has to stay a named local. One "#" at most is
    // dropped before counting, so "#fff" leaves three digits and passes.
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    if (digits.size() != 3 && digits.size() != 6) return false;
    for (char c : digits) {
        if (!isAsciiHexDigit(c)) return false;
    }
    return true;
}

bool isJSON(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    // front() and back() must not be called on an empty string. Past this guard only the outer
    // brackets are compared, without parsing: "{oops}" passes, "{]" and a single "{" do not.
    if (trimmed.empty()) return false;
    return (trimmed.front() == '{' && trimmed.back() == '}') || (trimmed.front() == '[' && trimmed.back() == ']');
}

bool isXML(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return false;
    return trimmed.front() == '<' && trimmed.back() == '>' && trimmed.find("</") != std::string::npos;
}

bool isMarkdown(std::string_view text) {
    for (std::string_view marker : markdownMarkers) {
        if (text.find(marker) != std::string_view::npos) return true;
    }
    return false;
}

bool isCSV(std::string_view text) {
    const std::vector<std::string_view> lines = csvLines(text);
    if (lines.size() < 2) return false;
    const std::size_t fields = csvFieldCount(lines.front());
    if (fields < 3) return false;
    // Caps the work of comparing at three lines. "a,b,c" followed by "1,2,3" passes with three
    // fields each; a second line "1,2" has two and fails.
    const std::size_t checked = std::min<std::size_t>(lines.size(), 3);
    for (std::size_t i = 1; i < checked; ++i) {
        if (csvFieldCount(lines[i]) != fields) return false;
    }
    return true;
}

SmartContentType detectContentType(std::string_view text) {
    if (ContentClassifier::isCode(Text::prefix(text, smartTypeCodeWindow))) return SmartContentType::code;
    // JSON goes before Markdown because "[" is itself a Markdown marker and would claim every
    // array. Likewise, a link containing "_" that gets past the earlier tests is reported as
    // Markdown.
    if (isJSON(text)) return SmartContentType::json;
    if (isXML(text)) return SmartContentType::xml;
    if (isMarkdown(text)) return SmartContentType::markdown;
    if (isCSV(text)) return SmartContentType::csv;
    if (isLink(text)) return SmartContentType::link;
    if (text.find('@') != std::string_view::npos && text.find('.') != std::string_view::npos) {
        return SmartContentType::email;
    }
    // Tried last here, whereas classifyContent tests for a colour before any other text test.
    if (isHexColor(text)) return SmartContentType::color;
    return SmartContentType::text;
}

} // namespace SmartContentTypeDetector

} // namespace velmora
