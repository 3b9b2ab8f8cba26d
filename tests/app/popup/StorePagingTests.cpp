#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupStoreWindow.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include "app/popup/PopupKeyEvent.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

namespace velmora::testing {
namespace {

class StorePagingTests : public PopupFixture {
protected:
    // 512 clips, "c1000" the oldest, each with its payload file.
    std::vector<VelmoraItem> clips512() {
        std::vector<VelmoraItem> written;
        for (int i = 0; i < 512; ++i) written.push_back(fullClip("c" + std::to_string(1000 + i), 100 + i));
        return written;
    }
    // `written` stored, then (after `beforeLaunch`) launched with copy-backs that reach the popup's
    // clipboard, and listed oldest first: "c1000", a stored row only, at the top.
    void launchOldestFirst(const std::vector<VelmoraItem>& written, const std::function<void()>& beforeLaunch = {}) {
        writeHistory(written);
        if (beforeLaunch) beforeLaunch();
        HistoryComponents::OperationServices services = pastingServices();
        services.clipboard = &popupClipboard;
        useHistory(make(true, {.operations = std::move(services)}));
        load();
        makeModel();
        model->listPane().filters().setSortOrder(PopupSortOrder::dateAscending);
        runAll();
        ASSERT_EQ(shownIDs().front(), "c1000");
    }
};

// The model's history, with the store searches it starts counted.
class CountedStoreSearches final : public PopupHistory, public PopupStoredHistory {
public:
    explicit CountedStoreSearches(std::shared_ptr<PopupHistory> inner) : inner_(std::move(inner)) {}

    int started = 0;

    PopupClipList& clips() override { return inner_->clips(); }
    PopupClipboardWrites& clipboard() override { return inner_->clipboard(); }
    PopupClipChanges& changes() override { return inner_->changes(); }
    PopupHistoryNotices& notices() override { return inner_->notices(); }
    PopupStoredHistory& store() override { return *this; }
    NotificationCenter& notificationCenter() const override { return inner_->notificationCenter(); }
    HistoryChangeRoad& historyChanges() override { return inner_->historyChanges(); }

    bool isHistoryStoreCutOver() const override { return inner_->store().isHistoryStoreCutOver(); }
    Task<std::vector<VelmoraItem>> pageFromHistoryStore(std::int64_t maxVisible, Matching matching,
                                                        WindowOrdering ordering) override {
        return inner_->store().pageFromHistoryStore(maxVisible, std::move(matching), ordering);
    }
    Task<std::vector<VelmoraItem>> searchHistoryStore(std::string query, std::int64_t maxVisible, Matching matching,
                                                      WindowOrdering ordering, CancellationToken cancel) override {
        ++started;
        return inner_->store().searchHistoryStore(std::move(query), maxVisible, std::move(matching), ordering,
                                                  std::move(cancel));
    }
    void prewarmStoreKeywordIndexInBackground() override { inner_->store().prewarmStoreKeywordIndexInBackground(); }
    bool hasStoreEntriesOutsideLoadedItems() const override {
        return inner_->store().hasStoreEntriesOutsideLoadedItems();
    }
    std::int64_t unindexedOlderClipCount() const override { return inner_->store().unindexedOlderClipCount(); }
    Published<std::int64_t>& olderClipsLoadable() override { return inner_->store().olderClipsLoadable(); }
    Published<std::optional<std::int64_t>>& olderClipsRemaining() override {
        return inner_->store().olderClipsRemaining();
    }
    void refreshOlderClipsLoadable() override { inner_->store().refreshOlderClipsLoadable(); }
    void loadOlderClips(std::optional<std::int64_t> maxHistoryItems) override {
        inner_->store().loadOlderClips(maxHistoryItems);
    }
    void stopLoadingOlderClips() override { inner_->store().stopLoadingOlderClips(); }

private:
    std::shared_ptr<PopupHistory> inner_;
};

TEST_F(StorePagingTests, AnOldestFirstPageReachesTheClipsThatAreNotLoaded) {
    storeHistory(512, 2);
    ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u);
    makeModel();
    EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning())
        << "the loaded clips fill the newest-first window";
    model->listPane().filters().setSortOrder(PopupSortOrder::dateAscending);
    EXPECT_TRUE(model->listPane().storeWindow().isStoreRefreshRunning());
    runAll();
    const auto shown = shownIDs();
    ASSERT_EQ(shown.size(), 200u);
    EXPECT_EQ(shown[0], "c1000");
    EXPECT_EQ(shown[1], "c1001");
    EXPECT_EQ(shown[2], "c1002") << "the oldest unpinned clip lives only in the store";
    EXPECT_EQ(model->displayList().matchCount.get(), 512);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());
}

TEST_F(StorePagingTests, AFullFilteredPageOffersMoreAndTheNextPageIsLarger) {
    storeHistory(512, 2);
    makeModel();
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
    runAll();
    EXPECT_EQ(model->displayList().displayItems().size(), 200u);
    EXPECT_EQ(model->displayList().matchCount.get(), 200);
    EXPECT_FALSE(model->displayList().matchCountIsExact.get());
    ASSERT_TRUE(model->displayList().canShowMore());
    model->displayList().showMore();
    runAll();
    EXPECT_EQ(model->displayList().displayItems().size(), 400u);
    EXPECT_FALSE(model->displayList().matchCountIsExact.get());
}

TEST_F(StorePagingTests, AStoreSearchReplacesTheRowsWhenTheSemanticSearchFindsNothing) {
    storeHistory(512, 2);
    makeModel();
    type("c1004");
    main.advance(std::chrono::milliseconds(300));
    runAll();
    main.advance(std::chrono::milliseconds(50));
    runAll();
    EXPECT_EQ(semanticQueries, (std::vector<std::string>{"c1004"}));
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"c1004"}));
    EXPECT_EQ(model->displayList().matchCount.get(), 1);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());

}

// The clips found in the store take the rows' place: the highlight Return pastes goes to the one
// that holds what was typed, not to the first row; and so it does for a Return pressed before
// the search's pause ended, which waits for the store's rows.
TEST_F(StorePagingTests, ReturnPastesTheStoredClipWhoseTextWasTyped) {
    for (const bool beforeThePause : {false, true}) {
        SCOPED_TRACE(beforeThePause ? "Return before the pause" : "Return once the rows are in");
        model.reset();
        useHistory(nullptr);
        runAll();
        popupPasteboard.clearContents();
        std::vector<VelmoraItem> written = clips512();
        // The two oldest, which the launch leaves in the store: the exact text is the older one.
        const std::vector<std::string> texts = {"receive the parcel", "receive the parcel at the door"};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            written[i].content = texts[i];
            written[i].preview.text = texts[i];
            storePayload(written[i].id, texts[i]);
        }
        writeHistory(written);
        HistoryComponents::OperationServices services = pastingServices();
        services.clipboard = &popupClipboard;
        useHistory(make(true, {.operations = std::move(services)}));
        load();
        ASSERT_EQ(manager->unloadedHistoryRows().size(), 12u);
        makeModel();
        type("receive the parcel");
        if (!beforeThePause) {
            main.advance(std::chrono::milliseconds(350));
            runAll();
            main.advance(std::chrono::milliseconds(50));
            runAll();
            ASSERT_EQ(shownIDs(), (std::vector<std::string>{"c1001", "c1000"}));
            EXPECT_EQ(model->selection().selectedItemID(), "c1000");
        }
        EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
        runAll();
        main.advance(std::chrono::milliseconds(50));
        runAll();
        EXPECT_EQ(popupPasteboard.string(PasteboardTypes::plainTextUTF8), "receive the parcel");
    }
}

// The semantic search reads only the loaded clips, and loosely: the clips of the whole history
// that hold the words typed take the place of its matches; when none does, its matches stand.
TEST_F(StorePagingTests, AClipInTheStoreThatHoldsTheWordsIsFoundThoughTheSemanticSearchMatchedOthers) {
    storeHistory(512, 2);
    makeModel();
    const auto isLoaded = [this](const std::string& id) {
        const auto& items = manager->clipboardItems();
        return std::any_of(items.begin(), items.end(), [&id](const VelmoraItem& item) { return item.id == id; });
    };
    ASSERT_TRUE(isLoaded("c1500"));
    ASSERT_FALSE(isLoaded("c1004")) << "c1004 lives only in the store";
    struct Case {
        std::string query;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"c1004", {"c1004"}},
        {"quartz", {"c1500"}},
    };
    for (const Case& c : cases) {
        semanticAnswers[c.query] = {"c1500"};
        type(c.query);
        main.advance(std::chrono::milliseconds(350));
        runAll();
        main.advance(std::chrono::milliseconds(50));
        runAll();
        EXPECT_EQ(shownIDs(), c.shown) << c.query;
        EXPECT_EQ(model->selection().selectedIndex(), 0) << c.query << ": the first row is the one chosen";
        EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning()) << c.query;
        type("");
        runAll();
    }
}

TEST_F(StorePagingTests, HidingThePopupStopsARunningStoreSearch) {
    storeHistory(512, 2);
    makeModel();
    const auto idle = shownIDs();
    model->listPane().search().setSearchText("c1004");
    main.advance(std::chrono::milliseconds(300));
    main.runUntilIdle();
    main.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    ASSERT_TRUE(model->listPane().storeWindow().isStoreRefreshRunning()) << "the semantic search found nothing";
    const auto beforeAnswer = shownIDs();

    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning());
    runAll();
    EXPECT_EQ(shownIDs(), beforeAnswer) << "a stopped search brings no rows";

    popupVisibility.popupWillShow(PopupShowing{});
    runAll();
    EXPECT_EQ(model->listPane().search().searchText.get(), "");
    EXPECT_EQ(shownIDs(), idle);

    // The next search runs to its answer.
    type("c1004");
    main.advance(std::chrono::milliseconds(350));
    runAll();
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"c1004"}));
}

// Copies that come in while a search of the store runs do not each start one more over the whole
// store (each would be given up at the next copy): the running one is let finish, its answer,
// for the list before the copies, is not shown, and the store is asked once more, for the list
// with every copy in it.
TEST_F(StorePagingTests, CopiesWhileAStoreSearchRunsAskTheStoreOnceMoreAndTheAnswerHoldsThemAll) {
    storeHistory(512, 2);
    std::shared_ptr<CountedStoreSearches> counted;
    wrapHistory = [&counted](std::shared_ptr<PopupHistory> inner) {
        counted = std::make_shared<CountedStoreSearches>(std::move(inner));
        return counted;
    };
    makeModel();
    std::vector<VelmoraItem> copies{fullClip("c100a", 5000), fullClip("c100b", 5001), fullClip("c100c", 5002)};
    model->listPane().search().setSearchText("c100");
    main.advance(std::chrono::milliseconds(300));
    main.runUntilIdle();
    main.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    ASSERT_TRUE(model->listPane().storeWindow().isStoreRefreshRunning());
    ASSERT_EQ(counted->started, 1);

    for (auto& copy : copies) {
        // As a copy lands: the clip in the history and its row in the store, and the change told.
        manager->insertIntoHistory(std::move(copy));
        writeQueue.runUntilIdle();
        storeQueue.runUntilIdle();
        writeQueue.runUntilIdle();
        main.runUntilIdle();
        manager->historyChanges().historyDidChange({});
        main.runUntilIdle();
    }
    ASSERT_TRUE(model->listPane().storeWindow().isStoreRefreshRunning());
    EXPECT_EQ(counted->started, 1) << "the running search is not given up for each copy";
    runAll();
    EXPECT_EQ(counted->started, 2) << "asked once more, for the list with the copies";
    EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning());
    // The answer shown is the one asked for after the copies: the stored clips that hold the
    // words, with the copies whose rows had landed when it was asked.
    auto shown = shownIDs();
    std::sort(shown.begin(), shown.end());
    const std::vector<std::string> stored{"c1000", "c1001", "c1002", "c1003", "c1004",
                                          "c1005", "c1006", "c1007", "c1008", "c1009"};
    EXPECT_TRUE(std::includes(shown.begin(), shown.end(), stored.begin(), stored.end()));
    EXPECT_TRUE(std::binary_search(shown.begin(), shown.end(), "c100a"));
    EXPECT_TRUE(std::binary_search(shown.begin(), shown.end(), "c100b"));

    // With nothing running, the next change asks at once.
    manager->historyChanges().historyDidChange({});
    runAll();
    EXPECT_EQ(counted->started, 3);
    shown = shownIDs();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown.size(), stored.size() + 3);
    EXPECT_TRUE(std::binary_search(shown.begin(), shown.end(), "c100c"));
}

TEST_F(StorePagingTests, AnAnswerForAChangedStateIsDropped) {
    storeHistory(512, 2);
    makeModel();
    const auto loadedOnly = shownIDs();
    model->listPane().filters().setSortOrder(PopupSortOrder::dateAscending);
    const auto beforeAnswer = shownIDs();
    // Folding by the flag alone neither persists nor rebuilds, but the
    // page asked for with the section open no longer fits.
    ClipboardPopupViewModelArrangement::pinnedSectionFlag(*model, true);
    runAll();
    EXPECT_EQ(shownIDs(), beforeAnswer);
    EXPECT_NE(beforeAnswer, loadedOnly);
    EXPECT_EQ(std::find(beforeAnswer.begin(), beforeAnswer.end(), "c1002"), beforeAnswer.end());
}

// A clip that lives only in the store, whose payload file went while the popup showed it: the
// paste says why nothing was pasted, and its row shows it as unavailable from then on instead of
// offering its text again. The rows on screen stay until the new ones come.
TEST_F(StorePagingTests, AStoredClipFoundWithoutItsFileByAPasteShowsAsUnavailable) {
    ASSERT_NO_FATAL_FAILURE(launchOldestFirst(clips512()));
    ASSERT_EQ(model->displayList().displayItems().front().preview.text, "text of c1000");
    std::filesystem::remove(folder / "EncryptedData" / "c1000.enc");
    // Every list shown from the paste on keeps the clip in its place, for the keys pressed meanwhile.
    std::vector<std::string> firstShown;
    const Subscription watching = model->displayList().displayRevision.subscribe(main, [this, &firstShown](const auto&) {
        const auto& items = model->displayList().displayItems();
        firstShown.push_back(items.empty() ? std::string() : items.front().id);
    });

    model->itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::paste),
                                 model->displayList().displayItems().front());
    runAll();
    for (const auto& id : firstShown) EXPECT_EQ(id, "c1000");
    const auto banner = model->itemActions().actionConfirmationBanner.get();
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->message, std::string("Nothing was pasted: ") + ClipboardCopyBack::payloadMissingReason);
    ASSERT_EQ(shownIDs().front(), "c1000");
    EXPECT_EQ(model->displayList().displayItems().front().preview.text, HistoryRowItems::contentMissingPreview);
    EXPECT_FALSE(popupPasteboard.string(PasteboardTypes::plainTextUTF8).has_value());
}

// The newest clip lost its payload file before the launch: it is not loaded, but its row keeps
// its place at the top of the list, shown as unavailable, though the loaded clips fill the window.
TEST_F(StorePagingTests, TheNewestClipWithoutItsFileKeepsItsPlaceAtTheTop) {
    writeHistory(clips512());
    std::filesystem::remove(folder / "EncryptedData" / "c1511.enc");
    useHistory(make(true));
    load();
    ASSERT_EQ(manager->clipboardItems().size(), 499u);
    makeModel();
    runAll();
    const auto shown = shownIDs();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "c1511");
    EXPECT_EQ(shown[1], "c1510");
    EXPECT_EQ(model->displayList().displayItems().front().preview.text, HistoryRowItems::contentMissingPreview);
}

// A clip the launch found without its payload file, pasted as plain text: nothing is pasted, and
// the popup says why, as for any other paste of it.
TEST_F(StorePagingTests, APlainTextPasteOfAClipWithoutItsFileSaysWhyNothingWasPasted) {
    ASSERT_NO_FATAL_FAILURE(
        launchOldestFirst(clips512(), [this] { std::filesystem::remove(folder / "EncryptedData" / "c1000.enc"); }));
    ASSERT_EQ(model->displayList().displayItems().front().preview.text, HistoryRowItems::contentMissingPreview);

    model->itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::pasteAsPlainText),
                                 model->displayList().displayItems().front());
    runAll();
    const auto banner = model->itemActions().actionConfirmationBanner.get();
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->message, std::string("Nothing was pasted: ") + ClipboardCopyBack::payloadMissingReason);
    EXPECT_FALSE(popupPasteboard.string(PasteboardTypes::plainTextUTF8).has_value());
}

// An older clip the list shows from history.sqlite alone is no loaded clip, which is all a pin or
// an edit changes: each says so, rather than "Pinned" for a pin that was not made or an edit
// ended as if the clip had been deleted.
TEST_F(StorePagingTests, APinOrAnEditOfAClipStoredOnlySaysItChangedNothing) {
    storeHistory(512);
    makeModel();
    model->listPane().filters().setSortOrder(PopupSortOrder::dateAscending);
    runAll();
    ASSERT_EQ(shownIDs().front(), "c1000");
    const auto& loaded = manager->clipboardItems();
    ASSERT_TRUE(std::none_of(loaded.begin(), loaded.end(), [](const VelmoraItem& clip) { return clip.id == "c1000"; }));
    using Kind = PopupItemAction::Kind;
    const std::vector<std::pair<PopupItemAction, std::string>> cases = {
        {PopupItemAction::togglePin(false), "Not pinned: "},
        {PopupItemAction::addNote(false), "Can't edit: "},
        {PopupItemAction::plain(Kind::rename), "Can't edit: "},
        {PopupItemAction::plain(Kind::edit), "Can't edit: "},
    };
    for (const auto& [action, message] : cases) {
        SCOPED_TRACE(message + " for " + std::to_string(static_cast<int>(action.kind)));
        model->itemActions().dismissConfirmation();
        model->itemActions().perform(action, model->displayList().displayItems().front());
        runAll();
        const auto banner = model->itemActions().actionConfirmationBanner.get();
        ASSERT_TRUE(banner.has_value());
        EXPECT_EQ(banner->message, message + PopupItemActions::storedOnlyClipUnchangedReason);
        EXPECT_EQ(banner->preview, "");
        EXPECT_FALSE(model->inlineEditor().openEdit.get());
        EXPECT_EQ(model->detailEdits().rename().get().itemID, std::nullopt);
    }
    const auto& rows = manager->unloadedHistoryRows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& stored) { return stored.id == "c1000"; });
    ASSERT_NE(row, rows.end());
    EXPECT_FALSE(row->isPinned);
    EXPECT_EQ(std::count_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                            [](const VelmoraItem& clip) { return clip.isPinned; }),
              0);
}

// An older clip the list shows from history.sqlite alone holds only the start of its text (its
// overview keeps 5,000 characters). Pasted as plain text, transformed or saved as a snippet, it is
// its payload's whole text that is taken, not that start.
TEST_F(StorePagingTests, APlainTextPasteATransformOrASnippetOfAnOlderClipTakesItsWholeText) {
    std::string longText = "start of c1000 ";
    while (longText.size() < 7000) longText += "lorem ipsum dolor sit amet ";
    longText += "end of c1000";
    std::vector<VelmoraItem> written = clips512();
    written.front().content = longText;
    storePayload("c1000", longText);
    ASSERT_NO_FATAL_FAILURE(launchOldestFirst(written));
    const VelmoraItem shown = model->displayList().displayItems().front();
    ASSERT_LT(shown.content.size(), longText.size()) << "the row shows its overview's text";
    std::string upper = longText;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::vector<std::pair<PopupItemAction, std::string>> cases = {
        {PopupItemAction::plain(PopupItemAction::Kind::pasteAsPlainText), longText},
        {PopupItemAction::transform(QuickAction::TextTransform::uppercase), upper},
    };
    for (const auto& [action, pasted] : cases) {
        SCOPED_TRACE(static_cast<int>(action.kind));
        model->itemActions().perform(action, shown);
        runAll();
        EXPECT_EQ(popupPasteboard.string(PasteboardTypes::plainTextUTF8), pasted);
    }
    // A snippet made of it starts from the same whole text.
    model->itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::saveAsSnippet), shown);
    runAll();
    const auto draft = model->inlineEditor().openEdit.get();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->draft, longText);
}

TEST_F(StorePagingTests, AFullyLoadedHistoryNeverAsksTheStore) {
    storeHistory(40, 2);
    makeModel();
    for (PopupSortOrder order : allPopupSortOrders) {
        model->listPane().filters().setSortOrder(order);
        EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning()) << rawValue(order);
    }
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::images);
    type("nothing here");
    EXPECT_FALSE(model->listPane().storeWindow().isStoreRefreshRunning());
}

} // namespace
} // namespace velmora::testing
