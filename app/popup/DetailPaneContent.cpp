/*
 * Picks the kind of content the detail pane draws for a clip and derives its last edit line and
 * its word and line counts. The clip's stored content types are asked before its text is guessed
 * at, and the first test that holds decides. The counts read a bounded prefix and report when text
 * remains beyond it. Nothing here keeps state, so calls may come in any order.
 */
#include "app/popup/DetailPaneContent.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

// A colour is at most seven visible ASCII characters; a text with more is no colour, and
// a long one is not trimmed and matched whole at every render.
bool panelMayBeHexColor(std::string_view text) {
    // White space, control bytes and non-ASCII bytes are not counted, so a padded "#A1B2C3"
    // (seven) passes while an eighth visible character ends the scan. Passing only means the full
    // test is worth running; an empty text passes too.
    int visible = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && byte > 0x20 && byte != 0x7f && ++visible > 7) return false;
    }
    return true;
}

// How much of a text the code test reads.
constexpr std::size_t panelCodeProbeLength = 5000;

bool panelStartsWithCaseless(std::string_view text, std::string_view prefix) {
    // Only `text` is folded, so `prefix` must already be lower case.
    if (text.size() < prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(text[index])));
        if (lower != prefix[index]) return false;
    }
    return true;
}

// The first `length` bytes of a text, never cutting a UTF-8 sequence in two.
std::string_view panelUTF8Prefix(std::string_view text, std::size_t length) {
    if (text.size() <= length) return text;
    // `text[end]` is the first byte left out. With a limit of 5000 and a two-byte character at
    // 4999 and 5000, the cut steps back to 4999.
    std::size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

} // namespace

DetailPaneContent::ContentKind DetailPaneContent::contentKind(const VelmoraItem& item, std::string_view content) {
    if (item.contentTypes.contains(ClipboardContentType::image)) return ContentKind::image;
    if (item.contentTypes.contains(ClipboardContentType::file)) return ContentKind::file;
    if (panelMayBeHexColor(content) && SmartContentTypeDetector::isHexColor(content)) return ContentKind::color;
    if (item.contentTypes.contains(ClipboardContentType::url) || panelStartsWithCaseless(content, "http://") ||
        panelStartsWithCaseless(content, "https://")) {
        return ContentKind::url;
    }
    // Only the first byte is looked at, so leading white space rules JSON out.
    if (!content.empty() && (content.front() == '{' || content.front() == '[')) return ContentKind::json;
    if (ContentClassifier::isCode(panelUTF8Prefix(content, panelCodeProbeLength))) return ContentKind::code;
    return ContentKind::text;
}

std::optional<DetailPaneContent::EditLine> DetailPaneContent::editLine(const VelmoraItem& item) {
    if (!item.edit) return std::nullopt;
    return EditLine{std::string(item.edit->detailLabel()), item.edit->adoptedAt.value_or(item.edit->editedAt)};
}

DetailPaneContent::BoundedCount DetailPaneContent::wordCount(std::string_view text, std::optional<std::size_t> limit) {
    const std::size_t readable = std::min(text.size(), limit.value_or(defaultCountLimit));
    BoundedCount result;
    // Starting as if after a separator lets a word at the very first byte count.
    bool afterSeparator = true;
    for (std::size_t index = 0; index < readable; ++index) {
        const char byte = text[index];
        const bool separator = byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ';
        if (!separator && afterSeparator) ++result.count;
        afterSeparator = separator;
    }
    result.isCapped = text.size() > readable;
    return result;
}

DetailPaneContent::BoundedCount DetailPaneContent::lineCount(std::string_view text, std::optional<std::size_t> limit) {
    const std::size_t readable = std::min(text.size(), limit.value_or(defaultCountLimit));
    const std::string_view read = text.substr(0, readable);
    BoundedCount result;
    // An empty text has one line, and "a\nb\n" has three; CR LF counts once through its LF.
    result.count = 1 + static_cast<std::int64_t>(std::count(read.begin(), read.end(), '\n'));
    result.isCapped = text.size() > readable;
    return result;
}

} // namespace velmora
