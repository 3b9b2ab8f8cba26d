/*
 * Turns a sequence of HTML tokens into Markdown. render() walks the tokens once; text goes to the
 * output, to an open inline frame, to a table cell or to the buffer of a preformatted block. An
 * inline frame holds its text until it closes, is then formatted and handed to whatever lies
 * beneath it, so nested markup is built from the inside out. Tables are held back until they end,
 * since their column count depends on the widest row. finish() reads the collected output and
 * tidies line ends and blank lines, so it belongs after render().
 */
#include "app/intelligence/transforms/MarkdownRenderer.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace velmora {

namespace markdown_text {
namespace {

constexpr std::array<std::string_view, 6> headingTagNames = {"h1", "h2", "h3", "h4", "h5", "h6"};
// End tags with these names go to popInlineMatching. The list has to agree with
// handleInlineStartTag: a name that opens a frame but is absent here would reach
// handleBlockEndTag, which ignores it, and the frame would stay open.
constexpr std::array<std::string_view, 15> inlineTagNames = {"h1", "h2", "h3", "h4",  "h5",     "h6",   "strong", "b",
                                                             "em", "i",  "s",  "del", "strike", "code", "a"};
// Tags that only separate blocks. They keep no state: their start and end just ask for a blank
// line, or less inside lists and tables.
constexpr std::array<std::string_view, 10> blockContainerTags = {"p",      "div",  "section", "article", "header",
                                                                 "footer", "main", "aside",   "figure",  "figcaption"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

// Tests the code point at `at`, which must lie inside the text, and sets `next` to the position
// after it whatever the answer, so callers can step through UTF-8 without splitting a character.
bool isRendererWhiteSpace(std::string_view text, std::size_t at, std::size_t& next) {
    next = at;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++next;
        return byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
    }
    return Text::isWhiteSpaceProperty(Text::nextCodePoint(text, next));
}

// Every run of white space, line breaks included, as one space.
std::string collapsedWhiteSpace(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool inRun = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        if (isRendererWhiteSpace(text, i, next)) {
            if (!inRun) result += ' ';
            inRun = true;
        } else {
            result.append(text.substr(i, next - i));
            inRun = false;
        }
        i = next;
    }
    return result;
}

// Besides line feed and carriage return this covers vertical tab, form feed, NEL and the Unicode
// line and paragraph separators.
bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Removes line breaks at both ends but keeps spaces there. `end` moves up only past a character
// that is not a break, so "\nab\n\n" gives start 1, end 3 and the result "ab"; text made of breaks
// alone gives an empty string.
std::string trimmingLineBreaks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!isLineBreak(Text::nextCodePoint(text, next))) break;
        start = next;
    }
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        if (!isLineBreak(Text::nextCodePoint(text, i))) end = i;
    }
    return std::string(text.substr(start, end - start));
}

// `what` must not be empty: the search would find it at the same position again and the loop would
// not advance.
std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(what, at);
        if (found == std::string_view::npos) break;
        result.append(text.substr(at, found - at));
        result.append(with);
        at = found + what.size();
    }
    result.append(text.substr(at));
    return result;
}

// Views into the text that was split; they hold only while that text lives and is not changed.
struct EdgeSpaces {
    std::string_view leading;
    std::string_view core;
    std::string_view trailing;
};

// Text of spaces alone comes back entirely as `leading`, with an empty core, so a caller that
// writes leading and trailing does not write the spaces twice.
EdgeSpaces splitEdgeSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {text, {}, {}};
    const std::size_t last = text.find_last_not_of(' ');
    return {text.substr(0, first), text.substr(first, last + 1 - first), text.substr(last + 1)};
}

// Wraps in place, without a copy of the collected text.
std::string wrapDelimiter(std::string_view delimiter, std::string text) {
    // Markdown does not read "** a **" as bold, so the delimiters go inside the edge spaces: " a "
    // becomes " **a** ". The lengths are taken before the first insert because inserting
    // invalidates the views.
    const auto parts = splitEdgeSpaces(text);
    const std::size_t leading = parts.leading.size();
    if (parts.core.empty()) {
        text.resize(leading);
        return text;
    }
    const std::size_t trailing = parts.trailing.size();
    text.insert(text.size() - trailing, delimiter);
    text.insert(leading, delimiter);
    return text;
}

// The link or image address that may be written, or nothing for an empty,
// "#" or script-running one. Tabs and line breaks inside the address are
// dropped first, as browsers drop them, so they cannot hide a scheme.
std::optional<std::string> sanitizedLinkURL(std::string_view url) {
    std::string trimmed = Text::trimmingSpacesAndNewlines(url);
    std::erase_if(trimmed, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    if (trimmed.empty() || trimmed == "#") return std::nullopt;
    // Sixteen characters are enough for the longest scheme below, "javascript:" with eleven. A
    // longer scheme added to the list would need a longer prefix here.
    std::string lower = trimmed.substr(0, 16);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    for (std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
        if (lower.starts_with(scheme)) return std::nullopt;
    }
    // The address keeps its own letter case; the lower-cased copy serves the comparison alone.
    return trimmed;
}

// Looks through the words of a class attribute and takes the first with a known prefix and
// something after it: "hl language-cpp" gives "cpp", while a bare "language-" is passed over.
std::optional<std::string> extractCodeLanguage(std::string_view classText) {
    std::size_t i = 0;
    while (i < classText.size()) {
        std::size_t next = i;
        if (isRendererWhiteSpace(classText, i, next)) {
            i = next;
            continue;
        }
        const std::size_t start = i;
        while (i < classText.size() && !isRendererWhiteSpace(classText, i, next)) i = next;
        const std::string_view word = classText.substr(start, i - start);
        for (std::string_view prefix : {"language-", "lang-"}) {
            if (word.starts_with(prefix) && word.size() > prefix.size()) return std::string(word.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

// A missing attribute and an empty one look the same to the caller: both give an empty string.
std::string attribute(const std::map<std::string, std::string>& attrs, const std::string& name) {
    const auto found = attrs.find(name);
    return found == attrs.end() ? std::string() : found->second;
}

// The first number of an ordered list. The whole attribute must be a number that fits, or the list
// starts at 1: "5" and "+5" give 5, "-2" gives -2, and "5x", "" and an out-of-range value give 1.
long long listStart(const std::map<std::string, std::string>& attrs) {
    const auto found = attrs.find("start");
    if (found == attrs.end()) return 1;
    std::string_view text = found->second;
    // from_chars accepts no leading plus, so it is removed here. In "+-5" it stays, which makes
    // the parse fail rather than yield -5.
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 1;
    return value;
}

} // namespace
} // namespace markdown_text

void MarkdownRenderer::render(const std::vector<HTMLToken>& tokens) {
    for (const auto& token : tokens) {
        if (const auto* text = std::get_if<HTMLToken::Text>(&token.value)) {
            if (preDepth > 0) {
                // Preformatted text is kept as it is, with its spaces and line breaks, until
                // flushCodeBlock writes it.
                preBuffer += text->text;
            } else {
                const std::string collapsed = markdown_text::collapsedWhiteSpace(text->text);
                if (!collapsed.empty()) emitText(collapsed);
            }
        } else if (const auto* end = std::get_if<HTMLToken::EndTag>(&token.value)) {
            renderEndTag(end->name);
        } else {
            renderStartTag(std::get<HTMLToken::StartTag>(token.value));
        }
    }
    // A preformatted block left open keeps its text: it is written as if it
    // closed at the end of the input.
    if (preDepth > 0) {
        preDepth = 0;
        flushCodeBlock();
    }
    while (!inlineStack.empty()) closeTopFrame();
    // The frames were closed first, while the table was still there, so that their text could
    // reach its open cell. The table is written last.
    if (table) flushTable();
}

// Inside a preformatted block tags are not rendered. Outside one, the three handlers are asked in
// turn, and the first two return true once they have dealt with a name. A tag unknown to them all
// is dropped, while its text still arrives as text tokens.
void MarkdownRenderer::renderStartTag(const HTMLToken::StartTag& tag) {
    if (preDepth > 0) {
        if (tag.name == "code") {
            const auto classes = tag.attributes.find("class");
            // The language on the pre tag itself wins. A code tag inside is consulted only while
            // none has been found.
            if (classes != tag.attributes.end() && !preLanguage)
                preLanguage = markdown_text::extractCodeLanguage(classes->second);
        } else if (tag.name == "br") {
            preBuffer += '\n';
        } else if (tag.name == "pre" && !tag.selfClosing) {
            // Nested pre tags are counted so that an inner end tag does not end the block. A
            // self-closing one is not counted, as no end tag is expected for it.
            ++preDepth;
        }
        return;
    }
    if (handleInlineStartTag(tag.name, tag.attributes, tag.selfClosing)) return;
    if (handleListOrTableStartTag(tag.name, tag.attributes)) return;
    handleBlockStartTag(tag.name, tag.attributes, tag.selfClosing);
}

void MarkdownRenderer::renderEndTag(const std::string& name) {
    if (preDepth > 0) {
        if (name == "pre" && --preDepth == 0) flushCodeBlock();
        return;
    }
    if (markdown_text::isOneOf(markdown_text::inlineTagNames, name)) {
        popInlineMatching(name);
    } else {
        handleBlockEndTag(name);
    }
}

// Needs a non-empty stack. The frame is popped before its text is emitted, because emitText writes
// to the frame on top: the result must land in the parent, not in the frame being closed.
void MarkdownRenderer::closeTopFrame() {
    InlineFrame frame = std::move(inlineStack.back());
    inlineStack.pop_back();
    emitText(formatInline(std::move(frame)));
}

// Sends text to the innermost open place: the table cell, else the top inline frame, else the
// output. Only text that is exactly one space may be dropped, when it would follow another space
// or stand at the start of a block; other text keeps its edge spaces.
void MarkdownRenderer::emitText(std::string text) {
    if (text.empty()) return;
    const bool isSpace = text == " ";
    // Frames opened before the cell do not catch its text. With a base of 1, a stack of one frame
    // still writes to the cell, and a second frame, opened inside the cell, collects its own text.
    if (table && table->currentCell && inlineStack.size() <= table->cellInlineStackBase) {
        std::string& cell = *table->currentCell;
        if (isSpace && (cell.empty() || cell.back() == ' ')) return;
        cell += text;
        return;
    }
    if (inlineStack.empty()) {
        if (isSpace && (markdown_text::endsWith(output, ' ') || isAtBlockStart())) return;
        // The quote prefix is written when the first text of a line arrives, not when the line
        // feed is added, so a blank line between blocks carries no prefix.
        if (blockquoteDepth > 0 && (output.empty() || output.back() == '\n')) appendBlockquotePrefix();
        output += text;
        return;
    }
    InlineFrame& top = inlineStack.back();
    if (isSpace) {
        const bool inCell = table && table->currentCell;
        const std::size_t cellBase = table ? table->cellInlineStackBase : 0;
        // An empty frame cannot tell whether a space is redundant; that depends on what its text
        // will later be joined to, so the parent is asked.
        if (top.buffer.empty() && parentAtWhitespaceBoundary(inlineStack.size() - 1, inCell, cellBase)) return;
        if (markdown_text::endsWith(top.buffer, ' ')) return;
    }
    if (top.buffer.empty()) {
        top.buffer = std::move(text);
    } else {
        top.buffer += text;
    }
}

// Tells whether the place the frame at topIndex will write to is empty or ends in a space. For the
// first frame opened in a cell that place is the cell, for the bottom frame outside a cell it is
// the output, and otherwise it is the buffer of the frame below.
bool MarkdownRenderer::parentAtWhitespaceBoundary(std::size_t topIndex, bool inCell, std::size_t cellBase) const {
    if (inCell && cellBase >= topIndex) {
        const std::string& cell = *table->currentCell;
        return cell.empty() || cell.back() == ' ';
    }
    if (!inCell && topIndex == 0) return isAtBlockStart() || markdown_text::endsWith(output, ' ');
    if (topIndex == 0) return true;
    const std::string& below = inlineStack[topIndex - 1].buffer;
    return below.empty() || below.back() == ' ';
}

// True at the start of a line or right after a list or quote marker, where a space would add to
// the marker's own. For "  12. " the walk passes "2" and "1", then the indent, and reaches the
// line start, so it is a marker; for "see 12. " it stops at "e" and is not.
bool MarkdownRenderer::isAtBlockStart() const {
    if (output.empty() || output.back() == '\n') return true;
    const std::string_view text = output;
    if (text.ends_with("- ") || text.ends_with("> ")) return true;
    // An ordered list marker: the line is a number and ". ", perhaps indented.
    if (!text.ends_with(". ")) return false;
    std::size_t i = text.size() - 2; // at the "."
    bool sawDigit = false;
    while (i > 0) {
        // Walk back one code point.
        std::size_t start = i - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t next = start;
        const char32_t c = Text::nextCodePoint(text, next);
        if (!Text::hasNumericType(c)) break;
        sawDigit = true;
        i = start;
    }
    // A period and space without a number before them are the end of a sentence, not a marker.
    if (!sawDigit) return false;
    while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
    return i == 0 || text[i - 1] == '\n';
}

// Adds just the line feeds that are lacking: "a" gets two, "a\n" gets one, and empty output gets
// none, so the document does not open with blank lines.
void MarkdownRenderer::ensureBlankLine() {
    if (output.empty() || std::string_view(output).ends_with("\n\n")) return;
    output += output.back() == '\n' ? "\n" : "\n\n";
}

void MarkdownRenderer::appendLineFeedUnlessAtLineStart() {
    if (!output.empty() && output.back() != '\n') output += '\n';
}

void MarkdownRenderer::appendBlockquotePrefix() {
    for (int level = 0; level < blockquoteDepth; ++level) output += "> ";
}

// Writes one full line straight to the output, past any open inline frame or table cell. Callers
// see to it that the output is at a line start.
void MarkdownRenderer::emitLine(const std::string& line) {
    if (blockquoteDepth > 0 && (output.empty() || output.back() == '\n')) appendBlockquotePrefix();
    output += line;
    output += '\n';
}

// Opens a frame for an inline or heading tag. Returning true means the name was recognised, even
// when no frame was opened, and keeps the tag from the later handlers.
bool MarkdownRenderer::handleInlineStartTag(const std::string& name, const Attributes& attrs, bool selfClosing) {
    InlineKind kind;
    if (markdown_text::isOneOf(markdown_text::headingTagNames, name)) {
        kind.tag = InlineKind::Tag::heading;
        // The digit of the tag name is the level: for "h3", '3' - '0' gives 3.
        kind.level = name[1] - '0';
    } else if (name == "strong" || name == "b") {
        kind.tag = InlineKind::Tag::bold;
    } else if (name == "em" || name == "i") {
        kind.tag = InlineKind::Tag::italic;
    } else if (name == "s" || name == "del" || name == "strike") {
        kind.tag = InlineKind::Tag::strike;
    } else if (name == "code") {
        kind.tag = InlineKind::Tag::code;
    } else if (name == "a") {
        kind.tag = InlineKind::Tag::link;
        kind.href = markdown_text::attribute(attrs, "href");
    } else {
        return false;
    }
    // A self-closing inline tag has no content to wrap and opens no frame. A heading opens one
    // regardless of the slash.
    if (selfClosing && kind.tag != InlineKind::Tag::heading) return true;
    // At the depth limit the tag is dropped, and its text goes on into the frame already on top.
    if (inlineStack.size() >= maxInlineDepth) return true;
    inlineStack.push_back(InlineFrame{std::move(kind), {}});
    return true;
}

bool MarkdownRenderer::handleListOrTableStartTag(const std::string& name, const Attributes& attrs) {
    if (name == "ul" || name == "ol") {
        // A nested list starts on the line after its parent item; a blank line there would set it
        // apart from the item.
        if (!listStack.empty()) {
            appendLineFeedUnlessAtLineStart();
        } else {
            ensureBlankLine();
        }
        // Lists beyond the depth limit are only counted. Their items are written with the marker
        // and numbering of the deepest list kept, and the count lets their end tags pass without
        // closing that list.
        if (listStack.size() >= static_cast<std::size_t>(maxListDepth)) {
            ++flattenedLists;
        } else {
            listStack.push_back(name == "ol" ? ListKind{true, markdown_text::listStart(attrs)} : ListKind{false, 1});
        }
        return true;
    }
    if (name == "li") {
        startListItem();
        return true;
    }
    if (name == "table") {
        // Only one table is collected at a time, so one still open is written out before the new
        // one starts.
        flushTable();
        ensureBlankLine();
        table = TableCollector{};
        return true;
    }
    if (name == "tr") {
        if (table) {
            // HTML allows the end tag of a row to be left out, so a new row first stores the one
            // in progress.
            if (table->currentCell || !table->currentRow.empty()) finishTableRow();
            table->currentRow.clear();
        }
        return true;
    }
    if (name == "th" || name == "td") {
        if (table) {
            // This closes a previous cell whose end tag was left out, and its frames with it. It
            // has to come before the base is taken, or those frames would count as opened outside
            // the new cell.
            finishTableCell();
            table->currentCell = std::string();
            table->cellInlineStackBase = inlineStack.size();
        }
        return true;
    }
    return false;
}

// Writes the marker of an item, indented by two spaces for each list around its own: at depth 3 a
// bullet is "    - ". An item outside any list gets a plain bullet. The marker goes through
// emitText, which adds the quote prefix at a line start.
void MarkdownRenderer::startListItem() {
    appendLineFeedUnlessAtLineStart();
    if (listStack.empty()) {
        emitText("- ");
        return;
    }
    std::string marker(2 * (listStack.size() - 1), ' ');
    ListKind& list = listStack.back();
    if (list.ordered) {
        marker += std::to_string(list.nextIndex) + ". ";
        ++list.nextIndex;
    } else {
        marker += "- ";
    }
    emitText(marker);
}

void MarkdownRenderer::handleBlockStartTag(const std::string& name, const Attributes& attrs, bool selfClosing) {
    if (name == "pre") {
        if (selfClosing) return;
        preDepth = 1;
        preLanguage = markdown_text::extractCodeLanguage(markdown_text::attribute(attrs, "class"));
        preBuffer.clear();
    } else if (name == "blockquote") {
        ensureBlankLine();
        // Quotes beyond the limit are counted apart, so their end tags are matched without
        // lowering the real depth.
        if (blockquoteDepth >= maxBlockquoteDepth) {
            ++flattenedBlockquotes;
        } else {
            ++blockquoteDepth;
        }
    } else if (name == "br") {
        if (table && table->currentCell) {
            // A table row has to stay on one line, so a break in a cell becomes a space.
            emitText(" ");
        } else {
            output += '\n';
            appendBlockquotePrefix();
        }
    } else if (name == "hr") {
        // Without a blank line above, Markdown would read "---" as the underline of a heading made
        // from the preceding paragraph.
        ensureBlankLine();
        emitLine("---");
        ensureBlankLine();
    } else if (name == "img") {
        emitImage(markdown_text::attribute(attrs, "src"), markdown_text::attribute(attrs, "alt"));
    } else if (markdown_text::isOneOf(markdown_text::blockContainerTags, name)) {
        // In a list the text of a paragraph has to follow its marker directly, and a table is not
        // written yet, so neither gets a blank line here.
        if (listStack.empty() && !table) ensureBlankLine();
    }
}

// Closes the nearest frame that the end tag fits, along with the unclosed frames above it; for
// "<b><i>x</b>" the italic frame closes first, then the bold one. An end tag that fits no frame
// changes nothing.
void MarkdownRenderer::popInlineMatching(const std::string& name) {
    const auto matches = [&name](const InlineKind& kind) {
        switch (kind.tag) {
        case InlineKind::Tag::heading:
            // Any heading end tag closes any heading: the level written is that of the start tag.
            return markdown_text::isOneOf(markdown_text::headingTagNames, name);
        case InlineKind::Tag::link:
            return name == "a";
        case InlineKind::Tag::bold:
            return name == "strong" || name == "b";
        case InlineKind::Tag::italic:
            return name == "em" || name == "i";
        case InlineKind::Tag::strike:
            return name == "s" || name == "del" || name == "strike";
        case InlineKind::Tag::code:
            return name == "code";
        }
        return false;
    };
    std::size_t index = inlineStack.size();
    while (index > 0 && !matches(inlineStack[index - 1].kind)) --index;
    if (index == 0) return;
    const std::size_t matched = index - 1;
    while (inlineStack.size() > matched + 1) closeTopFrame();
    if (inlineStack.back().kind.tag != InlineKind::Tag::heading) {
        closeTopFrame();
        return;
    }
    const InlineFrame frame = std::move(inlineStack.back());
    inlineStack.pop_back();
    std::string text = frame.buffer;
    // A heading of this kind takes a single line, so breaks inside it become spaces.
    std::replace(text.begin(), text.end(), '\n', ' ');
    text = Text::trimmingSpacesAndNewlines(text);
    // A table cell cannot hold a heading, so the text is written there without "#" marks.
    if (table && table->currentCell) {
        emitText(text);
        return;
    }
    ensureBlankLine();
    if (!text.empty()) {
        emitLine(std::string(static_cast<std::size_t>(frame.kind.level), '#') + " " + text);
        ensureBlankLine();
    }
}

void MarkdownRenderer::handleBlockEndTag(const std::string& name) {
    if (name == "ul" || name == "ol") {
        // Flattened lists are the innermost ones, so their end tags are used up before a kept list
        // is popped.
        if (flattenedLists > 0) {
            --flattenedLists;
            appendLineFeedUnlessAtLineStart();
        } else if (listStack.empty()) {
            ensureBlankLine();
        } else {
            listStack.pop_back();
            if (listStack.empty()) {
                ensureBlankLine();
            } else {
                appendLineFeedUnlessAtLineStart();
            }
        }
    } else if (name == "li") {
        appendLineFeedUnlessAtLineStart();
    } else if (name == "blockquote") {
        if (flattenedBlockquotes > 0) {
            --flattenedBlockquotes;
        } else {
            // The lower bound keeps a stray end tag from making the depth negative.
            blockquoteDepth = std::max(0, blockquoteDepth - 1);
        }
        ensureBlankLine();
    } else if (name == "th" || name == "td") {
        finishTableCell();
    } else if (name == "tr") {
        finishTableRow();
    } else if (name == "table") {
        flushTable();
    } else if (markdown_text::isOneOf(markdown_text::blockContainerTags, name)) {
        if (listStack.empty()) {
            if (!table) ensureBlankLine();
        } else {
            appendLineFeedUnlessAtLineStart();
        }
    }
}

// Turns a closed frame into Markdown for closeTopFrame. Frames without visible content leave no
// delimiters behind, which would otherwise show as literal characters.
std::string MarkdownRenderer::formatInline(InlineFrame frame) {
    switch (frame.kind.tag) {
    case InlineKind::Tag::link: {
        std::string text = std::move(frame.buffer);
        std::replace(text.begin(), text.end(), '\n', ' ');
        const auto url = markdown_text::sanitizedLinkURL(frame.kind.href);
        // An address that may not be written leaves the link's text in place as plain text.
        if (!url) return text;
        const auto parts = markdown_text::splitEdgeSpaces(text);
        std::string result(parts.leading);
        // A link without visible text shows its address instead, after any spaces it held. With
        // text, " docs " pointing to "u" becomes " [docs](u) ".
        if (parts.core.empty()) {
            result += *url;
        } else {
            result.append("[").append(parts.core).append("](").append(*url).append(")");
        }
        result.append(parts.trailing);
        return result;
    }
    case InlineKind::Tag::heading:
        // Reached when a heading is closed by something other than a heading end tag, such as the
        // end of the input; its text then comes out without "#" marks.
        return std::move(frame.buffer);
    case InlineKind::Tag::bold:
        return markdown_text::wrapDelimiter("**", std::move(frame.buffer));
    case InlineKind::Tag::italic:
        return markdown_text::wrapDelimiter("*", std::move(frame.buffer));
    case InlineKind::Tag::strike:
        return markdown_text::wrapDelimiter("~~", std::move(frame.buffer));
    case InlineKind::Tag::code: {
        const std::string code = markdown_text::trimmingLineBreaks(frame.buffer);
        if (code.empty()) return {};
        // A backtick inside would end a single-backtick span, so two are used. The spaces keep a
        // backtick at the edge of the code apart from the delimiter: a`b becomes `` a`b ``.
        if (code.find('`') != std::string::npos) return "`` " + code + " ``";
        return "`" + code + "`";
    }
    }
    return std::move(frame.buffer);
}

void MarkdownRenderer::emitImage(const std::string& src, const std::string& alt) {
    const std::string altText = Text::trimmingSpacesAndNewlines(alt);
    if (const auto url = markdown_text::sanitizedLinkURL(src)) {
        emitText("![" + altText + "](" + *url + ")");
    } else if (!altText.empty()) {
        // Without a usable address the alternative text stands in for the image.
        emitText(altText);
    }
}

// Writes the collected block between fences and resets its state for the next one. Each line goes
// through emitLine, so within a quote every line gets the prefix.
void MarkdownRenderer::flushCodeBlock() {
    ensureBlankLine();
    std::string code = markdown_text::replacingAll(preBuffer, "\r\n", "\n");
    // Only one line feed is removed at each end, the ones next to the tags; further blank lines
    // belong to the code. Line ends were unified first so that a "\r\n" counts as one.
    if (code.starts_with('\n')) code.erase(0, 1);
    if (code.ends_with('\n')) code.pop_back();
    // A run of three backticks in the code could be taken for the closing fence, so the fence is
    // then one longer.
    const std::string fence = code.find("```") != std::string::npos ? "````" : "```";
    emitLine(fence + preLanguage.value_or(""));
    std::size_t start = 0;
    // The loop writes the last piece before it ends, so an empty block still gives one empty line
    // between the fences.
    while (true) {
        const std::size_t lineFeed = code.find('\n', start);
        emitLine(code.substr(start, lineFeed == std::string::npos ? std::string::npos : lineFeed - start));
        if (lineFeed == std::string::npos) break;
        start = lineFeed + 1;
    }
    emitLine(fence);
    ensureBlankLine();
    preBuffer.clear();
    preLanguage.reset();
}

// Frames opened in the cell are closed before its text is read, or their content would be missing
// from it. The cell is then trimmed and added to the current row.
void MarkdownRenderer::finishTableCell() {
    if (!table) return;
    while (inlineStack.size() > table->cellInlineStackBase) closeTopFrame();
    if (!table->currentCell) return;
    // An unescaped "|" would start a new column.
    const std::string cell = markdown_text::replacingAll(*table->currentCell, "|", "\\|");
    table->currentRow.push_back(Text::trimmingSpacesAndNewlines(cell));
    table->currentCell.reset();
}

void MarkdownRenderer::finishTableRow() {
    if (!table) return;
    finishTableCell();
    // Rows without cells are not stored, so flushTable can take the first stored row as the
    // header.
    if (!table->currentRow.empty()) {
        table->rows.push_back(std::move(table->currentRow));
        // A moved-from vector has no guaranteed content; clearing it makes the next row start
        // empty.
        table->currentRow.clear();
    }
}

void MarkdownRenderer::emitTableRow(const std::vector<std::string>& cells) {
    std::string line = "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += " | ";
        line += cells[i];
    }
    line += " |";
    emitLine(line);
}

// Writes the collected table, if there is one, and ends it. The table is reset even when it has no
// rows, so later text no longer goes to a cell.
void MarkdownRenderer::flushTable() {
    if (!table) return;
    finishTableRow();
    const auto rows = std::move(table->rows);
    table.reset();
    if (rows.empty() || rows.front().empty()) return;
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    const auto padRow = [columns](std::vector<std::string> row) {
        // Short rows are filled up with empty cells. With rows of 2 and 3 cells, each written row
        // has 3, and so has the separator.
        row.resize(columns);
        return row;
    };
    emitTableRow(padRow(rows.front()));
    // Markdown needs this separator after the first row, which therefore serves as the header
    // whether its cells were th or td.
    emitTableRow(std::vector<std::string>(columns, "---"));
    for (std::size_t i = 1; i < rows.size(); ++i) emitTableRow(padRow(rows[i]));
    ensureBlankLine();
}

// Returns the output with spaces and tabs cut from line ends, runs of blank lines reduced to one,
// and none at either end: "\na \n\n\nb\n" gives "a\n\nb". The renderer itself is not changed.
std::string MarkdownRenderer::finish() const {
    const std::string text = markdown_text::replacingAll(output, "\r\n", "\n");
    // These are views into `text`, which has to outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const std::string_view view = text;
    while (true) {
        const std::size_t lineFeed = view.find('\n', start);
        std::string_view line =
            view.substr(start, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        lines.push_back(line);
        if (lineFeed == std::string_view::npos) break;
        start = lineFeed + 1;
    }
    std::string result;
    result.reserve(text.size());
    bool pendingEmpty = false;
    bool wroteAny = false;
    for (const auto line : lines) {
        if (line.empty()) {
            // A blank line is only remembered here and written once another line follows. That
            // drops blank lines at the end, and wroteAny drops those at the start.
            pendingEmpty = wroteAny;
            continue;
        }
        if (wroteAny) result += pendingEmpty ? "\n\n" : "\n";
        result.append(line);
        wroteAny = true;
        pendingEmpty = false;
    }
    return result;
}

} // namespace velmora
