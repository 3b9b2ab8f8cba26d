#include "tests/app/popup_multiclip/MultiClipFixture.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;

PopupKeyEvent shiftReturn() {
    PopupKeyEvent event;
    event.key = PopupKey::returnKey;
    event.modifiers.shift = true;
    return event;
}

TEST_F(MultiClipFixture, ShiftEnterJoinsTheSelectionInListOrderAndPastesOnce) {
    show({textClip("a", 100, "alpha\n"), textClip("b", 90, "beta"), textClip("c", 80, "gamma")});
    select({"c", "a"});
    EXPECT_TRUE(model->listPane().handleKeyPress(shiftReturn()));
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty()) << "cleared once the task starts";
    ASSERT_TRUE(model->multiClip().latestTask());
    finish(model->multiClip().latestTask());

    EXPECT_EQ(clipboardText(), "alpha\n\ngamma") << "a trailing line feed is kept";
    EXPECT_EQ(posts, (std::vector<std::string>{pasteRequest()}));
    EXPECT_EQ(accessCountOf("a"), 1);
    EXPECT_EQ(accessCountOf("c"), 1);
    EXPECT_EQ(accessCountOf("b"), 0);
    EXPECT_TRUE(tip.store().parameter(MultiClipPasteTip::hasUsedMultiClipFeature));
}

TEST_F(MultiClipFixture, SecretChecksRunOnTheBackgroundAndTheMainThreadOnlyWaitsForThem) {
    // A few megabytes take the scanner most of a second: the checks of a large selection
    // must not hold the main thread.
    adopt({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    makeMultiClipModel(true, &background);
    model->selection().setSelectedIndex(0);
    runAll();
    select({"a", "b"});
    EXPECT_TRUE(model->listPane().handleKeyPress(shiftReturn()));
    for (int round = 0; round < 5; ++round) {
        main.runUntilIdle();
        payloadQueue.runUntilIdle();
    }
    EXPECT_EQ(clipboardText(), std::nullopt) << "the main thread ran no scan itself";
    EXPECT_GT(background.runUntilIdle(), 0u);
    finish(model->multiClip().latestTask());
    EXPECT_EQ(clipboardText(), "alpha\nbeta");
    EXPECT_EQ(posts, (std::vector<std::string>{pasteRequest()}));
}

TEST_F(MultiClipFixture, ShiftEnterWithOneShownRowPastesOnlyWhenOneRowIsSelected) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    select({"a"});
    EXPECT_EQ(model->multiClip().submitShiftReturn(), std::nullopt);
    runAll();
    EXPECT_EQ(clipboardText(), "alpha") << "one selected row pastes the highlighted clip";
    EXPECT_EQ(posts, (std::vector<std::string>{pasteRequest()}));

    posts.clear();
    pasteboard.clearContents();
    select({"a", "filtered-out"});
    EXPECT_EQ(model->multiClip().submitShiftReturn(), std::nullopt);
    runAll();
    EXPECT_EQ(posts, std::vector<std::string>{}) << "two selected, one shown: nothing at all";
    EXPECT_EQ(clipboardText(), std::nullopt);
}

TEST_F(MultiClipFixture, CopyingTheSelectionConfirmsTheCountAndLeavesTheUseCounts) {
    show({textClip("a", 100, "1"), textClip("b", 90, "2"), textClip("c", 80, "3"), textClip("d", 70, "4")});
    select({"a", "b", "c", "d"});
    model->itemActions().perform(PopupItemAction::copySelection(4), model->displayList().displayItems().front());
    finish(model->multiClip().latestTask());

    EXPECT_EQ(clipboardText(), "1\n2\n3\n4");
    EXPECT_EQ(posts, std::vector<std::string>{});
    ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
    const auto banner = *model->itemActions().actionConfirmationBanner.get();
    EXPECT_EQ(banner.message, "Copied 4 items");
    EXPECT_EQ(banner.preview, "Joined with newlines on the clipboard");
    EXPECT_EQ(banner.symbolName, "checkmark.circle.fill");
    EXPECT_FALSE(banner.persists);
    EXPECT_EQ(accessCountOf("a"), 0);
    main.advance(PopupItemActions::confirmationDisplayTime);
    EXPECT_EQ(bannerMessage(), std::nullopt);
}

TEST_F(MultiClipFixture, RefusalsPersistAndSayWhy) {
    VelmoraItem unread = textClip("unread", 60, "");
    VelmoraItem sealedSecret = textClip("sealedSecret", 50, "");
    seal("sealedSecret", textPayload(multiClipSecretText));
    show({textClip("a", 100, "alpha"), imageClip("img", 90), textClip("secret", 80, multiClipSecretText), unread,
          sealedSecret});
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        bool forPaste = true;
        std::string message;
        std::string preview;
        std::string symbol;
        bool selectionKept = false;
        std::vector<std::string> posted{};
    };
    const std::vector<Case> cases = {
        {"an image",
         {"a", "img"},
         true,
         "Only text clips can be merged",
         "Use Add to Paste Stack (Ctrl+Shift+S) to paste images or files one by one",
         "photo.badge.exclamationmark",
         true},
        {"a secret before an image",
         {"img", "secret"},
         true,
         "Cannot merge detected secrets",
         "Paste secret clips one at a time so clipboard concealment stays active",
         "lock.trianglebadge.exclamationmark",
         true},
        {"a secret found only in the payload",
         {"a", "sealedSecret"},
         true,
         "Cannot merge detected secrets",
         "Paste secret clips one at a time so clipboard concealment stays active",
         "lock.trianglebadge.exclamationmark",
         false,
         {pasteFailure()}},
        {"an unreadable payload",
         {"a", "unread"},
         true,
         "Could not read selected clips",
         "Decrypting one or more selected items failed; clipboard left unchanged",
         "exclamationmark.triangle",
         false,
         {pasteFailure()}},
        {"an unreadable payload while copying",
         {"a", "unread"},
         false,
         "Could not read selected clips",
         "Decrypting one or more selected items failed; clipboard left unchanged",
         "exclamationmark.triangle",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        select(c.ids);
        const auto action = c.forPaste ? PopupItemAction::pasteSelection(2) : PopupItemAction::copySelection(2);
        model->itemActions().perform(action, model->displayList().displayItems().front());
        runAll();
        main.advance(std::chrono::seconds(10));
        ASSERT_TRUE(model->itemActions().actionConfirmationBanner.get());
        const auto banner = *model->itemActions().actionConfirmationBanner.get();
        EXPECT_EQ(banner.message, c.message);
        EXPECT_EQ(banner.preview, c.preview);
        EXPECT_EQ(banner.symbolName, c.symbol);
        EXPECT_TRUE(banner.persists);
        EXPECT_EQ(model->selection().multiSelectedItemIDs.get().size(), c.selectionKept ? 2U : 0U);
        EXPECT_EQ(posts, c.posted);
        EXPECT_EQ(clipboardText(), std::nullopt) << "the clipboard is not touched";
        EXPECT_EQ(announcements.back(), c.message + ": " + c.preview);
    }
}

TEST_F(MultiClipFixture, ShiftEnterInTheActionPanelRunsItsPasteSelection) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    select({"a", "b"});
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    const auto started = model->multiClip().submitShiftReturn();
    EXPECT_FALSE(model->actionsPane().isActionPanelPresented());
    finish(started);
    EXPECT_EQ(clipboardText(), "alpha\nbeta");
    EXPECT_EQ(posts, (std::vector<std::string>{pasteRequest()}));
}

TEST_F(MultiClipFixture, ShiftEnterLeavesTheKeysToAnOpenEditOrRename) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    select({"a", "b"});
    editing->editing = true;
    EXPECT_EQ(model->multiClip().submitShiftReturn(), std::nullopt);
    editing->editing = false;
    editing->askingToDiscard = true;
    EXPECT_EQ(model->multiClip().submitShiftReturn(), std::nullopt);
    EXPECT_EQ(editing->calls, (std::vector<std::string>{"keepEditing"}));
    runAll();
    EXPECT_EQ(posts, std::vector<std::string>{});
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get().size(), 2U);
}

TEST_F(MultiClipFixture, AMergeWhoseModelIsGoneEndsSilently) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    select({"a", "b"});
    const auto started = model->multiClip().submitShiftReturn();
    ASSERT_TRUE(started);
    model.reset();
    finish(started);
    EXPECT_EQ(clipboardText(), std::nullopt);
    EXPECT_EQ(posts, std::vector<std::string>{});
}

} // namespace
} // namespace velmora::testing
