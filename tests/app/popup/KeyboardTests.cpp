/*
 * Drives the popup by key events and checks what the user would see: whether a press was taken,
 * where the highlight lands, and what reaches the clipboard, the history and the panels. The
 * fixture tests send events through the list pane of a live model and call runAll to finish the
 * work the keys started. rows installs a history, fills it and then makes the model, after tearing
 * down the old pair in the opposite order. The last two tests need no model: they question
 * PopupKeyboardHandler directly, the second with hand-built contexts.
 */
#include "tests/app/popup/PopupFixture.hpp"

#include "app/history/ClipboardWriteRelay.hpp"
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <algorithm>
#include <set>

namespace velmora::testing {
namespace {

PopupKeyEvent keyboardKey(PopupKey key, PopupKeyModifiers modifiers = {}) { return PopupKeyEvent::named(key, modifiers); }
PopupKeyEvent keyboardText(const std::string& text, PopupKeyModifiers modifiers = {}) {
    return PopupKeyEvent::typing(text, modifiers);
}
// A press while the search field has text after its caret.
PopupKeyEvent searchKey(PopupKey key, PopupKeyModifiers modifiers = {}) {
    // Ctrl+Delete belongs to the field when this flag is set, and deletes the clip when it is not;
    // keyboardKey leaves the flag at its default for the second case.
    PopupKeyEvent event = PopupKeyEvent::named(key, modifiers);
    event.textFollowsCaret = true;
    return event;
}

constexpr PopupKeyModifiers keyboardCtrl{.ctrl = true};

// Ctrl and a digit key as X11 hands it over: the characters of 2 to 8 become control characters
// (Ctrl+2 none at all, Ctrl+3 ESC, Ctrl+8 DEL); the key's own character stays the digit.
PopupKeyEvent ctrlDigitKey(char digit) {
    PopupKeyEvent event;
    event.modifiers = keyboardCtrl;
    // keyCharacter and characters differ here: a handler that looked at characters alone would
    // take Ctrl+3 for Escape and find no digit in Ctrl+2. Digits without a line below keep the
    // default characters; 1 and 9 type themselves.
    event.keyCharacter = std::string(1, digit);
    if (digit == '3') event.characters = "\x1b";
    if (digit == '8') event.characters = "\x7f";
    if (digit == '1' || digit == '9') event.characters = std::string(1, digit);
    return event;
}
constexpr PopupKeyModifiers keyboardShift{.shift = true};

// Adds an in-memory clipboard to the popup fixture and turns the outcome of a run into a list of
// strings, so a table row can state its expected effects in full and an extra one fails the
// comparison as well.
class KeyboardTests : public PopupFixture {
protected:
    // A fresh history of text clips r0…r(count-1) (newest first) over an
    // empty in-memory clipboard, and a model showing them.
    void rows(int count) {
        // The model goes before the history it shows, and the queued work runs out before the next
        // history is installed. Otherwise work from the previous table case could land in this
        // one.
        model.reset();
        useHistory(nullptr);
        runAll();
        HistoryComponents::OperationServices services = pastingServices();
        // Points the history's writes at the relay over this fixture's pasteboard, which is what
        // effects reads back.
        services.clipboard = &clipboard;
        useHistory(make(false, {.operations = std::move(services)}));
        pasteboard.clearContents();
        // The table test calls rows repeatedly on one fixture, so the paste count and the
        // clipboard text start afresh here. The recorded stacking and editing calls are not
        // cleared and add up across cases.
        pasteRequests = 0;
        rowCount = count;
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) items.push_back(clip("r" + std::to_string(i), 100 - i));
        adopt(items);
        makeModel();
    }

    // What the user is left with once the work the keys started has run: the
    // clipboard's text, each paste asked of the previous window, the pinned
    // clips, the clips gone from the history and the clip the panel is open for.
    std::vector<std::string> effects() {
        // Runs the queued work first, then reads. The entries come in a fixed order, clipboard,
        // pastes, pins, deletions, panel, and expectations must list them that way. The result is
        // the state so far and not the change since the last call: a clipboard text stays in later
        // results until it is replaced or rows clears it.
        runAll();
        std::vector<std::string> seen;
        if (const auto text = pasteboard.string(PasteboardTypes::plainTextUTF8)) seen.push_back("clipboard: " + *text);
        for (int i = 0; i < pasteRequests; ++i) seen.push_back("paste requested");
        std::set<std::string> present;
        for (const VelmoraItem& item : manager->clipboardItems()) {
            present.insert(item.id);
            if (item.isPinned) seen.push_back("pinned " + item.id);
        }
        // Deletion is found by absence: rows created the ids r0 to r(rowCount - 1), and those the
        // manager no longer holds are reported.
        for (int i = 0; i < rowCount; ++i) {
            const std::string id = "r" + std::to_string(i);
            if (!present.contains(id)) seen.push_back("deleted " + id);
        }
        if (model->actionsPane().actionPanel()) seen.push_back("panel for " + model->actionsPane().actionPanel()->itemID);
        return seen;
    }

    MemoryPasteboard pasteboard;
    // Built from pasteboard, so it must stay declared after it: members are constructed in
    // declaration order.
    ClipboardWriteRelay clipboard{pasteboard};
    int rowCount = 0;
};

// Each case: rows in the list, the row highlighted first, the keys pressed,
// what each press answered, the highlight afterwards and what the user is
// left with.
TEST_F(KeyboardTests, KeySequencesWithTheListShowing) {
    struct Case {
        const char* name;
        int rowCount;
        int start;
        std::vector<PopupKeyEvent> keys;
        std::vector<bool> handled;
        int end;
        std::vector<std::string> effects;
    };
    // In the case for quick paste 1 to 9, Ctrl+1 and Ctrl+9 each ask for a paste, at index 0 and
    // then 8, so two requests are expected but only the last text, r8, remains on the clipboard.
    // Ctrl+0, Ctrl+Shift+3 and a plain 4 are refused and leave the highlight at 8.
    const std::vector<Case> cases = {
        {"down from the last row wraps", 3, 2, {keyboardKey(PopupKey::downArrow)}, {true}, 0, {}},
        {"up from the first row wraps", 3, 0, {keyboardKey(PopupKey::upArrow)}, {true}, 2, {}},
        {"up and down", 5, 1,
         {keyboardKey(PopupKey::downArrow), keyboardKey(PopupKey::downArrow), keyboardKey(PopupKey::upArrow)},
         {true, true, true}, 2, {}},
        {"home and end are left to the list", 3, 1, {keyboardKey(PopupKey::home), keyboardKey(PopupKey::end)},
         {false, false}, 1, {}},
        {"escape is left to the popup", 3, 1, {keyboardKey(PopupKey::escape)}, {false}, 1, {}},
        {"enter pastes the highlighted clip", 3, 1, {keyboardKey(PopupKey::returnKey)}, {true}, 1,
         {"clipboard: text of r1", "paste requested"}},
        {"alt+enter pastes too", 3, 2, {keyboardKey(PopupKey::returnKey, {.alt = true})}, {true}, 2,
         {"clipboard: text of r2", "paste requested"}},
        {"enter on an empty list", 0, 0, {keyboardKey(PopupKey::returnKey)}, {false}, 0, {}},
        {"shift+enter with a row", 3, 0, {keyboardKey(PopupKey::returnKey, keyboardShift)}, {true}, 0, {}},
        {"quick paste 1 to 9 selects and pastes the row", 10, 0,
         {keyboardText("1", keyboardCtrl), keyboardText("9", keyboardCtrl), keyboardText("0", keyboardCtrl),
          keyboardText("3", {.ctrl = true, .shift = true}), keyboardText("4")},
         {true, true, false, false, false}, 8, {"clipboard: text of r8", "paste requested", "paste requested"}},
        {"quick paste past the last row is not taken", 3, 1, {keyboardText("9", keyboardCtrl)}, {false}, 1, {}},
        {"quick paste reads the digit key, not the control character it types", 10, 0, {ctrlDigitKey('3')}, {true}, 2,
         {"clipboard: text of r2", "paste requested"}},
        {"quick paste of a digit that types nothing with ctrl", 10, 0, {ctrlDigitKey('2')}, {true}, 1,
         {"clipboard: text of r1", "paste requested"}},
        {"quick paste of a digit that types delete with ctrl", 10, 0, {ctrlDigitKey('8')}, {true}, 7,
         {"clipboard: text of r7", "paste requested"}},
        {"ctrl+k opens the action panel; with shift it is the panel's own key", 3, 1,
         {keyboardText("k", keyboardCtrl), keyboardText("K", {.ctrl = true, .shift = true})}, {true, true}, 1,
         {"panel for r1"}},
        {"ctrl+p pins, ctrl+shift+p does not", 3, 1,
         {keyboardText("p", keyboardCtrl), keyboardText("P", {.ctrl = true, .shift = true})}, {true, false}, 1,
         {"pinned r1"}},
        {"ctrl+delete deletes the highlighted clip", 3, 1, {keyboardKey(PopupKey::forwardDelete, keyboardCtrl)}, {true},
         1, {"deleted r1"}},
        {"ctrl+alt+delete deletes it too", 3, 2, {keyboardKey(PopupKey::forwardDelete, {.ctrl = true, .alt = true})},
         {true}, 2, {"deleted r2"}},
        {"ctrl+backspace is left to the search field, with or without text after the caret", 3, 1,
         {keyboardKey(PopupKey::backspace, keyboardCtrl), searchKey(PopupKey::backspace, keyboardCtrl),
          keyboardKey(PopupKey::backspace, {.ctrl = true, .shift = true})},
         {false, false, false}, 1, {}},
        {"ctrl+delete with text after the search caret is left to the field", 3, 1,
         {searchKey(PopupKey::forwardDelete, keyboardCtrl), searchKey(PopupKey::forwardDelete, {.ctrl = true, .alt = true})},
         {false, false}, 1, {}},
        {"ctrl+shift+s with caps lock is not the paste-stack chord", 3, 0,
         {keyboardText("S", {.ctrl = true, .shift = true, .capsLock = true})}, {false}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows(c.rowCount);
        if (c.rowCount > 0) model->selection().setSelectedIndex(c.start);
        std::vector<bool> handled;
        for (const PopupKeyEvent& key : c.keys) handled.push_back(model->listPane().handleKeyPress(key));
        EXPECT_EQ(handled, c.handled);
        // Checked before effects runs the queued work, so end is the index the key presses left
        // behind. Deleting r2, the last of three rows, still expects 2 at this point.
        EXPECT_EQ(model->selection().selectedIndex(), c.end);
        EXPECT_EQ(effects(), c.effects);
    }
    // One fixture serves the whole table, so this covers its cases together: Shift+Enter made the
    // single call, and Ctrl+Shift+S with caps lock added none.
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"shiftReturn"}));
}

TEST_F(KeyboardTests, MovingTheHighlightAnnouncesAndMarksTheKeyboardTarget) {
    rows(4);
    const auto revision = model->selection().selectionAnnouncementRevision.get();
    int willChange = 0;
    auto observation = model->selection().selectionChanges.observe([&willChange] { ++willChange; });
    model->listPane().handleKeyPress(keyboardKey(PopupKey::downArrow));
    EXPECT_EQ(model->selection().selectedItemID(), "r1");
    EXPECT_EQ(model->selection().keyboardHighlightTarget(), 1);
    EXPECT_GT(model->selection().selectionAnnouncementRevision.get(), revision);
    EXPECT_GT(willChange, 0);

    // Only the list draws the selection: the revision stays, the announcer still fires.
    model->selection().setSelectionDrawnByPane(false);
    const auto before = model->selection().selectionAnnouncementRevision.get();
    const int fired = willChange;
    model->listPane().handleKeyPress(keyboardKey(PopupKey::downArrow));
    EXPECT_EQ(model->selection().selectionAnnouncementRevision.get(), before);
    EXPECT_GT(willChange, fired);

    // A one-row list keeps the highlight and sets no keyboard target.
    model.reset();
    rows(1);
    model->listPane().handleKeyPress(keyboardKey(PopupKey::upArrow));
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().keyboardHighlightTarget(), std::nullopt);

    // An empty list: Up changes and announces nothing.
    model.reset();
    rows(0);
    const auto empty = model->selection().selectionAnnouncementRevision.get();
    // The key is still reported as taken, unlike Return on an empty list, which the table above
    // expects to be passed on.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::upArrow)));
    EXPECT_EQ(model->selection().selectionAnnouncementRevision.get(), empty);
}

TEST_F(KeyboardTests, ShiftArrowsAndRangeSelectionGrowTheMultiSelection) {
    rows(10);
    model->selection().setSelectedIndex(2);
    // The first extension takes in the starting row as well: from r2 one press gives r2 and r3,
    // not r3 alone.
    model->listPane().handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift));
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"r2", "r3"}));
    model->listPane().handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift));
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"r2", "r3", "r4"}));

    model->selection().clearMultiSelection();
    model->selection().setSelectedIndex(3);
    // The range runs from the highlighted row to the given one with both ends included: 3 to 7
    // makes five clips. The highlight then moves to the far end.
    model->selection().extendMultiSelection(model->displayList().displayItems()[7]);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"r3", "r4", "r5", "r6", "r7"}));
    EXPECT_EQ(model->selection().selectedIndex(), 7);

    // With no highlighted clip, only the given clip is toggled.
    model->selection().clearMultiSelection();
    // Leaves the index at 0 but no selected id, so index 0 alone does not prove that a clip is
    // highlighted; code that needs one has to look at selectedItemID.
    model->selection().applyPopupOpenSelection(std::nullopt);
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), std::nullopt);
    model->selection().extendMultiSelection(model->displayList().displayItems()[4]);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"r4"}));
    EXPECT_EQ(model->selection().selectedIndex(), 4);

    // Shift+Down is used even while an edit stops it from extending.
    editing->editing = true;
    model->selection().clearMultiSelection();
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::downArrow, keyboardShift)));
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
}

TEST_F(KeyboardTests, ReturnAndChordsYieldToEditsRenamesAndTheDiscardQuestion) {
    rows(3);
    editing->askingToDiscard = true;
    // Return answers the question by keeping the draft and counts as handled, so the press does
    // not go on to paste a clip.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::returnKey)));
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"keepEditing"}));
    EXPECT_TRUE(effects().empty()) << "nothing is pasted while the draft question is answered";

    PopupRenameState renaming;
    renaming.itemID = "r1";
    // Puts the model straight into a rename of r1 without the keys or clicks that would start one.
    // The list then leaves Return unhandled, and ending the rename asks for the search field's
    // focus.
    ClipboardPopupViewModelArrangement::renaming(*model, renaming);
    EXPECT_FALSE(model->listPane().handleKeyPress(keyboardKey(PopupKey::returnKey)));
    model->detailEdits().endRename();
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, 1);

    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("e", keyboardCtrl)));
    // Shift matters for one letter and not the other: Ctrl+Shift+E is refused, while R renames
    // with Shift here and without it in the loop below.
    EXPECT_FALSE(model->listPane().handleKeyPress(keyboardText("E", {.ctrl = true, .shift = true})));
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("r", {.ctrl = true, .shift = true})));
    // The desktop sends Ctrl+E and Ctrl+R as control characters; the key's own letter names them.
    for (const auto& [control, letter] : {std::pair{"\x05", "e"}, std::pair{"\x12", "r"}}) {
        PopupKeyEvent chord = keyboardText(control, keyboardCtrl);
        chord.keyCharacter = letter;
        EXPECT_TRUE(model->listPane().handleKeyPress(chord)) << letter;
    }
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"keepEditing", "edit", "rename", "edit", "rename"}));

    // Three clips chosen: Ctrl+Delete asks first, through the panel's delete of the selection.
    for (int i = 0; i < 3; ++i)
        model->selection().toggleMultiSelection(model->displayList().displayItems()[static_cast<std::size_t>(i)]);
    // The panel is named after the highlighted clip although the deletion concerns all three, so
    // the expected text below depends on this being r2.
    ASSERT_EQ(model->selection().selectedItemID(), "r2") << "the last clip chosen is highlighted";
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::forwardDelete, keyboardCtrl)));
    EXPECT_EQ(effects(), (std::vector<std::string>{"panel for r2"})) << "nothing is deleted before the answer";
    ASSERT_TRUE(model->actionsPane().actionPanel());
    std::vector<std::string> offered;
    for (const PopupItemAction& action : model->actionsPane().actionPanel()->actions()) {
        offered.push_back(PopupItemActionCatalogue::id(action));
    }
    EXPECT_NE(std::find(offered.begin(), offered.end(), "deleteSelection"), offered.end());
}

TEST_F(KeyboardTests, PinnedSectionAndSnippetChords) {
    adopt({pinnedClip("p", 9, 1), clip("a", 8), snippet("s", 7)});
    makeModel();
    // Caps lock does not stop the fold chord.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("p", {.ctrl = true, .alt = true, .capsLock = true})));
    EXPECT_TRUE(model->displayList().isPinnedSectionCollapsed.get());
    EXPECT_EQ(announcements.back(), "Pinned collapsed, 1 item");
    // Alt changes the typed character: the key's own character still counts.
    PopupKeyEvent altS = keyboardText("s", {.ctrl = true, .alt = true});
    // Both presses reuse this event, with ß as its text and s as its own character. The first
    // turns the snippet filter on and the second returns to all items, so the chord is a toggle.
    altS.characters = "\u00DF";
    EXPECT_TRUE(model->listPane().handleKeyPress(altS));
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::snippets);
    EXPECT_TRUE(model->listPane().handleKeyPress(altS));
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_EQ(announcements.back(), "All items shown");
    // Shift in place of Alt makes it the paste-stack chord. Caps lock is off here; with it on, the
    // first table expects the same keys to be refused.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("S", {.ctrl = true, .shift = true})));
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"pasteStackChord"}));
}

TEST_F(KeyboardTests, KeySequencesWithTheActionPanelOpen) {
    rows(4);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->listPane().handleKeyPress(keyboardText("k", keyboardCtrl)));
    ASSERT_TRUE(model->actionsPane().actionPanel());
    PopupActionPanelState pointed = *model->actionsPane().actionPanel();
    // Begins from a row picked by the pointer, so the first typed letter has something to reset:
    // the highlight must go from 3 to 0, and the source must have turned to keyboard by the end.
    // The state is a copy and takes effect once assigned back.
    pointed.selectedIndex = 3;
    pointed.selectionSource = PopupActionPanelState::SelectionSource::pointer;
    model->actionsPane().assignActionPanel(pointed);

    // Each step: the key, what it answered, the panel's filter and its
    // highlighted row afterwards (-1: the last row of the unfiltered panel).
    struct Step {
        PopupKeyEvent key;
        bool handled;
        std::string filter;
        int highlighted;
    };
    // The rows form one running sequence, so each expectation builds on the filter left by the row
    // before. Alt+x, a control character and a line separator are swallowed without changing "cO".
    // Ctrl+Backspace takes "co" to "c" and does not clear the whole word. Escape is the one key
    // refused. Up from row 0 wraps to the last row, and Down from there wraps back to 0.
    const std::vector<Step> steps = {
        {keyboardText("c"), true, "c", 0},
        {keyboardText("O", keyboardShift), true, "cO", 0},
        {keyboardText("x", {.alt = true}), true, "cO", 0},
        {keyboardText("\x01"), true, "cO", 0},
        {keyboardText("\u2028"), true, "cO", 0},
        {keyboardKey(PopupKey::backspace), true, "c", 0},
        {keyboardText("o"), true, "co", 0},
        {keyboardKey(PopupKey::backspace, keyboardCtrl), true, "c", 0},
        {keyboardKey(PopupKey::escape), false, "c", 0},
        {keyboardKey(PopupKey::forwardDelete), true, "", 0},
        {keyboardKey(PopupKey::backspace), true, "", 0},
        {keyboardKey(PopupKey::backspace, keyboardCtrl), true, "", 0},
        {keyboardKey(PopupKey::upArrow), true, "", -1},
        {keyboardKey(PopupKey::downArrow, keyboardShift), true, "", 0},
        {keyboardKey(PopupKey::downArrow), true, "", 1},
        {keyboardKey(PopupKey::upArrow), true, "", 0},
        {keyboardText("c", keyboardCtrl), true, "", 0},
        {keyboardText("s", {.ctrl = true, .alt = true}), true, "", 0},
        {keyboardKey(PopupKey::returnKey, keyboardShift), true, "", 0},
    };
    const int rowsOffered = static_cast<int>(model->actionsPane().actionPanel()->actions().size());
    // With three rows or more, 0, 1 and the last row are all different, so a wrap can't be
    // mistaken for a single step.
    ASSERT_GT(rowsOffered, 2);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(model->listPane().handleKeyPress(steps[i].key), steps[i].handled) << "step " << i;
        ASSERT_TRUE(model->actionsPane().actionPanel()) << "step " << i;
        EXPECT_EQ(model->actionsPane().actionPanel()->filter, steps[i].filter) << "step " << i;
        // Negative values count from the end: with 12 rows, -1 becomes 11.
        const int expected = steps[i].highlighted < 0 ? rowsOffered + steps[i].highlighted : steps[i].highlighted;
        EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, expected) << "step " << i;
    }
    EXPECT_EQ(model->actionsPane().actionPanel()->selectionSource, PopupActionPanelState::SelectionSource::keyboard);
    EXPECT_EQ(stacking->calls, (std::vector<std::string>{"shiftReturn"}));
    EXPECT_EQ(effects(), (std::vector<std::string>{"panel for r0"})) << "ctrl+c is no panel shortcut: nothing ran";

    // Return runs the highlighted row (the panel's paste) and closes the panel.
    ASSERT_EQ(PopupItemActionCatalogue::id(model->actionsPane().actionPanel()->actions().front()), "paste");
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::returnKey)));
    EXPECT_EQ(effects(), (std::vector<std::string>{"clipboard: text of r0", "paste requested"}));

    // A panel shortcut runs its action on the panel's clip and closes the panel.
    ASSERT_TRUE(model->listPane().handleKeyPress(keyboardText("k", keyboardCtrl)));
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("p", keyboardCtrl)));
    // The clipboard text and the paste come from the previous Return; the new entry is the pin.
    // The absence of a panel entry shows that the panel closed.
    EXPECT_EQ(effects(), (std::vector<std::string>{"clipboard: text of r0", "paste requested", "pinned r0"}));

    // Ctrl+Delete in the panel with three chosen clips deletes them and closes the panel.
    model->selection().setSelectedIndex(1);
    ASSERT_EQ(model->selection().selectedItemID(), "r1");
    ASSERT_TRUE(model->listPane().handleKeyPress(keyboardText("k", keyboardCtrl)));
    for (const char* id : {"r1", "r2", "r3"}) {
        // Looked up by id, so the choice doesn't depend on where pinning r0 has put the rows.
        const auto& shown = model->displayList().displayItems();
        const auto found = std::find_if(shown.begin(), shown.end(), [id](const VelmoraItem& item) { return item.id == id; });
        ASSERT_NE(found, shown.end());
        model->selection().toggleMultiSelection(*found);
    }
    // Ctrl+Backspace edits the panel's filter, never the clips.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::backspace, keyboardCtrl)));
    ASSERT_TRUE(model->actionsPane().actionPanel());
    // Here the chosen clips go at once. With no panel open the same chord deletes nothing and
    // opens the panel first, as the test of the discard question shows.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::forwardDelete, keyboardCtrl)));
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_EQ(effects(), (std::vector<std::string>{"clipboard: text of r0", "paste requested", "pinned r0", "deleted r1",
                                                   "deleted r2", "deleted r3"}));
}

TEST_F(KeyboardTests, ThePointerMenuAnswersFirstUnlessTheScreenIsWatched) {
    rows(2);
    // Passing a point makes the panel open with a pointerMenu, which has a filter of its own
    // beside the panel's. The checks read both filters, since a key that reached the wrong one
    // would still be reported as handled.
    ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], PopupPoint{4, 4}));
    ASSERT_TRUE(model->actionsPane().actionPanel()->pointerMenu);

    // Typing goes to the menu's own filter; the arrows, Return and Escape are the panel's.
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("a")));
    EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->filter, "a");
    EXPECT_EQ(model->actionsPane().actionPanel()->filter, "");
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::backspace)));
    EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->filter, "");
    EXPECT_FALSE(model->listPane().handleKeyPress(keyboardKey(PopupKey::escape))) << "escape is left to the popup";
    ASSERT_TRUE(model->actionsPane().actionPanel());

    // Sharing the screen closes the menu; one opened while it is shared leaves the keys to the panel.
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    screenObserved.set(true);
    runAll();
    ASSERT_TRUE(model->listPane().isBeingObserved().get());
    EXPECT_FALSE(model->actionsPane().actionPanel());
    ASSERT_TRUE(model->actionsPane().openActionPanel(model->displayList().displayItems()[0], PopupPoint{4, 4}));
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardText("a")));
    EXPECT_EQ(model->actionsPane().actionPanel()->filter, "a");
    EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->filter, "");
}

TEST_F(KeyboardTests, TheCustomCategoryPickerTakesTheKeysWhileTheScreenIsNotWatched) {
    VelmoraItem work = clip("w", 9);
    // The rule category is what the picked filter matches: w carries Work and a is given none
    // here, so choosing Work hides a.
    work.contentRuleCategory = "Work";
    adopt({work, clip("a", 8)});
    makeModel();
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Home", "Work"}, std::nullopt));
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::upArrow)));
    // Index 2 is Work, the second of two names, so the names begin at 1 and one row stands before
    // them. Return then applies the highlighted name as the filter and closes the picker.
    EXPECT_EQ(model->actionsPane().customCategoryPicker().get()->highlightedIndex, 2);
    EXPECT_TRUE(model->listPane().handleKeyPress(keyboardKey(PopupKey::returnKey)));
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), "Work");
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"w"}));
}

TEST(PopupKeyboardHandlerTests, FilterTextRefusesSeparatorsControlsAndPrivateUse) {
    EXPECT_TRUE(PopupKeyboardHandler::isFilterText("abc é 漢"));
    // One unwelcome character refuses the whole text, as the tab between two letters shows. The
    // last string is refused too: its single byte can't occur in UTF-8.
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("a\tb"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\u2029"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\uE000"));
    EXPECT_FALSE(PopupKeyboardHandler::isFilterText("\xFF"));
}

// While the rows of the text in the search field are still to come, only the keys that act on a
// row wait for them, whether or not the rows shown hold a highlighted one; the keys that edit the
// field, fold or filter the list, or belong to what lies over it go on at once.
TEST(PopupKeyboardHandlerTests, WhileTheSearchIsPendingOnlyTheKeysThatActOnARowWait) {
    using Command = PopupKeyboardHandler::Command;
    struct Case {
        const char* name;
        PopupKeyEvent event;
        PopupKeyboardHandler::Context context;
        Command command;
    };
    // The other contexts are copies of pending with one flag more, so a different answer for the
    // same key comes from that flag. Return has four answers in the table: it waits with pending
    // alone, submits in the panel, goes to the picker, or keeps the draft.
    PopupKeyboardHandler::Context pending;
    pending.rowsAwaitSearch = true;
    PopupKeyboardHandler::Context panelOpen = pending;
    panelOpen.actionPanelOpen = true;
    PopupKeyboardHandler::Context picker = pending;
    picker.customCategoryPickerShown = true;
    PopupKeyboardHandler::Context discarding = pending;
    discarding.newSnippetAskingToDiscard = true;
    // Ctrl+3 carries the ESC character, yet has to wait like any quick paste, while the real
    // Escape passes through unhandled. Ctrl+Delete depends on the caret: at the end of the field
    // it would delete a clip and so waits, with text after the caret it belongs to the field.
    const std::vector<Case> cases = {
        {"return with no row shown yet", keyboardKey(PopupKey::returnKey), pending, Command::awaitSettledRows},
        {"ctrl+3", ctrlDigitKey('3'), pending, Command::awaitSettledRows},
        {"ctrl+delete at the end of the field", keyboardKey(PopupKey::forwardDelete, keyboardCtrl), pending,
         Command::awaitSettledRows},
        {"a letter typed", keyboardText("q"), pending, Command::notHandled},
        {"ctrl+delete with text after the caret", searchKey(PopupKey::forwardDelete, keyboardCtrl), pending,
         Command::notHandled},
        {"ctrl+backspace", keyboardKey(PopupKey::backspace, keyboardCtrl), pending, Command::notHandled},
        {"escape", keyboardKey(PopupKey::escape), pending, Command::notHandled},
        {"ctrl+alt+p folds the pinned section", keyboardText("p", {.ctrl = true, .alt = true}), pending,
         Command::togglePinnedSection},
        {"return in the open action panel", keyboardKey(PopupKey::returnKey), panelOpen, Command::submit},
        {"return in the category picker", keyboardKey(PopupKey::returnKey), picker, Command::customCategoryPickerKey},
        {"return asked to discard a new snippet", keyboardKey(PopupKey::returnKey), discarding,
         Command::keepEditingNewSnippetDraft},
    };
    for (const Case& c : cases) {
        // The check is on the command that route picks, not on its effect, so no rows or clipboard
        // are needed.
        EXPECT_EQ(PopupKeyboardHandler::route(c.event, c.context).command, c.command) << c.name;
    }
}

} // namespace
} // namespace velmora::testing
