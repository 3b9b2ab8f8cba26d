#pragma once

#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "app/popup/linkpreview/LinkHoverCardModel.hpp"
#include "platform/foundation/Dates.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A row's frame in the popup's hover space (points from the popup's top-left corner).
struct PopupHoverRowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const PopupHoverRowFrame&) const = default;
};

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

// What a hovered row reports for its hover card. Two reports are the same
// card only when every field is equal, the row's frame included.
struct PopupHoverPreviewPayload {
    enum class Kind { image, link, clip };
    // What the card shows: the image object of an image card, otherwise the
    // link's address or the clip's shown text (bounded), with the card built
    // from it: the link card, or the clip card (compared by value).
    struct Content {
        Kind kind = Kind::clip;
        std::shared_ptr<const void> image;
        std::string text;
        std::optional<LinkHoverCardModel> linkCard{};
        std::shared_ptr<const ClipHoverCardModel> clipCard{};
        bool operator==(const Content& other) const {
            if (kind != other.kind || image != other.image || text != other.text || linkCard != other.linkCard) {
                return false;
            }
            if (!clipCard || !other.clipCard) return clipCard == other.clipCard;
            return *clipCard == *other.clipCard;
        }
    };

    std::string itemID;
    Content content;
    PopupHoverRowFrame rowFrame;
    std::optional<HoverCardMetadata> metadata;

    bool operator==(const PopupHoverPreviewPayload&) const = default;

    // The card's identity: the image object for an image card, the clip's id otherwise.
    PopupHoverIdentity identity() const {
        if (content.kind == Kind::image) return {std::string(), content.image.get()};
        return {itemID, nullptr};
    }
    static std::optional<PopupHoverIdentity> identityOf(
        const std::optional<PopupHoverPreviewPayload>& payload) {
        if (!payload) return std::nullopt;
        return payload->identity();
    }
};

} // namespace velmora
