#include "tests/app/popup/PopupFixture.hpp"

#include "app/popup/PopupKeyboardHandler.hpp"

namespace velmora::testing {
namespace {

PopupKeyEvent keyboardKey(PopupKey key, PopupKeyModifiers modifiers = {}) { return PopupKeyEvent::named(key, modifiers); }
PopupKeyEvent keyboardText(const std::string& text, PopupKeyModifiers modifiers = {}) {
    return PopupKeyEvent::typing(text, modifiers);
}

constexpr PopupKeyModifiers keyboardCtrl{.ctrl = true};
constexpr PopupKeyModifiers keyboardShift{.shift = true};

class KeyboardTests : public PopupFixture {
protected:
    void rows(int count) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        adopt(items);
        makeModel();
    }
};

// Each case: rows in the list, the row highlighted first, the keys pressed,
// what each press answered, the highlight afterwards and what was asked of
// the collaborators.
TEST_F(KeyboardTests, KeySequencesWithTheListShowing) {
    struct Case {
        const char* name;
        int rowCount;
        int start;
        std::vector<PopupKeyEvent> keys;
        std::vector<bool> handled;
        int end;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"down from the last row wraps", 3, 2, {keyboardKey(PopupKey::downArrow)}, {true}, 0, {}},
        {"up from the first row wraps", 3, 0, {keyboardKey(PopupKey::upArrow)}, {true}, 2, {}},
        {"up and down", 5, 1,
         {keyboardKey(PopupKey::downArrow), keyboardKey(PopupKey::downArrow), keyboardKey(PopupKey::upArrow)},
         {true, true, true}, 2, {}},
        {"home and end are left to the list", 3, 1, {keyboardKey(PopupKey::home), keyboardKey(PopupKey::end)},
         {false, false}, 1, {}},
        {"escape is left to the popup", 3, 1, {keyboardKey(PopupKey::escape)}, {false}, 1, {}},
        {"enter pastes the highlighted clip", 3, 1, {keyboardKey(PopupKey::returnKey)}, {true}, 1, {"paste r1"}},
        {"alt+enter pastes too", 3, 2, {keyboardKey(PopupKey::returnKey, {.alt = true})}, {true}, 2, {"paste r2"}},
        {"enter on an empty list", 0, 0, {keyboardKey(PopupKey::returnKey)}, {false}, 0, {}},
        {"shift+enter with a row", 3, 0, {keyboardKey(PopupKey::returnKey, keyboardShift)}, {true}, 0, {}},
        {"quick paste 1 to 9", 3, 0,
         {keyboardText("1", keyboardCtrl), keyboardText("9", keyboardCtrl), keyboardText("0", keyboardCtrl),
          keyboardText("3", {.ctrl = true, .shift = true}), keyboardText("4")},
         {true, true, false, false, false}, 0, {"quickPaste 1", "quickPaste 9"}},
        {"ctrl+k opens the action panel, with shift too", 3, 0,
         {keyboardText("k", keyboardCtrl), keyboardText("K", {.ctrl = true, .shift = true})}, {true, true}, 0,
         {"openActionPanel", "openActionPanel"}},
        {"ctrl+p pins, ctrl+shift+p does not", 3, 0,
         {keyboardText("p", keyboardCtrl), keyboardText("P", {.ctrl = true, .shift = true})}, {true, false}, 0,
         {"togglePin"}},
        {"ctrl+delete deletes the highlighted clip", 3, 0,
         {keyboardKey(PopupKey::backspace, keyboardCtrl), keyboardKey(PopupKey::forwardDelete, {.ctrl = true, .alt = true})},
         {true, true}, 0, {"deleteSelected", "deleteSelected"}},
        {"ctrl+shift+s with caps lock is not the paste-stack chord", 3, 0,
         {keyboardText("S", {.ctrl = true, .shift = true, .capsLock = true})}, {false}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        actions->calls.clear();
        rows(c.rowCount);
        if (c.rowCount > 0) model->setSelectedIndex(c.start);
        std::vector<bool> handled;
        for (const PopupKeyEvent& key : c.keys) handled.push_back(model->handleKeyPress(key));
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(model->selectedIndex(), c.end);
        EXPECT_EQ(actions->calls, c.calls);
    }
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"shiftReturn"}));
}

TEST_F(KeyboardTests, MovingTheHighlightAnnouncesAndMarksTheKeyboardTarget) {
    rows(4);
    const auto revision = model->selectionAnnouncementRevision.get();
    int willChange = 0;
    auto observation = model->selectionChanges.observe([&willChange] { ++willChange; });
    model->handleKeyPress(keyboardKey(PopupKey::downArrow));
    EXPECT_EQ(model->selectedItemID(), "r1");
    EXPECT_EQ(model->keyboardHighlightTarget, 1);
    EXPECT_GT(model->selectionAnnouncementRevision.get(), revision);
    EXPECT_GT(willChange, 0);

    // Only the list draws the selection: the revision stays, the announcer still fires.
    model->onlyTheListDrawsTheSelection = true;
    const auto before = model->selectionAnnouncementRevision.get();
    const int fired = willChange;
    model->handleKeyPress(keyboardKey(PopupKey::downArrow));
    EXPECT_EQ(model->selectionAnnouncementRevision.get(), before);
    EXPECT_GT(willChange, fired);

    // A one-row list keeps the highlight and sets no keyboard target.
    model.reset();
    rows(1);
    model->handleKeyPress(keyboardKey(PopupKey::upArrow));
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_EQ(model->keyboardHighlightTarget, std::nullopt);

    // An empty list: Up changes and announces nothing.
    model.reset();
    rows(0);
    const auto empty = model->selectionAnnouncementRevision.get();
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::upArrow)));
    EXPECT_EQ(model->selectionAnnouncementRevision.get(), empty);
}

TEST_F(KeyboardTests, ShiftArrowsAndRangeSelectionGrowTheMultiSelection) {
    rows(10);
    model->setSelectedIndex(2);
    model->handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift));
    EXPECT_EQ(model->multiSelectedItemIDs.get(), (std::set<std::string>{"r2", "r3"}));
    model->handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift));
    EXPECT_EQ(model->multiSelectedItemIDs.get(), (std::set<std::string>{"r2", "r3", "r4"}));

    model->clearMultiSelection();
    model->setSelectedIndex(3);
    model->extendMultiSelection(model->displayItems()[7]);
    EXPECT_EQ(model->multiSelectedItemIDs.get(), (std::set<std::string>{"r3", "r4", "r5", "r6", "r7"}));
    EXPECT_EQ(model->selectedIndex(), 7);

    // With no highlighted clip, only the given clip is toggled.
    model->clearMultiSelection();
    model->applyPopupOpenSelection(std::nullopt);
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_EQ(model->selectedItemID(), std::nullopt);
    model->extendMultiSelection(model->displayItems()[4]);
    EXPECT_EQ(model->multiSelectedItemIDs.get(), (std::set<std::string>{"r4"}));
    EXPECT_EQ(model->selectedIndex(), 4);

    // Shift+Down is used even while an edit stops it from extending.
    editing->editing = true;
    model->clearMultiSelection();
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift)));
    EXPECT_TRUE(model->multiSelectedItemIDs.get().empty());
}

TEST_F(KeyboardTests, ReturnAndChordsYieldToEditsRenamesAndTheDiscardQuestion) {
    rows(3);
    editing->askingToDiscard = true;
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::returnKey)));
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"keepEditing"}));
    EXPECT_TRUE(actions->calls.empty());

    PopupRenameState renaming;
    renaming.itemID = "r1";
    model->rename.set(renaming);
    EXPECT_FALSE(model->handleKeyPress(keyboardKey(PopupKey::returnKey)));
    model->endRename();
    EXPECT_EQ(model->rename.get().searchFocusRequest, 1);

    EXPECT_TRUE(model->handleKeyPress(keyboardText("e", keyboardCtrl)));
    EXPECT_FALSE(model->handleKeyPress(keyboardText("E", {.ctrl = true, .shift = true})));
    EXPECT_TRUE(model->handleKeyPress(keyboardText("r", {.ctrl = true, .shift = true})));
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"keepEditing", "edit", "rename"}));

    // Three clips chosen: Ctrl+Delete asks first.
    for (int i = 0; i < 3; ++i) model->toggleMultiSelection(model->displayItems()[static_cast<std::size_t>(i)]);
    actions->calls.clear();
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::backspace, keyboardCtrl)));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"offerBulkDelete"}));
}

TEST_F(KeyboardTests, PinnedSectionAndSnippetChords) {
    adopt({pinnedClip("p", 9, 1), clip("a", 8), snippet("s", 7)});
    makeModel();
    // Caps lock does not stop the fold chord.
    EXPECT_TRUE(model->handleKeyPress(keyboardText("p", {.ctrl = true, .alt = true, .capsLock = true})));
    EXPECT_TRUE(model->isPinnedSectionCollapsed.get());
    EXPECT_EQ(announcements.back(), "Pinned collapsed, 1 item");
    // Alt changes the typed character: the key's own character still counts.
    PopupKeyEvent altS = keyboardText("s", {.ctrl = true, .alt = true});
    altS.characters = "\u00DF";
    EXPECT_TRUE(model->handleKeyPress(altS));
    EXPECT_EQ(model->categoryFilter.get(), PopupFilterCategory::snippets);
    EXPECT_TRUE(model->handleKeyPress(altS));
    EXPECT_EQ(model->categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_EQ(announcements.back(), "All items shown");
    EXPECT_TRUE(model->handleKeyPress(keyboardText("S", {.ctrl = true, .shift = true})));
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"pasteStackChord"}));
}

TEST_F(KeyboardTests, KeySequencesWithTheActionPanelOpen) {
    rows(4);
    model->actionPanel = PopupActionPanelState{};
    model->actionPanel->itemID = "r0";
    model->actionPanel->selectedIndex = 3;
    model->actionPanel->selectionSource = PopupActionPanelState::SelectionSource::pointer;

    struct Step {
        PopupKeyEvent key;
        bool handled;
        std::string filter;
    };
    const std::vector<Step> steps = {
        {keyboardText("c"), true, "c"},
        {keyboardText("O", keyboardShift), true, "cO"},
        {keyboardText("x", {.alt = true}), true, "cO"},
        {keyboardText("\x01"), true, "cO"},
        {keyboardText("\u2028"), true, "cO"},
        {keyboardKey(PopupKey::backspace), true, "c"},
        {keyboardKey(PopupKey::escape), false, "c"},
        {keyboardKey(PopupKey::forwardDelete), true, ""},
        {keyboardKey(PopupKey::backspace), true, ""},
        {keyboardKey(PopupKey::upArrow), true, ""},
        {keyboardKey(PopupKey::downArrow, keyboardShift), true, ""},
        {keyboardText("c", keyboardCtrl), true, ""},
        {keyboardText("s", {.ctrl = true, .shift = true}), true, ""},
        {keyboardText("s", {.ctrl = true, .alt = true}), true, ""},
        {keyboardKey(PopupKey::returnKey, keyboardShift), true, ""},
        {keyboardKey(PopupKey::returnKey), true, ""},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(model->handleKeyPress(steps[i].key), steps[i].handled) << "step " << i;
        EXPECT_EQ(model->actionPanel->filter, steps[i].filter) << "step " << i;
    }
    EXPECT_EQ(model->actionPanel->selectedIndex, 0);
    EXPECT_EQ(model->actionPanel->selectionSource, PopupActionPanelState::SelectionSource::keyboard);
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"movePanel -1", "movePanel 1", "shortcut C",
                                                        "shortcut shift S", "runSelectedAction"}));
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"shiftReturn"}));

    // Ctrl+Delete in the panel with three chosen clips deletes them and closes the panel.
    for (int i = 0; i < 3; ++i) model->toggleMultiSelection(model->displayItems()[static_cast<std::size_t>(i)]);
    actions->calls.clear();
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::backspace, keyboardCtrl)));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"deleteMulti", "closePanel animated"}));
    EXPECT_FALSE(model->actionPanel);
}

TEST_F(KeyboardTests, ThePointerMenuAnswersFirstUnlessTheScreenIsWatched) {
    rows(2);
    model->actionPanel = PopupActionPanelState{};
    model->actionPanel->pointerMenu = PopupContextMenuState();
    actions->pointerMenuAnswer = false;
    EXPECT_FALSE(model->handleKeyPress(keyboardText("a")));
    EXPECT_EQ(model->actionPanel->filter, "");
    actions->pointerMenuAnswer.reset();
    EXPECT_TRUE(model->handleKeyPress(keyboardText("a")));
    EXPECT_EQ(model->actionPanel->filter, "a");
}

TEST_F(KeyboardTests, TheCustomCategoryPickerTakesTheKeysWhileTheScreenIsNotWatched) {
    VelmoraItem work = clip("w", 9);
    work.contentRuleCategory = "Work";
    adopt({work, clip("a", 8)});
    makeModel();
    model->customCategoryPicker.set(CustomCategoryPickerState({"Home", "Work"}, std::nullopt));
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::upArrow)));
    EXPECT_EQ(model->customCategoryPicker.get()->highlightedIndex, 2);
    EXPECT_TRUE(model->handleKeyPress(keyboardKey(PopupKey::returnKey)));
    EXPECT_EQ(model->aiCategoryFilter.get(), "Work");
    EXPECT_FALSE(model->customCategoryPicker.get());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"w"}));
}

TEST(PopupKeyboardHandlerTests, FilterTextRefusesSeparatorsControlsAndPrivateUse) {
    EXPECT_TRUE(PopupKeyboardHandler::isFilterText("abc é 漢"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("a\tb"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\u2029"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\uE000"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\xFF"));
}

} // namespace
} // namespace velmora::testing
