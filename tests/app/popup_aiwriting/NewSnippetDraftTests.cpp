#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "tests/app/popup_aiwriting/WritingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using Category = PopupFilterCategory;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class NewSnippetDraftTest : public WritingFixture {
protected:
    const VelmoraItem* savedSnippet(const std::string& text) const {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.isAuthored() && item.content == text) return &item;
        }
        return nullptr;
    }
};

TEST_F(NewSnippetDraftTest, ABlankDraftIsWrittenAndSaved) {
    start({clip("A", 20)});
    ASSERT_TRUE(model->detailEdits().beginNewSnippetDraft());
    const PopupInlineEdit opened = edit();
    EXPECT_THAT(opened.itemID, StartsWith("new-snippet."));
    EXPECT_EQ(opened.itemID.size(), 48u);
    EXPECT_EQ(opened.target, PopupInlineEdit::Target::newSnippet);
    EXPECT_TRUE(opened.isSnippet);
    EXPECT_TRUE(opened.draft.empty());
    EXPECT_FALSE(opened.snippetSource);
    EXPECT_FALSE(opened.aiWriting);
    EXPECT_TRUE(opened.openedDetailPane);
    EXPECT_TRUE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(model->writingPane().isAIWritingDraft());
    EXPECT_THAT(events, ElementsAre("snippet_composer_opened"));
    EXPECT_FALSE(model->detailEdits().beginNewSnippetDraft()) << "one draft at a time";
    EXPECT_EQ(edit().itemID, opened.itemID);

    EXPECT_FALSE(await(model->inlineEditor().save(false)));
    EXPECT_EQ(edit().problemMessage(), "A snippet needs some text.");
    EXPECT_EQ(manager->clipboardItems().size(), 1u);

    model->detailEdits().updateInlineDraft("Kind regards,\nSam");
    EXPECT_FALSE(edit().problem) << "typing clears the problem";
    EXPECT_TRUE(await(model->inlineEditor().save(false)));
    const VelmoraItem* saved = savedSnippet("Kind regards,\nSam");
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(model->selection().selectedItemID(), std::optional<std::string>(saved->id));
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen()) << "the draft opened the pane and takes it away";
    EXPECT_EQ(pasteRequests, 0);
}

struct ShownThroughFilters {
    const char* name;
    Category type;
    std::optional<std::string> label;
    std::string search;
    bool paneWasOpen;
    Category typeAfter;
    std::optional<std::string> labelAfter;
};

class SavedSnippetVisibilityTest : public NewSnippetDraftTest,
                                   public ::testing::WithParamInterface<ShownThroughFilters> {};

TEST_P(SavedSnippetVisibilityTest, SavingShowsTheSnippetThroughTheFilters) {
    const ShownThroughFilters& c = GetParam();
    start({clip("A", 20)});
    model->listPane().filters().setCategoryFilter(c.type);
    if (c.label) model->listPane().filters().setAICategoryFilter(c.label);
    if (!c.search.empty()) type(c.search);
    model->detailPane().detailPaneVisibilityChanged(c.paneWasOpen);
    ASSERT_TRUE(model->detailEdits().beginNewSnippetDraft());
    model->detailEdits().updateInlineDraft("a new snippet");
    EXPECT_TRUE(await(model->inlineEditor().save(false)));
    runAll();

    const VelmoraItem* saved = savedSnippet("a new snippet");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(model->listPane().search().searchText.get().empty());
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), c.typeAfter);
    EXPECT_EQ(model->listPane().filters().aiCategoryFilter.get(), c.labelAfter);
    EXPECT_EQ(model->selection().selectedItemID(), std::optional<std::string>(saved->id));
    EXPECT_EQ(model->detailPane().isDetailPaneOpen(), c.paneWasOpen) << "the pane is as it was before the draft";
}

INSTANTIATE_TEST_SUITE_P(
    Filters, SavedSnippetVisibilityTest,
    ::testing::Values(ShownThroughFilters{"snippets chosen and a search typed", Category::snippets, std::nullopt, "zzz",
                                          false, Category::snippets, std::nullopt},
                      ShownThroughFilters{"images hide it", Category::images, std::nullopt, "", true,
                                          Category::snippets, std::nullopt},
                      ShownThroughFilters{"a label that is not the snippet's", Category::all, "Work", "", false,
                                          Category::snippets, std::nullopt}),
    [](const ::testing::TestParamInfo<ShownThroughFilters>& info) { return "case" + std::to_string(info.index); });

TEST_F(NewSnippetDraftTest, CancellingAsksBeforeTextIsLost) {
    start({clip("A", 20)});
    ASSERT_TRUE(model->detailEdits().beginNewSnippetDraft());
    model->detailEdits().cancelInlineEdit();
    EXPECT_FALSE(model->inlineEditor().openEdit.get()) << "nothing written: nothing to lose";

    ASSERT_TRUE(model->detailEdits().beginNewSnippetDraft());
    model->detailEdits().updateInlineDraft("worth keeping");
    model->detailEdits().cancelInlineEdit();
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    EXPECT_TRUE(edit().isAskingToDiscard);
    EXPECT_THAT(announcements, ::testing::Contains("You have an unsaved snippet"));
    EXPECT_TRUE(model->detailEdits().keepEditingNewSnippetDraft());
    EXPECT_EQ(draft(), "worth keeping");

    model->detailEdits().cancelInlineEdit();
    model->detailEdits().discardNewSnippetDraft();
    EXPECT_FALSE(model->inlineEditor().openEdit.get());
    EXPECT_EQ(manager->clipboardItems().size(), 1u);
}

TEST_F(NewSnippetDraftTest, SaveAsSnippetStartsFromTheClip) {
    VelmoraItem item = storedText("A", 20, "the clip's words");
    item.title = "   ";
    item.metadata = metadataOf(item, std::string("Work"), std::nullopt);
    VelmoraItem picture = clip("P", 5);
    picture.contentTypes = {ClipboardContentType::image};
    start({item, clip("B", 10), picture});
    act(Kind::saveAsSnippet, "P");
    EXPECT_FALSE(model->inlineEditor().openEdit.get()) << "a picture is no text to start from";

    act(Kind::saveAsSnippet, "A");
    const PopupInlineEdit opened = edit();
    EXPECT_EQ(opened.draft, "the clip's words");
    EXPECT_EQ(opened.base, "the clip's words");
    ASSERT_TRUE(opened.snippetSource);
    EXPECT_FALSE(opened.snippetSource->title) << "a blank title is none";
    EXPECT_EQ(opened.snippetSource->category, "Work");
    EXPECT_FALSE(opened.snippetSource->isDetectedSecret);
    EXPECT_FALSE(opened.discardWouldLoseText());

    model->detailEdits().updateInlineDraft("the clip's words, reworded");
    EXPECT_TRUE(await(model->inlineEditor().save(true)));
    const VelmoraItem* saved = savedSnippet("the clip's words, reworded");
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(saved->metadata);
    EXPECT_EQ(saved->metadata->category, "Work");
    EXPECT_EQ(pasteboardText(), "the clip's words, reworded");
    EXPECT_EQ(pasteRequests, 1);
}

TEST_F(NewSnippetDraftTest, ADraftFromARevealedSecretStartsRevealedAndIsHiddenAgain) {
    VelmoraItem secret = storedText("S", 20, "token ghp_" + checksummedBody(8));
    start({secret});
    model->itemActions().setRevealTimeoutInterval(30);
    auto revealing = model->itemActions().toggleSecretReveal(shownClip("S"));
    runAll();
    ASSERT_TRUE(model->itemActions().revealedSecretItemIDs.get().contains("S"));

    act(Kind::saveAsSnippet, "S");
    ASSERT_TRUE(model->inlineEditor().openEdit.get());
    const std::string draftID = edit().itemID;
    EXPECT_TRUE(edit().snippetSource->isDetectedSecret);
    EXPECT_TRUE(edit().mayHoldSecret);
    EXPECT_TRUE(model->itemActions().revealedSecretItemIDs.get().contains(draftID));
    EXPECT_FALSE(model->inlineEditor().isConcealed());

    main.advance(std::chrono::seconds(31));
    runAll();
    EXPECT_FALSE(model->itemActions().revealedSecretItemIDs.get().contains(draftID));
    EXPECT_TRUE(model->inlineEditor().isConcealed());
}

} // namespace
} // namespace velmora::testing
