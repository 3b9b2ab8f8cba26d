/*
 * Runs single actions on a clip and compares the whole outcome: clipboard, concealment, posts,
 * banner, history, pin and access count. The first part is a table: dispatchCases pairs a kind of
 * clip with an action and the expected results, and one parameterized test builds the clip,
 * performs the action, drains the queues and checks every column. Two further tests cover the
 * action panel, which closes after acting and also when its clip has vanished, and a bulk delete
 * with nothing selected.
 */
#include "tests/app/popup_actions/ActionsFixture.hpp"

#include "app/history/ClipboardCopyBack.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Only the clip's ID is filled in; the panel tests hand the action over themselves.
PopupActionPanelState panelFor(std::string itemID) {
    PopupActionPanelState panel;
    panel.itemID = std::move(itemID);
    return panel;
}

using Kind = PopupItemAction::Kind;

// The kinds of clip the table can ask for; the switch in the test turns each into types, text,
// flags and a stored payload or none.
enum class DispatchClip {
    plainText,
    secretText,
    flaggedSensitive,
    judgedSecretEarlier,
    withoutPayload,
    pictureWithoutPayload,
    image,
    pinned
};

// One row of the table. An empty clipboard or banner means that there must be none, not that the
// column goes unchecked.
struct DispatchCase {
    std::string name;
    DispatchClip clipKind;
    PopupItemAction action;
    std::optional<std::string> clipboard;
    bool concealed;
    std::vector<std::string> posts;
    std::optional<std::string> banner;
    bool stillInHistory;
    bool pinnedAfter;
    // How far the access count must rise. In the table only pastes that succeed with the plain
    // paste action raise it, by 1; pasting as plain text, copying and failed pastes leave it
    // alone.
    std::int64_t accessCountRise;
};

// Lets a failing case be printed by its name.
std::ostream& operator<<(std::ostream& out, const DispatchCase& c) { return out << c.name; }

class ItemActionDispatch : public ActionsFixture, public ::testing::WithParamInterface<DispatchCase> {};

const std::string dispatchPlain = "meeting at noon";
// Harmless to the scanner, but judged secret earlier in the run (as a copied
// password is); registered only by the case that uses it.
const std::string dispatchJudgedSecret = "correct horse battery staple, judged secret by the dispatch case";

// Expected posts are listed in order and compared whole, so a missing, extra or swapped post fails
// the case.
std::vector<DispatchCase> dispatchCases() {
    const std::string request = ActionsFixture::pasteRequest();
    const std::string changed = ActionsFixture::historyChanged();
    const std::string pinChanged = ActionsFixture::historyChanged(HistoryChangeReason::pinToggle);
    const std::string deleted = ActionsFixture::historyChanged(HistoryChangeReason::userDelete);
    const std::string missing = ClipboardCopyBack::payloadMissingReason;
    // Told once the popup has gone: why nothing was pasted.
    const std::string missingPasteFailure =
        ActionsFixture::pasteFailure("Nothing was pasted", "This clip can't be pasted: " + missing + ".");
    return {
        {"paste writes plain text and asks for the paste", DispatchClip::plainText, PopupItemAction::plain(Kind::paste),
         dispatchPlain, false, {changed, request}, std::nullopt, true, false, 1},
        {"paste conceals a clip whose text holds a secret", DispatchClip::secretText,
         PopupItemAction::plain(Kind::paste), actionsSecretText, true, {changed, request}, std::nullopt, true, false, 1},
        {"paste conceals a clip whose text was judged secret earlier", DispatchClip::judgedSecretEarlier,
         PopupItemAction::plain(Kind::paste), dispatchJudgedSecret, true, {changed, request}, std::nullopt, true, false,
         1},
        {"paste of an image goes through its payload", DispatchClip::image, PopupItemAction::plain(Kind::paste),
         "payload of img", false, {changed, request}, std::nullopt, true, false, 1},
        {"a rich paste without payload reports the failure and says why", DispatchClip::withoutPayload,
         PopupItemAction::plain(Kind::paste), std::nullopt, false, {missingPasteFailure},
         "Nothing was pasted: " + missing, true, false, 0},
        // A picture takes the clipboard before its payload is read: the popup closes and pastes,
        // and the read that fails then takes the offer back and says why.
        {"a picture paste without payload is taken back and says why", DispatchClip::pictureWithoutPayload,
         PopupItemAction::plain(Kind::paste), std::nullopt, false,
         {changed, request, "clipRestoreUnread " + missing}, std::nullopt, true,
         false, 0},
        {"plain-text paste conceals a flagged clip with harmless text", DispatchClip::flaggedSensitive,
         PopupItemAction::plain(Kind::pasteAsPlainText), dispatchPlain, true, {request}, std::nullopt, true, false, 0},
        {"plain-text paste of plain text is not concealed", DispatchClip::plainText,
         PopupItemAction::plain(Kind::pasteAsPlainText), dispatchPlain, false, {request}, std::nullopt, true, false, 0},
        {"copy writes the payload and confirms", DispatchClip::plainText, PopupItemAction::plain(Kind::copy),
         dispatchPlain, false, {}, "Copied", true, false, 0},
        {"a copy without payload says why nothing was copied", DispatchClip::withoutPayload,
         PopupItemAction::plain(Kind::copy), std::nullopt, false, {}, "Nothing was copied: " + missing, true, false, 0},
        {"pin toggle pins and confirms", DispatchClip::plainText, PopupItemAction::togglePin(false), std::nullopt,
         false, {pinChanged}, "Pinned", true, true, 0},
        {"pin toggle unpins and confirms", DispatchClip::pinned, PopupItemAction::togglePin(true), std::nullopt, false,
         {pinChanged}, "Unpinned", true, false, 0},
        {"delete removes the clip", DispatchClip::plainText, PopupItemAction::plain(Kind::deleteItem), std::nullopt,
         false, {deleted}, std::nullopt, false, false, 0},
        {"share hands nothing out", DispatchClip::plainText, PopupItemAction::plain(Kind::share), std::nullopt, false,
         {}, std::nullopt, true, false, 0},
        {"share of a secret hands nothing out either", DispatchClip::secretText, PopupItemAction::plain(Kind::share),
         std::nullopt, false, {}, std::nullopt, true, false, 0},
        {"save as snippet only opens a draft: no clip or clipboard changes", DispatchClip::plainText,
         PopupItemAction::plain(Kind::saveAsSnippet), std::nullopt, false, {}, std::nullopt, true, false, 0},
    };
}

TEST_P(ItemActionDispatch, ActsOnTheHistoryAndTheClipboard) {
    const DispatchCase& c = GetParam();
    VelmoraItem item = clip("x", 100);
    item.content = dispatchPlain;
    item.preview.text = dispatchPlain;
    switch (c.clipKind) {
    case DispatchClip::plainText: storePayload("x", dispatchPlain); break;
    case DispatchClip::secretText:
        item.content = actionsSecretText;
        item.preview.text = actionsSecretText;
        storePayload("x", actionsSecretText);
        break;
    case DispatchClip::flaggedSensitive:
        // The text stays harmless and only the metadata marks the clip as sensitive, so
        // concealment here can come from nothing but that flag.
        item.metadata = ClipboardMetadata("x", "text", Date(100), 10, item.checksum, 0, std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
        storePayload("x", dispatchPlain);
        break;
    case DispatchClip::judgedSecretEarlier:
        // If the scanner recognized the text by itself, the case would pass without the registry
        // and prove nothing.
        ASSERT_FALSE(SecretScanner::firstContentFinding(dispatchJudgedSecret)) << "only the registry may know it";
        // The registry is shared across the process, so the entry outlasts this test. That is why
        // the text is one no other case uses.
        HeuristicSecretRegistry::shared().registerText(dispatchJudgedSecret);
        item.content = dispatchJudgedSecret;
        item.preview.text = dispatchJudgedSecret;
        storePayload("x", dispatchJudgedSecret);
        break;
    case DispatchClip::withoutPayload:
        // With text beside the image the payload is read first, so a missing one stops the paste
        // before anything is posted but the failure.
        item.contentTypes = {ClipboardContentType::image, ClipboardContentType::text};
        break;
    // As a pure picture the clip takes the clipboard before its payload is read, so the history
    // change and the paste request are already posted when the read fails.
    case DispatchClip::pictureWithoutPayload: item.contentTypes = {ClipboardContentType::image}; break;
    case DispatchClip::image:
        item.contentTypes = {ClipboardContentType::image};
        storePayload("x", "payload of img");
        break;
    case DispatchClip::pinned:
        item.isPinned = true;
        item.pinnedAt = Date(50);
        storePayload("x", dispatchPlain);
        break;
    }
    // The second clip keeps the list from being empty once "x" is deleted, so the front row can
    // still be read below.
    adoptAndShow({item, clip("y", 90)});
    std::vector<std::string> recorded;
    actions().recordItemAction = [&recorded](const PopupItemAction& action) {
        recorded.push_back(std::to_string(static_cast<int>(action.kind)));
    };
    // Whatever showing the clips has posted is dropped, leaving only the action's own posts.
    posts.clear();
    const std::int64_t accessBefore = loaded("x").accessCount;

    // The action gets the front row as the popup lists it. That is "x", being newer than "y" or
    // pinned.
    actions().perform(c.action, model->displayList().displayItems().front());
    runAll();

    EXPECT_EQ(recorded.size(), 1u) << "every action is recorded once";
    EXPECT_EQ(clipboardText(), c.clipboard);
    EXPECT_EQ(clipboardConcealed(), c.concealed);
    EXPECT_EQ(posts, c.posts);
    const auto banner = actions().actionConfirmationBanner.get();
    EXPECT_EQ(banner ? std::optional<std::string>(banner->message) : std::nullopt, c.banner);
    const bool inHistory = std::any_of(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                       [](const VelmoraItem& clip) { return clip.id == "x"; });
    EXPECT_EQ(inHistory, c.stillInHistory);
    // After a deletion "y" has moved to the front, so this checks the rows as well as the history.
    EXPECT_EQ(shownIDs().front() == "x", c.stillInHistory);
    // Pin and access count can be read only while the clip still exists.
    if (inHistory) {
        EXPECT_EQ(loaded("x").isPinned, c.pinnedAfter);
        EXPECT_EQ(loaded("x").accessCount - accessBefore, c.accessCountRise);
    }
}

INSTANTIATE_TEST_SUITE_P(ClipKindsAndActions, ItemActionDispatch, ::testing::ValuesIn(dispatchCases()));

TEST_F(ActionsFixture, RunActsOnThePanelClipAndClosesThePanelAfterwards) {
    adoptAndShow({clip("a", 100), clip("b", 90)});
    int recorded = 0;
    actions().recordItemAction = [&recorded](const PopupItemAction&) { ++recorded; };

    // Without an open panel there is no clip to act on, so the action is dropped before it is
    // recorded.
    model->actionsPane().runPanelAction(PopupItemAction::plain(Kind::showInfo));
    EXPECT_EQ(recorded, 0) << "no panel: nothing is recorded";
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen());

    model->actionsPane().assignActionPanel(panelFor("gone"));
    // The panel's clip is looked up when the action runs, and "gone" is not in the list: no pin
    // event, no record, but the panel still closes.
    model->actionsPane().runPanelAction(PopupItemAction::togglePin(false));
    EXPECT_EQ(recorded, 0) << "a vanished clip is not acted on";
    EXPECT_FALSE(actions().lastPinToggle.get());
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "the panel closes even when its clip is gone";

    int infoRequests = 0;
    // The token is held to the end of the test, so the observation is still in place when the
    // action runs.
    auto token = model->detailPane().showInfoRequests().observe([&infoRequests] { ++infoRequests; });
    model->actionsPane().assignActionPanel(panelFor("b"));
    model->actionsPane().runPanelAction(PopupItemAction::plain(Kind::showInfo));
    // One in total: the two earlier calls left the counter at 0.
    EXPECT_EQ(recorded, 1);
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(infoRequests, 1);
    EXPECT_FALSE(model->actionsPane().actionPanel()) << "the panel closes for the detail pane";
}

TEST_F(ActionsFixture, DeletingAnEmptyMultiSelectionStillRecordsTheAction) {
    adoptAndShow({clip("a", 100), clip("b", 90)});
    int recorded = 0;
    actions().recordItemAction = [&recorded](const PopupItemAction&) { ++recorded; };
    // The multi-selection is empty, so nothing is deleted, not even the row passed along with the
    // action. Recording does not depend on there being anything to delete.
    actions().perform(PopupItemAction::deleteSelection(0), model->displayList().displayItems().front());
    runAll();
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace velmora::testing
