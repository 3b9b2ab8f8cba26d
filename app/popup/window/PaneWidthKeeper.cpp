/*
 * Tracks the window's frame while the detail pane is closed and narrows the window again after the
 * pane closes. A close seen by update() posts giveBackWidth(), which retries until the layout has
 * released the open minimum width and then sets the frame. The closed geometry is held here and,
 * when the window has one, in its popup panel; recordClosedGeometry() writes both copies.
 */
#include "app/popup/window/PaneWidthKeeper.hpp"

#include "app/popup/window/PopupPanelGeometry.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <chrono>

namespace velmora {

PopupContainerMetrics PopupContainerMetrics::scaled(double factor) const {
    return {baseWidth * factor, detailWidth * factor, popupHeight * factor,
            minWidth * factor,  minHeight * factor,   cornerRadius * factor};
}

PaneWidthKeeper::PaneWidthKeeper(Executor& main, bool isDetailVisible, double openFloor)
    : main_(main), isDetailVisible_(isDetailVisible), openFloor_(openFloor),
      self_(std::make_shared<PaneWidthKeeper*>(this)) {}

PaneWidthKeeper::~PaneWidthKeeper() { *self_ = nullptr; }

bool PaneWidthKeeper::minimumWidthHoldsOpenFloor() const {
    // The half unit absorbs rounding: with the standard metrics the open floor is 340 + 365 = 705,
    // so a minimum width from 704.5 up counts as holding it.
    return window_ != nullptr && openFloor_ > 0 && window_->minimumWidth() >= openFloor_ - 0.5;
}

void PaneWidthKeeper::update(bool isDetailVisible, double openFloor) {
    // Stored before the early return, so a changed floor takes effect even when the pane's state
    // stays the same.
    openFloor_ = openFloor;
    if (isDetailVisible == isDetailVisible_) return;
    if (isDetailVisible) {
        // Only a frame narrower than the open floor is taken as closed geometry; at or above it
        // the earlier record stands.
        if (window_ != nullptr && window_->frame().width < openFloor_ - 0.5) recordClosedGeometry();
        isDetailVisible_ = true;
        return;
    }
    isDetailVisible_ = false;
    std::optional<double> before = closedWidth_;
    if (window_ != nullptr) {
        if (auto* panel = window_->panelGeometry(); panel != nullptr && panel->closedWidthBeforeDetailPane) {
            before = panel->closedWidthBeforeDetailPane;
        }
    }
    std::weak_ptr<PaneWidthKeeper*> weak = self_;
    // The width is captured now, as the last fallback, and the work waits for a later turn; the
    // weak pointer makes it a no-op once the keeper is gone.
    main_.post([weak, before] {
        if (auto self = weak.lock(); self && *self) (*self)->giveBackWidth(before, giveBackAttempts);
    });
}

void PaneWidthKeeper::giveBackWidth(std::optional<double> before, int attemptsLeft) {
    // The pane may have reopened, or the window gone, while this step was waiting.
    if (isDetailVisible_ || window_ == nullptr) return;
    window_->layoutIfNeeded();
    if (minimumWidthHoldsOpenFloor()) {
        // Once the attempts are used up, the window keeps its present width.
        if (attemptsLeft <= 0) return;
        std::weak_ptr<PaneWidthKeeper*> weak = self_;
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(giveBackRetrySeconds));
        main_.postAfter(delay, [weak, before, attemptsLeft] {
            if (auto self = weak.lock(); self && *self) (*self)->giveBackWidth(before, attemptsLeft - 1);
        });
        return;
    }
    PopupPanelGeometry* panel = window_->panelGeometry();
    // The panel's copy comes first, then the keeper's own, then the width captured at closing.
    std::optional<double> target = panel != nullptr ? panel->closedWidthBeforeDetailPane : std::nullopt;
    if (!target) target = closedWidth_;
    if (!target) target = before;
    if (!target) return;

    const WindowPositioner::Rect current = window_->frame();
    std::optional<WindowPositioner::Point> origin = panel != nullptr ? panel->closedOriginBeforeDetailPane : closedOrigin_;
    if (!origin) origin = WindowPositioner::Point{current.x, current.y};

    const double floor = openFloor_;
    double width = current.width;
    // Takes off only what opening added, so widening done by the user meanwhile survives. With
    // floor 705 and target 360, a window now 725 wide becomes max(360, 725 - 345) = 380, and one
    // at 705 returns to 360.
    if (*target < floor - 0.5) width = std::max(*target, current.width - (floor - *target));
    if (!(width < current.width - 0.5)) return;

    WindowPositioner::Rect next{origin->x, origin->y, width, current.height};
    if (const auto visible = window_->screenVisibleFrame()) {
        const auto clamped = PopupPanelGeometry::onScreenOrigin(next, *visible);
        next.x = clamped.x;
        next.y = clamped.y;
    }
    window_->setFrame(next);
    recordClosedGeometry();
}

void PaneWidthKeeper::recordClosedGeometry() {
    if (window_ == nullptr) return;
    const WindowPositioner::Rect frame = window_->frame();
    closedWidth_ = frame.width;
    closedOrigin_ = WindowPositioner::Point{frame.x, frame.y};
    if (auto* panel = window_->panelGeometry()) {
        panel->closedWidthBeforeDetailPane = closedWidth_;
        panel->closedOriginBeforeDetailPane = closedOrigin_;
    }
}

void PaneWidthKeeper::attach(PaneWidthKeeperWindow* window) {
    window_ = window;
    if (window_ == nullptr) return;
    if (isDetailVisible_) {
        if (auto* panel = window_->panelGeometry()) {
            // With the pane open the present frame is not the closed one, so only missing values
            // are filled in from the panel.
            if (!closedWidth_) closedWidth_ = panel->closedWidthBeforeDetailPane;
            if (!closedOrigin_) closedOrigin_ = panel->closedOriginBeforeDetailPane;
        }
    } else {
        recordClosedGeometry();
    }
}

void PaneWidthKeeper::windowDidResize() {
    // Just after a close the open floor can still hold the window wide; recording then would
    // overwrite the width that giveBackWidth() needs.
    if (isDetailVisible_ || window_ == nullptr || minimumWidthHoldsOpenFloor()) return;
    recordClosedGeometry();
}

void PaneWidthKeeper::windowDidMove() {
    if (isDetailVisible_ || window_ == nullptr || minimumWidthHoldsOpenFloor()) return;
    const WindowPositioner::Rect frame = window_->frame();
    closedOrigin_ = WindowPositioner::Point{frame.x, frame.y};
    if (auto* panel = window_->panelGeometry()) panel->closedOriginBeforeDetailPane = closedOrigin_;
}

} // namespace velmora
