#pragma once

#include "app/popup/PopupGeometry.hpp"
#include "app/popup/hover/PopupHoverSidePlacement.hpp"

#include <array>
#include <optional>
#include <vector>

namespace velmora {

// The hover card's outline: a rounded rectangle with a triangular arrow on
// one side pointing back at the hovered row. Drawing coordinates: origin at
// the top-left, y growing downwards.
struct SideCalloutBubbleShape {
    PopupHoverSidePlacement::ArrowEdge arrowEdge = PopupHoverSidePlacement::ArrowEdge::leading;
    double arrowTipOffsetFromTop = 0;
    double cornerRadius = 14;
    double arrowLength = 10;
    double arrowHalfBase = 8;
    double insetAmount = 0;

    // One step of the outline. Arcs are quarter circles: angles in degrees,
    // 0 at three o'clock and counting anticlockwise on the screen.
    struct Element {
        enum class Kind { moveTo, lineTo, arc, close };
        Kind kind = Kind::moveTo;
        PopupPoint point{};
        PopupPoint center{};
        double radius = 0;
        double startAngle = 0;
        double sweepAngle = 0;
        bool operator==(const Element&) const = default;
    };

    struct Outline {
        bool isEmpty = true;
        // The rounded body, without the arrow's strip.
        PopupRect body{};
        double radius = 0;
        // Base start, tip and base end; none when the body is too short.
        std::optional<std::array<PopupPoint, 3>> arrow{};
        std::vector<Element> elements{};
        bool operator==(const Outline&) const = default;
    };

    SideCalloutBubbleShape inset(double amount) const {
        SideCalloutBubbleShape copy = *this;
        copy.insetAmount += amount;
        return copy;
    }
    Outline path(const PopupRect& rect) const;

    bool operator==(const SideCalloutBubbleShape&) const = default;
};

// The height of a card column: the ideal height of its content clamped
// between a lower and an upper bound. When the content is taller than the
// bound, sections of the lowest layout priority give up their room first;
// sections of fixed height never shrink.
struct BoundedCardHeightLayout {
    double width = 0;
    double minHeight = 52;
    double maxHeight = 300;

    struct Section {
        double idealHeight = 0;
        // The least a shrinkable section keeps (one line of text, say).
        double minimumHeight = 0;
        int priority = 0;
        bool isFixedHeight = false;
        bool operator==(const Section&) const = default;
    };
    struct Result {
        PopupSize size{};
        std::vector<double> heights{};
        bool operator==(const Result&) const = default;
    };

    // `spacing` lies between sections and `padding` around them all.
    Result layout(const std::vector<Section>& sections, double spacing, double padding) const;
};

} // namespace velmora
