// Keys that act on a row, pressed straight after typing in the search field, before the search has
// brought the rows of what was typed: each acts on those rows, never on a row of the list from
// before the text.

#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/popup_root/RootFixture.hpp"

#include <set>

namespace velmora::testing {
namespace {

using std::chrono::milliseconds;

constexpr PopupKeyModifiers pendingCtrl{.ctrl = true};
constexpr PopupKeyModifiers pendingCtrlShift{.ctrl = true, .shift = true};

PopupKeyEvent pendingKey(PopupKey key, PopupKeyModifiers modifiers = {}) { return PopupKeyEvent::named(key, modifiers); }
PopupKeyEvent pendingChord(const std::string& text, PopupKeyModifiers modifiers) {
    return PopupKeyEvent::typing(text, modifiers);
}

class RootKeysBeforeTheSearchTests : public RootFixture {
protected:
    // A fresh history of r0…r5, newest first, with the popup over it; the search for "bird" finds
    // r4, r2 and r5, in that order, after the semantic search's own delay.
    void fresh() {
        root.reset();
        model.reset();
        useHistory(nullptr);
        runAll();
        popupPasteboard.clearContents();
        pasteRequests = 0;
        semanticQueries.clear();
        editing->calls.clear();
        stacking->calls.clear();
        makeRoot(rowCount);
        semanticAnswers = {{"bird", {"r4", "r2", "r5"}}};
        editing->highlighted = [this] { return highlightedClip(); };
        stacking->highlighted = [this] { return highlightedClip(); };
    }

    std::string highlightedClip() const { return model->selection().selectedItemID().value_or("none"); }

    // What the keys did to clips: the clipboard's text, each paste asked of the previous window, the
    // pinned and the deleted clips, the clip the action panel or the detail pane is open on, and the
    // edits and paste-stack operations asked for with the clip each was asked on.
    std::vector<std::string> effects() const {
        std::vector<std::string> seen;
        if (const auto text = popupPasteboard.string(PasteboardTypes::plainTextUTF8)) seen.push_back("clipboard: " + *text);
        for (int i = 0; i < pasteRequests; ++i) seen.push_back("paste requested");
        std::set<std::string> present;
        for (const VelmoraItem& item : manager->clipboardItems()) {
            present.insert(item.id);
            if (item.isPinned) seen.push_back("pinned " + item.id);
        }
        for (int i = 0; i < rowCount; ++i) {
            const std::string id = "r" + std::to_string(i);
            if (!present.contains(id)) seen.push_back("deleted " + id);
        }
        if (model->actionsPane().actionPanel()) seen.push_back("panel for " + model->actionsPane().actionPanel()->itemID);
        if (root->detailPane().isDetailVisible()) {
            const auto shown = root->detailPane().selectedItem();
            seen.push_back("detail on " + (shown ? shown->id : std::string("none")));
        }
        for (const std::string& call : editing->calls) seen.push_back(call);
        for (const std::string& call : stacking->calls) seen.push_back(call);
        return seen;
    }

    void wait(milliseconds by) {
        main.advance(by);
        runAll();
    }

    static constexpr int rowCount = 6;
};

// Each key is pressed 0.1 s after the last letter, inside the search's pause: nothing acts on the
// rows shown then (those of the empty field), and once the search's rows are in the key has acted
// on them.
TEST_F(RootKeysBeforeTheSearchTests, EachKeyThatActsOnARowActsOnTheRowsOfWhatWasTyped) {
    struct Case {
        const char* name;
        std::vector<PopupKeyEvent> keys;
        std::vector<std::string> effects;
        // The clip highlighted once the keys have acted.
        std::string highlighted;
    };
    const std::vector<Case> cases = {
        {"ctrl+1 pastes the first row found", {pendingChord("1", pendingCtrl)}, {"clipboard: text of r4", "paste requested"},
         "r4"},
        {"ctrl+3 pastes the third row found", {pendingChord("3", pendingCtrl)}, {"clipboard: text of r5", "paste requested"},
         "r5"},
        {"return pastes the highlighted row found", {pendingKey(PopupKey::returnKey)},
         {"clipboard: text of r4", "paste requested"}, "r4"},
        {"ctrl+delete deletes it", {pendingKey(PopupKey::forwardDelete, pendingCtrl)}, {"deleted r4"}, "r2"},
        {"ctrl+p pins it", {pendingChord("p", pendingCtrl)}, {"pinned r4"}, "r4"},
        {"ctrl+e edits it", {pendingChord("e", pendingCtrl)}, {"edit r4"}, "r4"},
        {"ctrl+r renames it", {pendingChord("r", pendingCtrl)}, {"rename r4"}, "r4"},
        {"ctrl+k opens the action panel on it", {pendingChord("k", pendingCtrl)}, {"panel for r4"}, "r4"},
        {"the right arrow opens the detail pane on it", {pendingKey(PopupKey::rightArrow)}, {"detail on r4"}, "r4"},
        {"shift+return hands it to the paste stack", {pendingKey(PopupKey::returnKey, {.shift = true})},
         {"shiftReturn r4"}, "r4"},
        {"ctrl+shift+s adds it to the paste stack", {pendingChord("S", pendingCtrlShift)}, {"pasteStackChord r4"}, "r4"},
        {"the down arrow moves from it", {pendingKey(PopupKey::downArrow)}, {}, "r2"},
        {"keys in a row act in turn: down, then return pastes the second row found",
         {pendingKey(PopupKey::downArrow), pendingKey(PopupKey::returnKey)},
         {"clipboard: text of r2", "paste requested"}, "r2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        ASSERT_EQ(highlightedClip(), "r0");
        const std::vector<std::string> untouched = effects();
        type("bird");
        wait(milliseconds(100));
        for (const PopupKeyEvent& key : c.keys) EXPECT_TRUE(press(key));
        // The search runs at once; its rows are not in yet, and nothing has acted on those shown.
        EXPECT_EQ(effects(), untouched);
        wait(semanticDelay);
        EXPECT_EQ(shownIDs().size(), c.name == std::string("ctrl+delete deletes it") ? 2u : 3u);
        EXPECT_EQ(effects(), c.effects);
        EXPECT_EQ(highlightedClip(), c.highlighted);
        // Nothing more happens once the pause would have ended: one search ran.
        wait(milliseconds(1000));
        EXPECT_EQ(effects(), c.effects);
        EXPECT_EQ(semanticQueries, std::vector<std::string>{"bird"});
    }
}

} // namespace
} // namespace velmora::testing
