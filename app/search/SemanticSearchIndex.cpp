/*
 * Keeps vectors of one fixed length in a map and answers a search by scoring the whole map against
 * the query. dimension_ is const, so lengths are checked before the lock is taken; the map itself
 * is touched only under it.
 */
#include "app/search/SemanticSearchIndex.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora {

void SemanticSearchIndex::addItem(const std::string& id, std::vector<float> embedding) {
    // A vector of the wrong length changes nothing: an older one stored under the id stays.
    if (static_cast<std::int64_t>(embedding.size()) != dimension_) return;
    SharedMutexLock lock(mutex_);
    items_[id] = std::move(embedding);
}

void SemanticSearchIndex::removeItem(const std::string& id) {
    SharedMutexLock lock(mutex_);
    items_.erase(id);
}

std::optional<std::vector<float>> SemanticSearchIndex::vectorOf(const std::string& id) const {
    SharedMutexReadLock lock(mutex_);
    const auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    // The copy is made while the read lock is held, so a later write cannot affect it.
    return found->second;
}

// Dot product over the product of the lengths: (1, 0) and (1, 1) give 1 / (1 × 1.414), about
// 0.707. Empty vectors or vectors of unequal length give 0.
float SemanticSearchIndex::cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || a.size() != b.size()) return 0;
    float dot = 0;
    float normA = 0;
    float normB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    const float denominator = std::sqrt(normA) * std::sqrt(normB);
    // Written as a negated test so that a NaN denominator is caught as well as the zero of an
    // all-zero vector.
    if (!(denominator > 0) || !std::isfinite(denominator)) return 0;
    return dot / denominator;
}

std::vector<SemanticSearchIndex::Match> SemanticSearchIndex::search(const std::vector<float>& query,
                                                                    std::size_t k) const {
    if (static_cast<std::int64_t>(query.size()) != dimension_) return {};
    std::vector<Match> results;
    {
        SharedMutexReadLock lock(mutex_);
        results.reserve(items_.size());
        for (const auto& [id, vector] : items_) results.emplace_back(id, cosineSimilarity(query, vector));
    }
    // A similarity that is not a number (a vector holding one) sorts last.
    auto rank = [](float similarity) { return std::isnan(similarity) ? -INFINITY : similarity; };
    // Runs on the local list after the lock is released, so sorting does not hold up writers.
    std::stable_sort(results.begin(), results.end(),
                     [&rank](const Match& a, const Match& b) { return rank(a.second) > rank(b.second); });
    if (results.size() > k) results.resize(k);
    return results;
}

} // namespace velmora
