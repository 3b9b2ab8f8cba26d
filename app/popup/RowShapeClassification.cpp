/*
 * Decides how a popup row previews a clip, trying tests in a fixed order where the first match
 * wins. Except for images, classifyContent first reduces the content to shownText and runs each
 * text test on that trimmed, bounded copy, which then becomes the row's text.
 */
#include "app/popup/RowShapeClassification.hpp"

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora::RowShapeClassification {

namespace {

// Byte offset of the first code point of `text` at or after `from` that is not white space
// or a newline; the text's size when there is none.
std::size_t firstVisibleOffset(std::string_view text, std::size_t from) {
    // Decoding moves next past the character while offset stays at its first byte, so the returned
    // position still includes the visible character.
    std::size_t offset = from;
    while (offset < text.size()) {
        std::size_t next = offset;
        if (!Text::isSpaceOrNewline(Text::nextCodePoint(text, next))) return offset;
        offset = next;
    }
    return text.size();
}

PopupRowShape shapeOf(PopupRowShape::Kind kind, std::string text, std::string detail = {},
                      std::optional<RGBAColor> color = std::nullopt) {
    return PopupRowShape{kind, std::move(text), std::move(detail), color};
}

} // namespace

std::string shownText(std::string_view content) {
    const std::string_view rest = content.substr(firstVisibleOffset(content, 0));
    // The cut is a leading piece of rest, so its byte length is also the offset where the
    // remainder starts. With 4999 letters, a space and an "x", the 5000-character cut keeps its
    // final space; with only spaces after the letters, the result is the 4999 letters.
    std::string cut = Text::prefix(rest, shownCharacterLimit);
    // Text goes on past the cut: the cut stands as it is, even when it ends in a space.
    if (firstVisibleOffset(rest, cut.size()) < rest.size()) return cut;
    // Only white space follows (or nothing): trim the end.
    return Text::trimmingSpacesAndNewlines(cut);
}

std::optional<RGBAColor> hexColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') return RGBAColor::fromHex(text);
    std::string prefixed;
    prefixed.reserve(text.size() + 1);
    prefixed += '#';
    prefixed += text;
    return RGBAColor::fromHex(prefixed);
}

bool isWebLinkText(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

// "/a/b.tar.gz/" loses its last slash, gives the name "b.tar.gz" and returns "gz". A lone "/" is
// kept by the loop and leaves an empty name, hence an empty extension.
std::string pathExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot + 1));
}

PopupRowShape classifyContent(const ClipboardContentTypeSet& contentTypes, std::string_view content) {
    using Kind = PopupRowShape::Kind;
    if (contentTypes.contains(ClipboardContentType::image)) return shapeOf(Kind::image, {});
    std::string text = shownText(content);
    if (SmartContentTypeDetector::isHexColor(text)) {
        // Computed before the call because text is moved into the shape there; language and
        // extension below are taken early for the same reason. Since "#" is optional, "123456"
        // already counts as a colour here.
        std::optional<RGBAColor> color = hexColor(text);
        return shapeOf(Kind::color, std::move(text), {}, color);
    }
    if (isWebLinkText(text)) return shapeOf(Kind::url, std::move(text));
    if (ContentClassifier::isCode(text)) {
        std::string language = CodeLanguageDetector::detectLanguage(text);
        return shapeOf(Kind::code, std::move(text), std::move(language));
    }
    // Just the opening bracket is tested, as the closing one may lie beyond the cut of a long
    // document.
    if (text.starts_with('{') || text.starts_with('[')) return shapeOf(Kind::json, std::move(text));
    if (contentTypes.contains(ClipboardContentType::file)) {
        std::string extension = pathExtension(text);
        return shapeOf(Kind::file, std::move(text), std::move(extension));
    }
    return shapeOf(Kind::plain, std::move(text));
}

} // namespace velmora::RowShapeClassification
