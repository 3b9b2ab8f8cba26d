#include "tests/app/popup/PopupFixture.hpp"

#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

namespace velmora::testing {
namespace {

using std::chrono::milliseconds;

class SearchTests : public PopupFixture {
protected:
    void history(int count) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = clip("s" + std::to_string(1000 + i), 1000 + i);
            if (i % 3 == 0) item.contentTypes = {ClipboardContentType::image};
            items.push_back(item);
        }
        adopt(items);
        makeModel();
    }
    void wait(milliseconds by) {
        main.advance(by);
        runAll();
    }
};

TEST_F(SearchTests, ABurstOfTypingStartsOneSearchAfterThePause) {
    history(10);
    semanticAnswers["inv"] = {"s1001", "s1002"};
    type("i");
    wait(milliseconds(100));
    type("in");
    wait(milliseconds(100));
    type("inv");
    wait(milliseconds(299));
    EXPECT_TRUE(semanticQueries.empty());
    wait(milliseconds(1));
    EXPECT_EQ(semanticQueries, (std::vector<std::string>{"inv"}));
    EXPECT_EQ(semanticLimits, (std::vector<std::int64_t>{200}));
    EXPECT_TRUE(model->listPane().search().isSearching.get());
    wait(milliseconds(50));
    EXPECT_FALSE(model->listPane().search().isSearching.get());
    // The service's ranking stands: results are not re-sorted by date.
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"s1001", "s1002"}));
    EXPECT_EQ(searchUsedEvents, 1);
}

TEST_F(SearchTests, ClearingTheFieldRestoresTheListAtOnceAndStartsNothing) {
    history(5);
    const auto all = shownIDs();
    type("a");
    type("ab");
    wait(milliseconds(100));
    type("");
    EXPECT_EQ(shownIDs(), all);
    wait(milliseconds(1000));
    EXPECT_TRUE(semanticQueries.empty());
    // Setting the same text again runs nothing.
    type("");
    wait(milliseconds(1000));
    EXPECT_TRUE(semanticQueries.empty());
    EXPECT_EQ(searchUsedEvents, 0);
}

// A result for a clip the history no longer holds (deleted while the search ran) is left out; the
// others keep the service's order.
TEST_F(SearchTests, AResultForAClipTheHistoryNoLongerHoldsIsLeftOut) {
    history(5);
    semanticAnswers["inv"] = {"s1003", "gone", "s1001"};
    type("inv");
    wait(milliseconds(350));
    ASSERT_EQ(model->listPane().search().searchResults().size(), 3u);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"s1003", "s1001"}));
}

TEST_F(SearchTests, AFacetOnlyQuerySearchesTheLoadedClipsWithoutTheSemanticSearch) {
    history(9);
    type("is:image");
    wait(milliseconds(300));
    EXPECT_TRUE(semanticQueries.empty());
    EXPECT_FALSE(model->listPane().search().isSearching.get());
    EXPECT_TRUE(model->listPane().search().searchResults().empty());
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"s1006", "s1003", "s1000"}));
    EXPECT_EQ(model->displayList().matchCount.get(), 3);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());
}

TEST_F(SearchTests, ALaterSearchCancelsTheRunningOne) {
    history(6);
    semanticAnswers["first"] = {"s1000"};
    semanticAnswers["second"] = {"s1005"};
    semanticDelay = milliseconds(500);
    type("first");
    wait(milliseconds(300));
    ASSERT_EQ(semanticQueries.size(), 1u);
    type("second");
    wait(milliseconds(300));
    ASSERT_EQ(semanticQueries.size(), 2u);
    // The first search's answer arrives now and must change nothing.
    wait(milliseconds(250));
    EXPECT_TRUE(model->listPane().search().searchResults().empty());
    EXPECT_TRUE(model->listPane().search().isSearching.get());
    wait(milliseconds(300));
    ASSERT_EQ(model->listPane().search().searchResults().size(), 1u);
    EXPECT_EQ(model->listPane().search().searchResults()[0].item.id, "s1005");
    EXPECT_FALSE(model->listPane().search().isSearching.get());
    // Clearing while a search runs drops its answer too.
    type("third");
    wait(milliseconds(350));
    model->listPane().search().clearSearch();
    runAll();
    wait(milliseconds(1000));
    EXPECT_TRUE(model->listPane().search().searchResults().empty());
    EXPECT_FALSE(model->listPane().search().isSearching.get());
    EXPECT_EQ(searchUsedEvents, 1);
}

TEST_F(SearchTests, ResultsMoveTheHighlightUnlessTheSelectionIsKept) {
    history(5);
    semanticAnswers["hit"] = {"s1001", "s1002", "s1003"};
    semanticAnswers["none"] = {};
    model->selection().setSelectedIndex(3);
    type("hit");
    wait(milliseconds(350));
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    model->selection().setSelectedIndex(2);
    model->listPane().search().performSearch("hit", true);
    wait(milliseconds(50));
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    type("none");
    wait(milliseconds(350));
    EXPECT_TRUE(model->listPane().search().searchResults().empty());
}

// What Return pastes once a search has shown its rows: the clip that holds what was typed (the
// one whose text it is first), though the list puts pinned clips first and the semantic search
// lists clips that match loosely; the first row when no clip holds it.
TEST_F(SearchTests, ReturnPastesTheClipThatHoldsWhatWasTyped) {
    struct Clip {
        std::string id;
        std::string text;
        bool pinned = false;
        std::optional<std::string> source = std::nullopt;
    };
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::string query;
        // What the semantic search answers, in its order; none: nothing (the keyword search).
        std::vector<std::string> semantic;
        std::string pasted;
    };
    const std::vector<Case> cases = {
        {"exact text, a pinned near spelling",
         {{"p", "recieve the parcel", true}, {"a", "receive the parcel"}, {"b", "water the plants"}},
         "receive the parcel", {"p", "a"}, "receive the parcel"},
        {"two words, a pinned clip holding one of them",
         {{"p", "room 12", true}, {"a", "room booked for friday"}, {"b", "water the plants"}}, "room booked",
         {"p", "a"}, "room booked for friday"},
        {"exact text, a longer clip holding it listed first",
         {{"c", "receive the parcel at the door"}, {"a", "receive the parcel"}}, "receive the parcel", {"c", "a"},
         "receive the parcel"},
        {"a word of one clip, another listed first",
         {{"a", "receive the parcel"}, {"d", "send a letter"}}, "letter", {"a", "d"}, "send a letter"},
        {"a word a pinned clip holds too: the list's order",
         {{"p", "parcel tracking number", true}, {"a", "receive the parcel"}}, "parcel", {"a", "p"},
         "parcel tracking number"},
        {"a near spelling no clip holds: the first row",
         {{"p", "parcel tracking number", true}, {"a", "receive the parcel"}}, "parsel", {"a", "p"},
         "parcel tracking number"},
        {"the keyword search, a pinned clip from an application of that name",
         {{"p", "call the bank", true, "Notes"}, {"a", "notes for friday"}}, "notes", {}, "notes for friday"},
    };
    for (const Case& c : cases) {
        model.reset();
        useHistory(nullptr);
        runAll();
        popupPasteboard.clearContents();
        std::vector<VelmoraItem> items;
        double timestamp = 500;
        for (const Clip& made : c.clips) {
            VelmoraItem item = clip(made.id, timestamp--);
            item.content = made.text;
            item.preview.text = made.text;
            if (made.pinned) {
                item.isPinned = true;
                item.pinnedAt = Date(10);
            }
            if (made.source) {
                item.metadata = ClipboardMetadata(item.id, "text", item.timestamp, item.size, item.checksum, 0,
                                                  std::nullopt, *made.source, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt);
            }
            items.push_back(item);
        }
        adopt(items);
        semanticAnswers = {{c.query, c.semantic}};
        makeModel();
        type(c.query);
        wait(milliseconds(350));
        ASSERT_FALSE(model->displayList().displayItems().empty()) << c.name;
        EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey))) << c.name;
        runAll();
        EXPECT_EQ(popupPasteboard.string(PasteboardTypes::plainTextUTF8), c.pasted) << c.name;
    }
}

// Return pressed while the search is still to run (typed, the pause not over) or still under way
// acts on what the field holds: the search runs at once and Return pastes the row it highlights,
// or nothing when it finds none, never a row of the list from before the text.
TEST_F(SearchTests, ReturnBeforeTheSearchRanActsOnWhatWasTyped) {
    struct Case {
        const char* name;
        std::string query;
        // What the semantic search answers; none: the keyword search decides.
        std::vector<std::string> semantic;
        // Virtual time between the last key and Return.
        milliseconds before;
        // The text pasted; empty: nothing.
        std::string pasted;
    };
    const std::vector<Case> cases = {
        {"a semantic match further down, Return at once", "bird", {"s1001"}, milliseconds(0), "text of s1001"},
        {"a semantic match, Return before the pause ends", "bird", {"s1001"}, milliseconds(150), "text of s1001"},
        {"Return while the semantic search runs", "bird", {"s1002"}, milliseconds(320), "text of s1002"},
        {"the words of one clip, the keyword search", "of s1002", {}, milliseconds(100), "text of s1002"},
        {"nothing matches", "zebra", {}, milliseconds(100), ""},
    };
    for (const Case& c : cases) {
        model.reset();
        useHistory(nullptr);
        runAll();
        semanticQueries.clear();
        history(5);
        popupPasteboard.clearContents();
        pasteRequests = 0;
        semanticAnswers = {{"bird", c.semantic}};
        ASSERT_EQ(shownIDs().front(), "s1004") << c.name;
        type(c.query);
        wait(c.before);
        EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)) || c.pasted.empty())
            << c.name;
        // The semantic search answers after its own delay; the pause is not waited out.
        wait(semanticDelay);
        EXPECT_EQ(popupPasteboard.string(PasteboardTypes::plainTextUTF8).value_or(""), c.pasted) << c.name;
        EXPECT_EQ(pasteRequests, c.pasted.empty() ? 0 : 1) << c.name;
        if (c.pasted.empty()) {
            // The list shows what the field holds found nothing (the "No Results" state).
            EXPECT_TRUE(model->displayList().displayItems().empty()) << c.name;
            EXPECT_EQ(model->displayList().matchCount.get(), 0) << c.name;
        }
        // Nothing more happens once the pause would have ended: one search ran, one paste.
        wait(milliseconds(1000));
        EXPECT_EQ(pasteRequests, c.pasted.empty() ? 0 : 1) << c.name;
        EXPECT_LE(semanticQueries.size(), 1u) << c.name;
    }
}

// A Return waiting for its search's rows is given up when what it was for goes: the text changes
// (the Return was for other words) or the popup hides.
TEST_F(SearchTests, AReturnWaitingForItsSearchIsDroppedWhenTheTextChangesOrThePopupHides) {
    history(5);
    semanticAnswers = {{"bird", {"s1001"}}, {"birds", {}}};
    type("bird");
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
    type("birds");
    wait(milliseconds(1000));
    EXPECT_EQ(pasteRequests, 0);
    EXPECT_TRUE(shownIDs().empty());

    type("bird");
    EXPECT_TRUE(model->listPane().handleKeyPress(PopupKeyEvent::named(PopupKey::returnKey)));
    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    wait(milliseconds(1000));
    EXPECT_EQ(pasteRequests, 0);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"s1001"}));
}

TEST_F(SearchTests, OneSpaceRunsTheKeywordSearchNotTheIdleList) {
    history(300);
    EXPECT_EQ(model->displayList().matchCount.get(), 300);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());
    type(" ");
    wait(milliseconds(300));
    EXPECT_TRUE(semanticQueries.empty());
    EXPECT_EQ(model->displayList().displayItems().size(), 200u);
    EXPECT_EQ(model->displayList().matchCount.get(), 200);
    EXPECT_FALSE(model->displayList().matchCountIsExact.get());
}

TEST_F(SearchTests, UsageIsReportedOncePerShowing) {
    history(3);
    model->listPane().search().performSearch("a", false);
    model->listPane().search().performSearch("b", false);
    EXPECT_EQ(searchUsedEvents, 1);
    center.post(ClipboardPopupViewModel::hideClipboardPopup);
    model->listPane().search().performSearch("c", false);
    EXPECT_EQ(searchUsedEvents, 2);
}

TEST_F(SearchTests, SavingTheSearchAsksTheShellWithTheQuery) {
    history(3);
    const auto& posted = shellRequestsHeard.savedSearches;
    model->listPane().requestSaveSearchAsSmartCategory();
    EXPECT_TRUE(posted.empty()) << "nothing to save";
    type(" invoice ");
    model->listPane().requestSaveSearchAsSmartCategory();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], " invoice ");
    screenObserved.set(true);
    defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    runAll();
    model->listPane().requestSaveSearchAsSmartCategory();
    EXPECT_EQ(posted.size(), 1u) << "not while the screen is watched";
}

} // namespace
} // namespace velmora::testing
