#pragma once

#include "app/popup/PopupGeometry.hpp"

#include <optional>

namespace velmora {

// Places the right-click menu's card inside the popup, beside the point it
// was asked for: to the right of and below the anchor when it fits, flipped
// to the other side when not, always 8 points from the edges. A card too
// wide for either side keeps its width and is pushed against a margin; a
// card too tall for either side is cut to the larger room and scrolls.
// Coordinates grow rightwards and downwards.
struct PopupMenuPlacementLayout {
    static constexpr double margin = 8;
    // Taken for a dimension the container leaves open.
    static constexpr double unspecifiedLength = 10;

    // Where the menu should start, relative to the bounds' origin.
    PopupPoint anchor;
    // The card's natural size.
    PopupSize menuSize;

    // The size the layout takes of what it is offered (10 for an open dimension).
    static PopupSize sizeThatFits(std::optional<double> proposedWidth, std::optional<double> proposedHeight);
    // The card's frame inside `bounds`.
    PopupRect place(const PopupRect& bounds) const;
};

// The right-click menu drawn as two windows beside the popup: where the root
// panel and the submenu panel go on the screen, by the same side, flip,
// shrink and margin rules, against the screen's visible area. Screen
// coordinates grow rightwards and downwards.
namespace PopupContextMenuPanelPlacement {

inline constexpr double margin = 8;
// The gap between the root panel and its submenu.
inline constexpr double submenuGap = 4;
// How far the submenu's top sits above the top of its row.
inline constexpr double submenuLift = 5;

struct RootFrame {
    PopupRect frame;
    // The side of the anchor the panel opened to.
    bool opensRight = true;
    bool operator==(const RootFrame&) const = default;
};

// The root panel for a card of `natural` size asked for at `anchor`.
RootFrame root(const PopupRect& visibleFrame, PopupPoint anchor, PopupSize natural);

// The submenu panel beside `root`, `wantedHeight` tall, whose top lines up
// with the row `rowOffset` below the root's top edge.
PopupRect submenu(const PopupRect& visibleFrame, const RootFrame& root, double width, double wantedHeight,
                  double rowOffset);

} // namespace PopupContextMenuPanelPlacement

} // namespace velmora
