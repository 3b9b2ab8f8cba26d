/*
 * Runs the history manager against the real search index and search service instead of a recorder.
 * Clips inserted into the manager reach the index through an adapter, and searches read the
 * manager's current clips back through callbacks, so the two sides refer to each other. The
 * fixture therefore builds the search members first, makes the history in SetUp, and takes it down
 * before they go.
 */
#include "app/history/SearchManagerIndex.hpp"
#include "app/search/CacheManager.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/search/SearchIndexService.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/search/SemanticSearchService.hpp"
#include "tests/app/history/ManagerFixture.hpp"

namespace velmora {
namespace {

using testing::clip;

// The manager over the real search stack (no sentence model, as on this
// platform): what it inserts can be found, and what it deletes cannot.
class RealSearchIndexTest : public testing::ManagerFixture {
protected:
    // Replaces the base SetUp instead of extending it, because build() would pass the recording
    // index. The change recorder and copyOutcomes are not connected here, so they stay empty in
    // these tests.
    void SetUp() override {
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               realIndex,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               false};
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        runAll();
    }
    void TearDown() override {
        // Members of this class are destroyed before those of the base, so without this step the
        // history would outlive the realIndex it was given.
        manager = nullptr;
        parts.reset();
    }

    // Ids come back in the order of the search results, so comparing with a list checks both the
    // order and that nothing else was found.
    std::vector<std::string> found(const std::string& query) {
        const auto results = await(searchManager.searchWithFilters(query, SearchFilters{}));
        std::vector<std::string> ids;
        for (const auto& result : results) ids.push_back(result.item.id);
        return ids;
    }

    // Sets the text in both the content and the preview. The stored payload still reads "payload
    // of recipe" for the recipe clip, so a hit for "poppy" cannot come from the payload.
    VelmoraItem textClip(const std::string& id, const std::string& text, double timestamp) {
        VelmoraItem item = capture(id, timestamp);
        item.content = text;
        item.preview.text = text;
        return item;
    }

    SemanticEmbedder embedder{nullptr, SemanticEmbedder::fallbackDimension, background};
    CacheManager cache{clock, std::nullopt};
    std::shared_ptr<SearchIndexService> indexService = std::make_shared<SearchIndexService>(embedder, main, background);
    std::shared_ptr<SemanticSearchService> searchService = std::make_shared<SemanticSearchService>(
        SemanticSearchService::Dependencies{indexService,
                                            {[this] {
                                                 // Both callbacks look up manager when they are
                                                 // called, not when the service is built, since it is
                                                 // still null at that point. A search needs a manager
                                                 // in place.
                                                 return std::vector<VelmoraItem>(manager->clipboardItems().begin(),
                                                                                 manager->clipboardItems().end());
                                             },
                                             [this] {
                                                 std::unordered_set<std::string> ids;
                                                 for (const auto& item : manager->clipboardItems()) ids.insert(item.id);
                                                 return ids;
                                             }},
                                            embedder,
                                            encryption,
                                            cache,
                                            std::nullopt,
                                            main,
                                            background,
                                            main,
                                            clock,
                                            center});
    ModernAISearchManager searchManager{indexService, searchService, embedder, main, background};
    SearchManagerIndex realIndex{searchManager};
};

// Inserts two clips with different words so that each search has one clip to find and one to leave
// out.
TEST_F(RealSearchIndexTest, InsertedClipsAreFoundAndDeletedOnesAreForgotten) {
    manager->insertIntoHistory(textClip("invoice", "quarterly invoice for the harbour office", 10));
    manager->insertIntoHistory(textClip("recipe", "lemon cake with poppy seeds", 20));
    runAll();
    EXPECT_EQ(indexService->indexedItemCount.get(), 2);
    EXPECT_EQ(found("invoice"), std::vector<std::string>{"invoice"});

    // A copy, because the deletion takes the clip out of the very list this would otherwise refer
    // to. The dereference relies on the clip having been inserted above.
    const VelmoraItem invoice = *std::find_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                              [](const VelmoraItem& item) { return item.id == "invoice"; });
    EXPECT_EQ(await(parts->removal().deleteClip(invoice)), HistoryClipDeletion::Result::deleted);
    runAll();
    // Checks the index itself as well as the search: an empty search alone could come from the
    // clip missing in the manager's list while its entry stayed in the index.
    EXPECT_FALSE(indexService->getMetadata("invoice"));
    EXPECT_TRUE(indexService->getMetadata("recipe"));
    EXPECT_TRUE(found("invoice").empty());
    // The other clip is still found, so the deletion took out one entry and not the whole index.
    EXPECT_EQ(found("poppy"), std::vector<std::string>{"recipe"});
}

} // namespace
} // namespace velmora
