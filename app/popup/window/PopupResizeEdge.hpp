#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <array>
#include <limits>
#include <optional>

namespace velmora {

// The eight places a resize of the borderless popup can start, and the geometry of
// the resize overlay: 14 × 14 corners and 5-wide edge bands along the popup's
// bounds (a corner wins over an edge band). Coordinates grow downward, as the
// window system's do.
enum class PopupResizeEdge { top, bottom, left, right, topLeft, topRight, bottomLeft, bottomRight };

namespace PopupResizeGeometry {

using Point = WindowPositioner::Point;
using Rect = WindowPositioner::Rect;

inline constexpr double cornerSize = 14;
inline constexpr double edgeBand = 5;
inline constexpr std::array<PopupResizeEdge, 8> allEdges{
    PopupResizeEdge::top,     PopupResizeEdge::bottom,   PopupResizeEdge::left,       PopupResizeEdge::right,
    PopupResizeEdge::topLeft, PopupResizeEdge::topRight, PopupResizeEdge::bottomLeft, PopupResizeEdge::bottomRight};

// The edge or corner under `point` (in coordinates of bounds with origin zero and the
// given size); none inside the margins' interior or outside the bounds.
std::optional<PopupResizeEdge> edgeAt(Point point, double width, double height);

struct Limits {
    double minWidth = 0;
    double minHeight = 0;
    // The visible frame of the window's screen; unlimited without a screen.
    double maxWidth = std::numeric_limits<double>::max();
    double maxHeight = std::numeric_limits<double>::max();
};

// The window frame after the pointer moved by (dx, dy) since a resize started on `edge`
// with the frame `start`. A changed side is raised to the minimum and then lowered to
// the maximum (the maximum wins a conflict); the opposite edge never moves. The
// position is not kept on screen.
Rect resized(PopupResizeEdge edge, const Rect& start, double dx, double dy, const Limits& limits);

} // namespace PopupResizeGeometry

} // namespace velmora
