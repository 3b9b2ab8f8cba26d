/*
 * Checks the popup panel as a real Qt window: its flags, its lifetime over hiding and closing, and
 * the frames it takes, saves and gives back. Qt counts y downwards from the top, while the
 * geometry rules count it upwards from the primary screen's bottom, so tests cross between the two
 * through setFrameYUp and frameYUp. The closed width and origin are shared state, kept in the
 * panel's closedGeometry and changed by the detail pane, size steps and presentation.
 */
#include "PopupWindowViewsSupport.hpp"

#include "app/popup/window/PaneWidthKeeper.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace velmora::testing {
namespace {

class PopupPanelWindowTest : public PopupWindowViewTest {};

TEST_F(PopupPanelWindowTest, IsAFramelessStayOnTopToolWindowWithoutATitle) {
    EXPECT_EQ(panel->windowType(), Qt::Tool);  // a tool window stays out of the taskbar
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    // With this attribute Qt would delete the panel on close, although the fixture still owns it
    // and shows it again.
    EXPECT_FALSE(panel->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(panel->windowTitle().isEmpty());
    EXPECT_EQ(panel->accessibleName(), "Clipboard History");
    EXPECT_EQ(panel->size(), QSize(360, 594));
}

// The same widgets must come back after hide and close, so the typed text survives and the field
// regains the focus once events have run.
TEST_F(PopupPanelWindowTest, HidingAndClosingKeepTheWidgetTree) {
    showPanel();
    field->setBoundText("kept");
    QPointer<QWidget> keptField(field);
    panel->hide();
    panel->close();
    QApplication::processEvents();
    ASSERT_TRUE(keptField);
    EXPECT_EQ(panel->contentWidget(), content);
    EXPECT_EQ(field->parentWidget(), content);
    panel->show();
    EXPECT_EQ(field->text(), "kept");
    EXPECT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
}

TEST_F(PopupPanelWindowTest, AKeyNoWidgetTookEndsAtThePanel) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
    // A new Qt event starts out accepted, so it is ignored first; otherwise the check below would
    // pass without the panel doing anything.
    press.ignore();
    QCoreApplication::sendEvent(panel.get(), &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST_F(PopupPanelWindowTest, FramesCrossBetweenQtAndTheGeometryRulesWithoutDrift) {
    const WindowPositioner::Rect frame{40, 30, 380, 500};
    panel->setFrameYUp(frame);
    EXPECT_EQ(panel->frameYUp(), frame);
    // y-up measures from the primary screen's bottom: a higher y is nearer the top in Qt.
    panel->setFrameYUp({40, 60, 380, 500});
    // The top edge is 60 + 500 = 560 above the screen's bottom. QRect's bottom() is the last row
    // inside the rectangle, so 1 is added to get the real edge.
    EXPECT_EQ(panel->geometry().y(), QGuiApplication::primaryScreen()->geometry().bottom() + 1 - 560);
    const auto screens = ClipboardPopupPanel::screensYUp();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front().frame.width, QGuiApplication::primaryScreen()->geometry().width());
}

TEST_F(PopupPanelWindowTest, ASizeStepResizesTheVisiblePanelWithItsTopLeftCornerInPlace) {
    ClipboardPopupPanel::resizePopup(true);  // hidden: nothing happens
    EXPECT_EQ(panel->size(), QSize(360, 594));
    showPanel();
    panel->setGeometry(100, 80, 400, 500);
    // Plants an origin that the size step has to drop or replace. Were it kept, closing the detail
    // pane later would send the panel back to a place from before the step.
    panel->closedGeometry().closedOriginBeforeDetailPane = WindowPositioner::Point{5, 5};
    ClipboardPopupPanel::resizePopup(true);
    EXPECT_EQ(panel->geometry(), QRect(100, 80, 464, 564));
    const auto remembered = panel->closedGeometry().closedOriginBeforeDetailPane;
    EXPECT_NE(remembered, std::optional<WindowPositioner::Point>(WindowPositioner::Point{5, 5}))
        << "an origin remembered before the step is stale";
    ClipboardPopupPanel::resizePopup(false);
    // Two shrinking steps: the width goes 464, 400, then 336 raised to 340, and the height goes
    // 564, 500, 436.
    ClipboardPopupPanel::resizePopup(false);
    EXPECT_EQ(panel->geometry(), QRect(100, 80, 340, 436)) << "never narrower than the panel's minimum";
}

TEST_F(PopupPanelWindowTest, FrameMemoryNarrowsAnOldDefaultOnceAndRemembersTheFrame) {
    const std::string frameKey = "NSWindow Frame VelmoraClipboardPopup";
    auto defaults = UserDefaults::makeInMemory({{frameKey, DefaultsValue("20 30 725 754 0 0 800 600")}});
    // An empty name gives no key to save under, so frame memory is refused.
    EXPECT_FALSE(panel->enableFrameMemory("", *defaults));
    ASSERT_TRUE(panel->enableFrameMemory("VelmoraClipboardPopup", *defaults));
    EXPECT_TRUE(defaults->boolForKey("VelmoraClipboardPopup.narrowDefaultCLIP1590"));
    EXPECT_EQ(panel->size(), QSize(360, 594));

    panel->resize(400, 500);
    panel->saveFrameNow();
    const auto saved = PopupPanelGeometry::parseSavedFrameDescriptor(defaults->stringForKey(frameKey).value_or(""));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, panel->frameYUp());

    // A second panel on the same defaults stands in for the next launch. The flag is already set,
    // so the saved 400 x 500 frame comes back unchanged.
    ClipboardPopupPanel again(*executor);
    ASSERT_TRUE(again.enableFrameMemory("VelmoraClipboardPopup", *defaults));
    EXPECT_EQ(again.frameYUp(), *saved);
}

// Opening raises the minimum width to 705 and records 360 as the closed width.
TEST_F(PopupPanelWindowTest, TheDetailPaneWidensThePanelAndClosingItGivesTheWidthBack) {
    panel->setFrameYUp({50, 0, 360, 500});
    showPanel();
    panel->setDetailVisible(true);
    EXPECT_EQ(panel->minimumWidth(), 705);
    EXPECT_GE(panel->width(), 705);
    EXPECT_EQ(panel->closedGeometry().closedWidthBeforeDetailPane, 360);

    panel->setDetailVisible(false);
    EXPECT_EQ(panel->minimumWidth(), 340);
    // The minimum falls at once, but the width is given back later from the event loop, so it has
    // to be waited for.
    EXPECT_TRUE(pumpQtEventsUntil([&] { return panel->width() == 360; }));
    EXPECT_EQ(panel->frameYUp().x, 50);
}

TEST_F(PopupPanelWindowTest, PresentationUpdatesOnlyThePopupPanelsClosedOrigin) {
    panel->closedGeometry().closedWidthBeforeDetailPane = 360;
    // At 725 against a remembered 360 the panel counts as open, so presentation works out the
    // closed origin: x = 700 - 180 = 520, y = 700 - 4 - 594 = 102.
    panel->setFrameYUp({0, 0, 725, 594});
    const std::vector<WindowPositioner::ScreenGeometry> screens{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}};
    ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(panel.get(), {700, 700}, true, screens);
    EXPECT_EQ(panel->closedGeometry().closedOriginBeforeDetailPane, (WindowPositioner::Point{520, 102}));

    // A widget that is not the popup panel, or none at all, is passed over and leaves the
    // remembered origin as it was.
    QWidget stranger;
    ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(&stranger, {700, 700}, true, screens);
    ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(nullptr, {700, 700}, true, screens);
    EXPECT_EQ(panel->closedGeometry().closedOriginBeforeDetailPane, (WindowPositioner::Point{520, 102}));
}

TEST_F(PopupPanelWindowTest, KeepOnScreenPullsThePanelBackInsideItsScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    showPanel();
    panel->move(available.right() + 200, available.top() + 10);
    // The panel now lies wholly past the right edge, so the point, near the primary screen's
    // bottom left corner, says which screen to return to. The panel is moved, not resized.
    panel->keepOnScreen(WindowPositioner::Point{10, 10});
    EXPECT_EQ(panel->geometry().right(), available.right());
    EXPECT_EQ(panel->size(), QSize(360, 594));
}

} // namespace
} // namespace velmora::testing
