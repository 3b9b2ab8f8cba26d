#pragma once

#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "support/LogCapture.hpp"
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testing {

// The history as a list in memory, recording every write the coordinator asks for.
class FakeCategoryHistory final : public CategoryHistoryOwner {
public:
    std::vector<VelmoraItem> items;
    // Headers of clips that are not loaded; a clip in here is not found by find() or loadedItem().
    std::vector<ClipboardHistoryMetadata> rows;
    std::vector<std::string> upserts;
    std::vector<std::string> rowUpserts;
    // Pairs of clip id and new label, where an empty label stands for removal.
    std::vector<std::pair<std::string, std::optional<std::string>>> payloadRewrites;
    int saves = 0;
    int snippetRecounts = 0;
    int revisionBumps = 0;
    bool payloadRewriteFails = false;

    // Gives a pointer into the list for editing a clip in place, or null for an unknown id. Adding
    // or clearing items makes an earlier pointer invalid.
    VelmoraItem* find(const std::string& id) {
        auto found = std::find_if(items.begin(), items.end(), [&](const VelmoraItem& item) { return item.id == id; });
        return found == items.end() ? nullptr : &*found;
    }
    // An empty result can mean no such clip, no metadata or no category, so use find() where the
    // difference matters.
    std::optional<std::string> metadataCategory(const std::string& id) {
        const VelmoraItem* item = find(id);
        return item && item->metadata ? item->metadata->category : std::nullopt;
    }

    // Hands out a copy, so later edits to items don't reach a snapshot already taken.
    std::shared_ptr<const std::vector<VelmoraItem>> loadedItems() const override {
        return std::make_shared<const std::vector<VelmoraItem>>(items);
    }
    std::optional<VelmoraItem> loadedItem(const std::string& id) const override {
        for (const VelmoraItem& item : items) {
            if (item.id == id) return item;
        }
        return std::nullopt;
    }
    // An unknown id is ignored, as when a clip is deleted while its label is being computed.
    void setLoadedMetadata(const std::string& id, const ClipboardMetadata& metadata) override {
        if (VelmoraItem* item = find(id)) item->metadata = metadata;
    }
    void setLoadedContentRuleCategory(const std::string& id, std::optional<std::string> label) override {
        if (VelmoraItem* item = find(id)) item->contentRuleCategory = std::move(label);
    }
    void refreshSnippetCount() override { ++snippetRecounts; }
    void bumpSyncRevision(const std::string& id) override {
        // A missing revision counts as 1, so the first bump gives 2. The counter below rises even
        // if the clip isn't found, which exposes a stray call.
        if (VelmoraItem* item = find(id)) item->syncRevision = item->syncRevision.value_or(1) + 1;
        ++revisionBumps;
    }
    void recordHistoryStoreUpsert(const VelmoraItem& item) override { upserts.push_back(item.id); }
    void saveClipboardHistoryAsync() override { ++saves; }
    std::vector<ClipboardHistoryMetadata> unloadedHistoryRows() const override { return rows; }
    void setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> replacement) override {
        rows = std::move(replacement);
    }
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) override { rowUpserts.push_back(row.id); }
    // Records the attempt before it may throw, so a failed rewrite is listed as well. The
    // arguments are taken by value because a coroutine can outlive the caller's strings.
    Task<void> rewriteContentRuleCategory(std::string id, std::optional<std::string> label) override {
        payloadRewrites.emplace_back(id, label);
        if (payloadRewriteFails) throw std::runtime_error("payload file is read-only");
        co_return;
    }
};

class FakeMetadataTable final : public CategoryMetadataTable {
public:
    std::map<std::string, ClipboardMetadata> entries;
    std::optional<ClipboardMetadata> retrieveClipboardMetadata(const std::string& id) override {
        auto found = entries.find(id);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    // Replaces the whole entry, so fields the caller didn't carry over are lost.
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) override {
        entries.insert_or_assign(id, metadata);
    }
};

// The checksum "sum" and the access count 2 tell this metadata apart from an entry made afresh.
// Leaving out sensitive means the clip has not been judged yet, which is different from false.
inline ClipboardMetadata coordinatorMetadata(const std::string& id, std::optional<std::string> category,
                                             std::optional<bool> sensitive = std::nullopt) {
    return ClipboardMetadata(id, "text", Date::fromTimeIntervalSince1970(1'000), 10, "sum", 2, std::nullopt,
                             std::nullopt, std::nullopt, std::move(category), std::nullopt, sensitive, std::nullopt);
}

inline VelmoraItem textClip(const std::string& id, const std::string& content) {
    VelmoraItem item;
    item.id = id;
    item.content = content;
    // At most 40 bytes, so for the 53-character sentences in the tests the preview is shorter than
    // the content, and code that labels from the wrong one can be told apart.
    item.preview.text = content.substr(0, 40);
    item.preview.type = ClipboardContentType::text;
    item.contentTypes = ClipboardContentTypeSet{ClipboardContentType::text};
    item.timestamp = Date::fromTimeIntervalSince1970(2'000);
    item.size = static_cast<std::int64_t>(content.size());
    return item;
}

inline ClipboardHistoryMetadata historyRow(const std::string& id, std::optional<std::string> category) {
    return ClipboardHistoryMetadata(id, {ClipboardContentType::text}, Date::fromTimeIntervalSince1970(500), 10, 0,
                                    std::nullopt, "sum", false, std::nullopt, std::string("row"), std::move(category),
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt);
}

// A coordinator over a real sealed category store, a categorizer whose label
// requests are answered from `answers` after `labelDelay`, and a fake history.
class CoordinatorFixture : public ::testing::Test {
public:
    CoordinatorFixture() {
        ClipCategorizerInference inference;
        // A plain lambda that calls a static coroutine: the fixture pointer and the text become
        // parameters kept in the coroutine's own frame, so nothing depends on the lambda's
        // captures after a wait.
        inference.labelInference = [this](std::string text, std::vector<std::string>) {
            return answer(this, std::move(text));
        };
        inference.nameInference = [this](std::string joined) { return proposeName(this, std::move(joined)); };
        // The model is unavailable, so labels and names come from the two functions set above.
        categorizer = std::make_unique<ClipCategorizer>(queue, *defaults, genre, ClipCategorizerModel::unavailable(),
                                                        std::move(inference));
        changeObservation =
            center.addObserver(CategoryStore::categoriesDidChange, [this](const Notification&) { ++changes; });
        coordinator = std::make_unique<CategoryOrganizationCoordinator>(CategoryOrganizationCoordinator::Dependencies{
            .main = queue,
            .defaults = *defaults,
            .categoryStore = *store,
            .categorizer = *categorizer,
            .notificationCenter = center,
            .metadataTable = table,
            .clock = bench.clock,
            .background = nullptr,
            .embedder = &embedder,
            .migrateLegacyCategories = [this] { ++migrations; },
        });
        // Without this the coordinator has no clips to work on; tests detach it again by attaching
        // an empty owner.
        coordinator->attachHistoryOwner(history);
    }

    static Task<std::optional<std::string>> answer(CoordinatorFixture* self, std::string text) {
        // Counted before the delay, so requests still waiting are included.
        ++self->labelRequests;
        co_await sleepFor(self->queue, self->labelDelay);
        // Read after the delay, in list order: the first needle found in the text decides, and
        // defaultAnswer covers the rest.
        for (const auto& [needle, label] : self->answers) {
            if (text.find(needle) != std::string::npos) co_return label;
        }
        co_return self->defaultAnswer;
    }

    static Task<std::optional<std::string>> proposeName(CoordinatorFixture* self, std::string joined) {
        self->namedSnippets = std::move(joined);
        co_await sleepFor(self->queue, self->labelDelay);
        // Runs once the delay is over and just before the name is returned, so a test can change
        // state while a discovery pass is waiting for it.
        if (self->whileNaming) self->whileNaming();
        co_return self->proposedName;
    }

    // Texts about rivers, soup and the rest point three different ways.
    static std::optional<std::vector<double>> themeVector(const std::string& text) {
        // The vectors are at right angles, so texts on one theme match fully (1) and texts on
        // different themes not at all (0). A text with both words counts as river.
        if (text.find("river") != std::string::npos) return std::vector<double>{1, 0, 0};
        if (text.find("soup") != std::string::npos) return std::vector<double>{0, 1, 0};
        return std::vector<double>{0, 0, 1};
    }

    // Runs the task until nothing is ready, which usually leaves it waiting in a delay, so the
    // handle may not be done yet. Dropping the handle doesn't stop the task.
    template <typename T>
    JoinHandle<T> start(Task<T> task) {
        auto handle = spawn(queue, std::move(task));
        queue.runUntilIdle();
        return handle;
    }
    // The first drain lets queued work reach its delay, the advance ends that delay, and the
    // second drain runs what follows. Work that then asks again needs another call.
    void finish() {
        queue.runUntilIdle();
        queue.advance(labelDelay);
        queue.runUntilIdle();
    }
    void setCategories(std::vector<std::string> categories) {
        // ASSERT_TRUE leaves just this helper, so the test itself goes on after a failure.
        ASSERT_TRUE(store->setCategories(std::move(categories)));
    }

    // The order matters: the store and the notification center come from the bench, and the
    // coordinator follows the objects it refers to, so it is destroyed before them.
    CategoryStoreBench bench;
    NotificationCenter& center = bench.center;
    std::unique_ptr<CategoryStore> store = bench.makeStore();
    ManualExecutor queue;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ClipGenreModel genre{queue};
    SemanticEmbedder embedder{themeVector, 3, queue};
    std::unique_ptr<ClipCategorizer> categorizer;
    FakeMetadataTable table;
    std::shared_ptr<FakeCategoryHistory> history = std::make_shared<FakeCategoryHistory>();
    std::unique_ptr<CategoryOrganizationCoordinator> coordinator;

    // Manual time, so a test doesn't really wait. finish() advances by the same amount, which
    // keeps one call equal to one round of answers.
    std::chrono::nanoseconds labelDelay = std::chrono::seconds(10);
    std::vector<std::pair<std::string, std::string>> answers;
    std::optional<std::string> defaultAnswer = std::string("Notes");
    std::optional<std::string> proposedName = std::string("Walks");
    std::string namedSnippets;
    std::function<void()> whileNaming;
    int labelRequests = 0;
    int changes = 0;
    int migrations = 0;
    ObservationToken changeObservation;
};

} // namespace velmora::testing
