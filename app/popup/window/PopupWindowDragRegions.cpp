/*
 * Decides whether a press may move the window, then follows that press until release. The regions
 * query their area callbacks at each test, so views that move need no new registration. The
 * session keeps the press point and window origin together; a drag without a press yields nothing.
 */
#include "app/popup/window/PopupWindowDragRegions.hpp"

#include "app/popup/window/PopupResizeEdge.hpp"

#include <cmath>

namespace velmora {

namespace {

template <typename Areas>
bool dragAnyAreaContains(const Areas& areas, WindowPositioner::Point point) {
    for (const auto& [key, area] : areas) {
        // Calling an empty std::function would throw.
        if (!area) continue;
        const auto rect = area();
        if (rect && rect->contains(point)) return true;
    }
    return false;
}

} // namespace

void PopupWindowDragRegions::registerBand(BandKey key, Area area) { bands_[key] = std::move(area); }

void PopupWindowDragRegions::registerExclusion(ExclusionKey key, Area area) { exclusions_[key] = std::move(area); }

bool PopupWindowDragRegions::isDraggable(Point point) const {
    return dragAnyAreaContains(bands_, point) && !dragAnyAreaContains(exclusions_, point);
}

bool PopupWindowDragRegions::claimsPress(Point point, double windowWidth, double windowHeight, bool enabled) const {
    if (!enabled) return false;
    const bool insideWindow = point.x >= 0 && point.y >= 0 && point.x < windowWidth && point.y < windowHeight;
    // Resize margins take precedence over a band that reaches the window's edge.
    if (insideWindow && PopupResizeGeometry::edgeAt(point, windowWidth, windowHeight)) return false;
    return isDraggable(point);
}

void PopupWindowDragSession::press(Point screenPoint, Point windowOrigin) {
    startPoint_ = screenPoint;
    startOrigin_ = windowOrigin;
    didMove_ = false;
}

std::optional<PopupWindowDragSession::Point> PopupWindowDragSession::drag(Point screenPoint) {
    if (!startPoint_ || !startOrigin_) return std::nullopt;
    const double dx = screenPoint.x - startPoint_->x;
    const double dy = screenPoint.y - startPoint_->y;
    if (!didMove_) {
        // Tested until the first move alone, so dragging back to the press point still returns the
        // original origin.
        if (std::hypot(dx, dy) < startThreshold) return std::nullopt;
        didMove_ = true;
        if (onDragStarted) onDragStarted();
    }
    // Measured from the press, not the last event, so errors do not add up: origin 100 and dx 7
    // give 107.
    return Point{startOrigin_->x + dx, startOrigin_->y + dy};
}

bool PopupWindowDragSession::release() {
    // Read before the reset below clears it.
    const bool moved = didMove_;
    startPoint_.reset();
    startOrigin_.reset();
    didMove_ = false;
    return moved;
}

} // namespace velmora
