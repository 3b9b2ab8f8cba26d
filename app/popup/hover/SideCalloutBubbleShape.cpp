/*
 * Builds the geometry of the card's bubble and shares out height among the card's sections. The
 * outline is one closed path that starts after the top left corner and runs clockwise on the
 * screen, with the arrow spliced into the side it belongs to. The section layout starts from ideal
 * heights and takes away only what exceeds the maximum.
 */
#include "app/popup/hover/SideCalloutBubbleShape.hpp"

#include <algorithm>
#include <set>

namespace velmora {

SideCalloutBubbleShape::Outline SideCalloutBubbleShape::path(const PopupRect& rect) const {
    using Edge = PopupHoverSidePlacement::ArrowEdge;
    Outline outline;
    PopupRect body{{rect.minX() + insetAmount, rect.minY() + insetAmount},
                   {rect.size.width - 2 * insetAmount, rect.size.height - 2 * insetAmount}};
    // The arrow's strip comes off the width on either edge, but only a leading arrow also shifts
    // the body to make space on its left.
    if (arrowEdge == Edge::leading) body.origin.x += arrowLength;
    body.size.width -= arrowLength;
    if (body.size.width <= 0 || body.size.height <= 0) return outline;

    const double r =
        std::max(0.0, std::min(std::min(body.size.width, body.size.height) / 2, cornerRadius - insetAmount));
    outline.isEmpty = false;
    outline.body = body;
    outline.radius = r;
    // Limits for the tip that keep the arrow's base 2 clear of the rounded corners. For a body
    // from 0 to 100 with radius 12 and half base 8, the tip stays between 22 and 78. A body too
    // short for this, where the limits cross, gets no arrow.
    const double lowest = body.minY() + r + arrowHalfBase + 2;
    const double highest = body.maxY() - r - arrowHalfBase - 2;

    auto& e = outline.elements;
    auto move = [&](double x, double y) { e.push_back({Element::Kind::moveTo, {x, y}}); };
    auto line = [&](double x, double y) { e.push_back({Element::Kind::lineTo, {x, y}}); };
    // Angles are in degrees with 90 at the circle's top and 0 at its right, so sweeping -90 takes
    // the first corner from its top point to its right point.
    auto arc = [&](double cx, double cy, double start) {
        e.push_back({Element::Kind::arc, {}, {cx, cy}, r, start, -90});
    };
    const double minX = body.minX(), maxX = body.maxX(), minY = body.minY(), maxY = body.maxY();
    const bool hasArrow = highest >= lowest;
    const double tipY = std::min(std::max(arrowTipOffsetFromTop, lowest), highest);

    move(minX + r, minY);
    line(maxX - r, minY);
    arc(maxX - r, minY + r, 90);
    if (hasArrow && arrowEdge == Edge::trailing) {
        outline.arrow =
            std::array<PopupPoint, 3>{PopupPoint{maxX, tipY - arrowHalfBase}, PopupPoint{maxX + arrowLength, tipY},
                                      PopupPoint{maxX, tipY + arrowHalfBase}};
        for (const auto& point : *outline.arrow) line(point.x, point.y);
    }
    line(maxX, maxY - r);
    arc(maxX - r, maxY - r, 0);
    line(minX + r, maxY);
    arc(minX + r, maxY - r, 270);
    if (hasArrow && arrowEdge == Edge::leading) {
        // The path climbs the left side, so the arrow's points run from bottom to top, the reverse
        // of the trailing case.
        outline.arrow =
            std::array<PopupPoint, 3>{PopupPoint{minX, tipY + arrowHalfBase}, PopupPoint{minX - arrowLength, tipY},
                                      PopupPoint{minX, tipY - arrowHalfBase}};
        for (const auto& point : *outline.arrow) line(point.x, point.y);
    }
    line(minX, minY + r);
    arc(minX + r, minY + r, 180);
    e.push_back({Element::Kind::close});
    return outline;
}

BoundedCardHeightLayout::Result BoundedCardHeightLayout::layout(const std::vector<Section>& sections, double spacing,
                                                                double padding) const {
    Result result;
    result.size.width = width;
    if (sections.empty()) {
        result.size.height = minHeight;
        return result;
    }
    double ideal = 2 * padding + spacing * static_cast<double>(sections.size() - 1);
    for (const auto& section : sections) {
        ideal += section.idealHeight;
        result.heights.push_back(section.idealHeight);
    }
    const double offered = std::min(std::max(ideal, minHeight), maxHeight);
    // Negative when the ideal is below minHeight; the sections are then not stretched, only the
    // total grows.
    double excess = ideal - offered;
    if (excess > 0) {
        std::set<int> priorities;
        for (const auto& section : sections) priorities.insert(section.priority);
        // The set is sorted, so the lowest priority gives way first. With an excess of 60, a
        // section of 100 with minimum 70 gives 30 and the next priority has to find the other 30.
        for (const int priority : priorities) {
            for (std::size_t i = 0; i < sections.size() && excess > 0; ++i) {
                const auto& section = sections[i];
                if (section.priority != priority || section.isFixedHeight) continue;
                const double give = std::min(excess, std::max(0.0, result.heights[i] - section.minimumHeight));
                result.heights[i] -= give;
                excess -= give;
            }
            if (excess <= 0) break;
        }
    }
    double used = 2 * padding + spacing * static_cast<double>(sections.size() - 1);
    for (const double height : result.heights) used += height;
    // Fixed and minimum heights can still add up to more than maxHeight; the size stops there
    // while the listed heights stay as they are.
    result.size.height = std::min(std::max(used, minHeight), maxHeight);
    return result;
}

} // namespace velmora
