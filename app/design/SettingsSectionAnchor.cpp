/*
 * Decides when a settings form scrolls and how far. SettingsScrollRequests keeps the last request
 * it was given, so a later call can tell a change from a repeat. The SettingsScrolling functions
 * hold no state: scrollPosition finds the section by title, and revealingRow starts from a
 * section's position and moves down only when the row needs it.
 */
#include "app/design/SettingsSectionAnchor.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <functional>

namespace velmora {

bool SettingsSectionAnchor::operator==(const SettingsSectionAnchor& other) const {
    return title == other.title || Text::canonicallyEquivalent(title, other.title);
}

std::size_t SettingsSectionAnchor::hash() const {
    return std::hash<std::string>{}(Text::normalizedNFC(title));
}

std::optional<SettingsScrollTarget> SettingsScrollRequests::appeared(const std::optional<SettingsScrollTarget>& current) {
    current_ = current;
    return current_;
}

std::optional<SettingsScrollTarget> SettingsScrollRequests::changed(const std::optional<SettingsScrollTarget>& next) {
    // The comparison covers the token, so the same section with a new token scrolls again. A nil
    // request is stored too, so the request before it counts as new when it returns.
    if (next == current_) return std::nullopt;
    current_ = next;
    return current_;
}

namespace SettingsScrolling {

std::optional<int> scrollPosition(const std::vector<SectionPlacement>& sections, const SettingsSectionAnchor& target,
                                  int maximumPosition) {
    for (const auto& section : sections) {
        if (!section.title) continue;
        if (!(SettingsSectionAnchor{*section.title} == target)) continue;
        // The inner max keeps the upper bound from falling below 0, since std::clamp requires
        // ordered bounds.
        return std::clamp(section.top, 0, std::max(maximumPosition, 0));
    }
    return std::nullopt;
}

int revealingRow(int position, int rowTop, int rowBottom, int viewportHeight, int maximumPosition) {
    if (rowBottom <= position + viewportHeight) return position;
    // With position 100 and a viewport of 200, a row at 350 to 380 gives min(180, 350) = 180. A
    // row taller than the viewport stops at its top.
    const int down = std::min(rowBottom - viewportHeight, rowTop);
    return std::clamp(down, position, std::max(maximumPosition, position));
}

} // namespace SettingsScrolling

} // namespace velmora
