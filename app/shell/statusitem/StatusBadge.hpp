#pragma once

#include <array>
#include <string_view>

namespace velmora {

// What the tray icon's badge reports, in this order.
enum class StatusBadge { none, paused, stalled, degraded, keyUnavailable, copyNotSaved, syncUnhealthy, updateAvailable };

inline constexpr std::array<StatusBadge, 8> allStatusBadges = {
    StatusBadge::none,         StatusBadge::paused,       StatusBadge::stalled,       StatusBadge::degraded,
    StatusBadge::keyUnavailable, StatusBadge::copyNotSaved, StatusBadge::syncUnhealthy, StatusBadge::updateAvailable};

// The images the tray icon shows besides the badge icon, for a moment.
enum class StatusFlash { copySaved, pasteSucceeded, pasteFailed };

// The text a screen reader reads for the icon with this badge.
std::string_view accessibilityDescription(StatusBadge badge);
std::string_view accessibilityDescription(StatusFlash flash);
std::string_view rawValue(StatusBadge badge);

} // namespace velmora
