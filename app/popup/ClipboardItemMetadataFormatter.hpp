#pragma once

#include <optional>
#include <string>

namespace velmora {

// The source and checksum texts of a clip's details.
namespace ClipboardItemMetadataFormatter {

// "Name (identifier)", or whichever of the two is given, or "Unknown source".
// Both are trimmed of white space and line breaks; an empty value counts as absent.
std::string source(const std::optional<std::string>& application, const std::optional<std::string>& bundleIdentifier);

// The trimmed checksum when it has at most 12 characters, else its first 12
// followed by "…"; "—" when there is none.
std::string shortHash(const std::optional<std::string>& hash);

} // namespace ClipboardItemMetadataFormatter

} // namespace velmora
