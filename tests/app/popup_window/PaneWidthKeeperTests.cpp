#include "app/popup/window/PaneWidthKeeper.hpp"
#include "app/popup/window/PopupPanelGeometry.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {
namespace {

using Rect = WindowPositioner::Rect;
using Point = WindowPositioner::Point;

// A window whose minimum width follows the pane like the popup's layout does, unless told
// to hold it.
class FakeKeeperWindow : public PaneWidthKeeperWindow {
public:
    Rect frame() const override { return frame_; }
    double minimumWidth() const override { return minimum; }
    void layoutIfNeeded() override { ++layouts; }
    std::optional<Rect> screenVisibleFrame() const override { return visible; }
    void setFrame(const Rect& frame) override {
        frame_ = frame;
        frames.push_back(frame);
    }
    PopupPanelGeometry* panelGeometry() override { return isPanel ? &panel : nullptr; }

    // The user or the layout changes the frame (not through the keeper).
    void resizeTo(double width) { frame_.width = width; }
    void moveTo(double x, double y) {
        frame_.x = x;
        frame_.y = y;
    }

    Rect frame_{100, 100, 360, 594};
    double minimum = 340;
    std::optional<Rect> visible = Rect{0, 0, 1440, 875};
    bool isPanel = true;
    PopupPanelGeometry panel;
    int layouts = 0;
    std::vector<Rect> frames;
};

class PaneWidthKeeperTest : public ::testing::Test {
protected:
    static constexpr double openFloor = 705;

    void attach(bool detailVisible = false) {
        keeper = std::make_unique<PaneWidthKeeper>(executor, detailVisible, openFloor);
        keeper->attach(&window);
    }
    // The pane opens: the layout holds the window at the open floor.
    void openPane() {
        keeper->update(true, openFloor);
        window.minimum = openFloor;
        if (window.frame_.width < openFloor) window.resizeTo(openFloor);
        keeper->windowDidResize();
    }
    // The pane closes: the layout lets go of the floor, then the give-back runs.
    void closePane(bool layoutLetsGo = true) {
        if (layoutLetsGo) window.minimum = 340;
        keeper->update(false, openFloor);
        executor.runUntilIdle();
    }

    ManualExecutor executor;
    FakeKeeperWindow window;
    std::unique_ptr<PaneWidthKeeper> keeper;
};

TEST_F(PaneWidthKeeperTest, ClosingGivesBackExactlyTheWidthOpeningAdded) {
    attach();
    openPane();
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 360);
    EXPECT_EQ(window.panel.closedOriginBeforeDetailPane, (Point{100, 100}));
    EXPECT_EQ(window.frame_.width, 705);

    window.resizeTo(900);  // the user widens it while the pane is open
    keeper->windowDidResize();
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 360);

    closePane();
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames.back(), (Rect{100, 100, 555, 594}));
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 555);
    EXPECT_EQ(keeper->closedWidth(), 555);
}

TEST_F(PaneWidthKeeperTest, APanelAlreadyWideEnoughKeepsItsWidth) {
    window.frame_.width = 800;
    attach();
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 800);
    openPane();
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 800);
    closePane();
    EXPECT_TRUE(window.frames.empty());
    EXPECT_EQ(window.frame_.width, 800);
}

TEST_F(PaneWidthKeeperTest, NoFrameIsSetWhenTheRememberedWidthIsWithinHalfAPoint) {
    attach();
    openPane();
    // The panel is already back at about its closed width when the give-back runs.
    window.minimum = 340;
    window.resizeTo(360.3);
    closePane();
    EXPECT_TRUE(window.frames.empty());
    EXPECT_EQ(window.frame_.width, 360.3);
}

TEST_F(PaneWidthKeeperTest, ClosingAfterASmallResizeKeepsTheUsersExtraWidth) {
    attach();
    openPane();
    window.resizeTo(705.3);  // within half a point of the open floor: all of it was the pane's
    closePane();
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_DOUBLE_EQ(window.frames.back().width, 360.3);
}

TEST_F(PaneWidthKeeperTest, TheGiveBackWaitsForTheLayoutAndGivesUpAfterElevenTries) {
    attach();
    openPane();
    closePane(false);  // the layout never lowers the minimum width
    EXPECT_EQ(window.layouts, 1);
    for (int i = 0; i < 12; ++i) executor.advance(std::chrono::milliseconds(16));
    EXPECT_EQ(window.layouts, 11);
    EXPECT_TRUE(window.frames.empty());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(PaneWidthKeeperTest, TheGiveBackFinishesOnceTheLayoutLetsGo) {
    attach();
    openPane();
    closePane(false);
    executor.advance(std::chrono::milliseconds(16));
    window.minimum = 340;
    executor.advance(std::chrono::milliseconds(16));
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames.back().width, 360);
}

TEST_F(PaneWidthKeeperTest, ReopeningBeforeTheGiveBackRunsOrDestroyingTheKeeperCancelsIt) {
    attach();
    openPane();
    window.minimum = 340;
    keeper->update(false, openFloor);
    keeper->update(true, openFloor);
    executor.runUntilIdle();
    EXPECT_TRUE(window.frames.empty());

    keeper->update(false, openFloor);
    keeper.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(window.frames.empty());
}

TEST_F(PaneWidthKeeperTest, MovesWithThePaneClosedRememberOnlyTheOrigin) {
    attach();
    window.moveTo(300, 200);
    window.resizeTo(380);  // a width change that was not reported as a resize
    keeper->windowDidMove();
    EXPECT_EQ(window.panel.closedOriginBeforeDetailPane, (Point{300, 200}));
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 360);

    // While the layout still holds the open floor, nothing is remembered.
    window.minimum = openFloor;
    window.moveTo(10, 10);
    keeper->windowDidMove();
    keeper->windowDidResize();
    EXPECT_EQ(window.panel.closedOriginBeforeDetailPane, (Point{300, 200}));
    EXPECT_EQ(window.panel.closedWidthBeforeDetailPane, 360);
}

TEST_F(PaneWidthKeeperTest, WhileThePaneIsOpenOnlyADragForgetsTheOrigin) {
    attach();
    openPane();
    // Moved by other means: not remembered; closing goes back to the remembered origin.
    window.moveTo(600, 300);
    keeper->windowDidMove();
    closePane();
    EXPECT_EQ(window.frames.back(), (Rect{100, 100, 360, 594}));

    openPane();
    window.moveTo(1200, 300);
    window.panel.noteUserDragged();
    closePane();
    // At the current origin, clamped to the visible frame.
    EXPECT_EQ(window.frames.back(), (Rect{1080, 281, 360, 594}));
}

TEST_F(PaneWidthKeeperTest, OffScreenOriginsAreNotClampedAndOtherWindowsUseTheKeepersOwnCopy) {
    window.visible.reset();
    window.isPanel = false;
    window.frame_ = {5000, 5000, 360, 594};
    attach();
    openPane();
    window.moveTo(6000, 6000);
    closePane();
    EXPECT_EQ(window.frames.back(), (Rect{5000, 5000, 360, 594}));
    EXPECT_FALSE(window.panel.closedWidthBeforeDetailPane.has_value());
}

TEST_F(PaneWidthKeeperTest, AKeeperAttachedWhileThePaneIsShownAdoptsThePanelsCopy) {
    window.panel.closedWidthBeforeDetailPane = 380;
    window.panel.closedOriginBeforeDetailPane = Point{40, 50};
    window.frame_ = {500, 100, 900, 594};
    window.minimum = openFloor;
    attach(true);
    EXPECT_EQ(keeper->closedWidth(), 380);
    EXPECT_EQ(keeper->closedOrigin(), (Point{40, 50}));
    closePane();
    EXPECT_EQ(window.frames.back(), (Rect{40, 50, 575, 594}));
}

TEST(PopupContainerMetricsTest, ThePaneAddsItsWidthToThePreferredAndMinimumWidths) {
    const PopupContainerMetrics metrics;
    EXPECT_EQ(metrics.totalWidth(false), 360);
    EXPECT_EQ(metrics.totalWidth(true), 725);
    EXPECT_EQ(metrics.floorWidth(false), 340);
    EXPECT_EQ(metrics.floorWidth(true), 705);
    EXPECT_EQ(metrics.openFloor(), 705);
    const auto larger = metrics.scaled(1.5);
    EXPECT_EQ(larger.openFloor(), 1057.5);
    EXPECT_EQ(larger.cornerRadius, 24);
}

} // namespace
} // namespace velmora
