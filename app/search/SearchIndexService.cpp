/*
 * Keeps a metadata record and an embedding vector per clip, and finds clips similar to a query
 * vector. The tasks move to the main executor before touching the maps or the index pointer, and
 * send text analysis, embedding and similarity search to the background executor. After each such
 * wait the indexing tasks lock a weak reference again and ask stillWanted before storing, since
 * the service may be gone or the clip unwanted by then.
 */
#include "app/search/SearchIndexService.hpp"

#include "app/search/RunOn.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

// The embedder and both executors are held by reference and must outlive the service and its
// running tasks. The index is created from embeddingDimension_, so that member has to be declared
// before semanticIndex_.
SearchIndexService::SearchIndexService(SemanticEmbedder& embedder, Executor& main, Executor& background)
    : embedder_(embedder), main_(main), background_(background), embeddingDimension_(embedder.dimension()),
      semanticIndex_(std::make_shared<SemanticSearchIndex>(embeddingDimension_)) {}

// Counts metadata records, not vectors. Callers change the map first and then call this.
void SearchIndexService::setCount() {
    changes_.announce();
    indexedItemCount.set(static_cast<std::int64_t>(contentMetadata_.size()));
}

ContentMetadata SearchIndexService::analyze(const VelmoraItem& item) {
    const std::string& text = item.preview.text;
    ContentMetadata metadata = ContentMetadata::empty(item.id);
    std::int64_t words = 0;
    bool inWord = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = Text::nextCodePoint(text, offset);
        const bool separator = Text::isSpaceOrNewline(c);
        // A word is counted at its first character after a separator or the start, so runs of
        // spaces add nothing: "a  b" followed by a newline counts 2.
        if (!separator && !inWord) ++words;
        inWord = !separator;
    }
    metadata.wordCount = words;
    metadata.characterCount = static_cast<std::int64_t>(SearchText::characterCount(text));
    if (metadata.characterCount > static_cast<std::int64_t>(summaryThreshold)) metadata.summary = "";
    return metadata;
}

Task<void> SearchIndexService::indexItem(VelmoraItem item, StillWanted stillWanted) {
    const Signposts::ScopedInterval signpost(Signposts::search(), "search.index_item");
    co_await resumeOn(main_);
    std::weak_ptr<SearchIndexService> weak = weak_from_this();
    // Tasks are made in statements of their own: no temporary lives across a suspension.
    auto analyzing = runOn(background_, [weak, item]() -> std::optional<ContentMetadata> {
        // The locked reference is released at once, so the analysis itself does not keep the
        // service alive.
        if (!weak.lock()) return std::nullopt;
        return analyze(item);
    });
    std::optional<ContentMetadata> analysis = co_await std::move(analyzing);
    auto self = weak.lock();
    if (!self || !analysis) co_return;

    if (stillWanted()) {
        ContentMetadata record = std::move(*analysis);
        // A fresh analysis carries no recognised text. If indexOCRText has already stored some for
        // this clip, it is copied over here, or replacing the record would lose it.
        if (auto found = contentMetadata_.find(item.id); found != contentMetadata_.end() && found->second.hasOCRData) {
            record.ocrText = found->second.ocrText;
            record.hasOCRData = true;
        }
        changes_.announce();
        contentMetadata_[item.id] = std::move(record);
        setCount();
    }

    // Labels are embedded together with the preview: "receipt" with the labels "paper", "" and
    // "table" becomes "receipt paper table". With an empty preview there is no leading space.
    std::string text = item.preview.text;
    for (const std::string& label : item.imageLabels) {
        if (label.empty()) continue;
        if (!text.empty()) text += ' ';
        text += label;
    }
    SemanticEmbedder* embedder = &embedder_;
    // Gives up the strong reference so that the wait for the embedding does not extend the
    // service's life.
    self.reset();
    auto embedding =
        runOn(background_, [weak, embedder, text = std::move(text)]() -> std::optional<std::vector<float>> {
            if (!weak.lock()) return std::nullopt;
            return embedder->embed(text);
        });
    std::optional<std::vector<float>> vector = co_await std::move(embedding);
    self = weak.lock();
    if (!self) co_return;
    // Asked a second time because the answer can change while the text is being embedded. Without
    // a vector, the metadata stored above stays and any earlier vector is left alone.
    if (vector && stillWanted()) {
        auto found = contentMetadata_.find(item.id);
        // A vector made from recognised text wins over one made from the preview alone. Once the
        // clip has image labels, the vector of preview and labels replaces it.
        const bool keepsRecognisedTextVector =
            found != contentMetadata_.end() && found->second.hasOCRData && item.imageLabels.empty();
        if (!keepsRecognisedTextVector) {
            storeEmbedding(item.id, std::move(*vector));
        }
    }
    logger_.debug("Indexed item: {}", {priv(item.id)});
}

Task<void> SearchIndexService::indexOCRText(std::string text, std::string itemId, StillWanted stillWanted) {
    co_await resumeOn(main_);
    std::weak_ptr<SearchIndexService> weak = weak_from_this();
    SemanticEmbedder* embedder = &embedder_;
    auto embedding = runOn(background_, [weak, embedder, text]() -> std::optional<std::vector<float>> {
        if (!weak.lock()) return std::nullopt;
        return embedder->embed(text);
    });
    std::optional<std::vector<float>> vector = co_await std::move(embedding);
    auto self = weak.lock();
    if (!self) co_return;
    if (stillWanted()) {
        if (vector) {
            storeEmbedding(itemId, std::move(*vector));
        }
        // Starts from the existing record to keep its word and character counts. If indexItem has
        // not stored one yet, an empty record holds the recognised text until it does.
        ContentMetadata record =
            contentMetadata_.contains(itemId) ? contentMetadata_.at(itemId) : ContentMetadata::empty(itemId);
        record.ocrText = text;
        record.hasOCRData = true;
        changes_.announce();
        contentMetadata_[itemId] = std::move(record);
        setCount();
    }
    logger_.debug("Indexed OCR text for item: {}", {priv(itemId)});
}

Task<void> SearchIndexService::removeFromIndex(std::string itemId) {
    co_await resumeOn(main_);
    changes_.announce();
    // A clip's data lies in three places, and all must be emptied, or embedding() could still
    // return a vector for a removed clip.
    contentMetadata_.erase(itemId);
    oddEmbeddings_.erase(itemId);
    if (semanticIndex_) semanticIndex_->removeItem(itemId);
    setCount();
    logger_.debug("Removed item from index: {}", {priv(itemId)});
}

Task<void> SearchIndexService::clearIndex() {
    co_await resumeOn(main_);
    changes_.announce();
    isIndexing.set(true);
    contentMetadata_.clear();
    oddEmbeddings_.clear();
    // A new index replaces the old one instead of being emptied in place, so a search already
    // running finishes on the index it holds.
    semanticIndex_ = std::make_shared<SemanticSearchIndex>(embeddingDimension_);
    setCount();
    logger_.info("Index cleared");
    changes_.announce();
    isIndexing.set(false);
}

Task<std::vector<SearchIndexService::SimilarItem>> SearchIndexService::findSimilarItems(std::vector<float> query,
                                                                                        std::size_t limit) {
    co_await resumeOn(main_);
    // This shared copy keeps the index alive through the background search. If clearIndex runs
    // meanwhile, the matches still come from the old index.
    std::shared_ptr<SemanticSearchIndex> index = semanticIndex_;
    if (!index) co_return std::vector<SimilarItem>{};
    auto searching =
        runOn(background_, [index, query = std::move(query), limit] { return index->search(query, limit); });
    auto matches = co_await std::move(searching);
    std::vector<SimilarItem> similar;
    similar.reserve(matches.size());
    for (auto& [id, similarity] : matches) similar.push_back({std::move(id), similarity});
    co_return similar;
}

std::optional<ContentMetadata> SearchIndexService::getMetadata(const std::string& itemId) const {
    auto found = contentMetadata_.find(itemId);
    if (found == contentMetadata_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<float>> SearchIndexService::embedding(const std::string& itemId) const {
    // Looked up first because vectors of another length are kept only here.
    if (auto found = oddEmbeddings_.find(itemId); found != oddEmbeddings_.end()) return found->second;
    if (!semanticIndex_) return std::nullopt;
    return semanticIndex_->vectorOf(itemId);
}

void SearchIndexService::storeEmbedding(const std::string& itemId, std::vector<float> vector) {
    // The semantic index keeps the vectors of its length: one copy of each.
    // It drops any other, which is then kept here for embedding() alone.
    if (static_cast<std::int64_t>(vector.size()) == semanticIndex_->dimension()) {
        // Removes an earlier vector of another length, which embedding() would otherwise keep
        // returning ahead of the new one.
        oddEmbeddings_.erase(itemId);
    } else {
        oddEmbeddings_[itemId] = vector;
    }
    semanticIndex_->addItem(itemId, std::move(vector));
}

} // namespace velmora
