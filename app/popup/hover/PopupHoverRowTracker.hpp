#pragma once

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;

// Watches the pointer over one clip row and reports when it enters or leaves
// the row, with the row's frame in the popup's content coordinates (origin at
// the top-left, y downwards), and later moves of that frame. Entry and exit
// are reported at once; frame moves and the exit of a row taken away under
// the pointer are reported in a task of their own, after the current event.
// Main thread only.
class PopupHoverRowTracker {
public:
    using HoverChange = std::function<void(bool inside, PopupHoverRowFrame frame)>;
    using FrameChange = std::function<void(PopupHoverRowFrame frame)>;

    // Where the row lies, as its view sees it. The tracker measures itself
    // when it has a size, else the row view below it: only a row (not the
    // window's content, a scroll view or a container over 120 points high).
    struct Hierarchy {
        bool hasWindow = false;
        bool contentIsFlipped = true;
        double contentHeight = 0;
        // Both rectangles already converted into the content view's coordinates.
        PopupRect trackerRect{};
        struct Superview {
            PopupRect rect{};
            bool isContentView = false;
            bool isScrollContainer = false;
            bool isHostingContainer = false;
        };
        std::optional<Superview> superview{};
    };
    using HierarchySource = std::function<Hierarchy()>;

    static constexpr double maximumRowHeight = 120;

    PopupHoverRowTracker(Executor& main, HierarchySource hierarchy);
    ~PopupHoverRowTracker();
    PopupHoverRowTracker(const PopupHoverRowTracker&) = delete;
    PopupHoverRowTracker& operator=(const PopupHoverRowTracker&) = delete;

    void setCallbacks(HoverChange onHoverChange, FrameChange onFrameChange);

    static PopupHoverRowFrame computeRowFrameInPopup(const Hierarchy& hierarchy);
    PopupHoverRowFrame computeRowFrameInPopup() const { return computeRowFrameInPopup(hierarchy_()); }

    void pointerEntered();
    // Catches a pointer already over the row when it appeared.
    void pointerMoved();
    void pointerExited();
    // Layout, a size change or a move into a window.
    void geometryChanged();
    void removedFromWindow();

    bool isPointerInside() const { return isPointerInside_; }
    const PopupHoverRowFrame& lastReportedFrame() const { return lastReportedFrame_; }

private:
    void enter();
    void reportFrameIfValid();

    Executor& main_;
    HierarchySource hierarchy_;
    HoverChange onHoverChange_;
    FrameChange onFrameChange_;
    bool isPointerInside_ = false;
    PopupHoverRowFrame lastReportedFrame_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
