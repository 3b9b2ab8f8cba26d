/*
 * Drives the popup's context menu state as a plain value and checks its pages, highlight, filter
 * and hit testing. Every test but the one for filter text builds the same eight-action menu, calls
 * the state as a keyboard, hovering pointer, click or press-and-drag would, then reads back the
 * page, rows and highlight. These inputs share one highlight and one flag telling whether the
 * keyboard set it, so several checks follow one kind of input with another. Click times are passed
 * in as numbers, so double clicks need no waiting. Points hit a row only once a geometry has been
 * assigned.
 */
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using State = PopupContextMenuState;
using Kind = PopupItemAction::Kind;
using PageKind = State::Page::Kind;
using Activation = State::Activation;
using Release = State::SpringRelease;

// Root rows: 0 Paste, 1 Copy to Clipboard, 2 Pin, 3 "Move to" submenu (Home,
// Work), 4 "Transform" submenu (UPPERCASE, lowercase), 5 Delete.
State menuStateFixture(PopupPoint anchor = {90, 90}) {
    // Eight actions give six root rows, because the two category actions fold into one submenu row
    // and the two transforms into another. The row numbers used in these tests rest on that
    // grouping, so adding or reordering an action shifts them. The default anchor (90, 90) lies up
    // and left of the box that menuStateGeometry places at (100, 100), so a press there starts
    // outside the menu.
    return State(
        {PopupItemAction::plain(Kind::paste), PopupItemAction::plain(Kind::copy), PopupItemAction::togglePin(false),
         PopupItemAction::assignCategory("Home"), PopupItemAction::assignCategory("Work"),
         PopupItemAction::transform(QuickAction::TextTransform::uppercase),
         PopupItemAction::transform(QuickAction::TextTransform::lowercase), PopupItemAction::plain(Kind::deleteItem)},
        anchor);
}

std::vector<std::string> menuStateTitles(const State& state) {
    std::vector<std::string> titles;
    // A submenu row carries no item, so its id stands in for a title. That is why the expected
    // root lists mix "submenu.moveTo" with real titles.
    for (const auto& row : state.rows()) titles.push_back(row.item ? row.item->title : row.id());
    return titles;
}

// The root box placed at (100, 100), 200 wide, rows 20 high: rows at y 105,
// 125 | 156, 176 | 207, 227 (a separator of 11 between groups).
State::HitGeometry menuStateGeometry() {
    // With 5 points above the first row, six rows of 20 and two separators of 11, the last row
    // ends at y 247. The box reaches y 300, which leaves space inside it but below the rows.
    State::HitGeometry geometry;
    geometry.containerSize = {800, 600};
    geometry.width = 200;
    geometry.rowHeight = 20;
    // A placed box takes precedence over an estimate from the anchor. An estimate starting at x 90
    // would contain (99, 130), but the hit test expects that point to be outside.
    geometry.placedRootBoxInContent = PopupRect{{100, 100}, {200, 200}};
    return geometry;
}

TEST(ContextMenuStateTests, AFreshMenu) {
    const State state = menuStateFixture();
    EXPECT_FALSE(state.highlighted);
    // The flag starts true although no row is highlighted, so it says nothing about whether a
    // highlight exists.
    EXPECT_TRUE(state.highlightCameFromKeyboard);
    EXPECT_EQ(state.page().kind, PageKind::root);
    EXPECT_EQ(menuStateTitles(state), (std::vector<std::string>{"Paste", "Copy to Clipboard", "Pin", "submenu.moveTo",
                                                                "submenu.transform", "Delete"}));
    EXPECT_FALSE(state.parentSubmenuRowIndex());
}

// Each case: operations from a fresh menu, then the page, filter, highlight and rows.
TEST(ContextMenuStateTests, KeyboardStepsFilteringAndSubmenus) {
    using Step = std::function<void(State&)>;
    // The steps run in order on one state, so a case can open a submenu, type and then delete.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        PageKind page;
        std::string filter;
        std::optional<int> highlighted;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> root = {"Paste",          "Copy to Clipboard", "Pin",
                                           "submenu.moveTo", "submenu.transform", "Delete"};
    const auto down = [](State& s) { s.step(1); };
    const auto up = [](State& s) { s.step(-1); };
    // The returned step runs after this call has ended, so it keeps its own copy of the text; a
    // reference to the parameter would dangle.
    const auto typing = [](std::string text) { return [text](State& s) { s.type(text); }; };
    const auto backspace = [](State& s) { s.deleteBackward(); };
    const auto right = [](State& s) { s.moveRight(); };
    // Puts the highlight on a row without stepping there, and sets the flag too, so the state
    // looks as if the keyboard had arrived at that row.
    const auto toRow = [](int row) {
        return [row](State& s) {
            s.highlighted = row;
            s.highlightCameFromKeyboard = true;
        };
    };
    // A filter searches the full titles of all actions, so "o" finds "Move to Home", while the
    // open submenu lists the same action as "Home". Backspacing "de" to "d" brings in "Copy to
    // Clipboard" through its last letter. In the last case " x" loses its x; the space that is
    // left counts as blank, so the filter is emptied and the menu goes back to the root, not to
    // the Transform submenu it was typed in.
    const std::vector<Case> cases = {
        {"down with no highlight takes the first row", {down}, PageKind::root, "", 0, root},
        {"up with no highlight takes the last row", {up}, PageKind::root, "", 5, root},
        {"up from the first row wraps", {down, up}, PageKind::root, "", 5, root},
        {"down from the last row wraps", {up, down}, PageKind::root, "", 0, root},
        {"a space never starts a filter", {typing(" ")}, PageKind::root, "", std::nullopt, root},
        {"typing filters every action, submenus' too",
         {typing("o")},
         PageKind::filtered,
         "o",
         0,
         {"Copy to Clipboard", "Move to Home", "Move to Work", "lowercase"}},
        {"a filter ignores case", {typing("DEL")}, PageKind::filtered, "DEL", 0, {"Delete"}},
        {"a filter that matches nothing highlights nothing",
         {typing("zz")},
         PageKind::filtered,
         "zz",
         std::nullopt,
         {}},
        {"no rows: steps do nothing", {typing("zz"), down, up}, PageKind::filtered, "zz", std::nullopt, {}},
        {"backspace shortens the filter",
         {typing("de"), backspace},
         PageKind::filtered,
         "d",
         0,
         {"Copy to Clipboard", "Delete"}},
        {"a filter back to blank returns to the root",
         {typing("de"), backspace, backspace},
         PageKind::root,
         "",
         std::nullopt,
         root},
        {"right on an item row does nothing", {toRow(1), right}, PageKind::root, "", 1, root},
        {"right on a submenu row opens it on its first row",
         {toRow(3), right},
         PageKind::submenu,
         "",
         0,
         {"Home", "Work"}},
        {"a filter of spaces after backspace closes the submenu",
         {toRow(4), right, typing(" x"), backspace},
         PageKind::root,
         "",
         std::nullopt,
         root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps a filter or open submenu from leaking into the next one.
        State state = menuStateFixture();
        for (const Step& step : c.steps) step(state);
        EXPECT_EQ(state.page().kind, c.page);
        EXPECT_EQ(state.filter, c.filter);
        EXPECT_EQ(state.highlighted, c.highlighted);
        // None of these steps involves the pointer, so the flag must hold even in cases that end
        // with no highlight.
        EXPECT_TRUE(state.highlightCameFromKeyboard);
        EXPECT_EQ(menuStateTitles(state), c.rows);
    }
}

TEST(ContextMenuStateTests, DeleteBackwardWithAnEmptyFilterChangesNothing) {
    State state = menuStateFixture();
    // Comparing with a full copy catches a change to any field that takes part in equality, not
    // just to the filter.
    const State before = state;
    EXPECT_FALSE(state.deleteBackward());
    EXPECT_EQ(state, before);
    // The accented letter takes two bytes in UTF-8. One backspace must remove the whole character,
    // since dropping a single byte would leave a broken string instead of "p".
    state.type("pé");
    EXPECT_TRUE(state.deleteBackward());
    EXPECT_EQ(state.filter, "p");
}

TEST(ContextMenuStateTests, ClosingASubmenuHighlightsItsRow) {
    State state = menuStateFixture();
    EXPECT_FALSE(state.closeSubmenu(1.0)) << "nothing is open on the root page";
    // moveRight acts on the highlighted row, so row 4, the Transform submenu, must be highlighted
    // before the call.
    state.highlighted = 4;
    ASSERT_TRUE(state.moveRight());
    EXPECT_EQ(state.parentSubmenuRowIndex(), 4);
    EXPECT_TRUE(state.closeSubmenu(2.5));
    EXPECT_EQ(state.page().kind, PageKind::root);
    EXPECT_EQ(state.highlighted, 4);
    EXPECT_TRUE(state.highlightCameFromKeyboard);
    // Closing by a click records its time, the same field that opening by a click fills and that
    // the double-click guard compares against.
    EXPECT_EQ(state.rowsChangedByClickAt, 2.5);
    EXPECT_FALSE(state.closeSubmenu(std::nullopt));
}

TEST(ContextMenuStateTests, HoverTakesTheHighlightOnlyAfterThePointerMoves) {
    State state = menuStateFixture();
    // The distance is measured from this recorded point, not from the previous report: x 13 is 3
    // points from 10 but only 1 from 12, and it still counts as a move.
    EXPECT_FALSE(state.hoverRoot(1, {10, 10})) << "the first report records the anchor";
    EXPECT_FALSE(state.hoverRoot(1, {12, 10})) << "2 points is not a move";
    EXPECT_TRUE(state.hoverRoot(1, {13, 10})) << "3 points is";
    EXPECT_EQ(state.highlighted, 1);
    EXPECT_FALSE(state.highlightCameFromKeyboard);
    EXPECT_FALSE(state.hoverRoot(1, {14, 10})) << "already highlighted by the pointer";

    state.step(1);
    EXPECT_EQ(state.highlighted, 2);
    // This point is far from the old anchor at (10, 10), yet it only records a new one. Without
    // the reset, a pointer lying still over the menu could take the highlight back from the
    // keyboard.
    EXPECT_FALSE(state.hoverRoot(2, {40, 40})) << "a keyboard step resets the anchor";
    // Row 2 is highlighted already, so the change reported here is only the flag passing from
    // keyboard to pointer.
    EXPECT_TRUE(state.hoverRoot(2, {40, 44})) << "the keyboard's row becomes the pointer's";
    EXPECT_FALSE(state.highlightCameFromKeyboard);

    EXPECT_TRUE(state.hoverRoot(3, {40, 60})) << "a submenu row opens its submenu";
    EXPECT_EQ(state.page(), (State::Page{PageKind::submenu, State::Submenu::moveTo}));
    // Opening by hover leaves the submenu without a highlight, unlike moveRight, which lands on
    // its first row.
    EXPECT_FALSE(state.highlighted);
    EXPECT_FALSE(state.hoverRoot(3, {40, 61})) << "it is open already";
    // hover counts rows on the open page, so 1 is "Work" here, while hoverRoot keeps counting root
    // rows even when a submenu is showing.
    EXPECT_TRUE(state.hover(1, {300, 60}));
    EXPECT_EQ(state.highlighted, 1);
    EXPECT_FALSE(state.hover(7, {300, 80})) << "no such row";
    EXPECT_TRUE(state.hoverRoot(0, {40, 20})) << "an item row closes the submenu";
    EXPECT_EQ(state.page().kind, PageKind::root);
    EXPECT_EQ(state.highlighted, 0);
}

TEST(ContextMenuStateTests, ClicksOnRootRowsAndTheDoubleClickGuard) {
    State state = menuStateFixture();
    EXPECT_EQ(state.activateRoot(3, 10.0, 0.5), Activation::openedSubmenu());
    EXPECT_EQ(state.openSubmenu, State::Submenu::moveTo);
    EXPECT_EQ(state.rowsChangedByClickAt, 10.0);
    // The clicks are 0.3 apart, under the 0.5 interval, so the second one must not close what the
    // first has just opened. At 11.0 the gap is 1.0 and the same click does close it.
    EXPECT_EQ(state.activateRoot(3, 10.3, 0.5), Activation::nothing()) << "the second click of a double click";
    EXPECT_EQ(state.openSubmenu, State::Submenu::moveTo);
    // Only 0.31 has passed since the rows changed, but root item rows are not held back by the
    // guard.
    EXPECT_EQ(state.activateRoot(1, 10.31, 0.5), Activation::run(PopupItemAction::plain(Kind::copy)))
        << "an item row runs at once";
    EXPECT_EQ(state.activateRoot(3, 11.0, 0.5), Activation::nothing()) << "a later click closes the submenu";
    EXPECT_FALSE(state.openSubmenu);
    EXPECT_EQ(state.highlighted, 3);
    EXPECT_EQ(state.activateRoot(9, 12.0, 0.5), Activation::nothing());

    State rows = menuStateFixture();
    EXPECT_EQ(rows.activateRow(4, 1.0, 0.5), Activation::openedSubmenu());
    // Row 0 now means the submenu's first entry. At 1.2 only 0.2 has passed since the page
    // changed, so the click could belong to the one that opened it; by 2.0 it runs UPPERCASE.
    EXPECT_EQ(rows.activateRow(0, 1.2, 0.5), Activation::nothing()) << "too soon after the rows changed";
    EXPECT_EQ(rows.activateRow(0, 2.0, 0.5),
              Activation::run(PopupItemAction::transform(QuickAction::TextTransform::uppercase)));
    EXPECT_EQ(rows.activateRow(5, 3.0, 0.5), Activation::nothing()) << "the submenu has two rows";
}

TEST(ContextMenuStateTests, ActivatingTheHighlightedRow) {
    State state = menuStateFixture();
    EXPECT_EQ(state.activateHighlighted(), Activation::nothing());
    state.highlighted = 3;
    // A leftover click time is planted to show that opening from the highlight clears it.
    // Otherwise the guard could swallow a click that follows.
    state.rowsChangedByClickAt = 4.0;
    EXPECT_EQ(state.activateHighlighted(), Activation::openedSubmenu());
    EXPECT_EQ(state.highlighted, 0);
    EXPECT_FALSE(state.rowsChangedByClickAt);
    EXPECT_EQ(state.activateHighlighted(), Activation::run(PopupItemAction::assignCategory("Home")));
}

TEST(ContextMenuStateTests, HitTestingPlacedAndEstimatedBoxes) {
    State state = menuStateFixture();
    EXPECT_EQ(state.hitRow({150, 130}), State::Hit{}) << "no geometry yet";
    state.hitGeometry = menuStateGeometry();
    struct Case {
        PopupPoint point;
        State::Hit hit;
    };
    // Row 1 covers y 125 to 145 and the next group starts at 156, so y 150 falls on the separator:
    // inside the menu, but on no row. The same holds for y 260, below the last row.
    const std::vector<Case> cases = {
        {{150, 106}, {0, true}},
        {{150, 130}, {1, true}},
        {{150, 150}, {std::nullopt, true}},
        {{150, 160}, {2, true}},
        {{150, 240}, {5, true}},
        {{150, 260}, {std::nullopt, true}},
        {{99, 130}, {std::nullopt, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(state.hitRow(c.point), c.hit) << c.point.x << "," << c.point.y;

    // No box is placed here, so the position comes from the anchor. A menu 200 wide from x 350
    // would end at 550, past the 400 wide container, so it is moved to 350 - 200 = 150. The first
    // row starts 5 below the anchor, at y 25.
    State estimated = menuStateFixture({350, 20});
    State::HitGeometry geometry;
    geometry.containerSize = {400, 300};
    geometry.width = 200;
    geometry.rowHeight = 20;
    estimated.hitGeometry = geometry;
    EXPECT_EQ(estimated.hitRow({160, 26}), (State::Hit{0, true})) << "flipped left of the anchor, starting at x 150";
    EXPECT_EQ(estimated.hitRow({149, 26}), State::Hit{});
    // A container without width gives nothing to estimate from, so a point that hit row 0 a moment
    // ago now hits nothing.
    geometry.containerSize.width = 0;
    estimated.hitGeometry = geometry;
    EXPECT_EQ(estimated.hitRow({160, 26}), State::Hit{});
}

TEST(ContextMenuStateTests, SpringDrags) {
    const PopupItemAction copy = PopupItemAction::plain(Kind::copy);
    struct Case {
        const char* name;
        std::vector<PopupPoint> drags;
        PopupPoint release;
        Release expected;
    };
    // The outcome depends on where the drag has been as well as where it ends. Leaving the menu
    // after entering it closes it, while a drag that never entered keeps it open. Releasing at
    // (91, 91) is about 1.4 points from the anchor and counts as no movement.
    const std::vector<Case> cases = {
        {"pressed and released without moving", {}, {91, 91}, Release::stayOpen()},
        {"dragged onto a row and released", {{150, 130}}, {150, 131}, Release::select(Activation::run(copy))},
        {"into the menu and out again", {{150, 130}, {500, 500}}, {500, 501}, Release::close()},
        {"away from the menu without entering it", {{50, 50}}, {40, 40}, Release::stayOpen()},
        {"released on a submenu row", {{150, 180}}, {150, 180}, Release::select(Activation::openedSubmenu())},
        {"released on a separator inside", {{150, 130}, {150, 150}}, {150, 150}, Release::stayOpen()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = menuStateFixture();
        state.hitGeometry = menuStateGeometry();
        for (const PopupPoint& point : c.drags) state.dragSpring(point);
        EXPECT_EQ(state.releaseSpring(c.release, 7.0), c.expected);
        // Both flags belong to one drag, so the release clears them whatever its outcome.
        EXPECT_FALSE(state.hasMovedDuringSpringDrag);
        EXPECT_FALSE(state.hasEnteredMenuDuringSpringDrag);
    }

    State state = menuStateFixture();
    state.hitGeometry = menuStateGeometry();
    EXPECT_FALSE(state.dragSpring({92, 91})) << "within 3 points of the anchor";
    EXPECT_FALSE(state.hasMovedDuringSpringDrag);
    // dragSpring reports whether the highlight changed: true on reaching row 1, false for another
    // point in that row.
    EXPECT_TRUE(state.dragSpring({150, 130}));
    EXPECT_FALSE(state.dragSpring({151, 131})) << "the same row";
    EXPECT_TRUE(state.dragSpring({150, 150})) << "a separator clears the highlight";
    EXPECT_FALSE(state.highlighted);
}

TEST(ContextMenuStateTests, FilterTextTest) {
    // Accented letters, digits and spaces are accepted as text. A line break, a control character,
    // the Unicode line separator and a private-use character are refused.
    EXPECT_TRUE(State::isFilterText("a é 1"));
    EXPECT_FALSE(State::isFilterText("a\nb"));
    EXPECT_FALSE(State::isFilterText("\x01"));
    EXPECT_FALSE(State::isFilterText("\u2028"));
    EXPECT_FALSE(State::isFilterText("\ue000"));
}

} // namespace
} // namespace velmora::testing
