#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <functional>
#include <map>
#include <optional>

namespace velmora {

// The popup's registry of the areas that move the borderless window (bands) and
// of the areas inside them that keep their clicks (exclusions), by fixed keys.
// One per popup, filled by the views that own the areas. Points and rectangles
// are in the popup's own coordinates (y grows downward). Main thread only.
class PopupWindowDragRegions {
public:
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;

    enum class BandKey { searchRow, titleRow, footer };
    enum class ExclusionKey {
        searchField,
        operatorHint,
        filterMenu,
        pasteStackChip,
        sortMenu,
        newSnippet,
        snippetsToggle,
        footerStatusCluster,
    };

    // Where an area is now, in the popup's coordinates; none while its view is gone,
    // hidden (itself or an ancestor) or in another window.
    using Area = std::function<std::optional<Rect>()>;

    // Registering a key again replaces what it held. Areas are never removed: an area
    // whose view went away answers none and is skipped.
    void registerBand(BandKey key, Area area);
    void registerExclusion(ExclusionKey key, Area area);

    // Inside at least one live band and outside every live exclusion.
    bool isDraggable(Point point) const;

    // Whether a press at `point` starts a window drag: never while disabled, never in
    // the resize overlay's margins of a window of `windowSize` (a point outside the
    // window is not tested against them), and otherwise exactly when draggable.
    bool claimsPress(Point point, double windowWidth, double windowHeight, bool enabled) const;

private:
    std::map<BandKey, Area> bands_;
    std::map<ExclusionKey, Area> exclusions_;
};

// One press on a drag band, from the press to the release. The window follows the
// pointer only once it moved at least `startThreshold` from where it was pressed;
// from then on its origin is the origin at the press plus the pointer's movement.
// Screen coordinates; the window's size never changes.
class PopupWindowDragSession {
public:
    using Point = WindowPositioner::Point;

    static constexpr double startThreshold = 1;

    // Called once per drag, when the window first moves.
    std::function<void()> onDragStarted;

    void press(Point screenPoint, Point windowOrigin);
    // The origin to move the window to, or none (no press, or still under the threshold).
    std::optional<Point> drag(Point screenPoint);
    // Ends the press; true when it moved the window (a press that never moved is a click).
    bool release();

    bool isPressed() const { return startPoint_.has_value(); }
    bool didMove() const { return didMove_; }

private:
    std::optional<Point> startPoint_;
    std::optional<Point> startOrigin_;
    bool didMove_ = false;
};

} // namespace velmora
