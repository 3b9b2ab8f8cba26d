#pragma once

#include "app/intelligence/transforms/HTMLTokenizer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Writes Markdown from HTML tokens in one pass. Inline elements collect their
// text in frames and are wrapped when they close; lists, one table, one
// preformatted block and blockquotes are tracked alongside. Unknown tags are
// passed over and their text flows on. One renderer per conversion.
class MarkdownRenderer {
public:
    // Nesting beyond these depths is flattened: deeper inline elements, lists
    // and blockquotes add no frame, indent or prefix of their own. Each open
    // frame copies its text once when it closes, and each list level indents
    // every item, so without a bound hostile input could make the work or the
    // output grow with the square of its size. Real documents stay far below.
    static constexpr std::size_t maxInlineDepth = 32;
    static constexpr int maxListDepth = 16;
    static constexpr int maxBlockquoteDepth = 16;

    void render(const std::vector<HTMLToken>& tokens);
    // The Markdown with trailing spaces removed and empty lines collapsed.
    std::string finish() const;

private:
    struct InlineKind {
        enum class Tag { link, heading, bold, italic, strike, code };
        Tag tag = Tag::bold;
        std::string href;
        int level = 0;
    };
    struct InlineFrame {
        InlineKind kind;
        std::string buffer;
    };
    struct ListKind {
        bool ordered = false;
        long long nextIndex = 1;
    };
    struct TableCollector {
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> currentRow;
        std::optional<std::string> currentCell;
        std::size_t cellInlineStackBase = 0;
    };
    using Attributes = std::map<std::string, std::string>;

    void renderStartTag(const HTMLToken::StartTag& tag);
    void renderEndTag(const std::string& name);
    void emitText(std::string text);
    void closeTopFrame();
    void emitLine(const std::string& line);
    void ensureBlankLine();
    void appendLineFeedUnlessAtLineStart();
    void appendBlockquotePrefix();
    bool isAtBlockStart() const;
    bool parentAtWhitespaceBoundary(std::size_t topIndex, bool inCell, std::size_t cellBase) const;
    bool handleInlineStartTag(const std::string& name, const Attributes& attrs, bool selfClosing);
    bool handleListOrTableStartTag(const std::string& name, const Attributes& attrs);
    void handleBlockStartTag(const std::string& name, const Attributes& attrs, bool selfClosing);
    void popInlineMatching(const std::string& name);
    void handleBlockEndTag(const std::string& name);
    void startListItem();
    void finishTableCell();
    void finishTableRow();
    void flushTable();
    void emitTableRow(const std::vector<std::string>& cells);
    void flushCodeBlock();
    void emitImage(const std::string& src, const std::string& alt);
    static std::string formatInline(InlineFrame frame);

    std::string output;
    std::vector<InlineFrame> inlineStack;
    std::vector<ListKind> listStack;
    int preDepth = 0;
    std::optional<std::string> preLanguage;
    std::string preBuffer;
    int blockquoteDepth = 0;
    std::optional<TableCollector> table;
    // Lists and blockquotes opened beyond the depth limits, still to be closed.
    int flattenedLists = 0;
    int flattenedBlockquotes = 0;
};

} // namespace velmora
