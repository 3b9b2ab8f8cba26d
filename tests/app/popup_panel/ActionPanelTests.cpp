#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_panel/PanelFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

class ActionPanelTests : public PanelFixture {};

const std::vector<std::string> actionPanelTextClipIDs = {
    "paste",           "pasteAsPlainText", "copy",    "edit",     "saveAsSnippet", "togglePin",
    "addToPasteStack", "rename",           "addNote", "showInfo", "delete"};

TEST_F(ActionPanelTests, OpeningWithTheKeyboardIsRefusedWithoutAnEditableHighlight) {
    panelRows(0);
    EXPECT_FALSE(model->actionsPane().openActionPanel()) << "an empty list";
    EXPECT_FALSE(model->actionsPane().actionPanel());

    model.reset();
    panelRows(3);
    model->selection().setSelectedIndex(1);
    editing->editing = true;
    EXPECT_FALSE(model->actionsPane().openActionPanel()) << "an inline edit is open";
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_EQ(revision(), 0);
}

TEST_F(ActionPanelTests, OpensForTheHighlightedClipInPaletteOrder) {
    panelRows(3);
    model->selection().setSelectedIndex(1);
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState({"Work"}, std::nullopt));
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    ASSERT_TRUE(model->actionsPane().actionPanel());
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, "r1");
    EXPECT_EQ(panelIDs(), actionPanelTextClipIDs);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0);
    EXPECT_FALSE(model->actionsPane().actionPanel()->showsPointerMenu());
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get()) << "the picker and the panel are never shown together";
    EXPECT_EQ(model->selection().selectedIndex(), 1);
    EXPECT_EQ(revision(), 1);
    EXPECT_EQ(panelChanges, 1);
}

TEST_F(ActionPanelTests, KeyboardMovesWrapAndPublishOnlyTheHighlight) {
    panelRows(2);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    const std::int64_t opened = revision();
    const int last = static_cast<int>(actionPanelTextClipIDs.size()) - 1;
    model->actionsPane().moveActionSelection(-1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, last);
    model->actionsPane().moveActionSelection(1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0);
    model->actionsPane().moveActionSelection(1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 1);
    EXPECT_EQ(revision(), opened) << "highlight moves leave the structure alone";
    EXPECT_EQ(panelChanges, 4);
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::keys), 3);

    PopupActionPanelState filtered = *model->actionsPane().actionPanel();
    filtered.filter = "zzz";
    model->actionsPane().assignActionPanel(filtered);
    model->actionsPane().moveActionSelection(1);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 1) << "nothing listed, nothing moves";
}

TEST_F(ActionPanelTests, FilterMatching) {
    panelRows(1);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    struct Case {
        std::string filter;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {" \t ", actionPanelTextClipIDs},
        {"PASTE", {"paste", "pasteAsPlainText", "addToPasteStack"}},
        {"  note ", {"addNote"}},
        {"paste\n", {}},
    };
    for (const Case& c : cases) {
        PopupActionPanelState state = *model->actionsPane().actionPanel();
        state.filter = c.filter;
        model->actionsPane().assignActionPanel(state);
        EXPECT_EQ(panelIDs(), c.ids) << "filter \"" << c.filter << "\"";
    }
}

TEST_F(ActionPanelTests, RevisionCountsEverythingButTheHighlight) {
    panelRows(2);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    EXPECT_EQ(revision(), 1);
    model->actionsPane().assignActionPanel(*model->actionsPane().actionPanel());
    EXPECT_EQ(revision(), 2) << "an identical assignment counts";
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::typing("c")));
    EXPECT_EQ(revision(), 3) << "a filter character";
    model->actionsPane().closeActionPanel(true);
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_EQ(revision(), 4);
}

TEST_F(ActionPanelTests, PointerHoverNeedsAMoveBeforeItTakesTheHighlight) {
    PanelLogCapture log;
    panelRows(1);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    const std::int64_t opened = revision();
    model->actionsPane().hoverActionRow(3, {10, 10});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0) << "the first report records where the pointer rests";
    model->actionsPane().hoverActionRow(3, {12, 10});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 0);
    model->actionsPane().hoverActionRow(3, {13, 10});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 3);
    EXPECT_EQ(model->actionsPane().actionPanel()->selectionSource, PopupActionPanelState::SelectionSource::pointer);
    EXPECT_TRUE(model->actionsPane().actionPanel()->pointerHasTakenHighlight);
    model->actionsPane().hoverActionRow(4, {13, 30});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 4);
    model->actionsPane().hoverActionRow(99, {13, 40});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 4);
    EXPECT_EQ(revision(), opened);
    EXPECT_EQ(model->actionsPane().highlightTiming().moves(PopupHighlightTiming::Source::pointer), 2);

    model->actionsPane().moveActionSelection(1);
    model->actionsPane().hoverActionRow(1, {13, 40});
    EXPECT_EQ(model->actionsPane().actionPanel()->selectedIndex, 5) << "a keyboard move brings the anchor guard back";

    const auto lines = log.lines();
    const auto taken = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Pointer took the action panel highlight") != std::string::npos;
    });
    EXPECT_EQ(taken, 1);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "PopupActionHover: Pointer took the action panel highlight: row 3 of 11"),
        lines.end());
}

TEST_F(ActionPanelTests, ClosingLogsTheHighlightTimingsAtTheNextTurn) {
    PanelLogCapture log;
    const auto timingLines = [&log] {
        std::vector<std::string> found;
        for (const std::string& line : log.lines()) {
            if (line.rfind("PopupHighlight: ", 0) == 0) found.push_back(line);
        }
        return found;
    };
    panelRows(2);
    model->actionsPane().closeActionPanel(true);
    runAll();
    EXPECT_TRUE(timingLines().empty());
    EXPECT_EQ(revision(), 0);
    model->selection().setSelectedIndex(0);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().moveActionSelection(1);
    model->actionsPane().closeActionPanel(false);
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_TRUE(timingLines().empty()) << "the summary waits for the next turn";
    runAll();
    EXPECT_EQ(timingLines(), (std::vector<std::string>{"PopupHighlight: The keys moved the actions highlight 1 times: "
                                                       "median 0 ms, slowest 0 ms to draw"}));
}

// Each case: the multi-selection before a right-click on a clip, then the
// selection count the panel was opened with and the multi-selection after.
TEST_F(ActionPanelTests, RightClickAndTheMultiSelection) {
    struct Case {
        const char* name;
        std::set<std::string> multi;
        std::string clicked;
        bool listed;
        std::optional<std::string> selectionAction;
        std::set<std::string> multiAfter;
        int selectedAfter;
    };
    const std::vector<Case> cases = {
        {"inside a selection of three", {"r0", "r1", "r2"}, "r1", true, "Paste 3 Items", {"r0", "r1", "r2"}, 1},
        {"outside the selection", {"r0", "r1", "r2"}, "r3", true, std::nullopt, {}, 3},
        {"a selection of one is dropped even on its clip", {"r2"}, "r2", true, std::nullopt, {}, 2},
        {"a clip no longer listed keeps the highlight", {}, "ghost", false, std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        panelRows(4);
        model->selection().setSelectedIndex(0);
        model->selection().setMultiSelection(c.multi);
        VelmoraItem item = clip(c.clicked, c.listed ? 0 : 500);
        ASSERT_TRUE(model->actionsPane().openActionPanel(item, PopupPoint{40, 50}));
        EXPECT_EQ(model->actionsPane().actionPanel()->itemID, c.clicked);
        EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), c.multiAfter);
        EXPECT_EQ(model->selection().selectedIndex(), c.selectedAfter);
        ASSERT_TRUE(model->actionsPane().actionPanel()->pointerMenu);
        EXPECT_EQ(model->actionsPane().actionPanel()->pointerMenu->anchor, (PopupPoint{40, 50}));
        const auto& all = model->actionsPane().actionPanel()->allActions;
        const auto selection = std::find_if(all.begin(), all.end(), [](const PopupItemAction& action) {
            return action.kind == PopupItemAction::Kind::pasteSelection;
        });
        if (c.selectionAction) {
            ASSERT_NE(selection, all.end());
            EXPECT_EQ(PopupItemActionCatalogue::title(*selection), *c.selectionAction);
        } else {
            EXPECT_EQ(selection, all.end());
        }
    }

    editing->editing = true;
    model->actionsPane().assignActionPanel(std::nullopt);
    EXPECT_FALSE(model->actionsPane().openActionPanel(clip("r0", 1), std::nullopt)) << "never over an open inline edit";
    EXPECT_FALSE(model->actionsPane().actionPanel());
}

TEST_F(ActionPanelTests, ServicesAndSecretsShapeTheOffer) {
    VelmoraItem filed = clip("filed", 100);
    filed.contentRuleCategory = "Work";
    filed.metadata = ClipboardMetadata("m", "public.utf8-plain-text", Date(1), 1, "sum", 0, std::nullopt, "Mail",
                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // A clip whose text holds an access token the secret scanner knows.
    VelmoraItem secret = clip("secret", 90);
    secret.content = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";
    secret.preview.text = secret.content;
    adopt({filed, secret});
    makeModel();
    services->affordances = {{"Home", "work"}, true, {"work"}};
    services->transforms = {QuickAction::TextTransform::uppercase};
    services->aiOffered = true;
    model->actionsPane().installActionPanelServices(services);

    ASSERT_TRUE(model->actionsPane().openActionPanel(filed, std::nullopt));
    const std::vector<PopupItemAction>& offered = model->actionsPane().actionPanel()->allActions;
    std::vector<std::string> ids;
    for (const PopupItemAction& action : offered) ids.push_back(PopupItemActionCatalogue::id(action));
    EXPECT_EQ(ids, (std::vector<std::string>{"paste",
                                             "pasteAsPlainText",
                                             "copy",
                                             "edit",
                                             "saveAsSnippet",
                                             "togglePin",
                                             "addToPasteStack",
                                             "removeCategory.Work",
                                             "assignCategory.Home",
                                             "newCategory",
                                             "renameCategory.Work",
                                             "deleteCategory.Work",
                                             "alwaysFileHere.Mail.Work",
                                             "rename",
                                             "addNote",
                                             "rewriteWithAI",
                                             "transform.uppercase",
                                             "cleanUpFormatting",
                                             "showInfo",
                                             "delete"}));
    ASSERT_TRUE(model->actionsPane().openActionPanel(filed, std::nullopt));
    EXPECT_EQ(services->transformLookups, (std::vector<std::string>{"filed"})) << "transforms come from the cache";

    struct Case {
        const char* name;
        std::set<std::string> revealed;
        bool observed;
        std::string first;
    };
    const std::vector<Case> cases = {
        {"a masked secret", {}, false, "Reveal Value"},
        {"a revealed secret", {"secret"}, false, "Hide Value"},
        {"revealed, but the screen is shared", {"secret"}, true, "Reveal Value"},
    };
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPopupViewModelArrangement::revealed(*model, c.revealed);
        screenObserved.set(c.observed);
        runAll();
        ASSERT_EQ(model->listPane().isBeingObserved().get(), c.observed);
        ASSERT_TRUE(model->actionsPane().openActionPanel(secret, std::nullopt));
        EXPECT_EQ(PopupItemActionCatalogue::title(model->actionsPane().actionPanel()->allActions.front()), c.first);
    }
}

TEST_F(ActionPanelTests, DeletingAClipForgetsTheTransformsWorkedOutForIt) {
    panelRows(2);
    const VelmoraItem first = clip("r0", 100);
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(model->actionsPane().openActionPanel(first, std::nullopt));
        model->actionsPane().closeActionPanel(false);
    }
    EXPECT_EQ(services->transformLookups, (std::vector<std::string>{"r0"})) << "the second opening reads the cache";

    const JoinHandle<void> deletion = model->itemActions().deleteItem(first);
    runAll();
    ASSERT_TRUE(model->actionsPane().openActionPanel(first, std::nullopt));
    EXPECT_EQ(services->transformLookups, (std::vector<std::string>{"r0", "r0"}))
        << "a clip back under the same id has its transforms worked out again";
}

TEST_F(ActionPanelTests, EscapeClosesTheSubmenuFirst) {
    panelRows(1);
    EXPECT_FALSE(model->actionsPane().closeActionPanelIfPresented());
    services->affordances = {{"Home", "Away"}, false, {}};
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), PopupPoint{5, 5}));
    const auto opened = model->actionsPane().updatePointerMenu([](PopupContextMenuState& menu) {
        const auto rows = menu.rows();
        const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isSubmenu(); });
        menu.highlighted = static_cast<int>(row - rows.begin());
        return menu.moveRight();
    });
    ASSERT_EQ(opened, std::optional<bool>(true));
    EXPECT_TRUE(model->actionsPane().closeActionPanelIfPresented());
    ASSERT_TRUE(model->actionsPane().actionPanel()) << "only the submenu closed";
    EXPECT_FALSE(model->actionsPane().actionPanel()->pointerMenu->openSubmenu);
    EXPECT_TRUE(model->actionsPane().closeActionPanelIfPresented());
    EXPECT_FALSE(model->actionsPane().actionPanel());
}

TEST_F(ActionPanelTests, RunningTheHighlightedAction) {
    panelRows(2);
    model->selection().setSelectedIndex(0);
    model->actionsPane().runSelectedAction();
    EXPECT_TRUE(ran.empty()) << "no panel";
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().moveActionSelection(1);
    model->actionsPane().moveActionSelection(1);
    model->actionsPane().runSelectedAction();
    EXPECT_EQ(ran, (std::vector<std::string>{"copy"}));
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "the panel closes once its action ran";

    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r1", 99), PopupPoint{1, 1}));
    model->actionsPane().runSelectedAction();
    EXPECT_EQ(ran.size(), 1u) << "the menu has no highlight yet";
    EXPECT_TRUE(model->actionsPane().actionPanel());
    model->actionsPane().moveActionSelection(1);
    model->actionsPane().runSelectedAction();
    EXPECT_EQ(ran.back(), "paste");
    runAll();
    EXPECT_EQ(pasteRequests, 1) << "the menu's paste asks for the paste";
    EXPECT_FALSE(model->actionsPane().actionPanel());
    observeScreen();
    ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r1", 99), PopupPoint{1, 1}));
    model->actionsPane().moveActionSelection(1);
    model->actionsPane().runSelectedAction();
    EXPECT_EQ(ran.size(), 2u) << "nothing runs from the menu while the screen is shared";
    EXPECT_EQ(pasteRequests, 1);
    EXPECT_TRUE(model->actionsPane().actionPanel());
}

TEST_F(ActionPanelTests, PanelActionsRunOnThePanelClipAndAMissingOperationIsLoggedOnce) {
    PanelLogCapture log;
    panelRows(2);
    model->selection().setSelectedIndex(1);
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().runPanelShortcut("P", false);
    EXPECT_TRUE(pinned("r1"));
    EXPECT_FALSE(pinned("r0"));
    EXPECT_FALSE(model->actionsPane().actionPanel());

    // Ctrl+R renames the panel's clip.
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    model->actionsPane().runPanelShortcut("R", false);
    EXPECT_FALSE(model->actionsPane().actionPanel());
    EXPECT_EQ(model->detailEdits().rename().get().itemID, std::optional<std::string>("r1"));
    model->detailEdits().endRename();

    // This popup was given no paste stack: both requests are refused, the log says so once.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(model->actionsPane().openActionPanel());
        model->actionsPane().runPanelShortcut("S", true);
        EXPECT_FALSE(model->actionsPane().actionPanel()) << "a refused action still closes the panel";
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"togglePin", "rename", "addToPasteStack", "addToPasteStack"}));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("The popup has no paste stack: queueing a clip refused") !=
                                       std::string::npos;
                            }),
              1);
}

TEST_F(ActionPanelTests, ShortcutsFindTheirActions) {
    struct Case {
        const char* name;
        std::string character;
        bool withShift;
        std::set<std::string> multi;
        std::vector<std::string> ran;
        bool pinsTheClip;
    };
    const std::vector<Case> cases = {
        {"ctrl+p pins", "p", false, {}, {"togglePin"}, true},
        {"upper case works too", "E", false, {}, {"edit"}, false},
        {"upper case pins as well", "P", false, {}, {"togglePin"}, true},
        {"ctrl+x is nothing", "x", false, {}, {}, false},
        {"two characters are nothing", "pp", false, {}, {}, false},
        {"ctrl+shift+p is nothing", "p", true, {}, {}, false},
        {"ctrl+shift+s queues the clip", "s", true, {}, {"addToPasteStack"}, false},
        {"with a multi-selection the last match wins", "s", true, {"r0", "r1"}, {"addSelectionToPasteStack"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        ran.clear();
        panelRows(2);
        model->selection().setMultiSelection(c.multi);
        ASSERT_TRUE(model->actionsPane().openActionPanel(clip("r0", 100), std::nullopt));
        model->actionsPane().runPanelShortcut(c.character, c.withShift);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(pinned("r0"), c.pinsTheClip);
        EXPECT_EQ(model->actionsPane().actionPanel().has_value(), c.ran.empty()) << "a shortcut that ran closes the panel";
    }
    model->actionsPane().closeActionPanel(false);
    EXPECT_FALSE(model->actionsPane().panelActionPrintingCommand(std::string("p"))) << "no panel, no shortcut";
}

} // namespace
} // namespace velmora::testing
