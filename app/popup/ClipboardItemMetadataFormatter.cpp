/*
 * Turns optional clip details into display text, passing each value through one trimming helper
 * first so that absent and blank input take the same fallback.
 */
#include "app/popup/ClipboardItemMetadataFormatter.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// Folds "no value" and "nothing but white space" into nullopt, so callers need a single test; a
// value of two spaces comes back absent.
std::optional<std::string> metadataFormatterTrimmed(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

constexpr std::size_t shortHashLength = 12;

} // namespace

namespace ClipboardItemMetadataFormatter {

std::string source(const std::optional<std::string>& application, const std::optional<std::string>& bundleIdentifier) {
    const auto name = metadataFormatterTrimmed(application);
    const auto identifier = metadataFormatterTrimmed(bundleIdentifier);
    if (name && identifier) return *name + " (" + *identifier + ")";
    if (name) return *name;
    if (identifier) return *identifier;
    return "Unknown source";
}

std::string shortHash(const std::optional<std::string>& hash) {
    const auto trimmed = metadataFormatterTrimmed(hash);
    if (!trimmed) return "\u2014";
    if (Text::characterCount(*trimmed) <= shortHashLength) return *trimmed;
    // The ellipsis comes on top of the 12 characters, so a 13-character checksum is still 13
    // characters long when shortened, with its last one replaced.
    return Text::prefix(*trimmed, shortHashLength) + "\u2026";
}

} // namespace ClipboardItemMetadataFormatter

} // namespace velmora
