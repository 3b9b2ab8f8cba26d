#pragma once

#include "app/popup/HoverCardMetadata.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"
#include "app/popup/linkpreview/LinkHoverCardModel.hpp"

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

// What the hover cards share with the rows.
struct PopupHoverPreview {
    // The name of the popup's content coordinate space the rows measure in.
    static constexpr const char* coordinateSpace = "vx.popup.hoverPreview";
    // Set by the hover-card controller while a card is shown or lingers after
    // the pointer left its row: the next row then waits only briefly.
    static inline bool isQuickReshowActive = false;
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
