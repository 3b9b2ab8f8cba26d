#include "app/intelligence/TextTransformHTMLConverter.hpp"

namespace velmora::TextTransformHTMLConverter {

// Placeholder until the renderer lands.
std::optional<std::string> convert(std::string_view) { return std::nullopt; }

} // namespace velmora::TextTransformHTMLConverter
