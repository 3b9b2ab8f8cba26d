/*
 * Runs the semantic index, the embedder and the query analysis on an executor that the tests drive
 * by hand, which lets them change state while work is still pending. Clips enter through
 * indexItem, recognised text through indexOCRText; both leave metadata and a vector that
 * getMetadata, embedding and findSimilarItems read back. The models are small functions of the
 * text, so the expected vectors can be worked out from the input. The later tests check how
 * queries are split into tokens, classified and turned into a vector.
 */
#include "SearchTestSupport.hpp"

#include "app/search/ContentAnalysisService.hpp"
#include "app/search/SearchIndexService.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// The members are built in the order written: the embedder needs the executor, and the service
// needs both. Changing that order would hand out references to objects that do not exist yet.
class SearchIndexServiceTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    SemanticEmbedder embedder{letterCountModel(), 3, executor};
    std::shared_ptr<SearchIndexService> service = std::make_shared<SearchIndexService>(embedder, executor, executor);
    bool wanted = true;
    // Reads wanted at the moment it is called, so a test can withdraw a clip after its indexing
    // has been requested.
    SearchIndexService::StillWanted stillWanted = [this] { return wanted; };

    void index(const VelmoraItem& item) { runToEnd(executor, service->indexItem(item, stillWanted)); }
    void indexOCR(const std::string& text, const std::string& id) {
        runToEnd(executor, service->indexOCRText(text, id, stillWanted));
    }
    // Returns the ids in the order in which the service ranks them, at most 10.
    std::vector<std::string> nearest(std::vector<float> query) {
        std::vector<std::string> ids;
        for (const auto& match : runToEnd(executor, service->findSimilarItems(std::move(query), 10))) ids.push_back(match.itemId);
        return ids;
    }
};

TEST_F(SearchIndexServiceTest, AnalysisCountsWordsAndCharacters) {
    struct Case {
        std::string preview;
        std::int64_t words, characters;
        bool summary;
    };
    // Characters are counted as a reader sees them, with spaces: "  two   words \n" has 2 + 3 + 3
    // + 5 + 1 + 1 = 15. The thumb and its skin tone are two code points but one character. The
    // last two rows mark the limit for a summary: 500 characters give none, 501 give one.
    const std::vector<Case> cases = {
        {"", 0, 0, false},
        {"  two   words \n", 2, 15, false},
        {"\U0001F44D\U0001F3FD", 1, 1, false},
        {std::string(500, 'x'), 1, 500, false},
        {std::string(501, 'x'), 1, 501, true},
    };
    for (const auto& c : cases) {
        const ContentMetadata metadata = SearchIndexService::analyze(makeClip("c", c.preview));
        EXPECT_EQ(metadata.wordCount, c.words) << c.preview;
        EXPECT_EQ(metadata.characterCount, c.characters) << c.preview;
        EXPECT_EQ(metadata.summary.has_value(), c.summary) << c.preview;
        if (c.summary) {
            EXPECT_EQ(*metadata.summary, "");
        }
    }
}

TEST_F(SearchIndexServiceTest, IndexesMetadataAndVectorsAndFindsNearest) {
    index(makeClip("a", "aaa"));
    index(makeClip("b", "bbb b"));
    index(makeClip("empty", "   ")); // metadata, no vector
    // The count follows metadata, not vectors, so the blank clip is included although it cannot be
    // found by similarity.
    EXPECT_EQ(service->indexedItemCount.get(), 3);
    EXPECT_EQ(service->getMetadata("empty")->wordCount, 0);
    EXPECT_FALSE(service->embedding("empty"));
    // The model counts the letters a, b and c, so "bbb b" becomes {0, 4, 0}; the space adds
    // nothing.
    EXPECT_EQ(service->embedding("b"), (std::vector<float>{0, 4, 0}));
    // "a" has nothing in common with the query and still comes second: the search ranks what it
    // has and applies no threshold of its own.
    EXPECT_EQ(nearest({0, 1, 0}), (std::vector<std::string>{"b", "a"}));

    runToEnd(executor, service->removeFromIndex("b"));
    // Removing an unknown id must neither fail nor lower the count, which goes from 3 to 2 for "b"
    // alone.
    runToEnd(executor, service->removeFromIndex("never-indexed"));
    EXPECT_EQ(service->indexedItemCount.get(), 2);
    EXPECT_EQ(nearest({0, 1, 0}), (std::vector<std::string>{"a"}));

    runToEnd(executor, service->clearIndex());
    EXPECT_EQ(service->indexedItemCount.get(), 0);
    EXPECT_FALSE(service->getMetadata("a"));
    EXPECT_TRUE(nearest({1, 0, 0}).empty());
}

TEST_F(SearchIndexServiceTest, AClipRemovedWhileIndexingLeavesNothing) {
    // spawn hands back a handle without driving the task to its end, which leaves room to change
    // wanted before the executor runs.
    auto handle = spawn(executor, service->indexItem(makeClip("gone", "abc"), stillWanted));
    wanted = false; // the history drops the clip before the analysis comes back
    executor.runUntilIdle();
    // The task has to finish even though its result is discarded; one left suspended would also
    // store nothing and make the checks below pass.
    ASSERT_TRUE(handle.isDone());
    EXPECT_FALSE(service->getMetadata("gone"));
    EXPECT_FALSE(service->embedding("gone"));
    EXPECT_TRUE(nearest({1, 1, 1}).empty());
}

TEST_F(SearchIndexServiceTest, RecognisedTextSurvivesReanalysisAndKeepsItsVectorWithoutLabels) {
    // The recognised text comes before any analysis of the clip, so a record is created with the
    // text in it and a word count of 0.
    indexOCR("ccc", "img");
    auto record = service->getMetadata("img");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->hasOCRData);
    EXPECT_EQ(record->ocrText, "ccc");
    EXPECT_EQ(record->wordCount, 0);

    // Analysis fills in the counts but must carry over the recognised text. A clip without labels
    // also keeps its {0, 0, 3} from "ccc" and does not get {2, 0, 0} from "aa".
    index(makeClip("img", "aa"));
    record = service->getMetadata("img");
    EXPECT_TRUE(record->hasOCRData);
    EXPECT_EQ(record->characterCount, 2);
    EXPECT_EQ(service->embedding("img"), (std::vector<float>{0, 0, 3})); // the recognised-text vector stays

    VelmoraItem labelled = makeClip("img", "aa");
    // With labels the clip's own text and labels are embedded together and take the place of the
    // recognised-text vector. The empty label adds nothing.
    labelled.imageLabels = {"b", ""};
    index(labelled);
    EXPECT_EQ(service->embedding("img"), (std::vector<float>{2, 1, 0})); // "aa b"
    // Four rounds of indexing use the same id, and by this point it must still count as one item.
    EXPECT_EQ(service->indexedItemCount.get(), 1);

    // Recognised text arriving after the clip's own vector replaces it.
    indexOCR("cc", "img");
    EXPECT_EQ(service->embedding("img"), (std::vector<float>{0, 0, 2}));
    EXPECT_EQ(nearest({0, 0, 1}), (std::vector<std::string>{"img"}));
}

TEST_F(SearchIndexServiceTest, ChangesAreAnnounced) {
    int announcements = 0;
    auto token = service->objectWillChange().observe([&] { ++announcements; });
    // The id was never indexed, yet the removal is announced. The check asks for at least one
    // announcement and leaves their number open.
    runToEnd(executor, service->removeFromIndex("x"));
    EXPECT_GT(announcements, 0);
}

// A model whose vectors are not of the index's length: such a vector is still
// the clip's embedding, but it is not searched, and a vector of the right
// length for the clip replaces it in both.
TEST(SearchIndexServiceVectorsTest, AVectorOfAnotherLengthIsKeptButNotSearched) {
    ManualExecutor executor;
    SemanticEmbedder embedder(
        [](const std::string& text) -> std::optional<std::vector<double>> {
            // Texts starting with "short" get two numbers where the index expects three; the
            // others end in their length, so "abc" gives {1, 0, 3} and each version of a text can
            // be told apart.
            if (text.starts_with("short")) return std::vector<double>{1, 2};
            return std::vector<double>{1, 0, static_cast<double>(text.size())};
        },
        3, executor);
    auto service = std::make_shared<SearchIndexService>(embedder, executor, executor);
    const SearchIndexService::StillWanted wanted = [] { return true; };
    const auto nearest = [&] {
        std::vector<std::string> ids;
        for (const auto& match : runToEnd(executor, service->findSimilarItems({1, 0, 0}, 10))) ids.push_back(match.itemId);
        return ids;
    };

    // Indexing the short vector must not fail. It is kept for embedding() and left out of the
    // search, so the two places can differ for the same clip from here on.
    runToEnd(executor, service->indexItem(makeClip("odd", "short one"), wanted));
    runToEnd(executor, service->indexItem(makeClip("even", "abc"), wanted));
    EXPECT_EQ(service->embedding("odd"), (std::vector<float>{1, 2}));
    EXPECT_EQ(service->embedding("even"), (std::vector<float>{1, 0, 3}));
    EXPECT_EQ(nearest(), (std::vector<std::string>{"even"}));

    // The clip's text changes to one the model gives a whole vector for, and back.
    runToEnd(executor, service->indexItem(makeClip("odd", "abcd"), wanted));
    EXPECT_EQ(service->embedding("odd"), (std::vector<float>{1, 0, 4}));
    // Once the clip has a vector of length 3 it becomes searchable, next to "even".
    EXPECT_EQ(nearest().size(), 2u);
    runToEnd(executor, service->indexItem(makeClip("odd", "short again"), wanted));
    EXPECT_EQ(service->embedding("odd"), (std::vector<float>{1, 2}));
    EXPECT_EQ(nearest().size(), 2u); // the index keeps the last vector it could take

    // The stored embedding is {1, 2} while the search still holds the older {1, 0, 4}; removal has
    // to take out both.
    runToEnd(executor, service->removeFromIndex("odd"));
    EXPECT_FALSE(service->embedding("odd"));
    EXPECT_EQ(nearest(), (std::vector<std::string>{"even"}));
    // Puts back a clip that has an embedding but no entry in the search, to show that clearIndex
    // does not rely on the search's own list of ids.
    runToEnd(executor, service->indexItem(makeClip("odd", "short"), wanted));
    runToEnd(executor, service->clearIndex());
    EXPECT_FALSE(service->embedding("odd"));
    EXPECT_FALSE(service->embedding("even"));
}

// An embedder without a model still reports its dimension, and asking it for a vector gives an
// empty result in both the direct and the asynchronous form.
TEST(SemanticEmbedderTest, WithoutAModelThereAreNoVectors) {
    SemanticEmbedder& shared = SemanticEmbedder::shared();
    EXPECT_FALSE(shared.hasModel());
    EXPECT_EQ(shared.dimension(), 512);
    EXPECT_FALSE(shared.embed("hello"));
    EXPECT_FALSE(syncWait(shared.embedWithoutBlocking("hello")));
}

TEST(SemanticEmbedderTest, TrimsBeforeAskingTheModel) {
    ManualExecutor queue;
    std::vector<std::string> asked;
    SemanticEmbedder embedder(
        [&asked](const std::string& text) -> std::optional<std::vector<double>> {
            asked.push_back(text);
            return std::vector<double>{0.1, 0.2};
        },
        2, queue);
    // Blank text is turned away before the model is called; that is why asked ends with two
    // entries and not three.
    EXPECT_FALSE(embedder.embed(" \n "));
    // The model answers in double and the embedder returns float, so the expected values are float
    // literals.
    EXPECT_EQ(embedder.embed("  word\n"), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(runToEnd(queue, embedder.embedWithoutBlocking("\tword ")), (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(asked, (std::vector<std::string>{"word", "word"}));
}

TEST(ContentAnalysisTest, TokensIntentAndStopWords) {
    struct Case {
        std::string query;
        std::vector<std::string> raw;
        SearchIntent intent;
        std::vector<std::string> tokens;
    };
    // The intent is read from the raw tokens, before stop words go: "just where" is a find query
    // although no token of it survives the filter. Tokens are lower case without punctuation, and
    // repeated words stay repeated, as in "code code, format!".
    const std::vector<Case> cases = {
        {"Find my recent screenshots", {"find", "my", "recent", "screenshots"}, SearchIntent::find,
         {"find", "recent", "screenshots"}},
        {"The IS a", {"the", "is", "a"}, SearchIntent::general, {}},
        {"just where", {"just", "where"}, SearchIntent::find, {}},
        {"latest images only", {"latest", "images", "only"}, SearchIntent::filter, {"latest", "images"}},
        {"code code, format!", {"code", "code", "format"}, SearchIntent::categorize, {"code", "code", "format"}},
        {"", {}, SearchIntent::general, {}},
    };
    for (const auto& c : cases) {
        const auto raw = ContentAnalysisService::tokenizeRaw(c.query);
        EXPECT_EQ(raw, c.raw) << c.query;
        EXPECT_EQ(ContentAnalysisService::detectSearchIntent(raw), c.intent) << c.query;
        EXPECT_EQ(ContentAnalysisService::removeStopWords(raw), c.tokens) << c.query;
    }
    // Pins the size of the list, so adding or dropping a stop word has to be done knowingly here
    // too.
    EXPECT_EQ(ContentAnalysisService::englishStopWords().size(), 93u);
}

TEST(ContentAnalysisTest, TaggedTokensCarryUTF16Locations) {
    const auto entities = ContentAnalysisService::extractNamedEntities("😀 Paris, é");
    std::vector<std::tuple<std::string, std::string, std::int64_t, std::int64_t>> seen;
    for (const auto& e : entities) seen.emplace_back(e.text, e.typeRawValue, e.location, e.length);
    // Locations count UTF-16 units. The emoji takes two, so the space is at 2 and "Paris" at 3;
    // its five letters put the comma at 8. Spaces and punctuation are returned as tokens too,
    // which makes the ranges follow each other without gaps.
    const decltype(seen) expected = {{"😀", "Punctuation", 0, 2}, {" ", "Whitespace", 2, 1},
                                     {"Paris", "OtherWord", 3, 5}, {",", "Punctuation", 8, 1},
                                     {" ", "Whitespace", 9, 1},    {"é", "OtherWord", 10, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(ContentAnalysisTest, AnalysisJoinsWordsLanguageAndVector) {
    ManualExecutor executor;
    SemanticEmbedder embedder(letterCountModel(), 3, executor);
    ContentAnalysisService analysis(embedder, executor);
    const QueryAnalysis result = runToEnd(
        executor, analysis.analyzeQuery(" find the cab receipts from yesterday evening at the station please "));
    // The original query keeps its outer spaces; only the values derived from it are cleaned up.
    EXPECT_EQ(result.originalQuery, " find the cab receipts from yesterday evening at the station please ");
    EXPECT_EQ(result.intent, SearchIntent::find);
    EXPECT_EQ(result.tokens.front(), "find");
    EXPECT_EQ(result.language, "en");
    ASSERT_TRUE(result.embedding);
    // The third number counts the letter c, found once in "cab" and once in "receipts".
    EXPECT_EQ((*result.embedding)[2], 2.0f);

    // An empty Model means that no vector can be made; the analysis must still finish and simply
    // carry no embedding.
    SemanticEmbedder none(SemanticEmbedder::Model{}, 512, executor);
    ContentAnalysisService withoutModel(none, executor);
    EXPECT_FALSE(runToEnd(executor, withoutModel.analyzeQuery("abc")).embedding);
}

} // namespace
} // namespace velmora::testing
