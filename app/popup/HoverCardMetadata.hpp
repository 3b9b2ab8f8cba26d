#pragma once

#include "app/popup/PopupGeometry.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// An action a hover card offers. The pin action carries the clip's pinned state.
struct HoverCardAction {
    enum class Kind { togglePin, edit, openLink, quickLook, showInFinder, copy };
    Kind kind = Kind::copy;
    bool isPinned = false;
    bool operator==(const HoverCardAction&) const = default;
};

// The details under a hover card.
struct HoverCardMetadata {
    Date copiedAt;
    std::optional<std::string> sourceAppName;
    std::optional<std::string> originDeviceName;
    std::int64_t accessCount = 0;
    std::optional<std::string> note;
    std::optional<PopupSize> imagePixelSize;
    bool isPinned = false;
    std::vector<HoverCardAction> kindActions;
    std::vector<std::string> fileURLs;
    std::optional<std::string> linkURLString;
    bool operator==(const HoverCardMetadata&) const = default;
};

} // namespace velmora
