/*
 * Scores clips against a query in three ways, by vector similarity, by substring and by edit
 * distance, and merges the results into one ranked list. evaluateCandidates() runs the steps in
 * order: the ids matched by keyword are passed to the fuzzy step, which skips them, and then come
 * fusion, filters, the limit and suggestions. Fusion uses a hit's place in its list and not its
 * score, because the three kinds of score are on different scales; each scoring step therefore has
 * to return its hits sorted.
 */
#include "app/search/SemanticSearchService.hpp"

#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora {

namespace {

constexpr float scoreTolerance = 0.000001f;
// Added to a rank before it is inverted, which flattens the gap between neighbours: rank 1 gives
// 1/61 and rank 2 gives 1/62.
constexpr float fusionConstant = 60.0f;
// What a clip collects for rank 1 in both lists. Dividing by it brings fused scores into 0 to 1,
// so it must change together with fusionConstant.
constexpr float bestFusedScore = 0.032786883f; // 2/61
// These limits count characters and bound the edit-distance work, which grows with query length
// times content length for queries over 64 characters.
constexpr std::size_t fuzzyQueryLimit = 128;
constexpr std::size_t fuzzyContentLimit = 4096;

// A clip without a metadata record still gets a hit, with empty metadata in its place.
ContentMetadata metadataOf(const SemanticSearchService::MetadataTable& table, const std::string& id) {
    auto found = table.find(id);
    return found == table.end() ? ContentMetadata::empty(id) : found->second;
}

SearchResult makeHit(const VelmoraItem& item, float score, MatchType type, std::vector<TextHighlight> highlights,
                     ContentMetadata metadata) {
    return {Uuid::random(), item, score, type, std::move(highlights), std::move(metadata)};
}

// Gives each character (grapheme cluster) an id; canonically equivalent
// characters share one. ASCII characters are their own byte.
class CharacterIDs {
public:
    // Ids may be compared only when they come from the same object, since those outside ASCII
    // depend on the order in which characters were first seen. Both branches send "\r\n" through
    // the map, so it has one id whether or not the rest of the text is ASCII.
    std::vector<std::uint32_t> of(std::string_view text) {
        std::vector<std::uint32_t> ids;
        if (SearchText::isASCII(text)) {
            ids.reserve(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                    ids.push_back(idOf("\r\n"));
                    ++i;
                } else {
                    ids.push_back(static_cast<unsigned char>(text[i]));
                }
            }
            return ids;
        }
        for (std::string_view character : Text::characters(text)) {
            if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
                ids.push_back(static_cast<unsigned char>(character[0]));
            } else {
                ids.push_back(idOf(Text::normalizedNFD(character)));
            }
        }
        return ids;
    }

private:
    std::uint32_t idOf(const std::string& key) {
        // Numbering starts at 256, above the byte values used for ASCII. The number is computed
        // before the insertion, so the first new character gets 256 and the next 257; a known key
        // keeps its old id.
        auto [found, inserted] = ids_.try_emplace(key, static_cast<std::uint32_t>(256 + ids_.size()));
        return found->second;
    }
    std::unordered_map<std::string, std::uint32_t> ids_;
};

// The share of the query that survives the edits: 5 characters at distance 1 give 1 - 1/5 = 0.8.
// Empty input scores 0 and also avoids a division by zero.
float fuzzyScore(const std::vector<std::uint32_t>& query, const std::vector<std::uint32_t>& content) {
    if (query.empty() || content.empty()) return 0;
    const auto distance = SemanticSearchService::bestWindowEditDistance(query, content);
    const float score = 1.0f - static_cast<float>(distance) / static_cast<float>(query.size());
    return std::clamp(score, 0.0f, 1.0f);
}

} // namespace

void SemanticSearchService::sortByScoreThenTimestamp(std::vector<SearchResult>& results) {
    std::stable_sort(results.begin(), results.end(), [](const SearchResult& a, const SearchResult& b) {
        if (std::fabs(a.score - b.score) > scoreTolerance) return a.score > b.score;
        return a.item.timestamp > b.item.timestamp;
    });
}

// Turns similar ids into hits. An id needs both a metadata record and a clip in the candidate
// list; otherwise it is passed over, as the index may know clips that are not among the
// candidates.
std::vector<SearchResult> SemanticSearchService::scoreSemantic(const SimilarItems& similarItems,
                                                               const ItemsByID& itemsByID,
                                                               const MetadataTable& metadataByID, float minSimilarity) {
    std::vector<SearchResult> hits;
    for (const auto& pair : similarItems) {
        // NaN needs its own test, because comparing it with the minimum yields false and would let
        // it through.
        if (std::isnan(pair.similarity) || pair.similarity < minSimilarity) continue;
        auto metadata = metadataByID.find(pair.itemId);
        if (metadata == metadataByID.end()) continue;
        auto item = itemsByID.find(pair.itemId);
        if (item == itemsByID.end()) continue;
        hits.push_back(makeHit(*item->second, pair.similarity, MatchType::semantic, {}, metadata->second));
    }
    sortByScoreThenTimestamp(hits);
    return hits;
}

std::vector<TextHighlight> SemanticSearchService::findHighlights(const std::string& text, const std::string& query) {
    // Keyword scoring passes text that is lower-cased already, so the offsets
    // below are offsets into the text it was given.
    std::vector<TextHighlight> highlights;
    const std::string haystack = SearchText::lowercased(text);
    const std::string needle = SearchText::lowercased(query);
    // An empty needle is found at `from` without moving it forward, so the loop below would never
    // end.
    if (needle.empty()) return highlights;
    std::size_t from = 0;
    while (true) {
        const std::size_t found = haystack.find(needle, from);
        if (found == std::string::npos) break;
        // Offsets are counted in UTF-16 units, not bytes. In "é ab" the query "ab" starts at byte
        // 3, as "é" takes two bytes, but at unit 2.
        const auto location = static_cast<std::int64_t>(Text::utf16Offset(haystack, found));
        const auto end = static_cast<std::int64_t>(Text::utf16Offset(haystack, found + needle.size()));
        highlights.push_back({location, end - location, HighlightType::exactMatch});
        // Continues behind the match, so highlights never overlap: "aa" in "aaa" is marked once.
        from = found + needle.size();
    }
    return highlights;
}

// The whole query found in the text or the labels gives 1.0, and a token found in either adds 0.5.
// With the tokens "red" and "car", the query "red car" scores 2.0 on "my red car" and 0.5 on "red
// bike". Only the order of these scores matters later, so going above 1 does no harm.
std::pair<std::vector<SearchResult>, std::unordered_set<std::string>> SemanticSearchService::scoreKeyword(
    const QueryAnalysis& queryAnalysis, const std::vector<VelmoraItem>& items, const MetadataTable& metadataByID) {
    const std::string q = SearchText::lowercased(queryAnalysis.originalQuery);
    std::vector<SearchResult> hits;
    std::unordered_set<std::string> matched;
    for (const VelmoraItem& item : items) {
        const std::string text = SearchText::lowercased(item.preview.text);
        std::string labels;
        // Labels are joined by spaces into one string, so a query of several words can match
        // across neighbouring labels.
        for (const std::string& label : item.imageLabels) {
            if (!labels.empty()) labels += ' ';
            labels += label;
        }
        labels = SearchText::lowercased(labels);

        float score = 0;
        std::vector<TextHighlight> highlights;
        if (text.find(q) != std::string::npos) {
            score = 1.0f;
            // Highlights refer to the preview text, so a match found only in the labels or through
            // tokens carries none.
            highlights = findHighlights(text, q);
        } else if (labels.find(q) != std::string::npos) {
            score = 1.0f;
        }
        for (const std::string& token : queryAnalysis.tokens) {
            // Text and labels are lower-cased here but tokens are not, so they must arrive in
            // lower case to match.
            if (text.find(token) != std::string::npos || labels.find(token) != std::string::npos) score += 0.5f;
        }
        if (score > 0) {
            matched.insert(item.id);
            hits.push_back(
                makeHit(item, score, MatchType::keyword, std::move(highlights), metadataOf(metadataByID, item.id)));
        }
    }
    sortByScoreThenTimestamp(hits);
    return {std::move(hits), std::move(matched)};
}

namespace {

// The same distance by Myers' bit-parallel algorithm, for queries of at most
// 64 characters: one machine word holds a whole column of the table.
std::int64_t bitParallelWindowEditDistance(const std::vector<std::uint32_t>& query,
                                           const std::vector<std::uint32_t>& content) {
    const std::size_t n = query.size();
    // A character's mask has bit i set where the query holds it at position i: for "aba", "a" has
    // bits 0 and 2 and "b" has bit 1. Ids from 256 up go into a list, which stays short because a
    // query has at most 64 characters.
    std::uint64_t asciiMasks[256] = {};
    std::vector<std::pair<std::uint32_t, std::uint64_t>> otherMasks;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (query[i] < 256) {
            asciiMasks[query[i]] |= bit;
            continue;
        }
        auto found = std::find_if(otherMasks.begin(), otherMasks.end(),
                                  [&](const auto& entry) { return entry.first == query[i]; });
        if (found == otherMasks.end()) {
            otherMasks.emplace_back(query[i], bit);
        } else {
            found->second |= bit;
        }
    }
    auto maskOf = [&](std::uint32_t character) -> std::uint64_t {
        if (character < 256) return asciiMasks[character];
        for (const auto& [id, mask] : otherMasks) {
            if (id == character) return mask;
        }
        return 0;
    };

    // The bit of the bottom row, where the whole query is used up. The shift needs n between 1 and
    // 64, which the caller checks.
    const std::uint64_t last = std::uint64_t{1} << (n - 1);
    // The column is kept as differences between neighbouring rows: a bit in `positive` means one
    // more than the row above, a bit in `negative` one less. The first column counts 0, 1, 2 up to
    // n, hence all ones.
    std::uint64_t positive = ~std::uint64_t{0};
    std::uint64_t negative = 0;
    auto score = static_cast<std::int64_t>(n);
    std::int64_t best = score; // the empty stretch: n deletions
    for (std::uint32_t character : content) {
        const std::uint64_t equal = maskOf(character);
        const std::uint64_t xv = equal | negative;
        // The carry of the addition runs through consecutive positive steps, so a match reaches
        // the rows below it in one operation instead of a loop.
        const std::uint64_t xh = (((equal & positive) + positive) ^ positive) | equal;
        std::uint64_t horizontalPositive = negative | ~(xh | positive);
        std::uint64_t horizontalNegative = positive & xh;
        // Only the bottom row's value is tracked, moving by at most 1 per character. For the query
        // "ab" and the content "xab" it goes from 2 to 2, 1 and 0, so the result is 0.
        if (horizontalPositive & last) {
            ++score;
        } else if (horizontalNegative & last) {
            --score;
        }
        // No carry into the first row: a match may start anywhere in the content.
        horizontalPositive <<= 1;
        horizontalNegative <<= 1;
        positive = horizontalNegative | ~(xv | horizontalPositive);
        negative = horizontalPositive & xv;
        // Taking the lowest value over all columns lets a match end anywhere in the content.
        best = std::min(best, score);
    }
    return best;
}

} // namespace

// The fewest insertions, deletions and substitutions that turn the query into some stretch of the
// content. Text before and after that stretch costs nothing, so a short query can match well
// inside a long clip. Both sequences must hold ids from the same CharacterIDs object.
std::int64_t SemanticSearchService::bestWindowEditDistance(const std::vector<std::uint32_t>& query,
                                                           const std::vector<std::uint32_t>& content) {
    const std::size_t n = query.size();
    const std::size_t m = content.size();
    if (n >= 1 && n <= 64) return bitParallelWindowEditDistance(query, content);
    // Two rows, reused between calls on the same thread; a distance never exceeds n.
    thread_local std::vector<std::uint32_t> previous;
    thread_local std::vector<std::uint32_t> current;
    previous.assign(m + 1, 0); // a match may start anywhere at no cost
    current.resize(m + 1);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::uint32_t character = query[i - 1];
        // Matching i query characters against an empty stretch means deleting all i of them.
        current[0] = static_cast<std::uint32_t>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const std::uint32_t cost = character == content[j - 1] ? 0 : 1;
            // The three choices are to match or replace a character, to skip one of the content,
            // or to drop one of the query.
            current[j] = std::min({previous[j - 1] + cost, current[j - 1] + 1, previous[j] + 1});
        }
        std::swap(previous, current);
    }
    // After the last swap the finished row is in `previous`, and its minimum lets the match end
    // anywhere. An empty query skips the loop and gives 0.
    return *std::min_element(previous.begin(), previous.end());
}

std::vector<SearchResult> SemanticSearchService::scoreFuzzy(const std::string& query,
                                                            const std::vector<VelmoraItem>& items,
                                                            const std::unordered_set<std::string>& excluding,
                                                            const MetadataTable& metadataByID) {
    // One id table serves the query and all the clips, so that equal characters get equal ids on
    // both sides.
    CharacterIDs ids;
    const std::vector<std::uint32_t> q = ids.of(SearchText::lowercased(SearchText::prefix(query, fuzzyQueryLimit)));
    std::vector<SearchResult> hits;
    for (const VelmoraItem& item : items) {
        // Clips that matched by keyword are left out, which also saves the costliest scoring step.
        if (excluding.contains(item.id)) continue;
        const float textScore =
            fuzzyScore(q, ids.of(SearchText::lowercased(SearchText::prefix(item.preview.text, fuzzyContentLimit))));
        float labelScore = 0;
        // Labels are compared one at a time, unlike in keyword scoring, and the closest one
        // counts.
        for (const std::string& label : item.imageLabels) {
            labelScore =
                std::max(labelScore,
                         fuzzyScore(q, ids.of(SearchText::lowercased(SearchText::prefix(label, fuzzyContentLimit)))));
        }
        const float score = std::max(textScore, labelScore);
        // Exactly half is not enough: a 4-character query at distance 2 scores 0.5 and is dropped,
        // while distance 1 scores 0.75 and stays.
        if (score > 0.5f) hits.push_back(makeHit(item, score, MatchType::fuzzy, {}, metadataOf(metadataByID, item.id)));
    }
    sortByScoreThenTimestamp(hits);
    return hits;
}

// Merges the lists by adding 1 / (60 + rank) for the semantic list and for the lexical one. Ranks
// start at 1, and a list that lacks the clip adds nothing, so a clip found in one list only cannot
// score above 0.5.
std::vector<SearchResult> SemanticSearchService::deduplicateAndRank(const std::vector<SearchResult>& semantic,
                                                                    const std::vector<SearchResult>& keyword,
                                                                    const std::vector<SearchResult>& fuzzy) {
    // The pointers refer to hits in the argument vectors, which stay unchanged during the call.
    struct Ranked {
        const SearchResult* semanticHit = nullptr;
        std::size_t semanticRank = 0;
        const SearchResult* lexicalHit = nullptr;
        std::size_t lexicalRank = 0;
    };
    std::unordered_map<std::string, Ranked> ranked;
    std::vector<std::string> order; // first appearance, for a reproducible walk

    std::size_t semanticCount = 0;
    for (const SearchResult& hit : semantic) {
        Ranked& entry = ranked[hit.item.id];
        // A repeated clip keeps its first and therefore better rank, and the repeat uses up no
        // rank number.
        if (entry.semanticHit) continue;
        if (!entry.lexicalHit) order.push_back(hit.item.id);
        entry.semanticHit = &hit;
        entry.semanticRank = ++semanticCount;
    }
    std::size_t lexicalCount = 0;
    // Keyword and fuzzy hits form one lexical list with a running count: after 3 keyword hits the
    // first fuzzy hit has rank 4.
    for (const auto* list : {&keyword, &fuzzy}) {
        for (const SearchResult& hit : *list) {
            Ranked& entry = ranked[hit.item.id];
            if (entry.lexicalHit) continue;
            if (!entry.semanticHit) order.push_back(hit.item.id);
            entry.lexicalHit = &hit;
            entry.lexicalRank = ++lexicalCount;
        }
    }

    std::vector<SearchResult> fused;
    fused.reserve(order.size());
    for (const std::string& id : order) {
        const Ranked& entry = ranked.at(id);
        const float s = entry.semanticHit ? 1.0f / (fusionConstant + static_cast<float>(entry.semanticRank)) : 0.0f;
        const float l = entry.lexicalHit ? 1.0f / (fusionConstant + static_cast<float>(entry.lexicalRank)) : 0.0f;
        // Semantic rank 1 with lexical rank 3 gives (1/61 + 1/63) / (2/61), about 0.984. The clamp
        // absorbs rounding just above 1.
        const float score = std::clamp((s + l) / bestFusedScore, 0.0f, 1.0f);
        // The semantic hit is preferred as the base, so a clip found both ways reports the
        // semantic match type.
        const SearchResult& base = entry.semanticHit ? *entry.semanticHit : *entry.lexicalHit;
        // Semantic hits are made without highlights, so those of the lexical hit are used when it
        // has some.
        std::vector<TextHighlight> highlights =
            entry.lexicalHit && !entry.lexicalHit->highlights.empty() ? entry.lexicalHit->highlights : base.highlights;
        fused.push_back(makeHit(base.item, score, base.matchType, std::move(highlights), base.metadata));
    }
    sortByScoreThenTimestamp(fused);
    return fused;
}

// The conditions combine with "and", while within the categories or content types one match is
// enough. An empty set sets no limit, and clips dated exactly at the start or end stay in.
std::vector<SearchResult> SemanticSearchService::applyFilters(std::vector<SearchResult> results,
                                                              const SearchFilters::Snapshot& filters) {
    std::erase_if(results, [&filters](const SearchResult& hit) {
        if (filters.startDate && hit.item.timestamp < *filters.startDate) return true;
        if (filters.endDate && hit.item.timestamp > *filters.endDate) return true;
        if (!filters.categories.empty() &&
            std::none_of(filters.categories.begin(), filters.categories.end(),
                         [&hit](ContentCategory category) { return hit.metadata.categories.contains(category); })) {
            return true;
        }
        if (!filters.contentTypes.empty() &&
            std::none_of(filters.contentTypes.begin(), filters.contentTypes.end(),
                         [&hit](ClipboardContentType type) { return hit.item.contentTypes.contains(type); })) {
            return true;
        }
        return filters.pinnedOnly == true && !hit.item.isPinned;
    });
    return results;
}

// Offers up to three categories, the most frequent among the results first, followed by up to
// three key phrases in result order.
std::vector<std::string> SemanticSearchService::computeSearchSuggestions(const std::vector<SearchResult>& results,
                                                                         const std::string& query) {
    std::map<ContentCategory, std::size_t> counts;
    for (const SearchResult& hit : results) {
        for (ContentCategory category : hit.metadata.categories) ++counts[category];
    }
    std::vector<std::pair<ContentCategory, std::size_t>> byCount(counts.begin(), counts.end());
    // The map lists categories in enum order and the sort is stable, so equal counts keep that
    // order and the suggestions do not jump about.
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::vector<std::string> suggestions;
    for (std::size_t i = 0; i < byCount.size() && i < 3; ++i) suggestions.emplace_back(rawValue(byCount[i].first));

    const std::string q = SearchText::lowercased(query);
    std::size_t phrases = 0;
    for (const SearchResult& hit : results) {
        for (const std::string& phrase : hit.metadata.keyPhrases) {
            if (phrases == 3) break;
            // A phrase that contains the query already is passed over. An empty query is contained
            // in all phrases, so it yields categories only.
            if (SearchText::lowercased(phrase).find(q) != std::string::npos) continue;
            suggestions.push_back(phrase);
            ++phrases;
        }
    }
    if (suggestions.size() > 8) suggestions.resize(8);
    return suggestions;
}

// Works only on its arguments and returns the hits together with the suggestions drawn from them.
SemanticSearchService::Evaluation SemanticSearchService::evaluateCandidates(
    const std::string& query, const QueryAnalysis& queryAnalysis, const SimilarItems& similarItems,
    const std::vector<VelmoraItem>& items, const MetadataTable& metadataByID, const SearchFilters::Snapshot& filters,
    std::size_t limit, float minSimilarity) {
    ItemsByID itemsByID;
    // The map points into `items`, which must stay put until scoring is done. For a repeated id
    // the first clip is kept.
    for (const VelmoraItem& item : items) itemsByID.try_emplace(item.id, &item);

    const auto semantic = scoreSemantic(similarItems, itemsByID, metadataByID, minSimilarity);
    auto [keyword, matchedIDs] = scoreKeyword(queryAnalysis, items, metadataByID);
    const auto fuzzy = scoreFuzzy(query, items, matchedIDs, metadataByID);
    // Filters come before the limit, so rejected hits take no places in the final list. They come
    // after fusion, so rejected hits still count in the ranks, and a filter does not change the
    // scores of those that remain.
    std::vector<SearchResult> results = applyFilters(deduplicateAndRank(semantic, keyword, fuzzy), filters);
    if (results.size() > limit) results.resize(limit);
    // Computed after the cut, so the suggestions reflect only hits that are returned.
    std::vector<std::string> suggestions = computeSearchSuggestions(results, query);
    return {std::move(results), std::move(suggestions)};
}

} // namespace velmora
