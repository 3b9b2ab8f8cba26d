#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Character-exact text tests shared by the content classifiers. The needles are
// ASCII; a match only counts where it starts and ends on character (grapheme
// cluster) boundaries, so "\r\n" is never a line feed and "<" followed by a
// combining mark is not "<". Work stays proportional to the bytes looked at.
namespace velmora::ClassifierSupport {

// Whether a character boundary lies at byte `offset` of `text`.
bool isCharacterBoundary(std::string_view text, std::size_t offset);

bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);
// Byte offset of the first character-exact match of `needle`.
std::optional<std::size_t> find(std::string_view text, std::string_view needle);

// The pieces between line feeds, empty pieces left out.
std::vector<std::string_view> nonEmptyLines(std::string_view text);

// Splits at the space character U+0020, runs of spaces counting as one separator, into
// at most maxSplits + 1 pieces; the last piece keeps the rest of the text as it stands.
std::vector<std::string_view> splitAtSpaces(std::string_view text, std::size_t maxSplits);

// Whether the first character is exactly `c` (an ASCII character with nothing combined).
bool firstCharacterIs(std::string_view text, char c);

// Whether `text` is a complete JSON document (RFC 8259).
bool parsesAsJSON(std::string_view text);

} // namespace velmora::ClassifierSupport
