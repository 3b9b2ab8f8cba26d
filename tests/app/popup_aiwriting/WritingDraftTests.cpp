/*
 * Runs AI writing drafts end to end against a scripted model: an action on a clip opens a draft,
 * the test hands the newest generation its chunks and its ending, and the draft's phase, text,
 * undo stack and usage events are read back. The view model and the writing service are the real
 * ones, so a released step shows up once pump() has run the executor. Steps always go to the
 * generation last registered, which is why a restart is pumped before the next release. Loops over
 * cases drop the old model first, because the scripted writer and the event list live in the
 * fixture and outlast it.
 */
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "tests/app/popup_aiwriting/WritingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using Simple = OnDeviceAIWritingFailure::Simple;
using OnDeviceAIPromptCatalog::Tone;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class WritingDraftTest : public WritingFixture {};

// Calls the push function directly on a bare edit and state, so no model, history or executor
// takes part. The text comes from the edit and the stack sits in the writing state.
TEST_F(WritingDraftTest, TheUndoPushRule) {
    struct Case {
        const char* name;
        std::vector<std::string> pushed;
        std::vector<std::string> stack;
    };
    const std::vector<Case> cases = {
        {"blank drafts are not kept", {"", " \n\t "}, {}},
        {"the same draft twice is kept once", {"A", "A"}, {"A"}},
        {"only the top is compared", {"A", "B", "A"}, {"A", "B", "A"}},
        {"kept untrimmed", {"  A \n"}, {"  A \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AIWritingDraftState ai;
        PopupInlineEdit edit;
        // For "A", "B", "A" the last push is compared with "B" on top and is kept, giving three
        // entries. For "A", "A" the second push meets its equal on top and is dropped.
        for (const std::string& draft : c.pushed) {
            edit.draft = draft;
            PopupWritingPane::pushCurrentDraftToAIUndoStack(edit, ai);
        }
        EXPECT_EQ(ai.draftUndoStack, c.stack);
    }
}

TEST_F(WritingDraftTest, ARewriteStreamsIntoTheDraftAndIsSavedAsASnippet) {
    VelmoraItem item = storedText("A", 20, "please send me the report by friday");
    // The padding shows that the draft takes over a trimmed title: "Weekly" is expected below,
    // both in the draft's source and on the saved snippet.
    item.title = "  Weekly  ";
    start({item});
    act(Kind::rewriteWithAI, "A");

    ASSERT_TRUE(model->writingPane().isAIWritingDraft());
    const PopupInlineEdit opened = edit();
    EXPECT_THAT(opened.itemID, StartsWith("new-snippet."));
    // The prefix "new-snippet." takes 12 characters, so the part that tells one draft from another
    // has 36.
    EXPECT_EQ(opened.itemID.size(), 48u);
    EXPECT_EQ(opened.target, PopupInlineEdit::Target::newSnippet);
    ASSERT_TRUE(opened.snippetSource);
    EXPECT_EQ(opened.snippetSource->title, "Weekly");
    EXPECT_TRUE(opened.openedDetailPane);
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ai().sourceSnapshots.size(), 1u);
    // The source text is kept beside the draft so that the user can go back to it without the
    // model.
    EXPECT_EQ(ai().fallbackOriginalText, "please send me the report by friday");
    ASSERT_EQ(writer.generations.size(), 1u);
    EXPECT_EQ(writer.last().action, OnDeviceAIPromptCatalog::ActionKind::rewrite(Tone::rewrite));
    EXPECT_THAT(writer.last().prompt, HasSubstr("please send me the report by friday"));

    // Each chunk is the whole text so far, so the second one replaces the first. If chunks were
    // appended, the draft would read "Could youCould you send the report".
    release("Could you");
    EXPECT_EQ(draft(), "Could you");
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Streaming>());
    release("Could you send the report");
    EXPECT_EQ(draft(), "Could you send the report");
    // The ending carries its own full text, which differs here from the last chunk, so the checks
    // prove that the draft takes the final text and not the last streamed one.
    finish(std::string("Could you send me the report by Friday?"));
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Ready>());
    EXPECT_EQ(draft(), "Could you send me the report by Friday?");
    EXPECT_FALSE(model->writingPane().hasAIWritingTask());
    EXPECT_THAT(announcements, ::testing::IsSupersetOf({"Rewriting", "Rewrite ready"}));

    // Passing true saves and pastes in one go, which is why both events follow, the save before
    // the paste, and why the pasteboard holds the text too.
    EXPECT_TRUE(await(model->inlineEditor().save(true)));
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_THAT(events, ElementsAre("ai_writing_started", "ai_writing_finished", "ai_writing_saved", "ai_writing_pasted"));
    const auto& items = manager->clipboardItems();
    // The snippet is looked up by its text, and the id found is then compared with the selection
    // to show that saving selects the new snippet.
    const auto snippet = std::find_if(items.begin(), items.end(), [](const VelmoraItem& clip) {
        return clip.content == "Could you send me the report by Friday?";
    });
    // A fatal check, since the lines below dereference the iterator.
    ASSERT_NE(snippet, items.end());
    EXPECT_TRUE(snippet->isAuthored());
    EXPECT_EQ(snippet->title, "Weekly");
    EXPECT_EQ(pasteboardText(), "Could you send me the report by Friday?");
    ASSERT_TRUE(model->selection().selectedItemID());
    EXPECT_EQ(*model->selection().selectedItemID(), snippet->id);
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen()) << "the draft opened the pane, so saving closes it";
}

// Each start runs on a fresh model holding clip "A" and the one to act on.
TEST_F(WritingDraftTest, StartsThatAreRefusedOrIgnored) {
    using Types = ClipboardContentTypeSet;
    struct Case {
        const char* name;
        // Alters clip "B" before the history is loaded; null leaves it an ordinary text clip.
        std::function<void(VelmoraItem&)> shape;
        // Runs after start(), with the model already built, so the switch and the availability
        // have to be read when the action is performed, not when the model is made.
        std::function<void()> setUp;
        // None: nothing opens at all.
        std::optional<Simple> refusal;
    };
    // The two groups end differently. A clip that may not be sent opens a draft that shows the
    // failure, while a feature that is off or cannot run opens nothing and records nothing.
    const std::vector<Case> cases = {
        {"marked sensitive", [](VelmoraItem& item) { item.metadata = metadataOf(item, std::nullopt, true); }, nullptr,
         Simple::secretDetected},
        {"holds a token", [](VelmoraItem& item) { item.content = "use ghp_" + checksummedBody(3) + " here"; }, nullptr,
         Simple::secretDetected},
        {"a picture", [](VelmoraItem& item) { item.contentTypes = Types{ClipboardContentType::image}; }, nullptr,
         Simple::nonTextContent},
        {"text and a file",
         [](VelmoraItem& item) {
             item.contentTypes = Types{ClipboardContentType::text, ClipboardContentType::file};
         },
         nullptr, Simple::nonTextContent},
        {"the switch is off", nullptr,
         [this] { defaults->set(std::string(OnDeviceAIWritingSettings::userSettingKey), false); }, std::nullopt},
        {"a computer that cannot run the model", nullptr,
         [this] { writer.availability = OnDeviceAIHardwareAvailability::deviceNotEligible; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old model has to go before the defaults are replaced: it was given a raw pointer to
        // them, and its writing service was built on a reference to them.
        model.reset();
        writer.generations.clear();
        // Put back for each case, because a case may change it and the writer is shared by all of
        // them.
        writer.availability = OnDeviceAIHardwareAvailability::available;
        defaults = UserDefaults::makeInMemory();
        events.clear();
        VelmoraItem target = clip("B", 10);
        if (c.shape) c.shape(target);
        start({clip("A", 20), target});
        if (c.setUp) c.setUp();
        // Puts the selection on "A", the newer clip, so that finding "B" selected later shows that
        // the refused draft moved it.
        model->selection().setSelectedIndex(0);
        act(Kind::rewriteWithAI, "B");

        EXPECT_TRUE(writer.generations.empty()) << "nothing reaches the model";
        if (!c.refusal) {
            EXPECT_FALSE(model->inlineEditor().openEdit.get());
            EXPECT_TRUE(events.empty());
            // The checks below read the open edit through failure() and ai(), which dereference
            // it, so a case that opens nothing must stop here.
            continue;
        }
        ASSERT_TRUE(model->writingPane().isAIWritingDraft());
        EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(*c.refusal));
        // A refused draft keeps neither a snapshot nor the original text, so a secret is not
        // carried along in the draft's state.
        EXPECT_TRUE(ai().sourceSnapshots.empty());
        EXPECT_FALSE(ai().fallbackOriginalText);
        EXPECT_EQ(model->selection().selectedItemID(), std::optional<std::string>("B"));
        // The failure is the sole event: a refused start does not count as started.
        EXPECT_THAT(events, ElementsAre("ai_writing_failed"));
    }
}

// With an edit of "A" open, a rewrite, a clean-up, a blank draft and a merge are tried in turn.
// None may replace the edit, since unsaved text would be lost.
TEST_F(WritingDraftTest, AnOpenEditIsBroughtBackInstead) {
    start({clip("A", 20), clip("B", 10)});
    act(Kind::edit, "A");
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    const PopupInlineEdit open = edit();
    act(Kind::rewriteWithAI, "B");
    act(Kind::cleanUpFormatting, "B");
    EXPECT_FALSE(model->detailEdits().beginNewSnippetDraft());
    model->selection().setMultiSelection({"A", "B"});
    model->writingPane().beginMergeSelectionWithAI();
    // Compares the whole edit with the copy taken before the attempts, so a change to any compared
    // field would show, not just another id.
    EXPECT_EQ(edit(), open);
    EXPECT_TRUE(writer.generations.empty());
    // The selection returns to "A" even though the last attempts named "B" and selected both
    // clips.
    EXPECT_EQ(model->selection().selectedItemID(), std::optional<std::string>("A"));
}

TEST_F(WritingDraftTest, StoppingKeepsThePartialTextAndIgnoresLaterChunks) {
    start({clip("A", 20)});
    act(Kind::cleanUpFormatting, "A");
    writer.nextDeliversAfterCancel = false;
    release("Partial");
    ASSERT_TRUE(phaseIs<AIWritingDraftState::Streaming>());

    // The first Escape stops the model and keeps the draft open.
    model->detailEdits().cancelInlineEdit();
    // Checked before any pump: the phase changes within the call itself, while the scripted model
    // has yet to notice the cancelled token.
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Stopped>());
    EXPECT_FALSE(model->writingPane().stopAIWritingIfStreaming()) << "stopped once";
    // Lets the generation wake from its sleep and see the cancellation; without this,
    // endedCancelled would still be false.
    pump();
    EXPECT_TRUE(writer.last().endedCancelled);
    EXPECT_EQ(draft(), "Partial");
    EXPECT_FALSE(model->writingPane().hasAIWritingTask());
    EXPECT_THAT(events, ElementsAre("ai_writing_started", "ai_writing_stopped"));
    EXPECT_TRUE(edit().canSave()) << "a stopped draft may be saved";

    // Hiding the popup stops a draft that is being written again.
    model->writingPane().retryAIWriting();
    // Gives the retry's generation its chance to start. release() feeds the newest generation,
    // which until then is the one that has already ended.
    pump();
    release("Partial again");
    ASSERT_TRUE(phaseIs<AIWritingDraftState::Streaming>());
    center.post(ClipboardPopupViewModel::hideClipboardPopup, nlohmann::json::object());
    pump();
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Stopped>());
    EXPECT_EQ(draft(), "Partial again");
    EXPECT_TRUE(writer.last().endedCancelled);
}

// Each case streams "Half" and then ends in another way. A failure or a cancellation leaves "Half"
// in the draft, while a finished run replaces it with "Whole".
TEST_F(WritingDraftTest, OutcomesOfTheModel) {
    struct Case {
        const char* name;
        OnDeviceAIStreamOutcome outcome;
        // A function rather than a value, because the phase has to be read after the case has run,
        // from the model that case built.
        std::function<bool()> phase;
        std::string draft;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"refused by the guardrails", OnDeviceAIWritingFailure::simple(Simple::guardrailOrRefusal),
         [this] { return failure() == OnDeviceAIWritingFailure::simple(Simple::guardrailOrRefusal); }, "Half",
         "ai_writing_failed"},
        {"cancelled by the model", OnDeviceAIWritingFailure::simple(Simple::cancelled),
         [this] { return phaseIs<AIWritingDraftState::Stopped>(); }, "Half", "ai_writing_stopped"},
        {"finished", std::string("Whole"), [this] { return phaseIs<AIWritingDraftState::Ready>(); }, "Whole",
         "ai_writing_finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        writer.generations.clear();
        events.clear();
        // The announcements are searched below, so a "Rewrite ready" left from another case would
        // give a false match.
        announcements.clear();
        start({clip("A", 20)});
        act(Kind::rewriteWithAI, "A");
        release("Half");
        finish(c.outcome);
        EXPECT_TRUE(c.phase());
        EXPECT_EQ(draft(), c.draft);
        // Compares the last event, as the start of the generation has recorded one before it.
        EXPECT_EQ(events.back(), c.event);
        EXPECT_FALSE(model->writingPane().hasAIWritingTask());
        const bool announcedReady =
            std::find(announcements.begin(), announcements.end(), "Rewrite ready") != announcements.end();
        // Comparing two flags checks both directions: the finished run must announce readiness and
        // the other two must not.
        EXPECT_EQ(announcedReady, std::string(c.event) == "ai_writing_finished");
    }
}

TEST_F(WritingDraftTest, TonesTryAgainAndUndo) {
    start({clip("A", 20)});
    act(Kind::rewriteWithAI, "A");
    finish(std::string("First rewrite"));

    model->writingPane().switchAIWritingTone(Tone::friendly);
    pump();
    ASSERT_EQ(writer.generations.size(), 2u);
    EXPECT_EQ(writer.last().action, OnDeviceAIPromptCatalog::ActionKind::rewrite(Tone::friendly));
    EXPECT_EQ(ai().mode, AIWritingDraftState::Mode(AIWritingDraftState::Rewrite{Tone::friendly}));
    // The text on screen is pushed before the new generation overwrites it, so a change of tone
    // can be undone.
    EXPECT_EQ(ai().draftUndoStack, std::vector<std::string>{"First rewrite"});

    // While the model writes, nothing else starts and nothing is restored.
    model->writingPane().switchAIWritingTone(Tone::concise);
    model->writingPane().retryAIWriting();
    EXPECT_FALSE(model->writingPane().undoAIWritingDraft());
    pump();
    // Still two generations: the tone change and the retry made during streaming are dropped, not
    // queued for later.
    EXPECT_EQ(writer.generations.size(), 2u);

    release("Hey");
    finish(std::string("Hey there, first rewrite"));
    model->writingPane().retryAIWriting();
    pump();
    ASSERT_EQ(writer.generations.size(), 3u);
    // Try Again repeats the tone in use, friendly, and does not fall back to the plain rewrite the
    // draft began with.
    EXPECT_EQ(writer.last().action, OnDeviceAIPromptCatalog::ActionKind::rewrite(Tone::friendly));
    finish(std::string("Hi, first rewrite"));
    // One entry for each restart, holding the finished text of that moment. The streamed "Hey" is
    // missing because chunks do not go onto the stack.
    EXPECT_EQ(ai().draftUndoStack, (std::vector<std::string>{"First rewrite", "Hey there, first rewrite"}));

    // The draft steps back from "Hi, first rewrite" to "Hey there, first rewrite" and then to
    // "First rewrite". The third call finds the stack empty and returns false.
    EXPECT_TRUE(model->writingPane().undoAIWritingDraft());
    EXPECT_TRUE(model->writingPane().undoAIWritingDraft());
    EXPECT_EQ(draft(), "First rewrite");
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Ready>());
    EXPECT_FALSE(model->writingPane().undoAIWritingDraft());

    model->writingPane().useOriginalTextWithoutAI();
    EXPECT_EQ(draft(), "text of A");
    // This flag marks the draft as the user's own from here on; the retry and the tone change
    // below leave the count at three generations.
    EXPECT_TRUE(ai().fellBackToManualDraft);
    model->writingPane().retryAIWriting();
    model->writingPane().switchAIWritingTone(Tone::concise);
    pump();
    EXPECT_EQ(writer.generations.size(), 3u) << "after continuing without AI the model is not asked again";
}

TEST_F(WritingDraftTest, ALateOutcomeOfACancelledGenerationIsDropped) {
    start({clip("A", 20)});
    // Must be set before the action, because a generation copies the flag when it is created.
    writer.nextDeliversAfterCancel = true;
    act(Kind::rewriteWithAI, "A");
    release("Old one");
    ASSERT_TRUE(model->writingPane().stopAIWritingIfStreaming());
    // Starts a second generation while the first, already cancelled, is still waiting for steps,
    // so two of them run side by side.
    model->writingPane().switchAIWritingTone(Tone::professional);
    pump();
    ASSERT_EQ(writer.generations.size(), 2u);
    // The reference stays valid as more generations are added, since the list holds shared
    // pointers and the object itself does not move.
    ScriptedGeneration& first = *writer.generations[0];
    EXPECT_FALSE(first.ended) << "the first generation has not noticed yet";

    // The first generation still hands over a chunk and its ending: neither lands.
    first.steps.emplace_back(std::string("Old one, late"));
    first.steps.emplace_back(OnDeviceAIStreamOutcome(std::string("Old one, finished")));
    // The steps were put on the first generation by hand, as release() would have given them to
    // the second.
    pump();
    EXPECT_TRUE(first.ended);
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Streaming>());
    // The stopped text stays visible until the second generation delivers its first chunk.
    EXPECT_EQ(draft(), "Old one");
    EXPECT_TRUE(model->writingPane().hasAIWritingTask()) << "the second generation still runs";

    release("Dear team");
    finish(std::string("Dear team, the new one"));
    EXPECT_EQ(draft(), "Dear team, the new one");
    // Holds the stopped partial text, and nothing of what the first generation delivered late.
    EXPECT_EQ(ai().draftUndoStack, std::vector<std::string>{"Old one"});
}

// Here the draft itself is gone and another is open when the late steps arrive, so a chunk has to
// be matched to its own draft and not to whichever edit is open.
TEST_F(WritingDraftTest, AChunkForADraftThatWasReplacedIsDropped) {
    start({clip("A", 20)});
    writer.nextDeliversAfterCancel = true;
    act(Kind::rewriteWithAI, "A");
    release("Some text");
    const std::string firstDraft = edit().itemID;

    // Escape stops, the second asks about the text, and discarding ends the draft.
    model->detailEdits().cancelInlineEdit();
    // Stopping left "Some text" in the draft, so this second call asks before throwing it away.
    model->detailEdits().cancelInlineEdit();
    ASSERT_TRUE(edit().isAskingToDiscard);
    model->detailEdits().discardNewSnippetDraft();
    ASSERT_FALSE(model->inlineEditor().openEdit.get());
    ASSERT_TRUE(model->detailEdits().beginNewSnippetDraft());
    const PopupInlineEdit blank = edit();
    EXPECT_NE(blank.itemID, firstDraft);

    // The newest generation is still the rewrite's, because a blank draft does not ask the model
    // for anything.
    writer.last().steps.emplace_back(std::string("Some text arriving late"));
    writer.last().steps.emplace_back(OnDeviceAIStreamOutcome(std::string("Some text, finished")));
    pump();
    EXPECT_TRUE(writer.last().ended);
    EXPECT_EQ(edit(), blank) << "the blank draft is not touched";
}

TEST_F(WritingDraftTest, AClipWhosePayloadIsNotInMemoryIsReadFirst) {
    struct Case {
        const char* id;
        std::string payload;
        std::optional<Simple> refusal;
    };
    const std::vector<Case> cases = {
        {"plain", "notes from the planning meeting", std::nullopt},
        {"token", "deploy with ghp_" + checksummedBody(11), Simple::secretDetected},
        {"blank", "  \n ", Simple::nonTextContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        model.reset();
        writer.generations.clear();
        VelmoraItem item = storedText(c.id, 20, c.payload);
        // With the text removed from the loaded item, the payload expected below can only come
        // from a read made after the action.
        item.content.clear();
        start({item});
        act(Kind::rewriteWithAI, c.id);
        // The text is checked again once it has been read: a token or blank text ("  \n ") is
        // refused although the loaded item gave no sign of either.
        if (c.refusal) {
            EXPECT_EQ(failure(), OnDeviceAIWritingFailure::simple(*c.refusal));
            EXPECT_TRUE(ai().sourceSnapshots.empty()) << "tones and Try Again stay off";
            EXPECT_TRUE(draft().empty());
            EXPECT_TRUE(writer.generations.empty());
            continue;
        }
        ASSERT_EQ(ai().sourceSnapshots.size(), 1u);
        // The snapshot holds the text that was read, not the empty content of the loaded item, so
        // a retry has something to work from.
        EXPECT_EQ(ai().sourceSnapshots[0].content, c.payload);
        EXPECT_EQ(ai().fallbackOriginalText, c.payload);
        ASSERT_EQ(writer.generations.size(), 1u);
        EXPECT_THAT(writer.last().prompt, HasSubstr(c.payload));
    }
}

} // namespace
} // namespace velmora::testing
