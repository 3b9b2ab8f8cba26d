#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/search/ContentMetadata.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "app/search/SemanticSearchIndex.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// Keeps, in memory only, a ContentMetadata record and a sentence vector for
// every indexed clip, and finds the clips nearest to a query vector. Bound to
// the main executor: state is read and written only there; the analysis of a
// clip and its vector are computed on the background executor.
//
// Every write is guarded by the caller's `stillWanted` test (run on the main
// executor): a clip removed from the history while it was being indexed
// leaves nothing behind. Locking the vault does not touch this index; erasing
// all user data clears it.
//
// Create it with std::make_shared: background steps hold the service weakly.
class SearchIndexService : public std::enable_shared_from_this<SearchIndexService> {
public:
    using StillWanted = std::function<bool()>;
    struct SimilarItem {
        std::string itemId;
        float similarity = 0;
    };
    static constexpr std::size_t summaryThreshold = 500;

    SearchIndexService(SemanticEmbedder& embedder, Executor& main, Executor& background);

    Published<bool> isIndexing{false};
    Published<std::int64_t> indexedItemCount{0};
    ChangeAnnouncer& objectWillChange() { return changes_; }

    // Analyses the clip and stores its metadata and vector.
    Task<void> indexItem(VelmoraItem item, StillWanted stillWanted);
    // Stores the text recognised in an image clip and a vector made from it.
    Task<void> indexOCRText(std::string text, std::string itemId, StillWanted stillWanted);
    Task<void> removeFromIndex(std::string itemId);
    // Forgets everything (erasure of all user data).
    Task<void> clearIndex();
    // The clips whose vectors are most similar to `query`, best first.
    Task<std::vector<SimilarItem>> findSimilarItems(std::vector<float> query, std::size_t limit);

    // Main thread only.
    std::optional<ContentMetadata> getMetadata(const std::string& itemId) const;
    const std::unordered_map<std::string, ContentMetadata>& contentMetadata() const { return contentMetadata_; }
    std::optional<std::vector<float>> embedding(const std::string& itemId) const;

    // The counting analysis of a clip's preview text: words, characters and an
    // empty summary for texts over 500 characters.
    static ContentMetadata analyze(const VelmoraItem& item);

private:
    void setCount();
    // Stores the clip's vector in the semantic index, replacing any.
    void storeEmbedding(const std::string& itemId, std::vector<float> vector);

    const Logger logger_{"SearchIndex"};
    SemanticEmbedder& embedder_;
    Executor& main_;
    Executor& background_;
    const std::int64_t embeddingDimension_;
    ChangeAnnouncer changes_;
    std::unordered_map<std::string, ContentMetadata> contentMetadata_;
    // The vectors the semantic index does not take (not of its length), by clip id.
    std::unordered_map<std::string, std::vector<float>> oddEmbeddings_;
    std::shared_ptr<SemanticSearchIndex> semanticIndex_;
};

} // namespace velmora
