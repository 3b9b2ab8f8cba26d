#pragma once

#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// One sentence vector per clip id, searched exactly by cosine similarity.
// Writes and searches may come from any thread: a reader-writer lock keeps
// writes (applied in the order issued) apart from searches, which may run
// side by side.
class SemanticSearchIndex {
public:
    using Match = std::pair<std::string, float>;

    explicit SemanticSearchIndex(std::int64_t dimension) : dimension_(dimension) {}

    std::int64_t dimension() const { return dimension_; }

    // Stores the vector under the id, replacing any; a vector of another length
    // than `dimension` is dropped.
    void addItem(const std::string& id, std::vector<float> embedding);
    void removeItem(const std::string& id);
    // The vector stored under the id, or none.
    std::optional<std::vector<float>> vectorOf(const std::string& id) const;

    // Every stored id with its similarity to `query`, highest first, at most `k`.
    // A query of the wrong length gives an empty list.
    std::vector<Match> search(const std::vector<float>& query, std::size_t k) const;

    static float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);

private:
    const std::int64_t dimension_;
    mutable SharedMutex mutex_;
    std::unordered_map<std::string, std::vector<float>> items_ GUARDED_BY(mutex_);
};

} // namespace velmora
