#pragma once

#include "app/design/VLAnimation.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The scroll identity of a settings section, its title. Titles compare by canonical
// equivalence ("é" precomposed equals "e" + U+0301); case and accents matter.
struct SettingsSectionAnchor {
    std::string title;

    bool operator==(const SettingsSectionAnchor& other) const;
    // Consistent with equality: the hash of the title's canonical (NFC) form.
    std::size_t hash() const;
};

// One scroll request: the section to show and a request number chosen by the publisher, so
// that a repeated request for the same section is a new value.
struct SettingsScrollTarget {
    SettingsSectionAnchor anchor;
    int token = 0;

    bool operator==(const SettingsScrollTarget& other) const = default;
};

// When a form scrolls: on every appearance to the request in force,
// and after that to every request that differs from the previous one. A nil request never
// scrolls; the token takes no part in the scroll itself.
class SettingsScrollRequests {
public:
    // The form came on screen with `current` published: the request to scroll to, if any.
    std::optional<SettingsScrollTarget> appeared(const std::optional<SettingsScrollTarget>& current);
    // The published request became `next`: the request to scroll to, if it is a change and not nil.
    std::optional<SettingsScrollTarget> changed(const std::optional<SettingsScrollTarget>& next);
    const std::optional<SettingsScrollTarget>& current() const { return current_; }

private:
    std::optional<SettingsScrollTarget> current_;
};

namespace SettingsScrolling {
// The scroll's animation: an ease-out of 0.2 s.
inline constexpr EaseOutAnimation animation{0.2};

// One section of a pane as laid out: its title (none: it cannot be scrolled to) and the
// distance of its top edge from the top of the scrolled content.
struct SectionPlacement {
    std::optional<std::string> title;
    int top = 0;
};

// The scroll position that puts the top of the first section whose anchor is `target`'s at the
// top of the visible area, as far as the content allows; none when no section matches (the
// position then stays as it is).
std::optional<int> scrollPosition(const std::vector<SectionPlacement>& sections, const SettingsSectionAnchor& target,
                                  int maximumPosition);
// The position, from the section's `position`, at which the row from `rowTop` to `rowBottom` (in the
// scrolled content) is in the visible area of `viewportHeight`: the section's own when the row is
// in view there; otherwise far enough down to show the row's bottom, never past the row's top
// nor past `maximumPosition`.
int revealingRow(int position, int rowTop, int rowBottom, int viewportHeight, int maximumPosition);
} // namespace SettingsScrolling

} // namespace velmora

template <>
struct std::hash<velmora::SettingsSectionAnchor> {
    std::size_t operator()(const velmora::SettingsSectionAnchor& anchor) const noexcept { return anchor.hash(); }
};
