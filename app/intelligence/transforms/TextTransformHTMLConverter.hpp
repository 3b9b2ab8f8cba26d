#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// "Convert to Markdown": HTML in, Markdown out, in one pass over the tokens.
namespace TextTransformHTMLConverter {

// Nothing for empty input or empty output.
std::optional<std::string> convert(std::string_view html);

} // namespace TextTransformHTMLConverter

} // namespace velmora
