/*
 * Pins the JSON form of search results, clip metadata and history entries, and the text
 * SearchFilters produces as a cache key. The record tests mostly start from sampleHit(), write it
 * to JSON, sometimes edit that JSON, and read it back, so writer and reader are checked against
 * each other as well as against literal values. The filter tests are table-driven: each case sets
 * fields on a new SearchFilters and compares the key. No state is shared between tests, so they
 * can run in any order.
 */
#include "SearchTestSupport.hpp"

#include "app/search/ContentMetadata.hpp"
#include "app/search/SearchFilters.hpp"
#include "app/search/SearchHistoryEntry.hpp"
#include "app/search/SearchResult.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Each call draws a new random id, so a test has to compare with the hit it holds, not with a
// second call. The summary is present but empty while the OCR text stays unset; the round trip
// needs both to show that the two states are kept apart.
SearchResult sampleHit() {
    ContentMetadata metadata = ContentMetadata::empty("clip-1");
    metadata.categories = {ContentCategory::code, ContentCategory::url};
    metadata.keyPhrases = {"alpha"};
    metadata.entities = {{"Paris", "PlaceName", 3, 5}};
    metadata.summary = "";
    metadata.wordCount = 2;
    metadata.characterCount = 9;
    return {Uuid::random(), makeClip("clip-1", "some text"), 0.8f, MatchType::fuzzy,
            {{0, 4, HighlightType::exactMatch}}, metadata};
}

TEST(SearchRecordsTest, ResultRoundTripsThroughJson) {
    const SearchResult hit = sampleHit();
    const Json json = hit.toJson();
    // The score is a float. Widened to double, 0.8f would print as 0.800000011920929, so this
    // fails if the writer stops using the shortest digits that identify the float.
    EXPECT_EQ(json["score"].dump(), "0.8");
    EXPECT_EQ(json["id"], hit.id.uuidString());
    // Going through encoded text, not straight from the Json value, puts the encoder and the
    // parser under test too.
    const SearchResult read = SearchResult::fromJson(JsonCoding::parse(JsonCoding::encode(json)));
    EXPECT_EQ(read.id, hit.id);
    EXPECT_EQ(read.item.id, "clip-1");
    EXPECT_EQ(read.item.preview.text, "some text");
    EXPECT_FLOAT_EQ(read.score, 0.8f);
    EXPECT_EQ(read.matchType, MatchType::fuzzy);
    ASSERT_EQ(read.highlights.size(), 1u);
    EXPECT_EQ(read.highlights[0].length, 4);
    EXPECT_EQ(read.metadata.categories, hit.metadata.categories);
    EXPECT_EQ(read.metadata.entities[0].typeRawValue, "PlaceName");
    // An empty string must come back as an empty string; reading it as "no summary" would lose the
    // difference from ocrText below.
    EXPECT_EQ(read.metadata.summary, "");
    EXPECT_EQ(read.metadata.ocrText, std::nullopt);
}

TEST(SearchRecordsTest, MetadataLeavesOutAbsentOptionals) {
    const Json json = ContentMetadata::empty("x").toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // Comparing vectors checks the order of the keys as well as their presence. hasOCRData is
    // written even when there is no OCR text, since it is a plain flag and not an optional.
    EXPECT_EQ(keys, (std::vector<std::string>{"itemId", "categories", "keyPhrases", "entities", "wordCount",
                                              "characterCount", "hasOCRData"}));
    const ContentMetadata read = ContentMetadata::fromJson(json);
    EXPECT_FALSE(read.languageCode || read.sentiment || read.summary || read.ocrText);
}

TEST(SearchRecordsTest, ReadingIsStrict) {
    Json metadata = ContentMetadata::empty("x").toJson();
    // Three names with one repeated give two categories: a duplicate is merged on reading, not
    // refused.
    metadata["categories"] = {"Code", "Code", "URL"};
    EXPECT_EQ(ContentMetadata::fromJson(metadata).categories.size(), 2u);

    // One edit to otherwise valid JSON, and whether the result must still be readable.
    struct Case {
        std::string name;
        std::function<void(Json&)> edit;
        bool reads;
    };
    // Strictness covers the known fields: a missing key, a wrong type or an unlisted name fails,
    // with no fallback to a default. An empty highlights array is fine but an absent one is not.
    // Keys the reader does not know are ignored.
    const std::vector<Case> cases = {
        {"lower-case category", [](Json& j) { j["metadata"]["categories"] = {"code"}; }, false},
        {"unknown match type", [](Json& j) { j["matchType"] = "exact"; }, false},
        {"keyword match type", [](Json& j) { j["matchType"] = "keyword"; }, true},
        {"no highlights", [](Json& j) { j.erase("highlights"); }, false},
        {"empty highlights", [](Json& j) { j["highlights"] = Json::array(); }, true},
        {"bad uuid", [](Json& j) { j["id"] = "clip-1"; }, false},
        {"score as text", [](Json& j) { j["score"] = "1"; }, false},
        {"unknown key", [](Json& j) { j["extra"] = 1; }, true},
    };
    for (const auto& c : cases) {
        // Built anew for each case; otherwise the erased highlights of one case would make the
        // later ones fail for the wrong reason.
        Json json = sampleHit().toJson();
        c.edit(json);
        if (c.reads) {
            EXPECT_NO_THROW(SearchResult::fromJson(json)) << c.name;
        } else {
            // The exception type counts: an error of the JSON library leaking through fromJson
            // would fail here.
            EXPECT_THROW(SearchResult::fromJson(json), DecodingError) << c.name;
        }
    }
}

TEST(SearchRecordsTest, NonFiniteScoreCannotBeWritten) {
    SearchResult hit = sampleHit();
    // JSON has no notation for NaN, so encoding has to throw instead of writing a null that could
    // not be read back as a score.
    hit.score = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(SearchResult::encodeList({hit}), FoundationJSONWriter::EncodingError);
}

TEST(SearchRecordsTest, HistoryEntryDatesAreSecondsSince2001) {
    // Dates before the reference point are negative, and whole seconds are written without a
    // decimal point: 10, not 10.0. The exact text is compared, so key order and spacing are fixed
    // as well.
    const std::string text = SearchHistoryEntry::encodeList({{"a", Date(10)}, {"b", Date(-0.5)}});
    EXPECT_EQ(text, R"([{"query":"a","timestamp":10},{"query":"b","timestamp":-0.5}])");
    EXPECT_EQ(SearchHistoryEntry::decodeList(text)[1].timestamp, Date(-0.5));
}

TEST(SearchRecordsTest, CategoryRawValues) {
    EXPECT_EQ(fromRawValue<ContentCategory>("URL"), ContentCategory::url);
    // Raw names match by exact case; a near miss gives nullopt, not the closest category.
    EXPECT_EQ(fromRawValue<ContentCategory>("Url"), std::nullopt);
    EXPECT_EQ(allContentCategories.size(), 10u);
    EXPECT_EQ(allContentCategories.front(), ContentCategory::text);
    EXPECT_EQ(allContentCategories.back(), ContentCategory::command);
}

TEST(SearchFiltersTest, CacheKeyListsSetFieldsInFixedOrder) {
    struct Case {
        std::string name;
        std::function<void(SearchFilters&)> set;
        // Also decides the second check below: an empty key must mean that no filter is active.
        std::string key;
    };
    // Being set is what counts, not the value: false, 0 and -5 all appear in the key. Times lose
    // their fraction toward zero, so -0.9 gives 0 and -1.5 gives -1, where rounding down would
    // give -1 and -2. Names are sorted, so the order of selection does not change the key;
    // "richText" precedes "rtf" because i sorts before t.
    const std::vector<Case> cases = {
        {"defaults", [](SearchFilters&) {}, ""},
        {"pinned false", [](SearchFilters& f) { f.pinnedOnly.set(false); }, "pinned:false"},
        {"min zero", [](SearchFilters& f) { f.minSize.set(0); }, "minSize:0"},
        {"max negative", [](SearchFilters& f) { f.maxSize.set(-5); }, "maxSize:-5"},
        {"start just before 1970", [](SearchFilters& f) { f.startDate.set(Date::fromTimeIntervalSince1970(-0.9)); }, "start:0"},
        {"start 1.5 s before 1970", [](SearchFilters& f) { f.startDate.set(Date::fromTimeIntervalSince1970(-1.5)); }, "start:-1"},
        {"start with fraction", [](SearchFilters& f) { f.startDate.set(Date::fromTimeIntervalSince1970(1704067200.999)); }, "start:1704067200"},
        {"categories sorted", [](SearchFilters& f) { f.categories.set({ContentCategory::text, ContentCategory::code}); }, "cat:Code,Text"},
        {"all categories", [](SearchFilters& f) { f.categories.set({allContentCategories.begin(), allContentCategories.end()}); },
         "cat:Code,Color,Command,Email,File,Image,Password,Phone,Text,URL"},
        {"types sorted by code point",
         [](SearchFilters& f) { f.contentTypes.set({ClipboardContentType::url, ClipboardContentType::rtf, ClipboardContentType::richText}); },
         "type:richText,rtf,url"},
        {"repeated types stay",
         [](SearchFilters& f) { f.contentTypes.set({ClipboardContentType::text, ClipboardContentType::html, ClipboardContentType::text}); },
         "type:html,text,text"},
        {"every field",
         [](SearchFilters& f) {
             // Both lists are set in reverse of their sorted order, so the expected key holds only
             // if sorting happens while the key is built.
             f.categories.set({ContentCategory::url, ContentCategory::code});
             f.contentTypes.set({ClipboardContentType::text, ClipboardContentType::html});
             f.startDate.set(Date::fromTimeIntervalSince1970(1704067200));
             f.endDate.set(Date::fromTimeIntervalSince1970(1704153600));
             f.minSize.set(10);
             f.maxSize.set(2048);
             f.pinnedOnly.set(true);
         },
         "cat:Code,URL|type:html,text|start:1704067200|end:1704153600|minSize:10|maxSize:2048|pinned:true"},
    };
    for (const auto& c : cases) {
        SearchFilters filters;
        c.set(filters);
        EXPECT_EQ(filters.cacheKey(), c.key) << c.name;
        EXPECT_EQ(filters.hasActiveFilters(), !c.key.empty()) << c.name;
    }
}

TEST(SearchFiltersTest, SnapshotCopiesTheAppliedFieldsOnly) {
    SearchFilters a;
    SearchFilters b;
    a.minSize.set(1);
    b.minSize.set(2);
    a.pinnedOnly.set(true);
    b.pinnedOnly.set(true);
    EXPECT_NE(a.cacheKey(), b.cacheKey());
    // Taken before pinnedOnly changes: the snapshot must keep true after the filter has gone to
    // false, so it has to be a copy and not a view.
    const auto snapshot = a.snapshot();
    a.pinnedOnly.set(false);
    EXPECT_EQ(snapshot.pinnedOnly, true);
    EXPECT_EQ(snapshot.pinnedOnly, b.snapshot().pinnedOnly);
    EXPECT_TRUE(SearchFilters().snapshot().categories.empty());
}

} // namespace
} // namespace velmora::testing
