/*
 * Turns HTML into Markdown by splitting it into tokens, feeding them to a renderer and collecting
 * the finished text.
 */
#include "app/intelligence/transforms/TextTransformHTMLConverter.hpp"

#include "app/intelligence/transforms/HTMLTokenizer.hpp"
#include "app/intelligence/transforms/MarkdownRenderer.hpp"

namespace velmora::TextTransformHTMLConverter {

std::optional<std::string> convert(std::string_view html) {
    if (html.empty()) return std::nullopt;
    // Holds state between render and finish, so each call makes its own.
    MarkdownRenderer renderer;
    renderer.render(HTMLTokenizer::tokenize(html));
    std::string markdown = renderer.finish();
    if (markdown.empty()) return std::nullopt;
    return markdown;
}

} // namespace velmora::TextTransformHTMLConverter
