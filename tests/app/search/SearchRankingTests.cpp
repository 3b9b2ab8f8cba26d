/*
 * Checks how SemanticSearchService scores clips and merges the results into one list. Keyword,
 * fuzzy and semantic scoring are tested one at a time, then the fusion by rank, the filters and
 * the suggestions, and evaluateCandidates runs the whole path on six clips. The inputs are written
 * out by hand, similarity scores included, so no index, model or executor is involved. Timestamps
 * matter throughout, since the newer clip goes first when scores are equal.
 */
#include "SearchTestSupport.hpp"

#include "app/search/SemanticSearchService.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Service = SemanticSearchService;

// Sets only the query and its tokens, the two inputs that the keyword scoring is given here; the
// other fields keep their defaults.
QueryAnalysis analysisOf(const std::string& query, std::vector<std::string> tokens) {
    QueryAnalysis analysis;
    analysis.originalQuery = query;
    analysis.tokens = std::move(tokens);
    return analysis;
}

// Gives the clip a definite time, so that the order among equal scores does not depend on when the
// clip was made.
VelmoraItem clipAt(std::string id, std::string preview, double time) {
    VelmoraItem item = makeClip(std::move(id), std::move(preview));
    item.timestamp = Date(time);
    return item;
}

TEST(SearchRankingTest, KeywordScoresWholeQueryAndTokens) {
    std::vector<VelmoraItem> items = {clipAt("twice", "Report: the report draft", 1), clipAt("label", "photo", 2),
                                      clipAt("token", "draft only", 3), clipAt("none", "nothing here", 4)};
    // The word is only in the labels of this clip, which shows that labels are searched as well as
    // the preview.
    items[1].imageLabels = {"Quarterly", "report"};
    // "report" is both the whole query and its only token. Finding it twice in "twice" does not
    // lift that clip above "label", so occurrences are not added up.
    const auto [hits, matched] = Service::scoreKeyword(analysisOf("report", {"report"}), items, {});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].item.id, "label"); // 1.5, newer than "twice"
    EXPECT_FLOAT_EQ(hits[0].score, 1.5f);
    // Highlights are ranges in the preview. A match that comes from a label has no place there and
    // leaves the list empty.
    EXPECT_TRUE(hits[0].highlights.empty());
    EXPECT_EQ(hits[1].item.id, "twice");
    ASSERT_EQ(hits[1].highlights.size(), 2u);
    EXPECT_EQ(hits[1].highlights[0].location, 0);
    // "Report: the " is 12 units long, so the second match starts at 12. The first one, at 0,
    // shows that case is ignored.
    EXPECT_EQ(hits[1].highlights[1].location, 12);
    EXPECT_EQ(hits[1].metadata.itemId, "twice");
    EXPECT_EQ(matched, (std::unordered_set<std::string>{"twice", "label"}));

    const auto partial = Service::scoreKeyword(analysisOf("report draft", {"report", "draft"}), items, {}).first;
    const auto token = std::find_if(partial.begin(), partial.end(), [](const auto& h) { return h.item.id == "token"; });
    ASSERT_NE(token, partial.end());
    // "draft only" holds one of the two tokens and not the whole query, which is worth 0.5.
    EXPECT_FLOAT_EQ(token->score, 0.5f);
}

TEST(SearchRankingTest, HighlightsAreUTF16Offsets) {
    const auto highlights = Service::findHighlights("😀 héllo héllo", "héllo");
    ASSERT_EQ(highlights.size(), 2u);
    // The emoji takes two UTF-16 units and the space one, so the first match is at 3. It is 5
    // units long, and a space follows, which puts the second at 3 + 5 + 1 = 9. Offsets in UTF-8
    // bytes would be larger.
    EXPECT_EQ(highlights[0].location, 3);
    EXPECT_EQ(highlights[0].length, 5);
    EXPECT_EQ(highlights[1].location, 9);
}

TEST(SearchRankingTest, FuzzyToleratesEditsAndSkipsKeywordMatches) {
    const std::vector<VelmoraItem> items = {clipAt("helo", "say helo there", 1), clipAt("ab", "xb", 2),
                                            clipAt("exact", "hello", 3)};
    // The query is compared with stretches of the text, not with all of it: "helo" inside "say
    // helo" lacks one l, so the best distance is 1.
    EXPECT_EQ(Service::bestWindowEditDistance({'h', 'e', 'l', 'l', 'o'}, {'s', 'a', 'y', ' ', 'h', 'e', 'l', 'o'}), 1);
    // "exact" would match with no edits, but it is in the set of keyword matches and is skipped,
    // so a clip is not listed twice. For "helo" the score is 1 - 1/5 = 0.8.
    const auto hits = Service::scoreFuzzy("hello", items, {"exact"}, {});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].item.id, "helo");
    EXPECT_FLOAT_EQ(hits[0].score, 0.8f);
    EXPECT_EQ(hits[0].matchType, MatchType::fuzzy);
    // A two-character query one edit away scores 0.5, which is not enough.
    EXPECT_TRUE(Service::scoreFuzzy("ab", {items[1]}, {}, {}).empty());
    // Canonically equivalent characters are equal.
    EXPECT_EQ(Service::scoreFuzzy("cafe\u0301", {clipAt("c", "café", 1)}, {}, {}).size(), 1u);
}

TEST(SearchRankingTest, SemanticHitsNeedThresholdMetadataAndALoadedClip) {
    const std::vector<VelmoraItem> items = {clipAt("a", "x", 1), clipAt("b", "y", 2), clipAt("c", "z", 3)};
    // The table points into items, so items must stay unchanged and alive for as long as the table
    // is used.
    Service::ItemsByID byID;
    for (const auto& item : items) byID[item.id] = &item;
    Service::MetadataTable metadata = {{"a", ContentMetadata::empty("a")}, {"b", ContentMetadata::empty("b")},
                                       {"gone", ContentMetadata::empty("gone")}};
    // Each entry tests one condition: "a" sits exactly on the threshold and passes, "b" is just
    // under it, "c" has no metadata, and "gone" has metadata but no loaded clip. High scores do
    // not help the last two.
    const Service::SimilarItems similar = {{"a", 0.65f}, {"b", 0.6499f}, {"c", 0.9f}, {"gone", 0.99f}};
    const auto hits = Service::scoreSemantic(similar, byID, metadata, 0.65f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].item.id, "a");
}

TEST(SearchRankingTest, FusionRewardsAgreementBetweenRankings) {
    const std::vector<VelmoraItem> items = {clipAt("both", "alpha", 1), clipAt("semantic", "beta", 2),
                                            clipAt("keyword", "gamma", 3)};
    // Every hit has the score 1.0, so the fused order can come only from the positions in the two
    // lists.
    auto hit = [&](std::size_t i, MatchType type, std::vector<TextHighlight> highlights = {}) {
        return SearchResult{Uuid::random(), items[i], 1.0f, type, std::move(highlights), ContentMetadata::empty(items[i].id)};
    };
    // "semantic" is listed twice on purpose. Only its first place, rank 1, may count.
    const std::vector<SearchResult> semantic = {hit(1, MatchType::semantic), hit(0, MatchType::semantic),
                                                hit(1, MatchType::semantic)};
    const std::vector<SearchResult> keyword = {hit(0, MatchType::keyword, {{0, 5, HighlightType::exactMatch}}),
                                               hit(2, MatchType::keyword)};
    const auto fused = Service::deduplicateAndRank(semantic, keyword, {});
    ASSERT_EQ(fused.size(), 3u);
    EXPECT_EQ(fused[0].item.id, "both"); // ranks 2 and 1
    EXPECT_EQ(fused[0].matchType, MatchType::semantic);
    // The merged hit keeps the semantic match type but takes its highlights from the keyword hit,
    // as the semantic one has none.
    EXPECT_EQ(fused[0].highlights.size(), 1u);
    // Each list adds 1 / (60 + rank), and the sum is divided by 2/61, the score of a clip that
    // leads both lists. Ranks 2 and 1 give about 0.992; first place in a single list gives exactly
    // half, as checked below for "semantic".
    EXPECT_NEAR(fused[0].score, (1.0f / 62 + 1.0f / 61) / 0.032786883f, 1e-6);
    EXPECT_EQ(fused[1].item.id, "semantic");
    EXPECT_NEAR(fused[1].score, 0.5f, 1e-6);
    EXPECT_EQ(fused[2].item.id, "keyword");
    // A fused result gets an id of its own and does not reuse that of the hit it was made from.
    EXPECT_NE(fused[0].id, semantic[1].id);
}

TEST(SearchRankingTest, FiltersAndTies) {
    std::vector<VelmoraItem> items = {clipAt("old", "note", 1), clipAt("new", "note", 5)};
    items[0].isPinned = true;
    std::vector<SearchResult> hits = {
        {Uuid::random(), items[0], 0.5f, MatchType::keyword, {}, ContentMetadata::empty("old")},
        {Uuid::random(), items[1], 0.5000001f, MatchType::keyword, {}, ContentMetadata::empty("new")}};
    Service::sortByScoreThenTimestamp(hits);
    EXPECT_EQ(hits[0].item.id, "new");

    SearchFilters::Snapshot pinned{};
    pinned.pinnedOnly = false;
    // pinnedOnly set to false means no restriction; it does not select the unpinned clips.
    EXPECT_EQ(Service::applyFilters(hits, pinned).size(), 2u);
    pinned.pinnedOnly = true;
    EXPECT_EQ(Service::applyFilters(hits, pinned).size(), 1u);
    SearchFilters::Snapshot dates{};
    // "old" has time 1 and falls before the start date of 2, while "new" at 5 stays.
    dates.startDate = Date(2);
    EXPECT_EQ(Service::applyFilters(hits, dates)[0].item.id, "new");
    SearchFilters::Snapshot categories{};
    categories.categories = {ContentCategory::text};
    // Empty metadata has no categories, so a category filter rejects both clips.
    EXPECT_TRUE(Service::applyFilters(hits, categories).empty());
    SearchFilters::Snapshot types{};
    // Several content types are alternatives: a text clip passes although it is not an image.
    types.contentTypes = {ClipboardContentType::image, ClipboardContentType::text};
    EXPECT_EQ(Service::applyFilters(hits, types).size(), 2u);
}

// A small history and a query: the expected order shows each part of the ranking.
TEST(SearchRankingTest, EvaluatesASmallFixtureInOrder) {
    const std::vector<VelmoraItem> items = {
        clipAt("1", "meeting notes for monday", 10),   clipAt("2", "grocery list", 20),
        clipAt("3", "notes", 30),                      clipAt("4", "meetng agenda", 40),
        clipAt("5", "unrelated", 50),                  clipAt("6", "monday standup", 60),
    };
    const QueryAnalysis analysis = analysisOf("meeting notes", {"meeting", "notes"});
    const Service::SimilarItems similar = {{"2", 0.9f}, {"1", 0.8f}, {"5", 0.3f}};
    Service::MetadataTable metadata;
    for (const auto& item : items) metadata[item.id] = ContentMetadata::empty(item.id);
    // Only clip "1" gets categories and phrases, so the suggestions below can come from nowhere
    // else.
    metadata["1"].categories = {ContentCategory::text};
    metadata["1"].keyPhrases = {"Monday", "meeting notes"};

    // By the fusion formula "1" gets 1/62 + 1/61, "2" gets 1/61, "3" gets 1/62 and "4" gets 1/63,
    // which is the order expected below. "6" shares only "monday" with the clips and nothing with
    // the query, so it is absent.
    const auto evaluation = Service::evaluateCandidates("meeting notes", analysis, similar, items, metadata, {}, 10, 0.65f);
    // "1": semantic rank 2 + keyword rank 1; "2": semantic rank 1 only; "3": keyword rank 2;
    // "4": fuzzy ("meetng" is one edit from "meeting"), lexical rank 3; "5" below the threshold.
    EXPECT_EQ(idsOf([&] {
                  std::vector<VelmoraItem> out;
                  for (const auto& hit : evaluation.results) out.push_back(hit.item);
                  return out;
              }()),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(evaluation.results[0].matchType, MatchType::semantic);
    EXPECT_FALSE(evaluation.results[0].highlights.empty());
    EXPECT_EQ(evaluation.results[3].matchType, MatchType::fuzzy);
    // "Text" is the category's display name. The phrase "meeting notes" is dropped because it
    // repeats the query.
    EXPECT_EQ(evaluation.suggestions, (std::vector<std::string>{"Text", "Monday"}));

    // A limit of 0 is valid input and leaves both the results and the suggestions empty.
    const auto none = Service::evaluateCandidates("meeting notes", analysis, similar, items, metadata, {}, 0, 0.65f);
    EXPECT_TRUE(none.results.empty());
    EXPECT_TRUE(none.suggestions.empty());
}

TEST(SearchRankingTest, SuggestionsCountCategoriesAndSkipPhrasesHoldingTheQuery) {
    auto hitWith = [](std::set<ContentCategory> categories, std::vector<std::string> phrases) {
        ContentMetadata metadata = ContentMetadata::empty("x");
        metadata.categories = std::move(categories);
        metadata.keyPhrases = std::move(phrases);
        return SearchResult{Uuid::random(), makeClip("x", "x"), 1, MatchType::keyword, {}, metadata};
    };
    const std::vector<SearchResult> hits = {hitWith({ContentCategory::code}, {"Swift Code", "arrays"}),
                                            hitWith({ContentCategory::code, ContentCategory::url}, {"maps", "sets", "lists"})};
    // Categories come first, by number of hits: code appears in two, URL in one. "Swift Code"
    // contains the query when case is ignored and is skipped. Three phrases follow in the order of
    // the hits, and the fourth, "lists", no longer fits.
    EXPECT_EQ(Service::computeSearchSuggestions(hits, "CODE"),
              (std::vector<std::string>{"Code", "URL", "arrays", "maps", "sets"}));
    // A hit with neither categories nor phrases gives no suggestions, and the query itself is not
    // offered in their place.
    EXPECT_TRUE(Service::computeSearchSuggestions({hitWith({}, {})}, "q").empty());
}

} // namespace
} // namespace velmora::testing
