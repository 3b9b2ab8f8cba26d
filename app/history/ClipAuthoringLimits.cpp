#include "app/history/ClipAuthoringLimits.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora::ClipAuthoringLimits {

std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = Text::trimmingSpacesAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace velmora::ClipAuthoringLimits
