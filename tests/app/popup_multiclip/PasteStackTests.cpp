#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_multiclip/MultiClipFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;

PopupKeyEvent pasteStackChord() {
    PopupKeyModifiers modifiers;
    modifiers.ctrl = true;
    modifiers.shift = true;
    return PopupKeyEvent::typing("S", modifiers);
}

PopupItemActions::ActionConfirmation banner(const std::string& message, const std::string& preview,
                                                   const std::string& symbol, bool persists) {
    return {message, preview, symbol, persists};
}

TEST_F(MultiClipFixture, TheChordQueuesTheSelectionInListOrderAndNamesTheShortcut) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta"), textClip("c", 80, "gamma")});
    stack.append("b", "beta");
    announcements.clear();
    select({"c", "b", "a"});
    EXPECT_TRUE(model->listPane().handleKeyPress(pasteStackChord()));

    EXPECT_EQ(stackIDs(), (std::vector<std::string>{"a", "b", "c"})) << "b queued again moves to the end";
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              banner("Queued 3 items \u2014 press Ctrl+Alt+V to paste in order", "Added \u2014 3 in stack",
                     "square.stack.3d.up.fill", false));
    EXPECT_EQ(announcements, (std::vector<std::string>{
                                 "Added \u2014 2 in stack: alpha",
                                 "Added \u2014 2 in stack: beta",
                                 "Added \u2014 3 in stack: gamma",
                                 "Queued 3 items \u2014 press Ctrl+Alt+V to paste in order: Added \u2014 3 in stack",
                             }));
    EXPECT_TRUE(tip.store().parameter(MultiClipPasteTip::hasUsedMultiClipFeature));
}

TEST_F(MultiClipFixture, TheQueueBannerGivesTheDepthTheStackReallyHas) {
    std::vector<VelmoraItem> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(textClip("n" + std::to_string(i), 100 - i, "new " + std::to_string(i)));
    show(shown);
    std::vector<PasteStackManager::Entry> queued;
    for (int i = 0; i < 48; ++i) queued.push_back({"old" + std::to_string(i), "old"});
    stack.setEntries(queued);
    select({"n0", "n1", "n2", "n3", "n4"});
    model->multiClip().queueSelectionToPasteStack();
    EXPECT_EQ(stack.count(), PasteStackManager::maxEntries);
    EXPECT_EQ(stackIDs().front(), "old3") << "the three oldest made room";
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              banner("Queued 5 items \u2014 press Ctrl+Alt+V to paste in order", "Added \u2014 50 in stack",
                     "square.stack.3d.up.fill", false));
}

TEST_F(MultiClipFixture, TheChordLeavesKeysItCannotUseAlone) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"an inline edit is open", [this] { editing->editing = true; }},
        {"a rename is active", [this] { model->detailEdits().beginRename(model->displayList().displayItems().front()); }},
        {"no row to select",
         [this] {
             adopt({});
             makeMultiClipModel();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(model->multiClip().handlePasteStackChord());
        EXPECT_FALSE(model->listPane().handleKeyPress(pasteStackChord()));
        EXPECT_EQ(stackIDs(), std::vector<std::string>{});
        editing->editing = false;
        model->detailEdits().endRename();
        select({});
    }
}

TEST_F(MultiClipFixture, TheQueueBannerNamesAClearedShortcutNone) {
    for (const std::optional<std::string>& cleared : {std::optional<std::string>(), std::optional<std::string>("")}) {
        shortcut = cleared;
        show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
        select({"a", "b"});
        model->multiClip().queueSelectionToPasteStack();
        EXPECT_EQ(bannerMessage(), "Queued 2 items \u2014 press None to paste in order");
    }
}

TEST_F(MultiClipFixture, TheChordAddsTheHighlightedClipWhenOneRowIsSelected) {
    show({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    std::vector<Kind> recorded;
    model->itemActions().recordItemAction = [&recorded](const PopupItemAction& action) { recorded.push_back(action.kind); };
    select({"b"});
    EXPECT_TRUE(model->multiClip().handlePasteStackChord());
    EXPECT_EQ(stackIDs(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(recorded, (std::vector<Kind>{Kind::addToPasteStack}));
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              banner("Added \u2014 1 in stack", "alpha", "square.stack.3d.up.fill", false));
    main.advance(PopupItemActions::confirmationDisplayTime);
    EXPECT_EQ(bannerMessage(), std::nullopt);
}

TEST_F(MultiClipFixture, SecretsNeverGoOnTheStack) {
    show({textClip("a", 100, "alpha"), textClip("secret", 90, multiClipSecretText), flaggedClip("flag", 80, "x"),
          imageClip("img", 70)});
    const auto refusal = banner("Secrets can't go in the paste stack", "Paste it from this list, where you can see it",
                                "lock.fill", true);
    select({"a", "secret", "img"});
    model->itemActions().perform(PopupItemAction::addSelectionToPasteStack(3), model->displayList().displayItems().front());
    main.advance(std::chrono::seconds(10));
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(), refusal);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get().size(), 3U) << "a refused batch keeps the selection";
    EXPECT_EQ(stackIDs(), std::vector<std::string>{});

    model->itemActions().showConfirmation("other", "", "", false);
    model->multiClip().addToPasteStack(model->displayList().displayItems()[2]);
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(), refusal) << "flagged in its metadata";

    select({"a", "img"});
    model->multiClip().queueSelectionToPasteStack();
    EXPECT_EQ(stackIDs(), (std::vector<std::string>{"a", "img"})) << "images and files may be queued";
}

TEST_F(MultiClipFixture, TheAppendBannerHidesThePreviewWhileTheScreenIsWatchedAndReadsMissingInfoAsNothing) {
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    show({textClip("a", 100, std::string(80, 'x'))});
    stack.append("a", std::string(80, 'x'));
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->preview, std::string(60, 'x'));

    screenObserved.set(true);
    runAll();
    stack.append("a", "visible text");
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get()->preview, "Clipboard item");

    screenObserved.set(false);
    runAll();
    announcements.clear();
    stack.appends().pasteStackDidAppend({});
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              banner("Added \u2014 0 in stack", "", "square.stack.3d.up.fill", false));
    EXPECT_EQ(announcements, (std::vector<std::string>{"Added \u2014 0 in stack"}));
}

TEST_F(MultiClipFixture, TheDispenseAnswersShowTheirBanners) {
    show({textClip("a", 100, "alpha")});
    struct Case {
        const char* notification;
        PopupItemActions::ActionConfirmation expected;
    };
    const std::vector<Case> cases = {
        {HistoryPaste::pasteStackDispenseFoundEmpty,
         banner("Paste stack is empty", "Add items with Ctrl+K \u2192 Add to Paste Stack", "square.stack.3d.up.slash",
                false)},
        {HistoryPaste::pasteStackDispenseFoundMissing,
         banner("Skipped a clip that was deleted", "Press again for the next one in the stack",
                "square.stack.3d.up.slash", false)},
        {HistoryPaste::pasteStackDispenseRefusedSecret,
         banner("Secret skipped \u2014 not pasted", "Paste it from this list, where you can see it", "lock.fill",
                true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        center.post(c.notification);
        runAll();
        EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(), c.expected);
    }
}

class PasteAllFixture : public MultiClipFixture {
protected:
    PasteAllFixture() {
        VelmoraItem stored = textClip("stored", 10, "");
        seal("stored", textPayload("from the store"));
        addHeaderRow(stored);
        show({textClip("a", 100, "alpha"), textClip("b", 90, "beta"), textClip("c", 80, "gamma"), imageClip("img", 70),
              textClip("secret", 60, multiClipSecretText)});
    }

    void queue(const std::vector<std::string>& ids) {
        for (const auto& id : ids) stack.append(id, "preview of " + id);
    }
};

TEST_F(PasteAllFixture, PastingAllJoinsTheStackInItsOrderAndEmptiesIt) {
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        defaults->set(PasteStackManager::newestFirstKey, DefaultsValue(newestFirst));
        posts.clear();
        queue({"a", "stored", "c"});
        const auto started = model->multiClip().pasteAllFromStack();
        ASSERT_TRUE(started);
        finish(started);
        EXPECT_EQ(clipboardText(), newestFirst ? "gamma\nfrom the store\nalpha" : "alpha\nfrom the store\ngamma");
        EXPECT_EQ(stackIDs(), std::vector<std::string>{});
        EXPECT_EQ(posts, (std::vector<std::string>{pasteRequest()})) << "one paste for the whole stack";
    }
    EXPECT_EQ(accessCountOf("a"), 2);
    EXPECT_EQ(accessCountOf("b"), 0);
    EXPECT_TRUE(tip.store().parameter(MultiClipPasteTip::hasUsedMultiClipFeature));
}

TEST_F(PasteAllFixture, AnEmptyStackSaysSoAndStartsNothing) {
    EXPECT_EQ(model->multiClip().pasteAllFromStack(), std::nullopt);
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              banner("Paste stack is empty", "Add items with Ctrl+K \u2192 Add to Paste Stack",
                     "square.stack.3d.up.slash", false));
    EXPECT_EQ(model->multiClip().latestTask(), std::nullopt);
}

TEST_F(PasteAllFixture, AFailedPasteAllKeepsEveryEntry) {
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        PopupItemActions::ActionConfirmation expected;
        std::vector<std::string> posted{};
    };
    const std::vector<Case> cases = {
        {"an image",
         {"a", "img", "b"},
         banner("Stack contains images or files", "Press Ctrl+Alt+V to paste queued items one by one",
                "photo.badge.exclamationmark", true)},
        {"a deleted clip",
         {"a", "deleted"},
         banner("Some queued clips are no longer available",
                "Press Ctrl+Alt+V to step through remaining items one by one", "exclamationmark.triangle", true)},
        {"a secret",
         {"secret", "a"},
         banner("Secret skipped \u2014 not pasted", "Paste it from this list, where you can see it", "lock.fill", true),
         {pasteFailure()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        stack.setEntries({});
        queue(c.ids);
        finish(model->multiClip().pasteAllFromStack());
        main.advance(std::chrono::seconds(10));
        EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(), c.expected);
        EXPECT_EQ(stackIDs(), c.ids);
        EXPECT_EQ(posts, c.posted);
        EXPECT_EQ(clipboardText(), std::nullopt);
    }
}

TEST_F(PasteAllFixture, AnEntryQueuedWhileTheTextsAreReadStaysForTheNextPaste) {
    queue({"stored", "a"});
    const auto started = model->multiClip().pasteAllFromStack();
    // The header row's payload is being read: the user queues another clip meanwhile.
    while (payloadQueue.pendingCount() == 0 && main.runOne()) {
    }
    ASSERT_FALSE(started->isDone());
    stack.append("b", "preview of b");
    stack.append("a", "preview of a");
    finish(started);

    EXPECT_EQ(clipboardText(), "from the store\nalpha");
    EXPECT_EQ(stackIDs(), (std::vector<std::string>{"b", "a"}))
        << "b was never pasted, and a queued again is a new entry";
}

TEST_F(PasteAllFixture, RecordingSwitchesAndReportsTheQueue) {
    shortcut.reset();
    const auto toggle = [this] {
        model->multiClip().togglePasteStackRecordingFromPopup();
        return *model->itemActions().actionConfirmationBanner.get();
    };
    EXPECT_EQ(toggle(), banner("Recording copies to stack", "Copy items anywhere \u2014 press None to paste one by one",
                               "record.circle.fill", false));
    EXPECT_TRUE(stack.isRecording());
    EXPECT_EQ(toggle(), banner("Stack recording stopped", "Queue is empty", "square.stack.3d.up", false));
    EXPECT_FALSE(stack.isRecording());

    shortcut = "Ctrl+Alt+V";
    queue({"a", "b", "c"});
    toggle();
    EXPECT_EQ(toggle(),
              banner("Stack recording stopped", "3 queued \u2014 Ctrl+Alt+V to paste", "square.stack.3d.up", false));
}

TEST_F(MultiClipFixture, WithoutAStackTheStackOperationsRefuseAndSayWhyOnceInTheLog) {
    adopt({textClip("a", 100, "alpha"), textClip("b", 90, "beta")});
    makeMultiClipModel(false);
    std::vector<std::string> logged;
    Logger::setMinimumLevel(LogLevel::debug);
    const auto previous = Logger::setSink(
        [&logged](LogLevel, const std::string&, const std::string& category, const std::string& message) {
            if (category == "PopupMultiClip") logged.push_back(message);
        });
    select({"a", "b"});
    model->multiClip().queueSelectionToPasteStack();
    model->multiClip().addToPasteStack(model->displayList().displayItems().front());
    EXPECT_EQ(model->multiClip().pasteAllFromStack(), std::nullopt);
    model->multiClip().togglePasteStackRecordingFromPopup();
    model->multiClip().addToPasteStack(model->displayList().displayItems().front());
    Logger::setSink(previous);
    Logger::setMinimumLevel(LogLevel::fault);
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "The popup has no paste stack: queueing the selection refused",
                          "The popup has no paste stack: queueing a clip refused",
                          "The popup has no paste stack: pasting the whole stack refused",
                          "The popup has no paste stack: stack recording refused",
                      }));
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get().size(), 2U);
}

} // namespace
} // namespace velmora::testing
