/*
 * Turns pointer and layout events on a row into hover and frame callbacks. Entry and exit measure
 * the row through the hierarchy source and call back directly, while geometry changes are filtered
 * and then posted to the executor. Both paths share lastReportedFrame_, so a frame already given
 * with a hover report is not sent again as a move.
 */
#include "app/popup/hover/PopupHoverRowTracker.hpp"

#include "platform/runtime/Executor.hpp"

namespace velmora {

PopupHoverRowTracker::PopupHoverRowTracker(Executor& main, HierarchySource hierarchy)
    : main_(main), hierarchy_(std::move(hierarchy)) {}

PopupHoverRowTracker::~PopupHoverRowTracker() { *alive_ = false; }

void PopupHoverRowTracker::setCallbacks(HoverChange onHoverChange, FrameChange onFrameChange) {
    onHoverChange_ = std::move(onHoverChange);
    onFrameChange_ = std::move(onFrameChange);
}

PopupHoverRowFrame PopupHoverRowTracker::computeRowFrameInPopup(const Hierarchy& hierarchy) {
    if (!hierarchy.hasWindow) return {};
    PopupRect source = hierarchy.trackerRect;
    if (source.size.width <= 0 || source.size.height <= 0) {
        const auto& parent = hierarchy.superview;
        if (!parent || parent->isContentView || parent->isScrollContainer || parent->isHostingContainer) return {};
        if (parent->rect.size.width <= 0 || parent->rect.size.height <= 0) return {};
        if (parent->rect.size.height > maximumRowHeight) return {};
        source = parent->rect;
    }
    // In bottom-up content 600 high, a row spanning y 500 to 540 gets 600 - 540 = 60 from the top.
    const double y = hierarchy.contentIsFlipped ? source.minY() : hierarchy.contentHeight - source.maxY();
    return {source.minX(), y, source.size.width, source.size.height};
}

void PopupHoverRowTracker::enter() {
    isPointerInside_ = true;
    lastReportedFrame_ = computeRowFrameInPopup();
    if (onHoverChange_) onHoverChange_(true, lastReportedFrame_);
}

void PopupHoverRowTracker::pointerEntered() { enter(); }

void PopupHoverRowTracker::pointerMoved() {
    if (!isPointerInside_) enter();
}

void PopupHoverRowTracker::pointerExited() {
    isPointerInside_ = false;
    lastReportedFrame_ = computeRowFrameInPopup();
    if (onHoverChange_) onHoverChange_(false, lastReportedFrame_);
}

void PopupHoverRowTracker::geometryChanged() { reportFrameIfValid(); }

void PopupHoverRowTracker::reportFrameIfValid() {
    const Hierarchy hierarchy = hierarchy_();
    if (!hierarchy.hasWindow) return;
    const PopupHoverRowFrame frame = computeRowFrameInPopup(hierarchy);
    // A row without height or wholly above the popup's top edge is not reported, and the last
    // frame is kept.
    if (frame.height <= 0 || frame.y + frame.height <= 0) return;
    if (frame == lastReportedFrame_) return;
    lastReportedFrame_ = frame;
    // alive_ goes away with the tracker, so a task still queued by then returns before touching
    // any member.
    main_.post([alive = std::weak_ptr<bool>(alive_), this, frame] {
        if (alive.expired()) return;
        if (onFrameChange_) onFrameChange_(frame);
    });
}

void PopupHoverRowTracker::removedFromWindow() {
    if (!isPointerInside_) return;
    isPointerInside_ = false;
    // With the frame cleared, a row put back at the same place counts as moved and is reported
    // again.
    lastReportedFrame_ = {};
    main_.post([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.expired()) return;
        if (onHoverChange_) onHoverChange_(false, {});
    });
}

} // namespace velmora
