#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The converters behind the text transforms: HTML detection and decoding, data
// extraction, and tables and XML to JSON. Pure functions; any thread.
namespace TextTransformConverters {

enum class ExtractionKind { links, emailAddresses, phoneNumbers, dates, postalAddresses };

// The cheap test that must pass before the detector runs.
bool passesFastPrefilter(ExtractionKind kind, std::string_view text);

// Whether the text is HTML worth converting: the first readable tag decides.
bool looksLikeHTML(std::string_view text);
// Stored HTML bytes as text: byte-order marks, UTF-8, UTF-16, detected
// charsets, and ISO 8859-1 as the last resort. Nothing only for empty input.
std::optional<std::string> decodeHTML(const Bytes& data);
// The distinct findings of the kind, one per line, in order of first occurrence.
std::optional<std::string> extract(ExtractionKind kind, std::string_view text);

// A delimited table (tab or comma, with a header row) as a JSON array of
// objects, or an XML document as a JSON object; pretty-printed, sorted keys.
std::optional<std::string> convertToJSON(std::string_view text);
// Whether Convert to JSON is worth offering for a text that is the beginning
// (truncated) or the whole of a clip.
bool looksLikeTableOrXMLPrefix(std::string_view text, bool isTruncated);

} // namespace TextTransformConverters

} // namespace velmora
