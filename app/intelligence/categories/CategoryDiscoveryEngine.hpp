#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Groups clips by the similarity of their text embeddings and cleans category
// names: the ones the language model proposes for a group, the ones the user
// types, and the ones that arrive with a synced clip. Pure functions without
// state; any thread.
namespace CategoryDiscoveryEngine {

// One clip to cluster: its id and its embedding. Vectors of different lengths
// may be mixed in one input.
struct ClusteringItem {
    std::string id{};
    std::vector<float> vector{};
};

// One greedy pass in input order: an item joins the cluster of highest cosine
// similarity to its centroid at or above `threshold` (of equal highest, the one
// created last) among the clusters of its vector's length, or starts a new one;
// items with an empty vector are skipped. Returns the id lists of the clusters
// with at least `minSize` members, largest first, equal sizes in creation order.
// The work is items × clusters × dimension; the result depends on nothing but the input.
std::vector<std::vector<std::string>> clusters(const std::vector<ClusteringItem>& items, std::size_t minSize,
                                               float threshold);

// The names no category may take in any letter case: the starter taxonomy,
// then "Other".
const std::vector<std::string>& reservedNames();

// The cleaned name: one to three words of letters, marks, digits or "&", each
// capitalised, 3 to 24 characters with at least one letter; not declined (as
// lower case), not a reserved or existing name (ignoring case), and, when of
// two or three words, not a phrase lifted from a snippet. Nothing when the name
// is unusable.
std::optional<std::string> sanitizeProposedName(std::string_view name, const std::vector<std::string>& existing,
                                                const std::set<std::string>& declined,
                                                const std::vector<std::string>& snippets);

// The category to store for a synced clip: a reserved name as listed when the
// name equals one ignoring case, else the cleaned name; nothing to store none.
std::optional<std::string> validatedSyncedCategory(std::string_view name);

} // namespace CategoryDiscoveryEngine

} // namespace velmora
