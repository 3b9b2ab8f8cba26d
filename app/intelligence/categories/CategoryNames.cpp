/*
 * Judges labels mostly through Text, which does the comparing and trimming; only the slot test is
 * decided here, and it counts bytes, not characters.
 */
#include "app/intelligence/categories/CategoryNames.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

bool CategoryNames::equalIgnoringCase(std::string_view a, std::string_view b) {
    return Text::caseInsensitiveCompare(a, b) == std::weak_ordering::equivalent;
}

bool CategoryNames::fitsLabelSlot(std::string_view label) {
    return !label.empty() && label.size() <= maxLabelBytes && label.find('\0') == std::string_view::npos;
}

std::string CategoryNames::trimmed(std::string_view text) { return Text::trimmingSpacesAndNewlines(text); }

} // namespace velmora
