#include "app/popup/PopupItemAction.hpp"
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
        for (const std::string& draft : c.pushed) {
            edit.draft = draft;
            ClipboardPopupViewModel::pushCurrentDraftToAIUndoStack(edit, ai);
        }
        EXPECT_EQ(ai.draftUndoStack, c.stack);
    }
}

TEST_F(WritingDraftTest, ARewriteStreamsIntoTheDraftAndIsSavedAsASnippet) {
    VelmoraItem item = storedText("A", 20, "please send me the report by friday");
    item.title = "  Weekly  ";
    start({item});
    act(Kind::rewriteWithAI, "A");

    ASSERT_TRUE(model->isAIWritingDraft());
    const PopupInlineEdit opened = edit();
    EXPECT_THAT(opened.itemID, StartsWith("new-snippet."));
    EXPECT_EQ(opened.itemID.size(), 48u);
    EXPECT_EQ(opened.target, PopupInlineEdit::Target::newSnippet);
    ASSERT_TRUE(opened.snippetSource);
    EXPECT_EQ(opened.snippetSource->title, "Weekly");
    EXPECT_TRUE(opened.openedDetailPane);
    EXPECT_TRUE(model->isDetailPaneOpen);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ai().sourceSnapshots.size(), 1u);
    EXPECT_EQ(ai().fallbackOriginalText, "please send me the report by friday");
    ASSERT_EQ(writer.generations.size(), 1u);
    EXPECT_EQ(writer.last().action, OnDeviceAIPromptCatalog::ActionKind::rewrite(Tone::rewrite));
    EXPECT_THAT(writer.last().prompt, HasSubstr("please send me the report by friday"));

    release("Could you");
    EXPECT_EQ(draft(), "Could you");
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Streaming>());
    release("Could you send the report");
    EXPECT_EQ(draft(), "Could you send the report");
    finish(std::string("Could you send me the report by Friday?"));
    EXPECT_TRUE(phaseIs<AIWritingDraftState::Ready>());
    EXPECT_EQ(draft(), "Could you send me the report by Friday?");
    EXPECT_FALSE(model->hasAIWritingTask());
    EXPECT_THAT(announcements, ::testing::IsSupersetOf({"Rewriting", "Rewrite ready"}));

    EXPECT_TRUE(await(model->saveInlineEdit(true)));
    EXPECT_FALSE(model->inlineEdit.get());
    EXPECT_THAT(events, ElementsAre("aiWritingStarted", "aiWritingFinished", "aiWritingSaved", "aiWritingPasted"));
    const auto& items = manager->clipboardItems();
    const auto snippet = std::find_if(items.begin(), items.end(), [](const VelmoraItem& clip) {
        return clip.content == "Could you send me the report by Friday?";
    });
    ASSERT_NE(snippet, items.end());
    EXPECT_TRUE(snippet->isAuthored());
    EXPECT_EQ(snippet->title, "Weekly");
    EXPECT_EQ(pasteboardText(), "Could you send me the report by Friday?");
    ASSERT_TRUE(model->selectedItemID());
    EXPECT_EQ(*model->selectedItemID(), snippet->id);
    EXPECT_FALSE(model->isDetailPaneOpen) << "the draft opened the pane, so saving closes it";
}

} // namespace
} // namespace velmora::testing
