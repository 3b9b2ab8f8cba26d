#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <string>
#include <vector>

namespace velmora {

// The texts of a hover card's details section and action bar.
struct HoverCardDetailsModel {
    static constexpr const char* identifierPrefix = "vavidiruz-popup.hover-preview";

    struct Row {
        enum class Kind { copyLine, size, pasteCount, note };
        Kind kind = Kind::copyLine;
        std::string text{};
        std::string accessibleLabel{};
        bool operator==(const Row&) const = default;
    };
    struct Button {
        std::string label{};
        std::string symbol{};
        std::string identifier{};
        bool operator==(const Button&) const = default;
    };

    // When it was copied, on which device and from which application:
    // "Dec 17, 2026, 9:41 AM on Laptop · Editor".
    static std::string copyLine(const HoverCardMetadata& metadata);
    static std::vector<Row> rows(const HoverCardMetadata& metadata);
    static Button button(const HoverCardAction& action);
    // The first two of the clip's actions, in order.
    static std::vector<HoverCardAction> shownActions(const HoverCardMetadata& metadata);
    static Button detailsButton();
};

} // namespace velmora
