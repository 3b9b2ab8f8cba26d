#pragma once

#include "app/collaboration/PinboardBrowserSheet.hpp"

#include <array>
#include <string>

namespace velmora {

// The browser's detail column while no pinboard is selected.
struct PinboardWelcomeContent {
    // A tile of the welcome view's grid.
    struct FeatureHighlight {
        std::string icon;
        std::string title;
        std::string description;
        bool operator==(const FeatureHighlight&) const = default;
    };
    // A button and the sheet it opens.
    struct Button {
        std::string title;
        std::string symbol;
        PinboardBrowserSheet opens = PinboardBrowserSheet::createPinboard;
        bool prominent = false;
        bool operator==(const Button&) const = default;
    };

    std::string symbol;
    std::string title;
    std::string subtitle;
    std::string prompt;
    std::array<Button, 2> buttons;
    std::array<FeatureHighlight, 3> highlights;

    static PinboardWelcomeContent make();
};

} // namespace velmora
