/*
 * Lays out the columns by measuring those after the first at their ideal widths, then offering the
 * first column the remainder, never below zero. Sizing and placing share the same two helpers, so
 * both derive the remainder in the same way.
 */
#include "app/popup/window/PopupColumnsArrangement.hpp"

#include <algorithm>

namespace velmora::PopupColumnsArrangement {

namespace {

// Entry i of the result belongs to column i + 1; for a count of 0 or 1 it is empty.
std::vector<Size> columnsTrailingSizes(std::size_t count, std::optional<double> height, const Measure& measure) {
    std::vector<Size> sizes;
    for (std::size_t column = 1; column < count; ++column) sizes.push_back(measure(column, std::nullopt, height));
    return sizes;
}

double columnsTotalWidth(const std::vector<Size>& sizes) {
    double sum = 0;
    for (const Size& size : sizes) sum += size.width;
    return sum;
}

} // namespace

Size sizeThatFits(std::size_t count, std::optional<double> proposedWidth, std::optional<double> proposedHeight,
                  const Measure& measure) {
    if (count == 0) return {};
    const auto trailing = columnsTrailingSizes(count, proposedHeight, measure);
    const double trailingWidth = columnsTotalWidth(trailing);
    std::optional<double> firstWidth;
    if (proposedWidth) firstWidth = std::max(0.0, *proposedWidth - trailingWidth);
    const Size first = measure(0, firstWidth, proposedHeight);
    double height = first.height;
    for (const Size& size : trailing) height = std::max(height, size.height);
    // Uses the width the first column reports, not the one it was offered, so the total can exceed
    // the proposal.
    return {trailingWidth + first.width, height};
}

std::vector<WindowPositioner::Rect> place(std::size_t count, const WindowPositioner::Rect& bounds,
                                          const Measure& measure) {
    std::vector<WindowPositioner::Rect> frames;
    if (count == 0) return frames;
    const auto trailing = columnsTrailingSizes(count, bounds.height, measure);
    const double firstWidth = std::max(0.0, bounds.width - columnsTotalWidth(trailing));
    const double midY = bounds.y + bounds.height / 2;
    const Size first = measure(0, firstWidth, bounds.height);
    // Here the frame takes the offered width and only the height comes from the measurement. With
    // bounds 300 wide and 366 of further columns, the first gets 0 and the others run 66 past the
    // right edge.
    frames.push_back({bounds.x, midY - first.height / 2, firstWidth, first.height});
    double x = bounds.x + firstWidth;
    for (const Size& size : trailing) {
        frames.push_back({x, midY - size.height / 2, size.width, size.height});
        x += size.width;
    }
    return frames;
}

} // namespace velmora::PopupColumnsArrangement
