/*
 * Covers where a draft's text comes from and what happens when those sources change. Merges begin
 * from a multi-selection or a paste stack, and the snapshots, the joined original text and the
 * prompt are checked for order and content. Later changes to the history are then adopted under an
 * open draft, which has to give up its snapshots, and its text too when a source has become a
 * secret. Reading and reconciling run on the executor, so each change is pumped before its effect
 * is checked.
 */
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "tests/app/popup_aiwriting/WritingFixture.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using Simple = OnDeviceAIWritingFailure::Simple;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Matched word for word against the draft's reason. The reconciling test also compares the pointer
// itself, so its table has to use these constants and not copies of the text.
const char* const changedReason = "The source clip changed or was removed, so tones and Try Again aren't available.";
const char* const secretReason = "A source clip is now treated as a secret, so tones and Try Again aren't available.";

class WritingSourcesTest : public WritingFixture {
protected:
    std::vector<std::string> snapshotIDs() const {
        std::vector<std::string> ids;
        for (const auto& snapshot : ai().sourceSnapshots) ids.push_back(snapshot.itemID);
        return ids;
    }

    // The set carries no order of its own, so the order of a merge has to come from the display
    // list. Clip "A" must be in the history, as shownClip() throws when it finds none. The count
    // in the action stays 2 whatever the selection holds, and the single-clip case shows that the
    // selection decides.
    void mergeSelection(std::set<std::string> ids) {
        model->selection().setMultiSelection(std::move(ids));
        model->itemActions().perform(PopupItemAction::mergeSelectionWithAI(2), shownClip("A"));
        pump();
    }

    // Builds a clip for a replacement history with timestamp 1. A test deletes a clip by leaving
    // it out of the list it adopts.
    VelmoraItem without(std::string id) const { return clip(std::move(id), 1); }

    // Shares the fixture's defaults, so the newest-first setting a test writes there reaches this
    // stack.
    PasteStackManager stack{*defaults};
};

TEST_F(WritingSourcesTest, MergingTheSelectionThenPastingItWithoutSaving) {
    start({clip("A", 30), clip("B", 20), clip("C", 10)});
    mergeSelection({"C", "A", "B"});

    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
    EXPECT_EQ(snapshotIDs(), (std::vector<std::string>{"A", "B", "C"})) << "in display order";
    // The texts are joined with a blank line between them, in the same order as the snapshots.
    EXPECT_EQ(ai().fallbackOriginalText, "text of A\n\ntext of B\n\ntext of C");
    ASSERT_EQ(writer.generations.size(), 1u);
    EXPECT_EQ(writer.last().action, OnDeviceAIPromptCatalog::ActionKind::merge());
    const std::string& prompt = writer.last().prompt;
    EXPECT_LT(prompt.find("text of A"), prompt.find("text of B"));
    EXPECT_LT(prompt.find("text of B"), prompt.find("text of C"));

    model->writingPane().pasteAIWritingResultWithoutSaving();
    EXPECT_TRUE(model->inlineEditor().openEdit.get()) << "not while the model writes";
    finish(std::string("A, B and C together"));
    EXPECT_THAT(announcements, ::testing::Contains("Merge ready"));
    model->writingPane().switchAIWritingTone(OnDeviceAIPromptCatalog::Tone::friendly);
    EXPECT_EQ(writer.generations.size(), 1u) << "a merge has no tones";

    // The same call that was ignored during streaming now pastes the result and closes the draft,
    // leaving the history at its three clips.
    model->writingPane().pasteAIWritingResultWithoutSaving();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(pasteboardText(), "A, B and C together");
    EXPECT_EQ(pasteRequests, 1);
    EXPECT_EQ(manager->clipboardItems().size(), 3u) << "nothing saved";
    EXPECT_THAT(events, ElementsAre("ai_writing_started", "ai_writing_finished", "ai_writing_pasted"));
}

TEST_F(WritingSourcesTest, SelectionsThatDoNotMerge) {
    VelmoraItem picture = clip("P", 5);
    picture.contentTypes = {ClipboardContentType::image};
    start({clip("A", 30), clip("B", 20), picture, sensitiveClip("S", 4)});

    mergeSelection({"A"});
    EXPECT_FALSE(model->inlineEditor().openEdit.get()) << "one clip is no merge";

    mergeSelection({"A", "P"});
    EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(Simple::nonTextContent));
    EXPECT_TRUE(model->selection().multiSelectedItemIDs.get().empty());
    // Closes the failed draft; left open, it would be brought back in place of the next merge.
    model->detailEdits().finishInlineEditSession();

    // The picture stands before the sensitive clip in display order (timestamps 5 and 4), so a
    // check that stopped at the first bad clip would report the picture.
    mergeSelection({"A", "P", "S"});
    EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(Simple::secretDetected)) << "the secret test comes first";
    EXPECT_TRUE(writer.generations.empty());
}

TEST_F(WritingSourcesTest, ASelectionWithAClipNotInMemoryIsResolvedFirst) {
    VelmoraItem unread = storedText("B", 20, "the second clip's text");
    unread.content.clear();
    start({clip("A", 30), unread});
    mergeSelection({"A", "B"});
    EXPECT_EQ(snapshotIDs(), (std::vector<std::string>{"A", "B"}));
    // The missing text is read before the merge starts, and it lands in its own place after the
    // text of "A".
    EXPECT_EQ(ai().fallbackOriginalText, "text of A\n\nthe second clip's text");
    ASSERT_EQ(writer.generations.size(), 1u);
    EXPECT_THAT(writer.last().prompt, HasSubstr("the second clip's text"));
}

TEST_F(WritingSourcesTest, ReconcilingTheSourcesWithTheHistory) {
    struct Case {
        const char* name;
        // Changes the history after the merge began; `finished` tells whether the model was done.
        std::function<void()> change;
        // When false, the history changes while the model is still writing, so the running
        // generation has to be stopped as well.
        bool finished;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, true, nullptr},
        {"a source deleted after the merge finished",
         [this] {
             manager->adoptLoadedItems({without("A"), without("C")});
         },
         true, changedReason},
        {"a source's text changed",
         [this] {
             VelmoraItem edited = without("B");
             edited.content = "another text";
             manager->adoptLoadedItems({without("A"), edited, without("C")});
         },
         true, changedReason},
        {"a source flagged sensitive while the model writes",
         [this] {
             manager->adoptLoadedItems({without("A"), sensitiveClip("B", 1), without("C")});
         },
         false, secretReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        writer.generations.clear();
        start({clip("A", 30), clip("B", 20), clip("C", 10)});
        mergeSelection({"A", "B", "C"});
        release("A and");
        if (c.finished) finish(std::string("A and B and C"));
        const PopupInlineEdit before = edit();
        c.change();
        // The draft is compared with the history on the executor, so the new reason appears after
        // this.
        pump();

        if (!c.reason) {
            EXPECT_EQ(edit(), before);
            continue;
        }
        EXPECT_EQ(ai().sourceChangedReason, std::optional<std::string>(c.reason));
        // Without snapshots there is nothing to send again, which is what keeps Try Again from
        // starting a second generation below.
        EXPECT_TRUE(ai().sourceSnapshots.empty());
        model->writingPane().retryAIWriting();
        pump();
        EXPECT_EQ(writer.generations.size(), 1u) << "Try Again is off for good";
        // A changed or deleted source costs the draft its tones and retry, but the text already
        // written and the original stay with the user.
        if (c.reason == changedReason) {
            EXPECT_EQ(draft(), "A and B and C") << "the text stays";
            EXPECT_EQ(ai().fallbackOriginalText, before.aiWriting->fallbackOriginalText);
            continue;
        }
        // A source that turned secret wipes more: the draft, the original text and the undo stack
        // could each hold the secret, so all three are emptied and the generation is cancelled.
        EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(Simple::secretDetected));
        EXPECT_TRUE(draft().empty());
        EXPECT_FALSE(ai().fallbackOriginalText);
        EXPECT_TRUE(ai().draftUndoStack.empty());
        EXPECT_TRUE(edit().mayHoldSecret);
        EXPECT_FALSE(model->writingPane().hasAIWritingTask());
        EXPECT_TRUE(writer.last().endedCancelled);
    }
}

TEST_F(WritingSourcesTest, MergingThePasteStack) {
    start({clip("A", 30), clip("B", 20), clip("C", 10)});
    stack.append("A", "a");
    EXPECT_FALSE(model->writingPane().canOfferMergePasteStackWithAI(&stack)) << "one entry is no merge";
    stack.append("B", "b");
    stack.append("C", "c");
    EXPECT_TRUE(model->writingPane().canOfferMergePasteStackWithAI(&stack));

    // Reverses the order in which the stack pastes: "A", "B", "C" were appended, so the merge
    // takes "C", "B", "A".
    defaults->set(PasteStackManager::newestFirstKey, true);
    model->writingPane().beginMergeStackWithAI(&stack);
    pump();
    EXPECT_EQ(snapshotIDs(), (std::vector<std::string>{"C", "B", "A"})) << "newest first, as the stack pastes";
    EXPECT_EQ(ai().sourceSnapshots[0].checksum, "sum-C");
    EXPECT_EQ(ai().fallbackOriginalText, "text of C\n\ntext of B\n\ntext of A");
    EXPECT_EQ(stack.entries.get().size(), 3u) << "the stack is left as it is";
    // Recorded first for a merge of the stack; a merge of the selection begins with
    // "ai_writing_started" instead.
    EXPECT_EQ(events.front(), "action_merge_with_ai");
    ASSERT_EQ(writer.generations.size(), 1u);
    finish(std::string("C, B and A"));
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Ready>());
}

TEST_F(WritingSourcesTest, AStackEntryWhoseClipIsGone) {
    start({clip("A", 30), clip("B", 20)});
    stack.append("A", "a");
    stack.append("B", "b");
    // Not pumped here, so the history can lose "B" before the draft gets to read its text.
    model->writingPane().beginMergeStackWithAI(&stack);
    // The clip goes before its text is read.
    manager->adoptLoadedItems({without("A")});
    pump();
    EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(Simple::unreadableContent));
    EXPECT_TRUE(writer.generations.empty());
    EXPECT_FALSE(model->writingPane().canOfferMergePasteStackWithAI(&stack)) << "neither loaded nor in the history";
}

TEST_F(WritingSourcesTest, AStackHoldingASecretIsRefusedAtOnce) {
    start({clip("A", 30), sensitiveClip("B", 20)});
    stack.append("A", "a");
    stack.append("B", "b");
    EXPECT_FALSE(model->writingPane().canOfferMergePasteStackWithAI(&stack));
    model->writingPane().beginMergeStackWithAI(&stack);
    // Checked without a pump: the sensitive flag is enough to refuse within the call, before any
    // text is read.
    EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(Simple::secretDetected));
    EXPECT_EQ(ai().mode, AIWritingDraftState::Mode(AIWritingDraftState::Merge{}));
}

TEST_F(WritingSourcesTest, WithoutAWritingModelNothingIsOffered) {
    // Passing false leaves the view model without a writing service; the merges and the rewrite
    // below must then do nothing rather than open a failed draft.
    start({clip("A", 30), clip("B", 20)}, false);
    stack.append("A", "a");
    stack.append("B", "b");
    EXPECT_FALSE(model->writingPane().canOfferMergePasteStackWithAI(&stack));
    model->writingPane().beginMergeStackWithAI(&stack);
    mergeSelection({"A", "B"});
    act(Kind::rewriteWithAI, "A");
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_FALSE(PopupWritingPane::offersAIWriting(model->writingPane().aiWritingService()));
}

} // namespace
} // namespace velmora::testing
