#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// The popup root's columns: the first column (the list with its search row and
// footer) takes whatever width is left; every further column (a divider, the
// detail pane) keeps exactly its own ideal width, so opening a pane widens the
// window instead of narrowing the list. Coordinates grow downward.
namespace PopupColumnsArrangement {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A column's size for a proposal: no width asks for its ideal width.
using Measure = std::function<Size(std::size_t column, std::optional<double> width, std::optional<double> height)>;

// The size the columns need for a proposal: the further columns' ideal widths plus
// the first column's width for what is left (its ideal width when no width is
// proposed), and the tallest column's height. Zero without columns.
Size sizeThatFits(std::size_t count, std::optional<double> proposedWidth, std::optional<double> proposedHeight,
                  const Measure& measure);

// Each column's frame within `bounds`: the first at the left edge with max(0, bounds
// width − the further columns' widths), the others after it in order at their ideal
// widths (overflowing the right edge when they are wider than the bounds); every
// column vertically centred at the height it takes for the bounds' height.
std::vector<WindowPositioner::Rect> place(std::size_t count, const WindowPositioner::Rect& bounds,
                                          const Measure& measure);

} // namespace PopupColumnsArrangement

} // namespace velmora
