#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The panel beside the popup that shows a hovered row's card. The popup hands
// it the current payload and whether the card is held back; the panel reports
// the identity of the card it shows (none for none).
class PopupHoverSidePanelController {
public:
    using IdentityChange = std::function<void(std::optional<PopupHoverIdentity>)>;
    virtual ~PopupHoverSidePanelController() = default;

    virtual void update(const std::optional<PopupHoverPreviewPayload>& payload, bool isSuppressed,
                        IdentityChange onActiveIdentityChange) = 0;
    // Hides the card at once and forgets it.
    virtual void hideImmediately() = 0;

    // Set by the popup: open a web address; open a clip's details; carry out
    // one of the card's actions on a clip.
    std::function<void(const std::string& url)> openLink;
    std::function<void(const std::string& itemID)> onShowDetails;
    std::function<void(const HoverCardAction& action, const std::string& itemID)> onAction;
};

// The right-click menu's panels beside the popup.
class PopupContextMenuPanelController {
public:
    virtual ~PopupContextMenuPanelController() = default;
    virtual void hideImmediately() = 0;
};

// Stands in until the card panel exists: shows no card, says so once in the
// log, and reports that no card is shown.
class UnavailablePopupHoverSidePanel final : public PopupHoverSidePanelController {
public:
    void update(const std::optional<PopupHoverPreviewPayload>& payload, bool isSuppressed,
                IdentityChange onActiveIdentityChange) override;
    void hideImmediately() override {}

private:
    bool refusalLogged_ = false;
};

} // namespace velmora
