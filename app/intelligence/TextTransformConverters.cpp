/*
 * Answers every query in the negative: the predicates return false and the conversions return
 * nothing, whatever the input, so callers see no text as recognised or convertible.
 */
#include "app/intelligence/TextTransformConverters.hpp"

namespace velmora::TextTransformConverters {

// Placeholders until the converters land.
bool passesFastPrefilter(ExtractionKind, std::string_view) { return false; }
bool looksLikeHTML(std::string_view) { return false; }
std::optional<std::string> decodeHTML(const Bytes&) { return std::nullopt; }
std::optional<std::string> extract(ExtractionKind, std::string_view) { return std::nullopt; }
std::optional<std::string> convertToJSON(std::string_view) { return std::nullopt; }
bool looksLikeTableOrXMLPrefix(std::string_view, bool) { return false; }

} // namespace velmora::TextTransformConverters
