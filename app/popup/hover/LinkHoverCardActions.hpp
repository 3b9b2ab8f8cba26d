#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <functional>
#include <string>

namespace velmora {

class UserDefaults;

// What the hover card's controls call: its panel lives apart from the popup,
// so the card cannot reach the popup itself. Every callback left empty does
// nothing. Called on the main thread.
struct LinkHoverCardActions {
    std::function<void(const std::string& address)> openLink{};
    std::function<void()> loadDetails{};
    std::function<void(const HoverCardAction& action, const std::string& itemID)> performAction{};
    std::function<void(const std::string& itemID)> showDetails{};
    // Read to decide whether "Load details" is offered; none: never offered.
    const UserDefaults* defaults = nullptr;

    void open(const std::string& address) const {
        if (openLink) openLink(address);
    }
    void load() const {
        if (loadDetails) loadDetails();
    }
    void perform(const HoverCardAction& action, const std::string& itemID) const {
        if (performAction) performAction(action, itemID);
    }
    void show(const std::string& itemID) const {
        if (showDetails) showDetails(itemID);
    }
};

} // namespace velmora
