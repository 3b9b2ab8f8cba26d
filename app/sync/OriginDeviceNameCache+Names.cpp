/*
 * Turns device names and ids from outside into the forms the cache stores and compares. A name is
 * cleaned one code point at a time and then capped in bytes, while an id is normalized and
 * lower-cased into a map key. No function here touches the cache's state or locks, so they can be
 * called with or without a lock held.
 */
#include "app/sync/OriginDeviceNameCache.hpp"

#include "app/model/PaddedOriginDeviceID.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>

namespace velmora {

namespace {

// Controls (Cc, Cf), the bidirectional embeddings, overrides and isolates, and
// the zero-width and direction marks: never part of a shown name.
bool isDroppedFromDeviceName(char32_t c) {
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
    if ((c >= 0x200B && c <= 0x200F) || c == 0xFEFF) return true;
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

} // namespace

std::optional<std::string> OriginDeviceNameCache::sanitizedDeviceName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const std::string_view text = *name;
    std::string result;
    bool spaceDue = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t c = Text::nextCodePoint(text, offset);
        // Tested before the drop below because a newline is a control character too: "Mac\nmini"
        // becomes "Mac mini", not "Macmini".
        if (Text::isSpaceOrNewline(c)) {
            if (!result.empty()) spaceDue = true;
            continue;
        }
        if (isDroppedFromDeviceName(c)) continue;
        // Written only once another kept character follows, so trailing white space leaves nothing
        // behind.
        if (spaceDue) {
            result += ' ';
            spaceDue = false;
        }
        Text::appendCodePoint(result, c);
    }
    if (result.empty()) return std::nullopt;
    return cappedUTF8String(result, maxNameBytes);
}

std::optional<std::string> OriginDeviceNameCache::cappedUTF8String(const std::string& text, int maxBytes) {
    if (maxBytes <= 0) return std::nullopt;
    const auto limit = static_cast<std::size_t>(maxBytes);
    if (text.size() <= limit) return text;
    std::string kept;
    for (const std::string_view character : Text::characters(text)) {
        if (kept.size() + character.size() > limit) break;
        kept.append(character);
    }
    // The cut can fall just after an inner space: "Mac mini" capped at 4 bytes keeps "Mac " and
    // returns "Mac".
    std::string trimmed = Text::trimmingSpaces(kept);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> OriginDeviceNameCache::deviceKey(const std::optional<std::string>& id) {
    const auto normalized = PaddedOriginDeviceID::normalize(id);
    if (!normalized) return std::nullopt;
    return Text::lowercased(*normalized);
}

} // namespace velmora
