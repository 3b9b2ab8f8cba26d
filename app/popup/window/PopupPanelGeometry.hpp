#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class UserDefaults;

// The popup panel's geometry rules, in global screen coordinates with the y axis
// pointing up (the origin at the bottom left of the primary screen). The Qt panel
// converts its frames once, on the way in and out.
//
// An instance keeps the geometry of the panel from while the detail pane was closed,
// which outlives every hide and show of the panel.
class PopupPanelGeometry {
public:
    using Point = WindowPositioner::Point;
    using Rect = WindowPositioner::Rect;
    using ScreenGeometry = WindowPositioner::ScreenGeometry;
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    // The default content size of a new panel.
    static constexpr double defaultWidth = 360;
    static constexpr double defaultHeight = 594;

    // Where the frame memory of a window named `name` is kept, and the flag of its one-time migration.
    static std::string savedFrameKey(const std::string& name);
    static std::string narrowDefaultFlagKey(const std::string& name);

    // The saved-frame text for a frame on a screen: "x y w h sx sy sw sh".
    static std::string savedFrameDescriptor(const Rect& frame, const Rect& screenFrame);
    // The window frame of a saved-frame text (its first four numbers), or nothing when
    // the text holds fewer than four numbers, a number that does not parse, or a size
    // that is not positive.
    static std::optional<Rect> parseSavedFrameDescriptor(const std::string& descriptor);

    // The saved-frame text narrowed to the narrow default size, or nothing when it needs no change:
    // a width within 0.5 of 600 or 725 becomes 360, and then a height within 0.5 of 754 becomes 594.
    static std::optional<std::string> narrowedFrameDescriptor(const std::string& descriptor);
    // Narrows a frame remembered under `name` once; the flag is set whatever the frame holds.
    static void moveSavedFrameToNarrowDefault(const std::string& name, UserDefaults& defaults);

    // The origin that keeps `frame` inside `visible`: a frame wider than `visible` is aligned
    // with its left edge, a taller one with its top edge.
    static Point onScreenOrigin(const Rect& frame, const Rect& visible);
    // The origin after a drag that ended at `pointer`: inside the visible frame of the screen
    // under the pointer, else of the fallback screen, else of the first screen the frame
    // meets; nothing when none applies.
    static std::optional<Point> onScreenOriginAfterDrag(const Rect& frame, std::optional<Point> pointer,
                                                        const std::vector<ScreenGeometry>& screens,
                                                        const std::optional<ScreenGeometry>& fallbackScreen);

    // The frame the shell gives the panel at a presentation (the shell's placement rule).
    static Rect presentationFrame(Size size, Point anchor, bool anchorIsExplicit,
                                  const std::vector<ScreenGeometry>& screens);

    // --- the closed-pane geometry ---------------------------------------------------------------

    std::optional<double> closedWidthBeforeDetailPane;
    std::optional<Point> closedOriginBeforeDetailPane;

    // The user moved the popup by hand: closing the pane does not jump it back.
    void noteUserDragged() { closedOriginBeforeDetailPane.reset(); }
    // The user's size controls are about to resize the popup.
    void clearSavedOriginBeforeDetailPane() { closedOriginBeforeDetailPane.reset(); }

    // Called at each presentation, after the panel was placed at `panelFrame`: while the detail
    // pane holds the panel wider than its closed width, remembers where a closed popup would
    // have been placed for this anchor.
    void updateClosedAnchorOriginOnPresentation(const Rect& panelFrame, Point anchor, bool anchorIsExplicit,
                                                const std::vector<ScreenGeometry>& screens);
};

} // namespace velmora
