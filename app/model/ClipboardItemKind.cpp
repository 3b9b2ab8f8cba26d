/*
 * Maps the two clip kinds to their stored words and back; matching is exact, so "Authored" or an
 * empty text gives nullopt, not a default.
 */
#include "app/model/ClipboardItemKind.hpp"

namespace velmora {

std::string_view rawValue(ClipboardItemKind kind) {
    return kind == ClipboardItemKind::authored ? "authored" : "captured";
}

template <>
std::optional<ClipboardItemKind> fromRawValue<ClipboardItemKind>(std::string_view raw) {
    if (raw == "captured") {
        return ClipboardItemKind::captured;
    }
    if (raw == "authored") {
        return ClipboardItemKind::authored;
    }
    return std::nullopt;
}

} // namespace velmora
