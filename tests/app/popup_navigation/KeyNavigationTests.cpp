#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_navigation/NavigationFixture.hpp"

namespace velmora::testing {
namespace {

class KeyNavigationTests : public NavigationFixture {
protected:
    // Three custom labels offered, none of them the active filter.
    void openPicker() {
        model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Alpha", "Beta", "Gamma"}, std::nullopt));
    }
    std::optional<int> pickerRow() const {
        const auto picker = model->actionsPane().customCategoryPicker().get();
        return picker ? std::optional<int>(picker->highlightedIndex) : std::nullopt;
    }
};

// Each case: one key pressed in the open picker, which starts on row 0.
TEST_F(KeyNavigationTests, TheOpenPickerKeepsEveryKeyButMovesOnlyOnPlainArrows) {
    struct Case {
        const char* name;
        PopupKeyEvent press;
        int row;
    };
    const std::vector<Case> cases = {
        {"down moves one row", key(PopupKey::downArrow), 1},
        {"up from the first row wraps to the last label", key(PopupKey::upArrow), 3},
        {"caps lock is not a modifier here", key(PopupKey::downArrow, {.capsLock = true}), 1},
        {"shift+up does nothing", key(PopupKey::upArrow, {.shift = true}), 0},
        {"ctrl+down does nothing", key(PopupKey::downArrow, {.ctrl = true}), 0},
        {"alt+return does nothing", key(PopupKey::returnKey, {.alt = true}), 0},
        {"super+down does nothing", key(PopupKey::downArrow, {.super = true}), 0},
        {"a typed letter is kept and does nothing", PopupKeyEvent::typing("a"), 0},
        {"tab is kept and does nothing", key(PopupKey::tab), 0},
        {"right arrow is kept and does nothing", key(PopupKey::rightArrow), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows(3);
        model->selection().setSelectedIndex(0);
        openPicker();
        EXPECT_TRUE(model->listPane().handleKeyPress(c.press));
        EXPECT_EQ(pickerRow(), c.row);
        EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
        EXPECT_EQ(model->selection().selectedIndex(), 0) << "the list keeps its selection";
        EXPECT_EQ(model->listPane().search().searchText.get(), "");
        EXPECT_EQ(pasteRequests, 0);
    }

    // Down from the last label wraps to the first row; Return there clears the filter.
    rows(3);
    model->listPane().filters().setAICategoryFilter("Gamma");
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Alpha", "Beta", "Gamma"}, std::string("Gamma")));
    ASSERT_EQ(pickerRow(), 3);
    EXPECT_TRUE(model->listPane().handleKeyPress(key(PopupKey::downArrow)));
    EXPECT_EQ(pickerRow(), 0);
    EXPECT_TRUE(model->listPane().handleKeyPress(key(PopupKey::returnKey)));
    EXPECT_EQ(pickerRow(), std::nullopt);
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
}

TEST_F(KeyNavigationTests, WhileTheScreenIsWatchedTheArrowsAndReturnActOnTheList) {
    rows(3);
    model->selection().setSelectedIndex(0);
    openPicker();
    observeScreen();
    EXPECT_EQ(pickerRow(), std::nullopt) << "watching the screen closes the picker";
    // A picker state set while the screen is watched is not shown and takes no keys.
    openPicker();
    ASSERT_FALSE(model->displayList().displayItems().empty());
    model->listPane().navigateDown();
    EXPECT_EQ(model->selection().selectedIndex(), 1);
    EXPECT_EQ(pickerRow(), 0) << "the hidden picker does not move";
    model->listPane().submit();
    runAll();
    EXPECT_EQ(pasteRequests, 1) << "Return pastes the selected clip";
    EXPECT_EQ(ran, (std::vector<std::string>{}));
    EXPECT_EQ(pickerRow(), 0) << "the hidden picker chose nothing";
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), std::nullopt);
}

// A Ctrl chord in the action panel arrives as the control character the
// desktop produced; the key's own character names the shortcut.
TEST_F(KeyNavigationTests, PanelShortcutsFromRealCtrlChords) {
    struct Case {
        const char* name;
        std::string produced;
        std::string own;
        PopupKeyModifiers held;
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {"ctrl+p pins", "\x10", "p", {.ctrl = true}, {"togglePin"}},
        {"ctrl+e edits", "\x05", "e", {.ctrl = true}, {"edit"}},
        {"ctrl+shift+s queues the clip", "\x13", "s", {.ctrl = true, .shift = true}, {"addToPasteStack"}},
        {"ctrl+x names nothing", "\x18", "x", {.ctrl = true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows(2);
        ran.clear();
        ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], std::nullopt));
        PopupKeyEvent press = PopupKeyEvent::typing(c.produced, c.held);
        press.keyCharacter = c.own;
        EXPECT_TRUE(model->listPane().handleKeyPress(press));
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(model->actionsPane().actionPanel().has_value(), c.ran.empty()) << "a shortcut that ran closes the panel";
    }
}

TEST_F(KeyNavigationTests, FilterTextRefusesEveryWhiteSpaceButThePlainSpace) {
    struct Case {
        const char* text;
        bool typed;
    };
    const std::vector<Case> cases = {
        {"a b", true},     {"", true},    {"\u00A0", false}, {"a\u2003b", false},
        {"\u3000", false}, {"\t", false}, {"\u0085", false}, {"\u200B", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PopupKeyboardHandler::isFilterText(c.text), c.typed) << c.text;
    }

    // In the pointer menu a no-break space or a tab is swallowed without filtering.
    rows(2);
    ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], PopupPoint{90, 90}));
    for (const std::string& text : {std::string("\u00A0"), std::string("\t")}) {
        EXPECT_EQ(model->actionsPane().handlePointerMenuKey(PopupKeyEvent::typing(text)), std::optional<bool>(true));
        EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->filter, "");
    }
    // In the keyboard panel as well.
    model->actionsPane().closeActionPanel(false);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::typing("\u00A0")));
    EXPECT_EQ(model->actionsPane().actionPanel()->filter, "");
}

// The root box placed at (100, 100); the first group's rows from y 105.
PopupContextMenuState::HitGeometry placedMenuGeometry() {
    PopupContextMenuState::HitGeometry geometry;
    geometry.containerSize = {800, 600};
    geometry.width = 200;
    geometry.rowHeight = 20;
    geometry.placedRootBoxInContent = PopupRect{{100, 100}, {200, 400}};
    return geometry;
}

TEST_F(KeyNavigationTests, OnlyDragsOntoAnotherRowAreTimed) {
    rows(2);
    ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], PopupPoint{90, 90}));
    model->actionsPane().updatePointerMenuGeometry(placedMenuGeometry());
    const auto timed = [this] { return model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::menuPointer); };
    model->actionsPane().dragPointerMenu({150, 110});
    ASSERT_TRUE(model->actionsPane().actionPanel()->pointerMenu->highlighted);
    EXPECT_EQ(timed(), 1);
    model->actionsPane().dragPointerMenu({152, 111});
    EXPECT_EQ(timed(), 1) << "the same row";
    model->actionsPane().dragPointerMenu({150, 130});
    EXPECT_EQ(timed(), 2) << "the next row";
    model->actionsPane().dragPointerMenu({600, 590});
    EXPECT_FALSE(model->actionsPane().actionPanel()->pointerMenu->highlighted);
    EXPECT_EQ(timed(), 2) << "leaving every row is not a highlight move";
}

TEST_F(KeyNavigationTests, ASpringReleaseWhileTheScreenIsWatchedClosesTheMenuAndRunsNothing) {
    const PopupContextMenuState::HitGeometry geometry = placedMenuGeometry();
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        rows(2);
        ran.clear();
        ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], PopupPoint{90, 90}));
        model->actionsPane().updatePointerMenuGeometry(geometry);
        if (watched) observeScreen();
        model->actionsPane().releasePointerMenu({150, 112});
        EXPECT_FALSE(model->actionsPane().actionPanel());
        EXPECT_EQ(ran, watched ? std::vector<std::string>{} : std::vector<std::string>{"paste"});
        runAll();
        EXPECT_EQ(pasteRequests, watched ? 0 : 1);
    }
}

} // namespace
} // namespace velmora::testing
