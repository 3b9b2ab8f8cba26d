// The clip list over a real view model: what each row is drawn with, what a
// row's actions do to the view model, the pinned band's texts, the list's
// visibility and the keyboard highlight announcement.

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardPopupItemRow.hpp"
#include "app/popup/list/SourceMetadataLine.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

const std::string itemsListToken = "ghp_ZYxwvutsrqponmlkjihgfedcba0987654321";

class ItemsListTest : public PopupFixture {
protected:
    void build(std::vector<VelmoraItem> items, PasteStackOrdinals ordinals = {},
               RowWarmup warmup = RowWarmup::onMain) {
        adopt(std::move(items));
        makeModel(std::nullopt, warmup);
        list = std::make_unique<ClipboardItemsList>(
            popupPanesOf(*model), std::move(ordinals),
            [this](const VelmoraItem& item) {
                chosen.push_back(item.id + "@" + std::to_string(model->selection().selectedIndex()));
            },
            nullptr, Date(100000));
    }
    int indexOf(const std::string& id) const {
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemAt(i)->id == id) return i;
        }
        return -1;
    }

    std::unique_ptr<ClipboardItemsList> list;
    std::vector<std::string> chosen;
};

TEST_F(ItemsListTest, EachRowIsDrawnWithTheViewModelsVerdictsAndNumbers) {
    VelmoraItem secret = clip("secret", 300);
    secret.content = "deploy token: " + itemsListToken;
    build({pinnedClip("pin", 50, 60), clip("plain", 400), secret, clip("queued", 200)},
          PasteStackOrdinals{{{"queued", 2}}});
    model->selection().setMultiSelection({"plain"});
    runAll();

    const auto plain = list->rowInputs(indexOf("plain"));
    ASSERT_NE(plain.item, nullptr);
    EXPECT_EQ(plain.item->id, "plain");
    EXPECT_FALSE(plain.isAwaitingScan);
    EXPECT_FALSE(plain.isSecret);
    EXPECT_FALSE(plain.isRedacted);
    EXPECT_TRUE(plain.classifiedContent.has_value());
    EXPECT_TRUE(plain.isMultiSelected);
    EXPECT_EQ(plain.itemsGeneration, model->displayList().displayItemsGeneration.get());
    EXPECT_EQ(plain.now, Date(100000));
    EXPECT_EQ(plain.quickSelectPosition, model->listPane().rowSlots().quickSelectPosition(*plain.item));

    const auto hidden = list->rowInputs(indexOf("secret"));
    EXPECT_TRUE(hidden.isSecret);
    EXPECT_TRUE(hidden.isRedacted);
    EXPECT_FALSE(hidden.isAwaitingScan);
    EXPECT_FALSE(hidden.classifiedContent.has_value()) << "a redacted row is never classified";

    EXPECT_EQ(list->rowInputs(indexOf("queued")).pasteStackOrdinal, 2);
    EXPECT_FALSE(plain.pasteStackOrdinal.has_value());
    const auto pinned = list->rowInputs(indexOf("pin"));
    EXPECT_EQ(pinned.slot, model->listPane().rowSlots().slot(*pinned.item));
    EXPECT_FALSE(pinned.quickSelectPosition.has_value());
    EXPECT_EQ(list->rowInputs(model->selection().selectedIndex()).isSelected, true);
    EXPECT_EQ(list->rowInputs(99).item, nullptr);
    EXPECT_EQ(ClipboardItemsList::rowIdentifier(3), "items-list.item-3");
}

TEST_F(ItemsListTest, ARowWaitingForItsScanIsCoveredAndUnclassified) {
    build({clip("a", 10)}, {}, RowWarmup::pending);
    ASSERT_TRUE(model->listPane().rowCaches().cacheWarmupScheduled());
    const auto inputs = list->rowInputs(0);
    EXPECT_TRUE(inputs.isAwaitingScan);
    EXPECT_TRUE(inputs.isRedacted);
    EXPECT_FALSE(inputs.isSecret);
    EXPECT_FALSE(inputs.classifiedContent.has_value());
    runAll();
    EXPECT_FALSE(list->rowInputs(0).isAwaitingScan) << "the pass brought the verdict";

    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    screenObserved.set(true);
    runAll();
    EXPECT_TRUE(list->rowInputs(0).isScreenObscured);
    EXPECT_TRUE(list->rowInputs(0).isRedacted);
}

TEST_F(ItemsListTest, ChoosingARowSelectsItBeforeTheRootHearsOfIt) {
    build({clip("a", 30), clip("b", 20), clip("c", 10)});
    list->select("c");
    EXPECT_EQ(chosen, (std::vector<std::string>{"c@2"}));
}

// The pointer names the clip its row showed; one the list no longer shows is acted on by none of
// the row actions, no other clip is acted on in its place, and the banner says why.
TEST_F(ItemsListTest, APointerActionOnAClipTheListNoLongerShowsTellsOfItAndTouchesNoOtherClip) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> act;
    };
    const std::vector<Case> actions = {
        {"a click", [this](const std::string& id) { list->select(id); }},
        {"the pin button", [this](const std::string& id) { list->togglePin(id); }},
        {"a right click", [this](const std::string& id) { list->rightClick(id, {12, 80}); }},
        {"a Ctrl-click", [this](const std::string& id) { list->toggleSelection(id); }},
        {"a Shift-click", [this](const std::string& id) { list->extendSelection(id); }},
    };
    struct Where {
        const char* name;
        // Takes "b" out of the list; gives the banner's message.
        std::function<void()> takeOut;
        const char* message;
    };
    const std::vector<Where> wheres = {
        {"deleted", [this] { (void)model->itemActions().deleteItem(model->displayList().displayItems()[1]); },
         PopupItemActions::clickedClipGoneMessage},
        {"filtered out by a search", [this] {
             type("xylophone");
             main.advance(std::chrono::seconds(2));
         }, PopupItemActions::clickedClipNotShownMessage},
    };
    for (const Where& where : wheres) {
        for (const Case& c : actions) {
            SCOPED_TRACE(std::string(c.name) + ", " + where.name);
            model.reset();
            list.reset();
            useHistory(nullptr);
            runAll();
            chosen.clear();
            std::vector<VelmoraItem> items = {clip("a", 30), clip("b", 20), clip("c", 10)};
            items[0].content = "xylophone";
            items[1].content = "quartz";
            items[2].content = "meadow";
            build(std::move(items));
            model->selection().setSelectedIndex(2);
            where.takeOut();
            runAll();
            ASSERT_EQ(indexOf("b"), -1);
            const int selected = model->selection().selectedIndex();
            c.act("b");
            runAll();
            EXPECT_TRUE(chosen.empty());
            EXPECT_EQ(model->selection().selectedIndex(), selected);
            EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
            EXPECT_FALSE(model->actionsPane().actionPanel().has_value());
            EXPECT_FALSE(model->itemActions().lastPinToggle.get().has_value());
            ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get().has_value());
            EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->message, where.message);
        }
    }
}

TEST_F(ItemsListTest, RowActionsReachTheViewModelForTheirOwnClip) {
    build({clip("a", 30), clip("b", 20), clip("c", 10)});
    list->toggleSelection("b");
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"b"}));
    list->clearSelection();
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());

    list->rightClick("c", {12, 80});
    ASSERT_TRUE(model->actionsPane().actionPanel().has_value());
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, "c");
    EXPECT_TRUE(model->actionsPane().actionPanel()->pointerMenu.has_value()) << "a right click opens the menu at the point";
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    model->actionsPane().closeActionPanel(false);

    list->showActions(1);
    ASSERT_TRUE(model->actionsPane().actionPanel().has_value());
    EXPECT_EQ(model->actionsPane().actionPanel()->itemID, "b");
    EXPECT_FALSE(model->actionsPane().actionPanel()->pointerMenu.has_value());
    model->actionsPane().closeActionPanel(false);

    list->togglePin("a");
    runAll();
    ASSERT_TRUE(model->itemActions().lastPinToggle.get().has_value());
    EXPECT_EQ(model->itemActions().lastPinToggle.get()->itemID, "a");

    list->performAction(1, PopupItemAction::togglePin(false));
    runAll();
    EXPECT_EQ(model->selection().selectedIndex(), indexOf("b"));
    EXPECT_EQ(model->itemActions().lastPinToggle.get()->itemID, "b");
}

TEST_F(ItemsListTest, OnlyTheRowUnderRenameActsOnRenameCallbacksButAnyRowMayCancel) {
    build({clip("a", 30), clip("b", 20)});
    storePayload("b", "text of b");
    ClipboardPopupViewModelArrangement::renaming(*model, PopupRenameState{std::string("b"), 0});
    EXPECT_TRUE(list->isRenameTarget(1));
    EXPECT_FALSE(list->isRenameTarget(0));
    EXPECT_TRUE(list->rowInputs(1).isRenaming);
    EXPECT_EQ(list->renameIndex(), 1);

    list->commitRename(0, "wrong row");
    list->renameKeyboardRefused(0);
    list->renameFieldInWindow(0, true);
    EXPECT_EQ(model->detailEdits().rename().get().itemID, "b");
    EXPECT_FALSE(model->detailEdits().renameWatch().fieldIsInWindow);

    list->renameFieldInWindow(1, true);
    EXPECT_TRUE(model->detailEdits().renameWatch().fieldIsInWindow);
    list->commitRename(1, "Quarterly numbers");
    runAll();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
    const auto renamed = manager->clipboardItems();
    const auto found = std::find_if(renamed.begin(), renamed.end(), [](const VelmoraItem& i) { return i.id == "b"; });
    ASSERT_NE(found, renamed.end());
    EXPECT_EQ(found->title, "Quarterly numbers");

    ClipboardPopupViewModelArrangement::renaming(*model, PopupRenameState{std::string("a"), 0});
    list->cancelRename();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
}

TEST_F(ItemsListTest, ThePinnedBandSaysItsStateCountAndShortcut) {
    struct Case {
        int count;
        bool collapsed;
        const char* chevron;
        std::optional<std::string> badge;
        const char* help;
        const char* label;
        const char* value;
    };
    const std::vector<Case> cases = {
        {1, false, "chevron.down", std::nullopt, "Collapse pinned items (Ctrl+Alt+P)", "Pinned, 1 item", "Expanded"},
        {3, true, "chevron.forward", "3", "Expand pinned items (Ctrl+Alt+P)", "Pinned, 3 items", "Collapsed"},
        {12, false, "chevron.down", std::nullopt, "Collapse pinned items (Ctrl+Alt+P)", "Pinned, 12 items",
         "Expanded"},
    };
    for (const auto& c : cases) {
        const auto band = ClipboardItemsList::pinnedBand(c.count, c.collapsed);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(band.chevronSymbol, c.chevron);
        EXPECT_EQ(band.title, "Pinned");
        EXPECT_EQ(band.badge, c.badge);
        EXPECT_EQ(band.help, c.help);
        EXPECT_EQ(band.accessibilityLabel, c.label);
        EXPECT_EQ(band.accessibilityValue, c.value);
        EXPECT_EQ(band.identifier, "items-list.pinned-header");
    }
}

TEST_F(ItemsListTest, TheListIsVisibleWithClipsOrCollapsedPinsAndTheBannerShowsEitherWay) {
    build({});
    EXPECT_FALSE(list->isContentVisible());
    model->itemActions().showConfirmation("Pinned", "", "pin.fill", false);
    ASSERT_TRUE(list->banner().has_value());
    EXPECT_FALSE(ClipboardItemsList::isBannerAccessible(*list->banner()));
    model->itemActions().showConfirmation("Could not save", "", "exclamationmark.triangle", true);
    EXPECT_TRUE(ClipboardItemsList::isBannerAccessible(*list->banner()));

    manager->adoptLoadedItems({pinnedClip("p1", 10, 10), pinnedClip("p2", 11, 11)});
    runAll();
    model->displayList().setPinnedSectionCollapsed(true);
    runAll();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(model->displayList().collapsedPinnedCount.get(), 2);
    EXPECT_TRUE(list->isContentVisible());
    list->togglePinnedSection();
    runAll();
    EXPECT_FALSE(model->displayList().isPinnedSectionCollapsed.get());
    EXPECT_EQ(list->count(), 2);
}

TEST_F(ItemsListTest, OnlyArrowKeyMovesAreSpokenAndOnlyWhileAScreenReaderRuns) {
    build({clip("a", 30), clip("b", 20), clip("c", 10)});
    std::vector<std::string> spoken;
    bool screenReader = true;
    model->isVoiceOverRunning() = [&] { return screenReader; };
    model->announceHighlight() = [&](const std::string& text) { spoken.push_back(text); };
    list->appeared(false);
    list->selectionRendered();

    model->selection().moveSelectionDown();
    auto scrolls = list->selectionRendered();
    EXPECT_EQ(spoken.size(), 1u) << "an arrow move is spoken";
    EXPECT_EQ(spoken.back(), list->spokenLabel(1));
    EXPECT_FALSE(model->selection().keyboardHighlightTarget().has_value());
    EXPECT_EQ(scrolls, (std::vector<ClipboardItemsListScrolling::Target>{{1, ClipboardItemsListScrolling::Anchor::nearest}}));

    list->select(list->itemAt(2)->id);
    list->selectionRendered();
    EXPECT_EQ(spoken.size(), 1u) << "a pointer choice is not spoken";

    screenReader = false;
    model->selection().moveSelectionUp();
    list->selectionRendered();
    EXPECT_EQ(spoken.size(), 1u);
    EXPECT_FALSE(model->selection().keyboardHighlightTarget().has_value());

    screenReader = true;
    model->selection().moveSelectionDown();
    model->selection().moveSelectionDown();
    list->selectionRendered();
    EXPECT_EQ(spoken.size(), 2u) << "wrapped to the first row";
    EXPECT_EQ(model->selection().selectedIndex(), 0);

    EXPECT_FALSE(list->spokenLabel(3).has_value());
    EXPECT_FALSE(list->spokenLabel(-1).has_value());
}

// Where the popup opens: at the top of its list, the pinned band and the first day's header in
// view, with the highlight on the clip copied last, however the list moved while it was away.
TEST_F(ItemsListTest, ThePopupOpensAtTheTopOfItsListOnTheClipCopiedLast) {
    // The rows in view as the view scrolls them: the first row in view of a screen of `rows`.
    struct Viewport {
        int rows = 8;
        int top = 0;
        void scroll(const std::vector<ClipboardItemsListScrolling::Target>& targets) {
            for (const auto& target : targets) {
                if (target.anchor == ClipboardItemsListScrolling::Anchor::center && target.index == 0) {
                    top = 0;
                } else if (target.index < top) {
                    top = target.index;
                } else if (target.index >= top + rows) {
                    top = target.index - rows + 1;
                }
            }
        }
    };
    int copies = 0;
    const auto copy = [&](Viewport& view) {
        const std::string id = "new" + std::to_string(copies);
        manager->insertIntoHistory(clip(id, 1000 + copies++));
        manager->recordLastCopiedItem(id);
        manager->historyChanges().historyDidChange({});
        runAll();
        view.scroll(list->selectionRendered());
        return id;
    };
    struct Case {
        const char* name;
        // What happens between two showings; gives the clip copied last.
        std::function<std::string(Viewport&)> whileAway;
        int highlighted;
    };
    const std::vector<Case> cases = {
        {"after a burst of copies",
         [&](Viewport& view) {
             std::string last;
             for (int i = 0; i < 30; ++i) last = copy(view);
             return last;
         },
         2},
        // A paste puts the pasted clip first (the history promotes what is pasted) and leaves the
        // clip copied last where it was: the opening highlights that one, just below.
        {"after a paste from the sixth row",
         [&](Viewport& view) {
             manager->recordLastCopiedItem("c0");
             popupVisibility.popupWillShow(PopupShowing{});
             runAll();
             view.scroll(list->selectionRendered());
             model->selection().setSelectedIndex(5);
             view.scroll(list->selectionRendered());
             const std::string pasted = model->displayList().displayItems()[5].id;
             EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
             runAll();
             center.post(ClipboardPopupViewModel::hideClipboardPopup);
             popupVisibility.popupDidHide();
             runAll();
             view.scroll(list->selectionRendered());
             EXPECT_EQ(model->displayList().displayItems()[2].id, pasted);
             return std::string("c0");
         },
         3},
    };
    for (const Case& c : cases) {
        model.reset();
        list.reset();
        useHistory(nullptr);
        runAll();
        std::vector<VelmoraItem> items = {pinnedClip("pin1", 50, 60), pinnedClip("pin2", 51, 61)};
        for (int i = 0; i < 12; ++i) items.push_back(clip("c" + std::to_string(i), 900 - i));
        build(items);
        list->appeared(false);
        Viewport view;
        popupVisibility.popupWillShow(PopupShowing{});
        runAll();
        view.scroll(list->selectionRendered());
        center.post(ClipboardPopupViewModel::hideClipboardPopup);
        popupVisibility.popupDidHide();
        runAll();
        view.scroll(list->selectionRendered());

        const std::string copiedLast = c.whileAway(view);
        popupVisibility.popupWillShow(PopupShowing{});
        runAll();
        view.scroll(list->selectionRendered());
        EXPECT_EQ(view.top, 0) << c.name << ": the list shows its top";
        EXPECT_EQ(model->selection().selectedIndex(), c.highlighted) << c.name;
        EXPECT_EQ(model->selection().selectedItemID(), copiedLast) << c.name;
        EXPECT_LT(model->selection().selectedIndex(), view.top + view.rows) << c.name << ": the highlight is in view";
    }
}

TEST_F(ItemsListTest, TheReduceMotionSettingIsHandedToTheViewModel) {
    build({clip("a", 30)});
    list->appeared(true);
    EXPECT_TRUE(model->listPane().reduceMotion());
    list->reduceMotionChanged(false);
    EXPECT_FALSE(model->listPane().reduceMotion());
}

TEST_F(ItemsListTest, ARowsCopyTimeIsToldFromItsListsReferenceTimeAndMovesOnWithTheNextList) {
    // The list is drawn at 100000 s; a list made a minute later (the next showing) tells the newer times.
    build({clip("older", 100000 - 150), clip("newer", 100000 - 30)});
    const auto timeOf = [this](ClipboardItemsList& shown, const std::string& id) {
        int index = -1;
        for (int i = 0; i < shown.count(); ++i) {
            if (shown.itemAt(i)->id == id) index = i;
        }
        const ClipboardPopupItemRow row(shown.rowInputs(index));
        const std::string spoken = row.buildAccessibilityValue();
        return row.sourceLine().timestampText().value_or("(none)") + " | " + spoken.substr(0, spoken.find(','));
    };
    struct Case {
        std::string id;
        const char* atFirst;
        const char* aMinuteLater;
    };
    const Case cases[] = {
        {"older", "2 min. ago | Created 2 min. ago", "3 min. ago | Created 3 min. ago"},
        {"newer", "30 sec. ago | Created 30 sec. ago", "1 min. ago | Created 1 min. ago"},
    };
    ClipboardItemsList later(popupPanesOf(*model), {}, nullptr, nullptr, Date(100000 + 60));
    for (const auto& c : cases) {
        // Asked twice: the second answer comes from what the first worked out.
        EXPECT_EQ(timeOf(*list, c.id), c.atFirst) << c.id;
        EXPECT_EQ(timeOf(*list, c.id), c.atFirst) << c.id;
        EXPECT_EQ(timeOf(later, c.id), c.aMinuteLater) << c.id;
    }
    EXPECT_EQ(timeOf(*list, "older"), "2 min. ago | Created 2 min. ago")
        << "the first list keeps its own reference time";
}

} // namespace
} // namespace velmora::testing
