/*
 * Checks who gets a key press in the popup and what it does there. A table sends one press to a
 * popup in a given state and compares whether the root claimed it and what changed; single tests
 * cover sequences of keys, the Tab order and the search row's own Escape. All of them watch the
 * fixture's recorders, such as showingCalls, resizes, pressedControls and the editing double, so a
 * loop that reuses the fixture has to empty them between cases. Work put off to a later turn runs
 * when runAll is called, and where the tests call it is part of what they check.
 */
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "tests/app/popup_root/RootFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <functional>

namespace velmora::testing {
namespace {

using Target = PopupFocusOrder::Target;
using Phase = PopupRootModel::KeyPhase;

constexpr PopupKeyModifiers rootKeysCtrl{.ctrl = true};
// With Alt held as well, = is no size step: the table expects no resize and no claim for it.
constexpr PopupKeyModifiers rootKeysCtrlAlt{.ctrl = true, .alt = true};
constexpr PopupKeyModifiers rootKeysShift{.shift = true};

PopupKeyEvent rootKey(PopupKey key, PopupKeyModifiers modifiers = {}) { return PopupKeyEvent::named(key, modifiers); }
// A press told by its characters instead of by a named key. Space is sent this way, as the text "
// ".
PopupKeyEvent rootText(const std::string& text, PopupKeyModifiers modifiers = {}) {
    return PopupKeyEvent::typing(text, modifiers);
}
// Shift+Tab as a press that also carries the character 0x19, unlike rootKey(PopupKey::tab,
// rootKeysShift), whose characters stay as named() leaves them. Both forms have to move focus
// back.
PopupKeyEvent rootBackTab() {
    PopupKeyEvent event = PopupKeyEvent::named(PopupKey::tab, rootKeysShift);
    event.characters = std::string("\x19");
    return event;
}

// Declared ahead because the case's functions take the fixture by reference, while the fixture has
// a method that returns a vector of these cases.
class RootKeyTests;
// What the root's key handler does with one press in one state.
struct RootKeyCase {
    const char* name;
    // Runs on a popup just built with three rows; the loop then drains the queue, so deferred work
    // started here is finished before the press.
    std::function<void(RootKeyTests&)> arrange;
    PopupKeyEvent event;
    Phase phase;
    // The value the press must return: true when the root takes the key, false when it leaves the
    // key to whoever comes next, such as a text field or the inline editor.
    bool claimed;
    // Runs right after the press, also when the claim was not the expected one, so one bad case
    // reports both results.
    std::function<void(RootKeyTests&)> verify;
};

// The helpers are static and take the fixture as a parameter, so the table can name them directly
// where other cases have a lambda. The lambdas are written inside this class, which lets them use
// its protected members.
class RootKeyTests : public RootFixture {
protected:
    // The single tests start from this popup. The table test drops it and builds a new one for
    // each case.
    void SetUp() override { makeRoot(3); }

    // The popup was neither told to close nor asked to through the hide notification; both ways
    // are watched, since a close uses both.
    static void rootKeysStayShown(RootKeyTests& f) {
        EXPECT_TRUE(f.showingCalls.empty());
        EXPECT_EQ(f.hideRequests(), 0);
    }

    // Comparing the whole list and the exact count also catches a popup that is closed twice by
    // one key.
    static void rootKeysClosed(RootKeyTests& f) {
        EXPECT_EQ(f.showingCalls, std::vector<bool>{false});
        EXPECT_EQ(f.hideRequests(), 1);
    }

    static void rootKeysOpenPicker(RootKeyTests& f) {
        CustomCategoryPickerState picker;
        picker.customLabels = {"Work"};
        f.model->actionsPane().showCustomCategoryPicker(picker);
    }

    // The lambdas capture nothing and reach the popup through f when they run, because the loop
    // replaces root and model after the table has been built. The shrink case types U+2212, the
    // typographic minus, and not the ASCII hyphen. Where a case name says "before" or "first", its
    // check also makes sure that the later steps, above all closing the popup, did not happen on
    // the same key.
    std::vector<RootKeyCase> rootKeyCases() {
        const std::vector<RootKeyCase> cases = {
            {"any key during a rename is left to the rename field",
             [](RootKeyTests& f) { ClipboardPopupViewModelArrangement::renaming(*f.model, PopupRenameState{.itemID = std::string("r0")}); },
             rootKey(PopupKey::escape), Phase::down, false, rootKeysStayShown},
            {"the inline editor holding the keys gets Escape", [](RootKeyTests& f) { f.openEdit("r1"); },
             rootKey(PopupKey::escape), Phase::down, false, rootKeysStayShown},
            {"Escape answers the discard question and keeps editing",
             [](RootKeyTests& f) {
                 auto& a = f;
                 a.openEdit("draft", PopupInlineEdit::Target::newSnippet);
                 // auto makes a copy of the open edit, so the changed flag reaches the model
                 // through the arrangement call below and not through this variable.
                 auto edit = *a.model->inlineEditor().openEdit.get();
                 edit.isAskingToDiscard = true;
                 ClipboardPopupViewModelArrangement::openEdit(*a.model, edit);
                 // The open question is held both on the model's edit and on the editing double,
                 // so the two are set to agree.
                 a.editing->askingToDiscard = true;
             },
             rootKey(PopupKey::escape), Phase::down, true,
             [](RootKeyTests& f) {
                 // Exactly one call: Escape takes back the question and does not also cancel the
                 // edit behind it.
                 EXPECT_EQ(f.editing->calls, std::vector<std::string>{"keepEditing"});
                 rootKeysStayShown(f);
             }},
            {"Escape closes the category picker first", rootKeysOpenPicker, rootKey(PopupKey::escape), Phase::down,
             true,
             [](RootKeyTests& f) {
                 EXPECT_FALSE((*f.model).actionsPane().customCategoryPicker().get().has_value());
                 rootKeysStayShown(f);
             }},
            {"Escape closes the action panel", [](RootKeyTests& f) { ASSERT_TRUE((*f.model).actionsPane().openActionPanel()); },
             rootKey(PopupKey::escape), Phase::down, true,
             [](RootKeyTests& f) {
                 EXPECT_FALSE((*f.model).actionsPane().isActionPanelPresented());
                 rootKeysStayShown(f);
             }},
            {"Escape closes the detail pane before the popup",
             [](RootKeyTests& f) { (*f.root).detailPane().setDetailVisible(true); }, rootKey(PopupKey::escape), Phase::down, true,
             [](RootKeyTests& f) {
                 // The root and the model each hold whether the pane is open. Closing has to
                 // change both, or one would still act as if the pane were there.
                 EXPECT_FALSE((*f.root).detailPane().isDetailVisible());
                 EXPECT_FALSE((*f.model).detailPane().isDetailPaneOpen());
                 rootKeysStayShown(f);
             }},
            {"Escape with nothing to dismiss hides the popup", [](RootKeyTests&) {}, rootKey(PopupKey::escape),
             Phase::down, true, rootKeysClosed},
            {"Escape during a hidden edit closes the popup and leaves the pane open",
             [](RootKeyTests& f) {
                 auto& a = f;
                 // The pane is opened as well, because Escape would normally close it first. With
                 // the hidden edit that step is passed over and the popup goes at once.
                 a.root->detailPane().setDetailVisible(true);
                 a.openEdit("r1");
                 auto edit = *a.model->inlineEditor().openEdit.get();
                 // This flag is what makes the edit count as hidden here. An edit without it gets
                 // Escape for itself, as the second case shows, whereas with it the root claims
                 // the key.
                 edit.mayHoldSecret = true;
                 ClipboardPopupViewModelArrangement::openEdit(*a.model, edit);
             },
             rootKey(PopupKey::escape), Phase::down, true,
             [](RootKeyTests& f) {
                 rootKeysClosed(f);
                 EXPECT_TRUE((*f.root).detailPane().isDetailVisible());
                 // No call at all: the edit is neither cancelled nor saved by closing the popup,
                 // so it is still there afterwards.
                 EXPECT_TRUE(f.editing->calls.empty());
             }},
            {"Ctrl+= grows the popup even with the action panel open",
             [](RootKeyTests& f) { ASSERT_TRUE((*f.model).actionsPane().openActionPanel()); }, rootText("=", rootKeysCtrl),
             Phase::down, true,
             [](RootKeyTests& f) {
                 // true stands for growing and false for shrinking. One press makes one entry.
                 EXPECT_EQ(f.resizes, std::vector<bool>{true});
                 EXPECT_TRUE((*f.model).actionsPane().isActionPanelPresented());
             }},
            {"Ctrl+minus sign shrinks the popup", [](RootKeyTests&) {}, rootText("\u2212", rootKeysCtrl), Phase::down,
             true, [](RootKeyTests& f) { EXPECT_EQ(f.resizes, std::vector<bool>{false}); }},
            {"Ctrl+Alt+= is no size step", [](RootKeyTests&) {}, rootText("=", rootKeysCtrlAlt), Phase::down, false,
             [](RootKeyTests& f) { EXPECT_TRUE(f.resizes.empty()); }},
            {"Tab on a toolbar control moves focus forward",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::filterMenu); }, rootKey(PopupKey::tab), Phase::down,
             true, [](RootKeyTests& f) { EXPECT_EQ((*f.root).focusTarget(), Target::pasteStackChip); }},
            {"Shift+Tab on a toolbar control moves focus back",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::filterMenu); },
             rootKey(PopupKey::tab, rootKeysShift), Phase::down, true,
             [](RootKeyTests& f) { EXPECT_EQ((*f.root).focusTarget(), Target::searchOperatorHint); }},
            {"the back-tab character moves focus back",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::footerGear); }, rootBackTab(), Phase::down, true,
             [](RootKeyTests& f) { EXPECT_EQ((*f.root).focusTarget(), Target::newSnippet); }},
            {"Tab in the search field is the view model's",
             [](RootKeyTests& f) { (*f.root).searchFieldFocusChanged(true); }, rootKey(PopupKey::tab), Phase::down,
             false, [](RootKeyTests& f) { EXPECT_EQ((*f.root).focusTarget(), Target::searchField); }},
            {"Space on the operator hint toggles it",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::searchOperatorHint); }, rootText(" "), Phase::down,
             true, [](RootKeyTests& f) { EXPECT_EQ((*f.root).operatorHintToggleToken(), 1); }},
            {"a repeated Space is claimed and does nothing",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::searchOperatorHint); }, rootText(" "),
             Phase::repeat, true, [](RootKeyTests& f) { EXPECT_EQ((*f.root).operatorHintToggleToken(), 0); }},
            {"Space on the search field types a space",
             [](RootKeyTests& f) { (*f.root).searchFieldFocusChanged(true); }, rootText(" "), Phase::down, false,
             [](RootKeyTests& f) { EXPECT_EQ((*f.root).operatorHintToggleToken(), 0); }},
            {"Space on the footer gear opens the settings",
             [](RootKeyTests& f) { (*f.root).setFocusTarget(Target::footerGear); }, rootText(" "), Phase::down, true,
             [](RootKeyTests& f) {
                 // The gear asks for lastShown and names no particular tab.
                 EXPECT_EQ(f.shellRequestsHeard.settingsTabs, std::vector{RequestedSettingsTab::lastShown});
             }},
            {"Right arrow opens the detail pane", [](RootKeyTests&) {}, rootKey(PopupKey::rightArrow), Phase::down,
             true,
             [](RootKeyTests& f) {
                 // Opening the pane shows in three places: the root's flag, the model's flag, and
                 // the selection, which is no longer drawn by the list alone.
                 EXPECT_TRUE((*f.root).detailPane().isDetailVisible());
                 EXPECT_TRUE((*f.model).detailPane().isDetailPaneOpen());
                 EXPECT_FALSE((*f.model).selection().onlyTheListDrawsTheSelection());
             }},
            {"Right arrow with the pane open goes on", [](RootKeyTests& f) { (*f.root).detailPane().setDetailVisible(true); },
             rootKey(PopupKey::rightArrow), Phase::down, false,
             [](RootKeyTests& f) { EXPECT_TRUE((*f.root).detailPane().isDetailVisible()); }},
            {"Left arrow closes the pane", [](RootKeyTests& f) { (*f.root).detailPane().setDetailVisible(true); },
             rootKey(PopupKey::leftArrow), Phase::down, true,
             [](RootKeyTests& f) { EXPECT_FALSE((*f.root).detailPane().isDetailVisible()); }},
            {"Left arrow during a hidden edit leaves the pane open",
             [](RootKeyTests& f) {
                 auto& a = f;
                 a.root->detailPane().setDetailVisible(true);
                 a.openEdit("r1");
                 // The same hidden edit as in the Escape case, but with another outcome: Left
                 // arrow is not claimed, and the popup's pane stays as it was.
                 auto edit = *a.model->inlineEditor().openEdit.get();
                 edit.mayHoldSecret = true;
                 ClipboardPopupViewModelArrangement::openEdit(*a.model, edit);
             },
             rootKey(PopupKey::leftArrow), Phase::down, false,
             [](RootKeyTests& f) { EXPECT_TRUE((*f.root).detailPane().isDetailVisible()); }},
            {"Down arrow reaches the view model's key map", [](RootKeyTests&) {}, rootKey(PopupKey::downArrow),
             Phase::down, true, [](RootKeyTests& f) { EXPECT_EQ((*f.model).selection().selectedIndex(), 1); }},
        };
        return cases;
    }
};

TEST_F(RootKeyTests, KeyPressesFollowTheRootsPrecedence) {
    // The vector returned by value lives until the loop ends, so c can refer into it.
    for (const RootKeyCase& c : rootKeyCases()) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh popup.
        root.reset();
        model.reset();
        useHistory(nullptr);
        // Drains what the released popup left in the queue. This comes before the recorders are
        // emptied, so that late work of one case isn't counted in the next.
        runAll();
        showingCalls.clear();
        resizes.clear();
        hidePosts = 0;
        shellRequestsHeard.settingsTabs.clear();
        // A new double and not just an emptied call list, since one case sets askingToDiscard on
        // it. It is put in place before makeRoot so that the new popup reports to it.
        editing = std::make_shared<RecordingInlineEditing>();
        makeRoot(3);
        c.arrange(*this);
        runAll();
        // EXPECT and not ASSERT, so that a wrong claim doesn't end the loop and hide the cases
        // after it.
        EXPECT_EQ(press(c.event, c.phase), c.claimed);
        c.verify(*this);
    }
}

TEST_F(RootKeyTests, EscapeDismissesAHoverCardBeforeClosingThePopup) {
    root->hover().hoverPreferenceChanged(rootHoverPayload("r0"));
    runAll();
    // Without a card on show the first Escape would close the popup, and the checks below would
    // say nothing about hover cards.
    ASSERT_TRUE(model->detailPane().hoverPreviewIdentity().has_value());

    EXPECT_TRUE(press(rootKey(PopupKey::escape)));
    EXPECT_TRUE(model->detailPane().hoverPreviewDismissed());
    // back() must not be called on an empty vector, so the test stops here if the panel was told
    // nothing.
    ASSERT_FALSE(hoverPanel->updates.empty());
    // The card goes by an update marked as suppressed; the popup itself has not been told to close
    // yet.
    EXPECT_TRUE(hoverPanel->updates.back().suppressed);
    EXPECT_TRUE(showingCalls.empty());

    // The next Escape goes on down the list and closes the popup.
    EXPECT_TRUE(press(rootKey(PopupKey::escape)));
    EXPECT_EQ(showingCalls, std::vector<bool>{false});
}

TEST_F(RootKeyTests, TabVisitsOnlyThePresentControlsAndWraps) {
    root->searchFieldFocusChanged(true);
    std::vector<Target> visited;
    // Seven controls are present, so seven steps from the search field go once round: six other
    // controls, then the field again. The captured banners and the showMore control are absent
    // with three rows and nothing wrong, and Tab must pass over their places.
    for (int i = 0; i < 7; ++i) {
        root->searchTab(PopupFocusOrder::Direction::forward);
        visited.push_back(*root->focusTarget());
    }
    const std::vector<Target> expected = {Target::searchOperatorHint, Target::filterMenu, Target::pasteStackChip,
                                          Target::sortMenu,           Target::newSnippet, Target::footerGear,
                                          Target::searchField};
    EXPECT_EQ(visited, expected);
    // Coming back to the search field asks it to take the keyboard.
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, 1);
}

TEST_F(RootKeyTests, TabDoesNothingWhileAnOverlayOwnsTheKeys) {
    root->searchFieldFocusChanged(true);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    root->searchTab(PopupFocusOrder::Direction::forward);
    EXPECT_EQ(root->focusTarget(), Target::searchField);
    // The panel has to be gone before the picker is tried. Otherwise the panel would still stop
    // Tab, and the second check would prove nothing about the picker.
    model->actionsPane().closeActionPanel(false);

    CustomCategoryPickerState picker;
    picker.customLabels = {"Work"};
    model->actionsPane().showCustomCategoryPicker(picker);
    root->searchTab(PopupFocusOrder::Direction::forward);
    EXPECT_EQ(root->focusTarget(), Target::searchField);

    // While the screen is watched the picker is hidden and Tab moves on.
    watchScreen(true);
    root->searchTab(PopupFocusOrder::Direction::forward);
    EXPECT_EQ(root->focusTarget(), Target::searchOperatorHint);
}

// Calls handleKeyPress and runs the queue itself, which lets it look between the key and the press
// of the control that follows from it.
TEST_F(RootKeyTests, SpacePressesAToolbarMenuOnlyWhenItIsOnScreenAndOnALaterTurn) {
    root->setFocusTarget(Target::pasteStackChip);
    EXPECT_TRUE(root->handleKeyPress(rootText(" ")));
    runAll();
    // The key is claimed although the control isn't registered as being on screen. Nothing is
    // pressed then, not even after the queue has run.
    EXPECT_TRUE(pressedControls.empty());

    registeredControls = {Target::pasteStackChip};
    EXPECT_TRUE(root->handleKeyPress(rootText(" ")));
    // Claimed, but not pressed yet: the press waits for a later turn.
    EXPECT_TRUE(pressedControls.empty());
    runAll();
    EXPECT_EQ(pressedControls, std::vector<Target>{Target::pasteStackChip});
}

TEST_F(RootKeyTests, SpaceOnABannerRunsItsAction) {
    // Set before the show, because showing the popup is what makes the root read the capture
    // health and present the banner.
    health = MonitoringPolicy::CaptureHealth::stalled(90);
    postWillShow();
    ASSERT_TRUE(root->presentFocusTargets().contains(Target::captureStallBanner));
    root->setFocusTarget(Target::captureStallBanner);
    EXPECT_TRUE(press(rootText(" ")));
    EXPECT_EQ(captureRestarts, 1);
    // The reading is healthy again straight after the key, without the clock being moved to the
    // next periodic reading.
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::healthy());
}

TEST_F(RootKeyTests, SearchRowEscapeEndsARenameOnly) {
    CustomCategoryPickerState picker;
    picker.customLabels = {"Work"};
    model->actionsPane().showCustomCategoryPicker(picker);
    // The rename and the picker are open together. The search row's Escape ends the rename and
    // leaves the picker, so one key undoes one thing.
    ClipboardPopupViewModelArrangement::renaming(*model, PopupRenameState{.itemID = std::string("r0")});
    root->searchCancel();
    runAll();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
    EXPECT_TRUE(model->actionsPane().customCategoryPicker().get().has_value());
    EXPECT_TRUE(showingCalls.empty());
}

TEST_F(RootKeyTests, SearchRowEscapeWithAnEditOpen) {
    struct Case {
        const char* name;
        bool aiDraft;
        bool observed;
        // The opposite of closed in each row: Escape either cancels the draft and keeps the popup,
        // or closes the popup and leaves the edit alone.
        bool cancelled;
        bool closed;
    };
    const Case cases[] = {
        {"a plain edit: the popup closes and the edit stays", false, false, false, true},
        {"a writing draft: the draft is cancelled", true, false, true, false},
        {"a writing draft while the screen is watched: the popup closes", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        model.reset();
        useHistory(nullptr);
        runAll();
        showingCalls.clear();
        editing = std::make_shared<RecordingInlineEditing>();
        makeRoot(3);
        // The writing drafts come in through the environment.
        PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
        dependencies.hostLifetime = lifetime;
        dependencies.environment = environment();
        // The flag is copied into the function, so it doesn't depend on the loop's reference.
        dependencies.environment.isAIWritingDraft = [aiDraft = c.aiDraft] { return aiDraft; };
        // Answers that no stream was stopped, which leaves the draft itself for Escape to deal
        // with.
        dependencies.environment.stopAIWritingIfStreaming = [] { return false; };
        root = std::make_unique<PopupRootModel>(std::move(dependencies));
        // Called in each case, also with false, so that a watched screen doesn't carry over from
        // one case to another.
        watchScreen(c.observed);
        openEdit("r1");
        root->searchCancel();
        runAll();
        EXPECT_EQ(editing->calls == std::vector<std::string>{"cancelEdit"}, c.cancelled);
        EXPECT_EQ(!showingCalls.empty(), c.closed);
    }
}

TEST_F(RootKeyTests, SearchRowEscapeClosesTheDetailPaneThenThePopup) {
    root->detailPane().setDetailVisible(true);
    root->searchCancel();
    // The pane is closed within the call, before any queued work runs. Closing the popup is
    // checked after runAll.
    EXPECT_FALSE(root->detailPane().isDetailVisible());
    EXPECT_TRUE(showingCalls.empty());
    root->searchCancel();
    runAll();
    EXPECT_EQ(showingCalls, std::vector<bool>{false});
    EXPECT_EQ(hideRequests(), 1);
}

// Blanks alone don't count as text. Once there is text, a watched screen is enough to refuse
// saving, though the test types nothing more.
TEST_F(RootKeyTests, SavingTheSearchNeedsTextAndAnUnwatchedScreen) {
    type("   ");
    EXPECT_FALSE(root->canSaveSearch());
    type("invoice");
    EXPECT_TRUE(root->canSaveSearch());
    watchScreen(true);
    EXPECT_FALSE(root->canSaveSearch());
}

TEST_F(RootKeyTests, LosingTheSearchFieldClearsTheTrackedTargetUnlessAnEditorTookTheKeys) {
    root->searchFieldFocusChanged(true);
    root->searchFieldFocusChanged(false);
    EXPECT_EQ(root->focusTarget(), std::nullopt);

    root->searchFieldFocusChanged(true);
    // The edit is opened before the field reports the loss of focus, and this order makes the
    // difference: with an editor holding the keys the tracked target stays at the search field,
    // whereas in the first half it is cleared.
    openEdit("r1");
    root->searchFieldFocusChanged(false);
    EXPECT_EQ(root->focusTarget(), Target::searchField);
}

} // namespace
} // namespace velmora::testing
