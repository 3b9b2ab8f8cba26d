#include "app/desktop/WindowPositioner.hpp"

#include <algorithm>

namespace velmora {

double WindowPositioner::Rect::minX() const { return std::min(x, x + width); }
double WindowPositioner::Rect::maxX() const { return std::max(x, x + width); }
double WindowPositioner::Rect::minY() const { return std::min(y, y + height); }
double WindowPositioner::Rect::maxY() const { return std::max(y, y + height); }

bool WindowPositioner::Rect::contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

namespace {

double distanceToInterval(double value, double low, double high) {
    if (value < low) return low - value;
    if (value > high) return value - high;
    return 0;
}

double squaredDistance(WindowPositioner::Point p, const WindowPositioner::Rect& r) {
    const double dx = distanceToInterval(p.x, r.minX(), r.maxX());
    const double dy = distanceToInterval(p.y, r.minY(), r.maxY());
    return dx * dx + dy * dy;
}

} // namespace

std::optional<WindowPositioner::ScreenGeometry> WindowPositioner::screen(Point point,
                                                                        const std::vector<ScreenGeometry>& screens) {
    if (screens.empty()) return std::nullopt;
    for (const auto& candidate : screens) {
        if (candidate.frame.contains(point)) return candidate;
    }
    const ScreenGeometry* nearest = &screens.front();
    double best = squaredDistance(point, nearest->frame);
    for (const auto& candidate : screens) {
        const double distance = squaredDistance(point, candidate.frame);
        if (distance < best) {
            best = distance;
            nearest = &candidate;
        }
    }
    return *nearest;
}

} // namespace velmora
