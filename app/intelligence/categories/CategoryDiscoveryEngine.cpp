/*
 * Clusters embeddings in one greedy pass and cleans category names. Clustering measures each
 * vector against running centroids, joins the best match or opens a new cluster, then filters and
 * sorts the clusters by size. Name cleaning collapses white space, drops unwanted characters,
 * rebuilds the words and only then compares the result with the declined, reserved and existing
 * names and the snippets. The synced-name path looks at the reserved names first, because the
 * cleaning refuses them.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"

#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

namespace velmora::CategoryDiscoveryEngine {

namespace {

constexpr std::size_t discoveryMinimumNameCharacters = 3;
constexpr std::size_t discoveryMaximumNameCharacters = 24;
constexpr std::size_t discoveryMaximumWords = 3;

// The sum is kept beside the mean so that each join divides exact totals once instead of averaging
// an average. All four fields must change together: centroid is sum divided by the member count,
// and centroidSquaredLength caches the centroid's dot product with itself.
struct DiscoveryCluster {
    std::vector<std::size_t> members{}; // indices into the input
    std::vector<float> sum{};
    std::vector<float> centroid{};
    float centroidSquaredLength = 0;
};

// Sums of products in 32-bit floats, in eight interleaved partial sums added up
// in a fixed order at the end: the same input always gives the same bits, and
// the independent sums let the compiler use vector instructions.
constexpr std::size_t discoveryLanes = 8;

float discoveryDot(const float* a, const float* b, std::size_t count) {
    float lanes[discoveryLanes] = {};
    std::size_t i = 0;
    for (; i + discoveryLanes <= count; i += discoveryLanes) {
        for (std::size_t lane = 0; lane < discoveryLanes; ++lane) lanes[lane] += a[i + lane] * b[i + lane];
    }
    // At most seven products are left over, and they go into the first lanes. With count 11, one
    // block covers 0 to 7 and indices 8 to 10 land in lanes 0 to 2.
    for (std::size_t lane = 0; i < count; ++i, ++lane) lanes[lane] += a[i] * b[i];
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

float discoveryDot(const std::vector<float>& a, const std::vector<float>& b) {
    return discoveryDot(a.data(), b.data(), std::min(a.size(), b.size()));
}

float discoverySquaredLength(const std::vector<float>& vector) { return discoveryDot(vector, vector); }

// Cosine similarity of a centroid and a vector of the same length; 0 when the
// product of their squared lengths is not positive.
float discoverySimilarity(const DiscoveryCluster& cluster, const std::vector<float>& vector, float squaredLength) {
    const float product = cluster.centroidSquaredLength * squaredLength;
    // Written as a negated comparison so that NaN also gives 0, as does an all-zero vector, and
    // the division below never sees a zero root.
    if (!(product > 0)) return 0;
    return discoveryDot(cluster.centroid, vector) / std::sqrt(product);
}

// The index is added before the count is read, so the mean includes the new member. A cluster with
// sum (1, 0) that takes in (0, 1) gets sum (1, 1), centroid (0.5, 0.5) and squared length 0.5.
void discoveryJoin(DiscoveryCluster& cluster, std::size_t index, const std::vector<float>& vector) {
    cluster.members.push_back(index);
    const std::size_t length = std::min(cluster.sum.size(), vector.size());
    cluster.sum.resize(length);
    cluster.centroid.resize(length);
    const auto count = static_cast<float>(cluster.members.size());
    for (std::size_t i = 0; i < length; ++i) {
        cluster.sum[i] += vector[i];
        cluster.centroid[i] = cluster.sum[i] / count;
    }
    cluster.centroidSquaredLength = discoverySquaredLength(cluster.centroid);
}

const Regex& discoveryWhiteSpaceRuns() {
    static const Regex regex(R"(\s+)");
    return regex;
}

// Every run of white space as one space; nothing when the search gives up.
std::optional<std::string> discoveryCollapsedWhiteSpace(std::string_view text) {
    try {
        return discoveryWhiteSpaceRuns().replaceAll(text, " ");
    } catch (const RegexError&) {
        return std::nullopt;
    }
}

// The number mask covers more than decimal digits: letter-like and other numerals such as "Ⅳ" and
// "²" pass too.
bool discoveryIsAlphanumeric(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool discoveryIsLetter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool discoveryEqualIgnoringCase(std::string_view a, std::string_view b) {
    return Text::caseInsensitiveCompare(a, b) == 0;
}

} // namespace

std::vector<std::vector<std::string>> clusters(const std::vector<ClusteringItem>& items, std::size_t minSize,
                                               float threshold) {
    std::vector<DiscoveryCluster> found;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const std::vector<float>& vector = items[index].vector;
        if (vector.empty()) continue;
        const float squaredLength = discoverySquaredLength(vector);
        DiscoveryCluster* choice = nullptr;
        // The bar starts at the threshold and rises to the best similarity so far. With threshold
        // 0.8 and similarities 0.85, 0.9 and 0.9, the third cluster wins, because an equal value
        // replaces the choice.
        float bar = threshold;
        for (DiscoveryCluster& cluster : found) {
            if (cluster.centroid.size() != vector.size()) continue;
            const float similarity = discoverySimilarity(cluster, vector, squaredLength);
            if (similarity >= bar) {
                choice = &cluster;
                bar = similarity;
            }
        }
        // The pointer refers into found, which may reallocate on push_back. That is harmless here:
        // the list grows only when no cluster was chosen, and the choice is looked up afresh for
        // each item.
        if (choice != nullptr) {
            discoveryJoin(*choice, index, vector);
        } else {
            DiscoveryCluster cluster;
            cluster.members.push_back(index);
            cluster.sum = vector;
            cluster.centroid = vector;
            cluster.centroidSquaredLength = squaredLength;
            found.push_back(std::move(cluster));
        }
    }

    // From here on found no longer changes, so pointers to its elements stay valid and sorting
    // moves pointers instead of whole clusters.
    std::vector<const DiscoveryCluster*> kept;
    for (const DiscoveryCluster& cluster : found) {
        if (cluster.members.size() >= minSize) kept.push_back(&cluster);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DiscoveryCluster* a, const DiscoveryCluster* b) {
        return a->members.size() > b->members.size();
    });
    std::vector<std::vector<std::string>> result;
    result.reserve(kept.size());
    for (const DiscoveryCluster* cluster : kept) {
        std::vector<std::string> ids;
        ids.reserve(cluster->members.size());
        // Members were added in input order, so the ids keep that order within a cluster.
        for (std::size_t index : cluster->members) ids.push_back(items[index].id);
        result.push_back(std::move(ids));
    }
    return result;
}

const std::vector<std::string>& reservedNames() {
    // Built on first use and then shared; C++ makes this initialisation happen once even when
    // threads race for it.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        list.reserve(ClipCategorizer::starterTaxonomy.size() + 1);
        for (std::string_view label : ClipCategorizer::starterTaxonomy) list.emplace_back(label);
        list.emplace_back(ClipCategorizer::otherLabel);
        return list;
    }();
    return names;
}

std::optional<std::string> sanitizeProposedName(std::string_view name, const std::vector<std::string>& existing,
                                                const std::set<std::string>& declined,
                                                const std::vector<std::string>& snippets) {
    // Letters, marks, digits, white space and "&" are kept; punctuation, quotes and emoji go.
    const std::optional<std::string> collapsed = discoveryCollapsedWhiteSpace(name);
    if (!collapsed) return std::nullopt;
    std::string kept;
    // Dropped characters leave no gap, so "e-mail lists" becomes "email lists", two words and not
    // three.
    for (char32_t c : Text::codePoints(*collapsed)) {
        if (discoveryIsAlphanumeric(c) || Text::isWhiteSpaceProperty(c) || c == U'&') Text::appendCodePoint(kept, c);
    }
    // Words are split at white space, so no line break or tab is left inside the name.
    std::vector<std::string> words;
    std::string word;
    for (char32_t c : Text::codePoints(kept)) {
        if (Text::isWhiteSpaceProperty(c)) {
            // A moved-from string has an unspecified value, so the clear below is what guarantees
            // that the next word starts empty.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            Text::appendCodePoint(word, c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    if (words.empty() || words.size() > discoveryMaximumWords) return std::nullopt;

    std::string joined;
    for (const std::string& part : words) {
        // Only the first character is changed; "my API keys" becomes "My API Keys". The rest is
        // cut by the byte length of the original first character, since its upper-case form may
        // take a different number of bytes.
        const std::string first = Text::prefix(part, 1);
        if (!joined.empty()) joined += ' ';
        joined += Text::uppercased(first);
        joined += std::string_view(part).substr(first.size());
    }
    // 3 to 24 characters: the first 25 are read at most.
    const std::size_t length = Text::characterCount(Text::prefix(joined, discoveryMaximumNameCharacters + 1));
    if (length < discoveryMinimumNameCharacters || length > discoveryMaximumNameCharacters) return std::nullopt;
    // Refuses names such as "2024" or "&&&", which pass the length check.
    if (!Text::containsCodePoint(joined, discoveryIsLetter)) return std::nullopt;

    const std::string lower = Text::lowercased(joined);
    // The set is searched with the lower-cased cleaned name, so its entries match only if stored
    // in that form.
    if (declined.contains(lower)) return std::nullopt;
    for (const std::string& reserved : reservedNames()) {
        if (discoveryEqualIgnoringCase(reserved, joined)) return std::nullopt;
    }
    for (const std::string& category : existing) {
        if (discoveryEqualIgnoringCase(category, joined)) return std::nullopt;
    }
    // A phrase lifted from the clips is no theme; a single word may well occur in them.
    if (words.size() >= 2) {
        for (const std::string& snippet : snippets) {
            // A snippet that cannot be read is taken as repeating the name.
            const std::optional<std::string> flat = discoveryCollapsedWhiteSpace(snippet);
            // Both sides are lower-cased and the snippet's white space is collapsed, so "Tax
            // Forms" is refused when a snippet has "tax" and "forms" on consecutive lines. The
            // search ignores word boundaries.
            if (!flat || Text::lowercased(*flat).find(lower) != std::string::npos) return std::nullopt;
        }
    }
    return joined;
}

std::optional<std::string> validatedSyncedCategory(std::string_view name) {
    for (const std::string& reserved : reservedNames()) {
        if (discoveryEqualIgnoringCase(reserved, name)) return reserved;
    }
    // The empty lists switch off the declined, existing and snippet checks, so a name already in
    // use here passes. Reserved names are still refused after cleaning: "other!" equals none
    // above, cleans to "Other" and yields nothing.
    return sanitizeProposedName(name, {}, {}, {});
}

} // namespace velmora::CategoryDiscoveryEngine
