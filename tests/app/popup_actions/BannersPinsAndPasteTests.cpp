/*
 * Drives the popup's item actions through ActionsFixture and checks what a user would notice: the
 * confirmation banner, the spoken announcements, the rows shown, the clipboard and the requests
 * posted to the shell. A typical test builds clips, shows them with adoptAndShow, performs an
 * action and drains the queued work with runAll before it asserts. Delays such as a banner's
 * display time are stepped by hand with main.advance, so the timing checks are exact. The
 * announcements and posts lists grow with each action, so tests that compare them whole inside a
 * loop clear them at the start of each turn.
 */
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "tests/app/popup_actions/ActionsFixture.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;

// Gives nullopt when no banner is up, so one comparison covers both which message is shown and
// whether it has gone.
std::optional<std::string> bannerMessage(const ClipboardPopupViewModel& model) {
    const auto banner = model.itemActions().actionConfirmationBanner.get();
    return banner ? std::optional<std::string>(banner->message) : std::nullopt;
}

// Counted from the first copy, the second comes at 600 ms, the first check at 1300 ms and the last
// at 1800 ms. The first copy's 1.2 s run out before the first check, yet the banner must stand,
// because by then it belongs to the second copy and is only 700 ms old.
TEST_F(ActionsFixture, ANewerBannerWinsAndTheLastOneLeavesOnTime) {
    storePayload("a", "alpha");
    VelmoraItem a = clip("a", 100);
    // The announcement names the clip by its preview, which is where "Copied: alpha" gets its
    // second half.
    a.preview.text = "alpha";
    adoptAndShow({a});

    actions().perform(PopupItemAction::plain(Kind::copy), a);
    runAll();
    main.advance(std::chrono::milliseconds(600));
    actions().perform(PopupItemAction::plain(Kind::copy), a);
    runAll();
    // Both banners carry the same message, so the generation is what shows that the second copy
    // raised one of its own.
    EXPECT_EQ(actions().confirmationGeneration(), 2);
    main.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(bannerMessage(*model), "Copied") << "the first copy's dismissal found a newer banner";
    main.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(bannerMessage(*model), std::nullopt) << "gone 1.2 s after the second copy";
    EXPECT_EQ(announcements, (std::vector<std::string>{"Copied: alpha", "Copied: alpha"}));
}

TEST_F(ActionsFixture, APersistentWarningStaysUntilReplaced) {
    adoptAndShow({clip("a", 100)});
    actions().confirmShareRefusedSecret();
    // A minute is many times the display time of an ordinary confirmation, so a dismissal
    // scheduled by mistake would have fired by now.
    main.advance(std::chrono::seconds(60));
    ASSERT_TRUE(actions().actionConfirmationBanner.get());
    EXPECT_TRUE(actions().actionConfirmationBanner.get()->persists);
    EXPECT_EQ(announcements.back(), "Secrets can't be shared: Paste or copy it from this list instead");

    // An ordinary confirmation replaces the persistent warning and brings its own time limit. When
    // that ends there is no banner at all: the warning does not come back from underneath.
    actions().showConfirmation("Copied", "", "checkmark.circle.fill", false);
    EXPECT_EQ(announcements.back(), "Copied") << "no preview: the message alone is spoken";
    main.advance(PopupItemActions::confirmationDisplayTime);
    EXPECT_EQ(bannerMessage(*model), std::nullopt);
}

TEST_F(ActionsFixture, TogglingAPinTwiceGivesTwoEventsAndBothBanners) {
    storePayload("a", "alpha");
    VelmoraItem a = clip("a", 100);
    a.preview.text = "alpha";
    adoptAndShow({a, clip("b", 90)});

    // No runAll follows the toggles: the event, the banner and the pin itself are expected as soon
    // as the call returns.
    actions().togglePinForItem(a);
    const auto first = actions().lastPinToggle.get();
    EXPECT_EQ(bannerMessage(*model), "Pinned");
    // The second toggle is given the clip as it now stands. The local copy still says unpinned, so
    // it no longer describes the row.
    actions().togglePinForItem(loaded("a"));
    const auto second = actions().lastPinToggle.get();
    EXPECT_EQ(bannerMessage(*model), "Unpinned");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->generation, 1);
    // The generation rises from 1 to 2, so two toggles of the same clip can be told apart as
    // separate events.
    EXPECT_EQ(second->generation, 2);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(loaded("a").isPinned);
    // The busy flag must be down again once the toggles are over.
    EXPECT_FALSE(actions().isPinning.get());
}

TEST_F(ActionsFixture, ARedactedSecretsBannerNamesNoText) {
    VelmoraItem secret = clip("s", 100);
    secret.content = actionsSecretText;
    // The preview is the secret itself, so a banner built from it would show the secret on screen
    // and have it read aloud. Both the banner and the announcement must use the neutral words
    // instead.
    secret.preview.text = actionsSecretText;
    adoptAndShow({secret});

    actions().togglePinForItem(secret);
    ASSERT_TRUE(actions().actionConfirmationBanner.get());
    EXPECT_EQ(actions().actionConfirmationBanner.get()->preview, "Clipboard item");
    EXPECT_EQ(announcements.back(), "Pinned: Clipboard item");
}

TEST_F(ActionsFixture, ThePinShortcutActsOnTheSelectedRowOnly) {
    adoptAndShow({clip("a", 100), clip("b", 90)});
    // The clip with the higher time is listed first, so index 1 is "b".
    model->selection().setSelectedIndex(1);
    EXPECT_TRUE(actions().togglePinForSelectedItem());
    EXPECT_TRUE(loaded("b").isPinned);
    EXPECT_FALSE(loaded("a").isPinned);
}

TEST_F(ActionsFixture, DeletesRemoveWhatIsShownAndNothingElse) {
    adoptAndShow({clip("a", 100), clip("b", 90), clip("c", 80), clip("d", 70)});

    // Neither ID is in the list, so no task is started and both IDs stay selected.
    model->selection().setMultiSelection({"gone", "elsewhere"});
    EXPECT_TRUE(actions().deleteMultiSelection().empty());
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get().size(), 2u) << "nothing shown: the multi-selection stays";

    // Three IDs are chosen but only "b" and "d" are shown, so two tasks come back and "gone" is
    // passed over. This time the selection is emptied at once, before the deletions have run.
    model->selection().setMultiSelection({"b", "d", "gone"});
    const auto tasks = actions().deleteMultiSelection();
    EXPECT_EQ(tasks.size(), 2u);
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
    runAll();
    for (const auto& task : tasks) EXPECT_TRUE(task.isDone());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a", "c"}));

    // The list is now "a", "c", so index 1 means "c". The index is set afresh because the earlier
    // deletions moved the rows.
    model->selection().setSelectedIndex(1);
    auto selected = actions().deleteSelectedItem();
    ASSERT_TRUE(selected);
    runAll();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a"}));
}

// Deleting clip after clip with the key, as a person does, deletes every one;
// deletes asked for faster than anyone presses a key are refused once the burst
// is used up, and the popup says so.
TEST_F(ActionsFixture, ThirtyDeletionsWithTheKeyAllSucceedAndARefusedOneIsTold) {
    std::vector<VelmoraItem> clips;
    // The falling times put c0 at the top, so deleting index 0 again and again takes the clips in
    // number order: after thirty turns c0 to c29 are gone, c30 leads and forty remain.
    for (int i = 0; i < 70; ++i) clips.push_back(clip("c" + std::to_string(i), 1000 - i));
    adoptAndShow(clips);
    for (int i = 0; i < 30; ++i) {
        model->selection().setSelectedIndex(0);
        ASSERT_TRUE(actions().deleteSelectedItem());
        runAll();
        // Thirty deletions 150 ms apart spread over 4.5 s. At this pace none may be refused,
        // unlike the loop further down, where no time passes between requests.
        main.advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(shownIDs().size(), 40u);
    EXPECT_EQ(shownIDs().front(), "c30");
    EXPECT_EQ(bannerMessage(*model), std::nullopt);

    // The IDs are copied first so that the loop does not walk a list its own deletions change.
    const std::vector<std::string> before = shownIDs();
    for (const std::string& id : before) (void)actions().deleteItem(loaded(id));
    runAll();
    const std::size_t left = shownIDs().size();
    // At least ten of the forty must be left, which means that no more than thirty deletions get
    // through at a single instant.
    EXPECT_GE(left, 10u) << "forty deletes at one instant";
    // The history and the popup must agree: a refused clip may not vanish from the rows while the
    // history still holds it.
    EXPECT_EQ(manager->clipboardItems().size(), left) << "the refused clips stay, and are listed";
    EXPECT_EQ(bannerMessage(*model), "Not deleted: too many deletions at once");
    EXPECT_EQ(announcements.back(), "Not deleted: too many deletions at once: Try again in a moment");
}

// Deleting a selection is one request of the person's, however many clips it holds:
// all of them go, and a second selection right after it goes too.
TEST_F(ActionsFixture, DeletingALargeMultiSelectionDeletesEveryClipInIt) {
    std::vector<VelmoraItem> clips;
    // Two rounds of sixty take m0 to m59 and then m60 to m119, leaving the ten clips from m120 on.
    for (int i = 0; i < 130; ++i) clips.push_back(clip("m" + std::to_string(i), 1000 - i));
    adoptAndShow(clips);
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> chosen;
        for (int i = 0; i < 60; ++i) chosen.insert("m" + std::to_string(round * 60 + i));
        model->selection().setMultiSelection(chosen);
        // Sixty clips are more than single deletions get through at one instant, and the clock is
        // not moved between the rounds. A limit counted per clip instead of per request would
        // therefore show up here as leftover clips and a banner.
        const auto tasks = actions().deleteMultiSelection();
        EXPECT_EQ(tasks.size(), 60u) << "round " << round;
        runAll();
        EXPECT_EQ(manager->clipboardItems().size(), 130u - 60u * static_cast<std::size_t>(round + 1)) << "round " << round;
        EXPECT_EQ(bannerMessage(*model), std::nullopt) << "round " << round;
    }
    EXPECT_EQ(shownIDs().size(), 10u);
}

TEST_F(ActionsFixture, TheDeleteChordOnSeveralClipsOffersTheBulkDeleteHighlighted) {
    adoptAndShow({clip("a", 100), clip("b", 90), clip("c", 80)});
    model->selection().setMultiSelection({"a", "c"});

    // The first chord only opens the action panel; nothing is deleted until the chord is given
    // again.
    EXPECT_TRUE(model->listPane().handleDeleteChord());
    ASSERT_TRUE(model->actionsPane().actionPanel());
    const auto& panel = *model->actionsPane().actionPanel();
    ASSERT_GT(panel.allActions.size(), 1u);
    const std::vector<PopupItemAction> shown = panel.actions();
    // The highlight is an index into actions(), not into allActions, so it is checked against that
    // list's size before it is used.
    ASSERT_LT(panel.selectedIndex, static_cast<int>(shown.size()));
    const PopupItemAction& highlighted = shown[static_cast<std::size_t>(panel.selectedIndex)];
    EXPECT_EQ(highlighted.kind, Kind::deleteSelection);
    // The number in the title is that of the selected clips, two of the three shown.
    EXPECT_EQ(PopupItemActionCatalogue::title(highlighted), "Delete 2 Items");
    EXPECT_NE(panel.allActions.front().kind, Kind::deleteSelection) << "the highlight moved to it, it was not first";
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a", "b", "c"})) << "offered, nothing deleted yet";

    EXPECT_TRUE(model->listPane().handleDeleteChord()) << "with the panel open the chord deletes at once";
    runAll();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"b"}));
}

TEST_F(ActionsFixture, NothingToDeleteOrPinOnAnEmptyList) {
    // The model is made without any clips, so no row is selected. Both calls must report false
    // instead of reaching for a first row.
    makeModel();
    EXPECT_FALSE(actions().deleteSelectedItem());
    EXPECT_FALSE(actions().togglePinForSelectedItem());
}

TEST_F(ActionsFixture, PastingWithoutAutoPasteTellsTheUserHowAndStillAsks) {
    struct Case {
        bool autoPaste;
        std::vector<std::string> spoken;
    };
    // With auto-paste off the user has to press the keys, so the announcement says how; with it on
    // nothing is spoken. The paste request is posted either way.
    const Case cases[] = {{false, {"Copied. Auto-paste is off; press Ctrl+V to paste."}}, {true, {}}};
    adoptAndShow({clip("a", 100)});
    for (const Case& c : cases) {
        model->canAutoPaste() = [&c] { return c.autoPaste; };
        announcements.clear();
        posts.clear();
        actions().pasteItem(loaded("a"));
        runAll();
        EXPECT_EQ(announcements, c.spoken) << "auto-paste " << c.autoPaste;
        // The order counts: the history change is posted before the paste request.
        EXPECT_EQ(posts, (std::vector<std::string>{historyChanged(), pasteRequest()})) << "auto-paste " << c.autoPaste;
        EXPECT_EQ(clipboardText(), "text of a");
    }
}

// A picture is put on the clipboard before its payload is read: that it was copied is said once the
// read has ended, and not at all when the payload does not read (the user hears nothing was pasted).
TEST_F(ActionsFixture, WithoutAutoPasteAPictureIsSaidCopiedOnlyOnceItsPayloadHasBeenRead) {
    struct Case {
        const char* id;
        bool stored;
        std::vector<std::string> spoken;
    };
    const Case cases[] = {{"readable", true, {PopupItemActions::autoPasteOffAnnouncement}}, {"unreadable", false, {}}};
    std::vector<VelmoraItem> pictures;
    for (const Case& c : cases) {
        VelmoraItem picture = clip(c.id, 100);
        // With image as its only type the clip takes the picture path, where the clipboard is
        // taken first and the payload read later.
        picture.contentTypes = {ClipboardContentType::image};
        if (c.stored) storePayload(c.id, "the picture's payload");
        pictures.push_back(picture);
    }
    adoptAndShow(pictures);
    // Auto-paste is off for both pictures, so the only thing that can silence the announcement is
    // the payload that does not read.
    model->canAutoPaste() = [] { return false; };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        announcements.clear();
        actions().pasteItem(loaded(c.id));
        runAll();
        EXPECT_EQ(announcements, c.spoken);
    }
}

TEST_F(ActionsFixture, PastePicksThePathFromTheClipsTypes) {
    struct Case {
        std::string name;
        ClipboardContentTypeSet types;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"color goes through the payload", {ClipboardContentType::color}, "payload text"},
        {"html goes through the payload", {ClipboardContentType::text, ClipboardContentType::html}, "payload text"},
        {"links are written as plain text", {ClipboardContentType::url, ClipboardContentType::webLink}, "clip text"},
        {"code is written as plain text", {ClipboardContentType::code}, "clip text"},
    };
    std::vector<VelmoraItem> items;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        VelmoraItem item = clip("k" + std::to_string(i), 100.0 - static_cast<double>(i));
        item.contentTypes = cases[i].types;
        // Content and payload hold different words, so the text on the clipboard shows which path
        // wrote it: "payload text" for the color and the html clip, "clip text" for the links and
        // the code.
        item.content = "clip text";
        storePayload(item.id, "payload text");
        items.push_back(item);
    }
    adoptAndShow(items);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        actions().pasteItem(loaded("k" + std::to_string(i)));
        runAll();
        EXPECT_EQ(clipboardText(), cases[i].written) << cases[i].name;
        EXPECT_EQ(posts.back(), pasteRequest()) << cases[i].name;
    }
}

TEST_F(ActionsFixture, AnEmptyClipPastesItsPreviewAndScansWhatItWrites) {
    VelmoraItem harmless = clip("h", 100);
    // With no content of its own the clip is pasted from its preview.
    harmless.content.clear();
    harmless.preview.text = "preview words";
    VelmoraItem hidden = clip("s", 90);
    hidden.content.clear();
    // The content is empty here too, so a check of the content alone would find nothing and leave
    // the secret unconcealed. The verdict has to come from the preview, which is what gets
    // written.
    hidden.preview.text = actionsSecretText;
    adoptAndShow({harmless, hidden});

    actions().pasteItem(loaded("h"));
    runAll();
    EXPECT_EQ(clipboardText(), "preview words");
    EXPECT_FALSE(clipboardConcealed());
    actions().pasteItem(loaded("s"));
    runAll();
    EXPECT_EQ(clipboardText(), actionsSecretText);
    EXPECT_TRUE(clipboardConcealed());
}

// A shown text pasted from the popup, as it is or as plain text, is scanned for secrets off the
// main executor, which only writes it (a row the list already shows as secret is concealed without
// a scan); the paste is asked for once the clipboard holds it.
TEST_F(ActionsFixture, APastedTextIsScannedOffTheMainExecutorThenPasted) {
    // Multi-byte letters, a line break and a run of 3000 characters: the clipboard must end up
    // with exactly this text.
    const std::string plain = "Grüße aus Köln\n" + std::string(3000, 'x');
    struct Case {
        const char* name;
        PopupItemAction action;
        std::string text;
        bool concealed;
        // True demands at least one scan off the main executor. False demands none, but does not
        // forbid one.
        bool scanned;
    };
    const Case cases[] = {
        {"paste of a plain text", PopupItemAction::plain(PopupItemAction::Kind::paste), plain, false, true},
        {"paste of a secret", PopupItemAction::plain(PopupItemAction::Kind::paste), actionsSecretText, true, false},
        {"plain-text paste of a plain text", PopupItemAction::plain(PopupItemAction::Kind::pasteAsPlainText), plain,
         false, true},
        {"plain-text paste of a secret", PopupItemAction::plain(PopupItemAction::Kind::pasteAsPlainText),
         actionsSecretText, true, true},
    };
    std::vector<VelmoraItem> items;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        items.push_back(storedText("p" + std::to_string(i), 100.0 - static_cast<double>(i), cases[i].text));
    }
    adoptAndShow(items);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const VelmoraItem& item = loaded("p" + std::to_string(i));
        // The row's own secret verdict, as showing it has made it.
        (void)model->listPane().isSecret(item);
        posts.clear();
        // Only the scans before the clipboard holds the text count: the rows shown after it are
        // the list's own.
        const std::int64_t before = pasteboard.changeCount();
        int scansOnMain = 0;
        int scansOff = 0;
        // The flag is flipped by hand around each executor's turn, and the observer sorts scans by
        // it, not by thread.
        bool onMain = false;
        // The observer refers to the counters and the flag, so it is declared after them and is
        // gone before they are. Its scope ends with this turn of the loop, which keeps the cases
        // from counting each other's scans.
        SecretScanner::ObserverScope counting([&](bool) {
            if (pasteboard.changeCount() == before) ++(onMain ? scansOnMain : scansOff);
        });
        // The action is run on the main thread, as the popup runs it.
        onMain = true;
        actions().perform(c.action, item);
        // Work hops between the executors, so one pass is not enough: a main task may queue
        // background work that then posts back to main. The loop ends after a full pass in which
        // no queue ran anything. It replaces runAll because the flag has to change between main
        // and the others.
        for (std::size_t ran = 1; ran != 0;) {
            onMain = true;
            ran = main.runUntilIdle();
            onMain = false;
            ran += background.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle();
        }
        EXPECT_EQ(scansOnMain, 0) << "the text was scanned on the main executor";
        if (c.scanned) {
            EXPECT_GT(scansOff, 0) << "the text was not scanned at all";
        }
        EXPECT_EQ(clipboardText(), c.text);
        EXPECT_EQ(clipboardConcealed(), c.concealed);
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back(), pasteRequest());
    }
}

TEST_F(ActionsFixture, AConcealedPasteIsClearedAfterTheUsersDelay) {
    // The user's delay of ten seconds is set before the paste that schedules the clearing.
    settings->set(SecretClipboardClearer::secondsKey, std::int64_t{10});
    VelmoraItem secret = clip("a", 100);
    secret.content = actionsSecretText;
    secret.preview.text = actionsSecretText;
    adoptAndShow({secret});
    actions().pasteItem(loaded("a"));
    runAll();
    EXPECT_TRUE(clipboardConcealed());
    ASSERT_EQ(clipboardText(), actionsSecretText);
    // Eleven seconds is one past the delay; the runAll after it lets the queued work of the
    // clearing finish.
    main.advance(std::chrono::seconds(11));
    runAll();
    EXPECT_EQ(clipboardText(), std::nullopt) << "the secret was scheduled for clearing";
    EXPECT_EQ(adopted.back(), parts->copyBack().lastChangeCount()) << "the clear is adopted as our own write";
}

TEST_F(ActionsFixture, QuickPasteSelectsThenPastesTheUnpinnedRow) {
    VelmoraItem pinned = clip("p", 50);
    // Pinned rows come first even when older, so "p" with time 50 stands above "a" and "b". This
    // makes a row's number among the unpinned differ from a plain count of the rows.
    pinned.isPinned = true;
    pinned.pinnedAt = Date(10);
    adoptAndShow({pinned, clip("a", 100), clip("b", 90)});
    ASSERT_EQ(shownIDs(), (std::vector<std::string>{"p", "a", "b"}));

    // Unpinned rows are numbered from 1: "a" is 1 and "b" is 2, so 0 and 3 name no row. A refused
    // number must leave the selection where it was and post nothing.
    EXPECT_FALSE(actions().pasteUnpinnedItem(0));
    EXPECT_FALSE(actions().pasteUnpinnedItem(3));
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_TRUE(posts.empty());

    EXPECT_TRUE(actions().pasteUnpinnedItem(2));
    // The selection moves at once, before the paste has run. Unpinned row 2 is list index 2
    // because the pinned row takes index 0.
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    runAll();
    EXPECT_EQ(clipboardText(), "text of b");
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), pasteRequest());
}

} // namespace
} // namespace velmora::testing
