#pragma once

#include "app/desktop/WindowPositioner.hpp"

#include <memory>
#include <optional>

namespace velmora {

class Executor;
class PopupPanelGeometry;

// The popup's sizes at the standard text size, and what the detail pane adds to them.
struct PopupContainerMetrics {
    double baseWidth = 360;
    double detailWidth = 365;
    double popupHeight = 594;
    double minWidth = 340;
    double minHeight = 320;
    double cornerRadius = 16;

    // Every metric scaled by the user's text size relative to the body text.
    PopupContainerMetrics scaled(double factor) const;

    double totalWidth(bool isDetailVisible) const { return baseWidth + (isDetailVisible ? detailWidth : 0); }
    double floorWidth(bool isDetailVisible) const { return minWidth + (isDetailVisible ? detailWidth : 0); }
    // The minimum width while the pane is shown, whatever its state now.
    double openFloor() const { return minWidth + detailWidth; }
};

// What the keeper needs of the window it sits in (y-up global coordinates).
class PaneWidthKeeperWindow {
public:
    virtual ~PaneWidthKeeperWindow() = default;
    virtual WindowPositioner::Rect frame() const = 0;
    // The larger of the window's minimum frame width and its minimum content width.
    virtual double minimumWidth() const = 0;
    // Lets the window lay itself out, so its minimum width follows the content.
    virtual void layoutIfNeeded() = 0;
    // The visible frame of the window's screen; nothing when it is on no screen.
    virtual std::optional<WindowPositioner::Rect> screenVisibleFrame() const = 0;
    virtual void setFrame(const WindowPositioner::Rect& frame) = 0;
    // The popup panel's own copy of the closed geometry; nothing for another kind of window.
    virtual PopupPanelGeometry* panelGeometry() = 0;
};

// Remembers the window's width and position from before the detail pane widened it and,
// once the pane closes, gives back exactly the width that opening it added. Main thread;
// the deferred steps run on `main` and do nothing once the keeper is gone.
class PaneWidthKeeper {
public:
    // How often and how long the give-back waits for the layout to release the open floor.
    static constexpr int giveBackAttempts = 10;
    static constexpr double giveBackRetrySeconds = 0.016;

    PaneWidthKeeper(Executor& main, bool isDetailVisible, double openFloor);
    ~PaneWidthKeeper();
    PaneWidthKeeper(const PaneWidthKeeper&) = delete;
    PaneWidthKeeper& operator=(const PaneWidthKeeper&) = delete;

    void update(bool isDetailVisible, double openFloor);
    // The keeper moved into `window` (nullptr: into no window).
    void attach(PaneWidthKeeperWindow* window);
    void windowDidResize();
    void windowDidMove();
    void giveBackWidth(std::optional<double> before, int attemptsLeft);

    bool isDetailVisible() const { return isDetailVisible_; }
    double openFloor() const { return openFloor_; }
    std::optional<double> closedWidth() const { return closedWidth_; }
    std::optional<WindowPositioner::Point> closedOrigin() const { return closedOrigin_; }

private:
    void recordClosedGeometry();
    bool minimumWidthHoldsOpenFloor() const;

    Executor& main_;
    bool isDetailVisible_;
    double openFloor_;
    std::optional<double> closedWidth_;
    std::optional<WindowPositioner::Point> closedOrigin_;
    PaneWidthKeeperWindow* window_ = nullptr;
    std::shared_ptr<PaneWidthKeeper*> self_;
};

} // namespace velmora
