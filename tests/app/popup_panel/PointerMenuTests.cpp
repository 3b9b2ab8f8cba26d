/*
 * Exercises the action panel when it is opened at a pointer position and so carries a context menu
 * state. A test opens the menu for r0, sends keys, hovers, clicks or drags through the actions
 * pane, and reads the result from the menu state, the performed actions and two counters. The
 * counters differ: panelChanges rises on any notified change, while the revision stays put when
 * only the highlight or the geometry moves. Running a row closes the panel, so the menu has to be
 * opened again before it is read or used once more.
 */
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_panel/PanelFixture.hpp"

namespace velmora::testing {
namespace {

using MenuKind = PopupContextMenuState::Page::Kind;

// A right-click menu for r0: root rows Paste, Paste as Plain Text, Copy to
// Clipboard, Edit, Pin, "Move to" (Home, Away), Rename, Add Note, Show Info,
// Delete (Save as Snippet and Add to Paste Stack stay in the palette).
class PointerMenuTests : public PanelFixture {
protected:
    void openMenu(PopupPoint at = {90, 90}) {
        panelRows(2);
        // Set before the panel opens, so that Home and Away are there when the menu is built.
        services->affordances = {{"Home", "Away"}, false, {}};
        ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), at));
    }
    // Dereferences both the panel and its menu without a check, so call it only while a menu
    // opened by pointer is up. After a row has run there is no panel left to read.
    const PopupContextMenuState& menu() const { return *model->actionsPane().actionPanel()->pointerMenu; }
    // Searches the root rows, not the page being shown, so the answer stays the same while a
    // submenu or a filter is up. In the order listed above it gives 5; -1 means no row has a
    // submenu.
    int moveToRow() const {
        const auto rows = menu().menu.rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].isSubmenu()) return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(PointerMenuTests, UpdatesWithoutAPointerMenuRunNothing) {
    panelRows(2);
    bool stepRan = false;
    // The probe claims to have changed something by returning true. Had it run, the flag would
    // show it, and so could the counters checked at the end.
    const auto probe = [&stepRan](PopupContextMenuState&) {
        stepRan = true;
        return true;
    };
    EXPECT_FALSE(model->actionsPane().updatePointerMenu(probe)) << "no panel";
    // The call without a clip works on the selected row, so a row is selected first.
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    // Both starting values are taken after the panel has opened, because opening may move them
    // itself.
    const std::int64_t opened = revision();
    const int changes = panelChanges;
    EXPECT_FALSE(model->actionsPane().updatePointerMenu(probe)) << "a panel opened from the keyboard has no menu";
    EXPECT_FALSE(model->actionsPane().handlePointerMenuKey(PopupKeyEvent::typing("a")));
    EXPECT_FALSE(model->actionsPane().hoverPointerMenuRow(0, {1, 1}));
    // This call returns nothing, so only the unchanged counters below show that it had no effect.
    model->actionsPane().updatePointerMenuGeometry({});
    EXPECT_FALSE(stepRan);
    EXPECT_EQ(revision(), opened);
    EXPECT_EQ(panelChanges, changes);
}

// Each case: keys pressed in a fresh menu whose "Move to" row is highlighted,
// what the last key answered, and the menu afterwards.
TEST_F(PointerMenuTests, PointerMenuKeys) {
    struct Case {
        const char* name;
        std::vector<PopupKeyEvent> keys;
        // True means the menu used the key. An empty value means the menu did not handle it and
        // the panel should.
        std::optional<bool> answer;
        std::string filter;
        MenuKind page;
    };
    const PopupKeyModifiers ctrl{.ctrl = true};
    const std::vector<Case> cases = {
        {"backspace on an empty filter is used and changes nothing",
         {PopupKeyEvent::named(PopupKey::backspace)},
         true,
         "",
         MenuKind::root},
        {"typing filters", {PopupKeyEvent::typing("o")}, true, "o", MenuKind::filtered},
        {"shift is allowed", {PopupKeyEvent::typing("O", {.shift = true})}, true, "O", MenuKind::filtered},
        {"delete shortens the filter",
         {PopupKeyEvent::typing("o"), PopupKeyEvent::typing("p"), PopupKeyEvent::named(PopupKey::forwardDelete)},
         true,
         "o",
         MenuKind::filtered},
        {"ctrl+delete is used but does not edit",
         {PopupKeyEvent::typing("o"), PopupKeyEvent::named(PopupKey::forwardDelete, ctrl)},
         true,
         "o",
         MenuKind::filtered},
        {"ctrl+backspace edits the filter like backspace",
         {PopupKeyEvent::typing("o"), PopupKeyEvent::typing("p"), PopupKeyEvent::named(PopupKey::backspace, ctrl)},
         true,
         "o",
         MenuKind::filtered},
        {"alt with a letter is swallowed", {PopupKeyEvent::typing("x", {.alt = true})}, true, "", MenuKind::root},
        {"a control character is swallowed", {PopupKeyEvent::typing("\x01")}, true, "", MenuKind::root},
        {"right opens the submenu", {PopupKeyEvent::named(PopupKey::rightArrow)}, true, "", MenuKind::submenu},
        {"left closes it again",
         {PopupKeyEvent::named(PopupKey::rightArrow), PopupKeyEvent::named(PopupKey::leftArrow)},
         true,
         "",
         MenuKind::root},
        {"up is left to the panel", {PopupKeyEvent::named(PopupKey::upArrow)}, std::nullopt, "", MenuKind::root},
        {"down is left to the panel", {PopupKeyEvent::named(PopupKey::downArrow)}, std::nullopt, "", MenuKind::root},
        {"enter is left to the panel", {PopupKeyEvent::named(PopupKey::returnKey)}, std::nullopt, "", MenuKind::root},
        {"escape is left to the panel", {PopupKeyEvent::named(PopupKey::escape)}, std::nullopt, "", MenuKind::root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The next openMenu builds a new model, so no filter, page or highlight carries over from
        // the case before.
        model.reset();
        openMenu();
        // The row is worked out before the update starts and captured by value. The highlight has
        // to be on "Move to" for the right arrow cases to have a submenu to open.
        model->actionsPane().updatePointerMenu([row = moveToRow()](PopupContextMenuState& m) { m.highlighted = row; });
        std::optional<bool> answer;
        // Only the answer to the last key is kept. For o, p, delete the filter goes o, op, o, and
        // the compared answer is the one for delete.
        for (const PopupKeyEvent& key : c.keys) answer = model->actionsPane().handlePointerMenuKey(key);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(menu().filter, c.filter);
        EXPECT_EQ(menu().page().kind, c.page);
    }

    observeScreen();
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), PopupPoint{1, 1}));
    // EXPECT_FALSE on an optional checks that it is empty, so this expects no answer at all rather
    // than an answer of false. The panel itself still opens while the screen is shared.
    EXPECT_FALSE(model->actionsPane().handlePointerMenuKey(PopupKeyEvent::typing("o"))) << "nothing while the screen is shared";
}

TEST_F(PointerMenuTests, KeyboardMovesOnTheMenuGoOneRowAtATime) {
    openMenu();
    // Counted on the root page, before any filter, to know which row the wrap at the top must land
    // on.
    const int rows = static_cast<int>(menu().rows().size());
    model->actionsPane().moveActionSelection(1);
    EXPECT_EQ(menu().highlighted, 0);
    // The highlight goes from 0 to 1 although the step is 5. The two moves up that follow go to 0
    // and then wrap round to the last row.
    model->actionsPane().moveActionSelection(5);
    EXPECT_EQ(menu().highlighted, 1);
    model->actionsPane().moveActionSelection(-1);
    model->actionsPane().moveActionSelection(-1);
    EXPECT_EQ(menu().highlighted, rows - 1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0) << "the panel's own highlight stays";
    // Counts the four calls that moved the highlight, not the rows asked for: 1, 5, -1 and -1 make
    // 4.
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::menuKeys), 4);

    // No row matches zz, which leaves a filtered page with nothing to highlight.
    model->actionsPane().updatePointerMenu([](PopupContextMenuState& m) { m.type("zz"); });
    model->actionsPane().moveActionSelection(1);
    EXPECT_FALSE(menu().highlighted) << "no rows, no move";
}

TEST_F(PointerMenuTests, WhatCountsAsAStructuralChange) {
    openMenu();
    std::int64_t before = revision();
    int changes = panelChanges;
    PopupContextMenuState::HitGeometry geometry;
    geometry.containerSize = {800, 600};
    geometry.width = 200;
    geometry.rowHeight = 20;
    model->actionsPane().updatePointerMenuGeometry(geometry);
    model->actionsPane().updatePointerMenuGeometry(geometry);
    EXPECT_EQ(panelChanges, changes + 1) << "the same geometry twice is written once";
    EXPECT_EQ(revision(), before);

    // The first report of a pointer position answers false. The second, at another point on the
    // same row, counts as movement and sets the highlight.
    EXPECT_EQ(model->actionsPane().hoverPointerRootRow(1, {10, 10}), false);
    EXPECT_EQ(model->actionsPane().hoverPointerRootRow(1, {10, 20}), true);
    EXPECT_EQ(menu().highlighted, 1);
    EXPECT_EQ(revision(), before) << "a hover only moves the highlight";
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::menuPointer), 1);

    // Hovering a row that has a submenu opens it, so the revision rises here, unlike for the plain
    // row 1 above.
    EXPECT_EQ(model->actionsPane().hoverPointerRootRow(moveToRow(), {10, 120}), true);
    EXPECT_EQ(menu().page().kind, MenuKind::submenu);
    EXPECT_EQ(revision(), before + 1) << "a new page is a real change";

    model->actionsPane().closePointerSubmenu();
    EXPECT_EQ(menu().page().kind, MenuKind::root);
    // Closing the submenu notes the time in seconds. The exact comparison of doubles needs the
    // fixture's clock to stand still between the close and this line.
    EXPECT_EQ(menu().rowsChangedByClickAt, std::chrono::duration<double>(clock.uptime()).count());
}

TEST_F(PointerMenuTests, ClicksAndSpringReleases) {
    openMenu();
    // Root row 2 is Copy to Clipboard, counting from 0.
    model->actionsPane().activatePointerRootRow(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "running a row closes the menu";
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), PopupPoint{90, 90}));
    model->actionsPane().activatePointerMenuRow(0);
    EXPECT_EQ(ran.back(), "paste");
    // The action is recorded at once, but the paste request is checked only after the queued work
    // has run.
    runAll();
    EXPECT_EQ(pasteRequests, 1);
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), PopupPoint{90, 90}));
    // Activating a row with a submenu opens its page instead of running anything, so the menu can
    // still be read on the next line.
    model->actionsPane().activatePointerMenuRow(moveToRow());
    EXPECT_EQ(menu().page().kind, MenuKind::submenu);
    // With an interval of zero the next click counts at once, even though the click before it has
    // just changed the rows.
    model->actionsPane().doubleClickInterval() = [] { return 0.0; };
    // Acts on the page being shown: in the submenu row 0 is Home and row 1 is Away.
    model->actionsPane().activatePointerMenuRow(1);
    EXPECT_EQ(ran.back(), "assignCategory.Away");

    // The root box placed at (100, 100); the first group's rows at y 105 to 185.
    PopupContextMenuState::HitGeometry geometry;
    geometry.containerSize = {800, 600};
    geometry.width = 200;
    geometry.rowHeight = 20;
    // The box spans x 100 to 300 and y 100 to 500. With rows 20 high from y 105, the points at y
    // 110 and 112 both fall on row 0, Paste. The point (600, 590) is outside the box but still
    // inside the 800 by 600 container.
    geometry.placedRootBoxInContent = PopupRect{{100, 100}, {200, 400}};
    struct Case {
        const char* name;
        std::vector<PopupPoint> drags;
        PopupPoint release;
        std::optional<std::string> ran;
        bool stillOpen;
    };
    const std::vector<Case> cases = {
        {"a plain right click stays open", {}, {90, 90}, std::nullopt, true},
        {"released on a row runs it and closes the menu", {{150, 110}}, {150, 112}, "paste", false},
        {"into the menu and out closes it", {{150, 110}, {600, 590}}, {600, 590}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        // The record belongs to the fixture and outlives the model, so it has to be emptied for
        // each case.
        ran.clear();
        openMenu();
        model->actionsPane().updatePointerMenuGeometry(geometry);
        for (const PopupPoint& point : c.drags) model->actionsPane().dragPointerMenu(point);
        // In the first case the release comes at the point where the menu was opened, with no drag
        // before it, and that must not count as leaving the menu.
        model->actionsPane().releasePointerMenu(c.release);
        EXPECT_EQ(ran, c.ran ? std::vector<std::string>{*c.ran} : std::vector<std::string>{});
        EXPECT_EQ(model->actionsPane().actionPanel().has_value(), c.stillOpen);
    }

    observeScreen();
    ran.clear();
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), PopupPoint{1, 1}));
    model->actionsPane().activatePointerRootRow(0);
    model->actionsPane().dragPointerMenu({150, 110});
    EXPECT_TRUE(ran.empty()) << "no clicks or drags reach the menu while the screen is shared";
    // Reading the menu here also relies on the click above not having closed it. The flag shows
    // that the drag was dropped before it touched the menu state.
    EXPECT_FALSE(menu().hasMovedDuringSpringDrag);
}

} // namespace
} // namespace velmora::testing
