/*
 * Cuts a clip's text down to a short excerpt for the hover card and words the footer with its
 * line, word and size counts. An excerpt starts at the first non-blank character and ends at the
 * line limit or the character limit, whichever is met first; line endings are then unified before
 * invisible characters are dropped. Limits count characters as Text splits them, while cuts are
 * made at byte offsets. What lies beyond a cut is searched only a bounded way, to tell whether
 * anything but blanks was left out.
 */
#include "app/popup/detail/DetailMetadata.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "app/popup/linkpreview/LinkHeadMetadataParser.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// The characters of the first `count` characters of `text`, with a flag that
// says whether they are all of it. Only that much of the text is walked.
struct ExcerptWindow {
    std::string held;
    std::vector<std::string_view> characters;
    bool isWholeText = false;
};

// Equal byte sizes mean the prefix took in the whole text. Callers ask for one character more than
// their limit, so that the extra one shows that the text goes on.
ExcerptWindow excerptWindow(std::string_view text, std::size_t count) {
    ExcerptWindow window;
    window.held = Text::prefix(text, count);
    window.characters = Text::characters(window.held);
    window.isWholeText = window.held.size() == text.size();
    return window;
}

bool excerptIsBlank(std::string_view character) {
    return character == " " || character == "\t" || character == "\n" || character == "\r" || character == "\r\n";
}

bool excerptIsLineBreak(std::string_view character) {
    return character == "\n" || character == "\r" || character == "\r\n";
}

bool excerptIsBlankByte(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Tab and line feed are the only control characters kept. A carriage return is dropped too, so
// line endings have to be converted before this filter runs. U+200D, the zero width joiner, is not
// in the list and stays, which keeps joined emoji whole.
bool removedFromMultiline(char32_t c) {
    if (c < 0x20) return c != U'\t' && c != U'\n';
    if (c >= 0x7F && c <= 0x9F) return true;
    switch (c) {
    case 0x061C:
    case 0x200B:
    case 0x200C:
    case 0x200E:
    case 0x200F:
    case 0x2060:
    case 0xFEFF:
        return true;
    default:
        break;
    }
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The held text is a prefix of the text it was taken from, so the offset is valid in that text as
// well. An index past the last character gives the end of the window.
std::size_t offsetIn(const ExcerptWindow& window, std::size_t index) {
    if (index >= window.characters.size()) return window.held.size();
    return static_cast<std::size_t>(window.characters[index].data() - window.held.data());
}

} // namespace

std::string ClipHoverCardModel::sanitizeMultiline(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (removedFromMultiline(c)) continue;
        // U+FFFD is written out anew instead of copying its source bytes, so the output holds its
        // proper encoding whatever bytes it was read from.
        if (c == 0xFFFD) {
            Text::appendCodePoint(out, c);
        } else {
            out.append(text.substr(start, offset - start));
        }
    }
    return out;
}

// Turns CR LF and a lone CR into one line feed each: "a\r\nb\rc" becomes "a\nb\nc". This must come
// before sanitizeMultiline, which would delete the CR and run "b" and "c" together.
std::string ClipHoverCardModel::normalizeExcerpt(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            lines.push_back(text[i]);
        }
    }
    return sanitizeMultiline(lines);
}

std::string ClipHoverCardModel::trimmingTrailingWhitespace(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && excerptIsBlankByte(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

// Text that is empty after cleaning is reported as absent, so a caller never gets an empty line to
// show.
std::optional<std::string> ClipHoverCardModel::cleanSingleLine(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string joined =
        LinkHeadMetadataParser::joiningWords(LinkHeadMetadataParser::stripControlAndBidi(*text));
    if (joined.empty()) return std::nullopt;
    return Text::prefix(joined, singleLineLimit);
}

// Looks at no more than `blankLookahead` characters. When all of those are blank and the text
// still goes on, the answer is true, so a very long blank tail counts as content.
bool ClipHoverCardModel::hasNonWhitespaceAfter(std::string_view text, std::size_t from) {
    if (from >= text.size()) return false;
    const ExcerptWindow window = excerptWindow(text.substr(from), blankLookahead + 1);
    for (std::size_t i = 0; i < window.characters.size() && i < blankLookahead; ++i) {
        if (!excerptIsBlank(window.characters[i])) return true;
    }
    // Every character looked at was blank: more text means the search gave up.
    return window.characters.size() > blankLookahead || !window.isWholeText;
}

ClipHoverCardModel::Excerpt ClipHoverCardModel::boundedExcerpt(std::string_view text) {
    std::size_t start = 0;
    // Blank characters are ASCII, so a byte walk skips them (a CR LF pair too).
    while (start < text.size() && excerptIsBlankByte(text[start])) ++start;
    if (start == text.size()) return {};
    const std::string_view rest = text.substr(start);
    const ExcerptWindow window = excerptWindow(rest, excerptCharacterLimit + 1);
    std::size_t lines = 1;
    // The budget starts one above the limit and reaches zero on the first character too many. With
    // a limit of 3, "abcd" hits zero at "d" and is cut to "abc", while "abc" ends with 1 left and
    // is kept whole.
    std::size_t budget = excerptCharacterLimit + 1;
    for (std::size_t i = 0; i < window.characters.size(); ++i) {
        const std::string_view character = window.characters[i];
        const bool isBreak = excerptIsLineBreak(character);
        // The break that would open a line too many is itself left out, and the search for further
        // content starts behind it. Tested before the budget, so the line limit wins when both are
        // met at the same character.
        if (isBreak && lines >= excerptLineLimit) {
            const std::size_t cut = offsetIn(window, i);
            return {normalizeExcerpt(rest.substr(0, cut)), hasNonWhitespaceAfter(rest, cut + character.size())};
        }
        if (isBreak) ++lines;
        if (--budget == 0) {
            const std::size_t cut = offsetIn(window, i);
            return {trimmingTrailingWhitespace(normalizeExcerpt(rest.substr(0, cut))),
                    hasNonWhitespaceAfter(rest, cut)};
        }
    }
    // Reached only when the rest is within both limits, so nothing was cut.
    return {trimmingTrailingWhitespace(normalizeExcerpt(rest)), false};
}

std::string ClipHoverCardModel::textStatsFooter(std::string_view rawContent, const std::string& formattedSize,
                                                bool isTruncated) {
    const auto lines = DetailPreviewPanel::lineCount(rawContent);
    const auto words = DetailPreviewPanel::wordCount(rawContent);
    auto counted = [](const DetailPreviewPanel::BoundedCount& count, const char* one, const char* many) {
        std::string text = DetailMetadata::defaultInteger(count.count);
        if (count.isCapped) text += "+";
        text += ' ';
        // A capped count stands for that many or more, so even a capped 1 takes the plural: "1+
        // lines".
        text += (count.count == 1 && !count.isCapped) ? one : many;
        return text;
    };
    std::string footer = counted(lines, "line", "lines");
    footer += separator;
    footer += counted(words, "word", "words");
    footer += separator;
    footer += formattedSize;
    if (isTruncated) footer += " \xC2\xB7 \xE2\x86\x92 Full preview";
    return footer;
}

} // namespace velmora
