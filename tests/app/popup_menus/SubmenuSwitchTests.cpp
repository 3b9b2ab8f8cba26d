// Holding back a plain root row's hover while a submenu is open beside it.

#include "app/popup/menus/PopupContextMenuSubmenuSwitch.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Kind = PopupItemAction::Kind;

// Root rows: 0 Paste, 1 Pin, 2 Move to (Home, Work), 3 Transform (UPPERCASE, lowercase).
PopupContextMenuState switchState() {
    // Six actions make four rows, because both categories fold into row 2 and both transforms into
    // row 3. The row numbers in the tests below depend on this grouping.
    return PopupContextMenuState({PopupItemAction::plain(Kind::paste), PopupItemAction::togglePin(false),
                                  PopupItemAction::assignCategory("Home"), PopupItemAction::assignCategory("Work"),
                                  PopupItemAction::transform(QuickAction::TextTransform::uppercase),
                                  PopupItemAction::transform(QuickAction::TextTransform::lowercase)},
                                 {10, 10});
}

// The executor is declared before the switch, which takes it in its initializer and is destroyed
// first. Its time moves only when a test advances it, so the delays are exact.
class SubmenuSwitchTest : public ::testing::Test {
protected:
    ManualExecutor main;
    PopupContextMenuSubmenuSwitch submenuSwitch{main};
    std::vector<int> forwarded;
    PopupContextMenuSubmenuSwitch::Forward forward = [this](int row, PopupPoint) { forwarded.push_back(row); };

    // Only the open submenu differs from the plain state, so row 2 is the open submenu's own row
    // and row 3 leads to another one.
    PopupContextMenuState withMoveToOpen() {
        PopupContextMenuState state = switchState();
        state.openSubmenu = PopupContextMenuLayout::Submenu::moveTo;
        return state;
    }
};

// The executor is not advanced here, so a hover that was held back would be missing from the
// result.
TEST_F(SubmenuSwitchTest, OnTheRootPageEveryHoverPassesAtOnce) {
    const auto state = switchState();
    submenuSwitch.hoverRootRow(0, {1, 1}, state, forward);
    submenuSwitch.hoverRootRow(2, {1, 1}, state, forward);
    submenuSwitch.hoverRootRow(9, {1, 1}, state, forward);
    EXPECT_EQ(forwarded, (std::vector<int>{0, 2})) << "a row outside the menu is ignored";
}

TEST_F(SubmenuSwitchTest, APlainRowWaitsWhileASubmenuIsOpen) {
    const auto state = withMoveToOpen();
    submenuSwitch.hoverRootRow(1, {1, 1}, state, forward);
    // The two steps pin the delay from both sides: nothing at 139 ms, the hover at exactly 140 ms.
    main.advance(139ms);
    EXPECT_TRUE(forwarded.empty()) << "nothing for 140 ms";
    main.advance(1ms);
    EXPECT_EQ(forwarded, (std::vector<int>{1}));
    EXPECT_FALSE(submenuSwitch.isPending());
}

TEST_F(SubmenuSwitchTest, ReachingTheSubmenuFirstDropsTheHeldHover) {
    const auto state = withMoveToOpen();
    submenuSwitch.hoverRootRow(1, {1, 1}, state, forward);
    main.advance(100ms);
    submenuSwitch.setPointerInsideSubmenu(true);
    main.advance(1s);
    EXPECT_TRUE(forwarded.empty());
    // While the pointer is inside, a root hover is not even held. Leaving the submenu brings
    // nothing back: it takes a new hover, which waits its own 140 ms.
    submenuSwitch.hoverRootRow(0, {1, 1}, state, forward);
    main.advance(1s);
    EXPECT_TRUE(forwarded.empty()) << "root rows are not hovered while the pointer is inside the submenu";
    submenuSwitch.setPointerInsideSubmenu(false);
    submenuSwitch.hoverRootRow(0, {1, 1}, state, forward);
    main.advance(140ms);
    EXPECT_EQ(forwarded, (std::vector<int>{0}));
}

TEST_F(SubmenuSwitchTest, SubmenuRowsSwitchAtOnceAndANewerHoverReplacesAHeldOne) {
    const auto state = withMoveToOpen();
    submenuSwitch.hoverRootRow(2, {1, 1}, state, forward);
    EXPECT_TRUE(forwarded.empty()) << "the open submenu's own row changes nothing";
    submenuSwitch.hoverRootRow(0, {1, 1}, state, forward);
    main.advance(50ms);
    submenuSwitch.hoverRootRow(1, {1, 1}, state, forward);
    // 150 ms have passed since row 0 was hovered, so its hover would have come through by now. Row
    // 1 started a fresh wait at 50 ms and is not due before 190 ms.
    main.advance(100ms);
    EXPECT_TRUE(forwarded.empty());
    submenuSwitch.hoverRootRow(3, {1, 1}, state, forward);
    EXPECT_EQ(forwarded, (std::vector<int>{3})) << "another submenu switches at once and drops the held hover";
    // The extra second shows that the held hover of row 1 does not follow late.
    main.advance(1s);
    EXPECT_EQ(forwarded, (std::vector<int>{3}));

    submenuSwitch.hoverRootRow(1, {1, 1}, state, forward);
    submenuSwitch.cancel();
    main.advance(1s);
    EXPECT_EQ(forwarded, (std::vector<int>{3})) << "a click on a root row cancels the held hover";
}

TEST_F(SubmenuSwitchTest, AHeldHoverDiesWithTheMenu) {
    auto owned = std::make_unique<PopupContextMenuSubmenuSwitch>(main);
    owned->hoverRootRow(1, {1, 1}, withMoveToOpen(), forward);
    // The switch goes while its hover is still waiting, but the executor lives on. Advancing past
    // the delay must not reach the destroyed switch.
    owned.reset();
    main.advance(1s);
    EXPECT_TRUE(forwarded.empty());
}

} // namespace
} // namespace velmora::testing
