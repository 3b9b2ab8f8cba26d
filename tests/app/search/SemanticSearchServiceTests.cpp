/*
 * Drives SemanticSearchService through whole searches: ranking clips, publishing hits, caching the
 * list and saving the query to an encrypted history file. Work is queued on two hand-run
 * executors, so a test can stop a search halfway and remove a clip or lock the vault before
 * letting it finish. The usual order is spawn, runAll, then read the handle. Other tests build a
 * second service on the same file to see what was really stored.
 */
#include "SearchTestSupport.hpp"

#include "support/TemporaryFolder.hpp"

#include "app/crypto/CryptoTestSupport.hpp"
#include "app/search/JsonRecordList.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/SearchEnvelopeLabels.hpp"
#include "app/search/SemanticSearchService.hpp"
#include "platform/foundation/Files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace {

using Service = SemanticSearchService;

// Members are built in the order declared, and later ones use earlier ones: the background
// executor and the cache share the main executor's clock. The service comes last, so it is
// destroyed before the objects it was given.
class SemanticSearchServiceTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ManualExecutor main;
    ManualExecutor background{main.clock()};
    ManualClock& clock = main.clock();
    FakeKeyProvider keys;
    EncryptionManager encryption{keys};
    CacheManager cache{clock, std::nullopt};
    SemanticEmbedder embedder{letterCountModel(), 3, background};
    std::shared_ptr<SearchIndexService> index = std::make_shared<SearchIndexService>(embedder, main, background);
    NotificationCenter center;
    std::vector<VelmoraItem> items = {makeClip("1", "meeting notes"), makeClip("2", "grocery list"),
                                      makeClip("3", "notes from class")};
    // Ids that still exist, held apart from the clips above so that a test can make the two
    // disagree: a clip already read by a search may be gone by the time it ends.
    std::unordered_set<std::string> known = {"1", "2", "3"};
    std::filesystem::path historyFile = folder / "search_history.encrypted";
    std::unique_ptr<Service> service;

    void SetUp() override {
        // The key must be in place before the service is made, because tests read the loaded
        // history straight after makeService().
        keys.active = SymmetricKey(hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
        service = makeService();
    }

    // A second call acts like a restart: the new service starts from the history file. It shares
    // the index, cache and notification center with the first.
    std::unique_ptr<Service> makeService() {
        return std::make_unique<Service>(Service::Dependencies{
            index,
            {[this] { return items; }, [this] { return known; }},
            embedder,
            encryption,
            cache,
            historyFile,
            main,
            background,
            main,
            clock,
            center,
        });
    }

    void runAll() {
        // The sum runs both executors in each round; with || the background would be skipped
        // whenever main had work. Work on one side can queue work on the other, so this ends only
        // after a round in which neither did anything.
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
    }

    std::vector<std::string> search(const std::string& query, std::optional<std::int64_t> limit = std::nullopt) {
        SearchFilters filters;
        auto handle = spawn(main, service->search(query, filters, limit));
        runAll();
        std::vector<std::string> ids;
        for (const auto& hit : handle.result()) ids.push_back(hit.item.id);
        return ids;
    }

    std::vector<std::string> publishedIDs() const {
        std::vector<std::string> ids;
        for (const auto& hit : service->searchResults.get().hits) ids.push_back(hit.item.id);
        return ids;
    }

    // Opens the file without the service, so the tests see what is on disk and not what the
    // service remembers. It also checks that the envelope carries the history label.
    std::vector<std::string> queriesInFile() {
        const Bytes bytes = Files::readFile(historyFile, 1 << 20);
        const EncryptedData envelope = EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        EXPECT_EQ(envelope.associatedData, EnvelopeLabels::copy(SearchEnvelopeLabels::searchHistoryLabel));
        const Bytes opened = encryption.decrypt(envelope);
        std::vector<std::string> queries;
        for (const auto& entry : JsonRecordList::decode<SearchHistoryEntry>(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()))) {
            queries.push_back(entry.query);
        }
        return queries;
    }
};

TEST_F(SemanticSearchServiceTest, BlankQueryChangesNothing) {
    // Whitespace counts as blank, so no history entry is made and no file is created.
    EXPECT_TRUE(search(" \n\t ").empty());
    EXPECT_FALSE(service->isSearching.get());
    EXPECT_TRUE(service->searchHistory().empty());
    EXPECT_FALSE(std::filesystem::exists(historyFile));
}

TEST_F(SemanticSearchServiceTest, SearchesRankPublishRecordAndCache) {
    // Equal keyword scores and times: the history's order decides.
    EXPECT_EQ(search("notes"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(publishedIDs(), (std::vector<std::string>{"1", "3"}));
    EXPECT_FALSE(service->isSearching.get());
    EXPECT_EQ(service->searchHistory().size(), 1u);

    items.clear(); // a cached answer does not look at the clips again
    EXPECT_EQ(search("notes"), (std::vector<std::string>{"1", "3"}));
    // An answer from the cache does not add a history entry.
    EXPECT_EQ(service->searchHistory().size(), 1u);

    EXPECT_TRUE(search("notes ").empty()); // another key: searched afresh
    EXPECT_EQ(queriesInFile(), (std::vector<std::string>{"notes", "notes "}));
    // Query, filter key and limit are joined by underscores. The filter key is empty here, hence
    // two in a row; 200 is the limit used when none is given.
    EXPECT_EQ(Service::cacheKey("notes", "", 200), "search_notes__200");
}

TEST_F(SemanticSearchServiceTest, LimitsBoundHitsAndSimilarCandidates) {
    for (int i = 0; i < 250; ++i) items.push_back(makeClip("n" + std::to_string(i), "abc notes"));
    EXPECT_EQ(search("notes").size(), 200u);
    // The 250 new clips plus "1" and "3" make 252 matches, so 300 returns them all while the
    // default stops at 200. A limit of 0 means no hits, not no limit.
    EXPECT_EQ(search("notes", 300).size(), 252u);
    EXPECT_TRUE(search("notes", 0).empty());
}

TEST_F(SemanticSearchServiceTest, InvalidationRemovesOneClipOrEverything) {
    search("notes");
    syncWait(cache.getCachedSearchResults("x")); // the cache works without the service
    auto removing = spawn(main, service->invalidateCachedResults(std::string("3")));
    runAll();
    EXPECT_EQ(publishedIDs(), (std::vector<std::string>{"1"}));
    // Removing one clip keeps the other published hit but drops the cached list as a whole.
    EXPECT_EQ(cache.trackedKeyCount(), 0u);
    auto clearing = spawn(main, service->invalidateCachedResults(std::nullopt));
    runAll();
    EXPECT_TRUE(publishedIDs().empty());
}

TEST_F(SemanticSearchServiceTest, AClipRemovedDuringASearchIsNotPublished) {
    SearchFilters filters;
    auto handle = spawn(main, service->search("notes", filters, std::nullopt));
    main.runUntilIdle(); // the search now waits for the background
    ASSERT_FALSE(handle.isDone());
    // The clip stays in items, which the search may already have read. That it is gone shows only
    // in known and in the invalidation queued behind the running search.
    known.erase("3");
    auto invalidating = spawn(main, service->invalidateCachedResults(std::string("3")));
    runAll();
    ASSERT_TRUE(handle.isDone());
    std::vector<std::string> ids;
    for (const auto& hit : handle.result()) ids.push_back(hit.item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1"}));
    EXPECT_EQ(publishedIDs(), (std::vector<std::string>{"1"}));
    // Nothing is cached either, so the next "notes" search starts afresh.
    EXPECT_EQ(cache.trackedKeyCount(), 0u);
}

TEST_F(SemanticSearchServiceTest, VaultLockDropsHitsAndCachedLists) {
    search("notes");
    center.post(std::string(ScaleEnvelopeProbe::vaultDidLockNotification));
    // Checked without running the executors: the hits have to be gone by the time post() returns,
    // not at some later turn.
    EXPECT_TRUE(publishedIDs().empty());
    EXPECT_EQ(cache.trackedKeyCount(), 0u);
    EXPECT_FALSE(syncWait(cache.getCachedSearchResults(Service::cacheKey("notes", "", 200))));

    // A search still running when the vault locks publishes and caches nothing.
    SearchFilters filters;
    // A query not used before, so the cache cannot answer it and the search really is waiting when
    // the lock arrives.
    auto handle = spawn(main, service->search("class", filters, std::nullopt));
    main.runUntilIdle();
    center.post(std::string(ScaleEnvelopeProbe::vaultDidLockNotification));
    runAll();
    ASSERT_TRUE(handle.isDone());
    EXPECT_TRUE(handle.result().empty());
    EXPECT_TRUE(publishedIDs().empty());
    EXPECT_EQ(cache.trackedKeyCount(), 0u);
}

TEST_F(SemanticSearchServiceTest, QueryTextIsNeverLogged) {
    LogCapture log;
    search("zebra-crossing-password");
    // The repeat is answered from the cache, which puts that path under the same logging check.
    search("zebra-crossing-password");
    keys.active.reset(); // saving now fails and is logged
    // A changed query misses the cache and so reaches the failing save.
    search("zebra-crossing-password 2");
    runAll();
    EXPECT_EQ(log.count(LogLevel::error, "Failed to save search history"), 1);
    for (const auto& line : log.lines()) EXPECT_EQ(line.message.find("zebra"), std::string::npos) << line.message;
}

TEST_F(SemanticSearchServiceTest, HistoryIsSealedCappedReloadedAndCleared) {
    // Queries 0 to 11 and the repeat below make 13 entries. The last ten are 3 to 11 and 11 again;
    // with the duplicate merged, nine remain, newest first.
    for (int i = 0; i < 12; ++i) search("query " + std::to_string(i));
    search("query 11", 5); // another limit, so not answered from the cache
    const auto recent = service->recentSearches.get();
    ASSERT_EQ(recent.size(), 9u); // the last ten entries hold "query 11" twice
    EXPECT_EQ(recent.front(), "query 11");
    EXPECT_EQ(recent.back(), "query 3");

    auto reloaded = makeService();
    // The file keeps the repeated query; duplicates are merged only in the recent list.
    EXPECT_EQ(reloaded->searchHistory().size(), 13u);
    EXPECT_EQ(reloaded->recentSearches.get(), recent);

    // 13 + 100 entries go past the cap, so the oldest are dropped and the newest stays at the end.
    for (int i = 0; i < 100; ++i) search("more " + std::to_string(i));
    const auto queries = queriesInFile();
    EXPECT_EQ(queries.size(), Service::maxSearchHistoryEntries);
    EXPECT_EQ(queries.back(), "more 99");

    auto clearing = spawn(main, service->clearSearchHistory());
    runAll();
    EXPECT_TRUE(service->searchHistory().empty());
    EXPECT_TRUE(service->recentSearches.get().empty());
    EXPECT_FALSE(std::filesystem::exists(historyFile));
    // A new service confirms that clearing reached the disk and not just the memory of the first
    // one.
    EXPECT_TRUE(makeService()->searchHistory().empty());
}

TEST_F(SemanticSearchServiceTest, OnlyLabelledEnvelopesLoad) {
    // Sealed elsewhere (Python cryptography) over "VE02" + "velmora.search.history.v1"
    // with the key 00..1f, salt a5 x 32 and nonce 00..0b: pins the label.
    const std::string pinned = R"({"ciphertext":"xQKJYZxHNis3xrtiqSdqpOK+Zhcdk2hV8sWVtgat6fRc4ip1",)"
                               R"("nonce":"AAECAwQFBgcICQoL","tag":"UEjX5zFUBdQDie1/VwcEKg==",)"
                               R"("salt":"paWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaU=","timestamp":0,)"
                               R"("associatedData":"dmVsbW9yYS5zZWFyY2guaGlzdG9yeS52MQ==",)"
                               R"("metadata":{"algorithm":"AES-256-GCM","keyId":"test-v1","nonce":"AAECAwQFBgcICQoL",)"
                               R"("authTag":"UEjX5zFUBdQDie1/VwcEKg==","version":2,"creationDate":0}})";
    EXPECT_EQ(SearchEnvelopeLabels::searchHistoryLabel, "velmora.search.history.v1");
    // Written directly, so loading is tested against an envelope that this code did not produce
    // itself.
    Files::atomicWrite(historyFile, pinned);
    auto loaded = makeService();
    ASSERT_EQ(loaded->searchHistory().size(), 1u);
    EXPECT_EQ(loaded->searchHistory()[0].query, "invoice");
    EXPECT_EQ(loaded->searchHistory()[0].timestamp, Date(10));

    // The same list sealed without the label (or under another) is refused.
    LogCapture log;
    const std::string list = R"([{"query":"invoice","timestamp":10}])";
    // Both envelopes are sealed with the active key, so the label alone sets them apart from a
    // valid history. Each refusal leaves the history empty and logs one error.
    for (const std::optional<Bytes>& label : {std::optional<Bytes>(), std::optional<Bytes>(bytesOf("velmora.history.meta.v1"))}) {
        const EncryptedData other = encryption.encrypt(bytesOf(list), label);
        Files::atomicWrite(historyFile, other.encode());
        EXPECT_TRUE(makeService()->searchHistory().empty());
    }
    EXPECT_EQ(log.count(LogLevel::error, "Failed to load search history"), 2);

    // Valid JSON of the wrong shape: making the service must not throw, and the history starts
    // empty.
    Files::atomicWrite(historyFile, std::string("\"not an envelope\""));
    EXPECT_TRUE(makeService()->searchHistory().empty());
}

TEST_F(SemanticSearchServiceTest, NoHistoryFileIsAnEmptyHistoryAndOneThatCannotBeReadIsReported) {
    {
        LogCapture log;
        // No file is the normal state on first use, so it must not be logged as an error.
        ASSERT_FALSE(std::filesystem::exists(historyFile));
        EXPECT_TRUE(makeService()->searchHistory().empty());
        EXPECT_EQ(log.count(LogLevel::error, ""), 0);
    }
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    // The link points to nothing, and std::filesystem::exists follows links, so a check built on
    // it would take this for a missing file and report nothing. The last file is one byte over the
    // limit.
    const Case cases[] = {
        {"a folder in its place", [&] { std::filesystem::create_directory(historyFile); }},
        {"a link in its place", [&] { std::filesystem::create_symlink(folder / "elsewhere", historyFile); }},
        {"larger than a history can be",
         [&] { Files::atomicWrite(historyFile, std::string(Service::maxSearchHistoryFileBytes + 1, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind, folder, link or file. On a link, remove_all
        // deletes the link itself and not its target.
        std::filesystem::remove_all(historyFile);
        c.place();
        LogCapture log;
        EXPECT_TRUE(makeService()->searchHistory().empty());
        EXPECT_EQ(log.count(LogLevel::error, "The search history could not be read"), 1);
    }
}

TEST_F(SemanticSearchServiceTest, ManagerForwardsChangesAndErasesEverything) {
    // The manager takes over the fixture's service, so service is null from here on and the
    // helpers that use it, such as search(), cannot be called.
    ModernAISearchManager manager(index, std::shared_ptr<Service>(std::move(service)), embedder, main, background);
    int announcements = 0;
    auto token = manager.objectWillChange().observe([&] { ++announcements; });

    VelmoraItem clip = makeClip("1", "meeting notes");
    auto indexing = spawn(main, index->indexItem(clip, [] { return true; }));
    runAll();
    EXPECT_GT(announcements, 0);
    EXPECT_EQ(index->indexedItemCount.get(), 1);

    SearchFilters filters;
    auto searching = spawn(main, manager.searchWithFilters("notes", filters));
    runAll();
    // Clips "1" and "3" both match, though only "1" was indexed.
    EXPECT_EQ(searching.result().size(), 2u);

    manager.indexOCRText("abc", "2", [] { return true; });
    EXPECT_FALSE(index->getMetadata("2")); // started, not done
    runAll();
    // OCR text creates metadata even for a clip that was not indexed before.
    EXPECT_TRUE(index->getMetadata("2")->hasOCRData);

    // Clearing through the manager has to reach the index, the published hits, the history in
    // memory and its file; each is checked below.
    auto erasing = spawn(main, manager.clearIndex());
    runAll();
    EXPECT_EQ(index->indexedItemCount.get(), 0);
    EXPECT_FALSE(index->getMetadata("1"));
    EXPECT_TRUE(manager.searchService()->searchResults.get().hits.empty());
    EXPECT_TRUE(manager.searchService()->searchHistory().empty());
    EXPECT_FALSE(std::filesystem::exists(historyFile));
}

} // namespace
} // namespace velmora::testing
