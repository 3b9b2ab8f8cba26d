/*
 * Checks how a history row is bounded, written, read and compared. Rows are built by the
 * constructor, by fromItem or from JSON, then judged field by field, by equality or by their
 * encoded text. The general reading, fromJson, is lenient with optional fields and throws when id
 * or timestamp cannot be read. The quick reading has two steps, FlatJSONObject::parse and then
 * fromFlatJSON; either may give nothing, and what they do give is measured against the general
 * reading.
 */
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/SalvagedHistoryRow.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/FlatJSONObject.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Row = ClipboardHistoryMetadata;
// Passed as the time of a reading. It differs from the dates stored in the rows, so a field that
// equals it can only have been filled in from this argument.
const Date readingTime(800000000);

// Base row that the tests alter one field at a time. The half second in the timestamp shows
// whether fractions survive writing, and the absent optionals show which keys are left out.
Row sampleRow() {
    return Row("ID-1", {ClipboardContentType::text, ClipboardContentType::code}, Date(700000000.5), 120, 0,
               std::nullopt, "sum", false, std::nullopt, std::nullopt, std::string("Work"), std::nullopt,
               std::nullopt, std::nullopt, std::nullopt, std::string("Editor"), std::string("org.example.editor"),
               std::string("device-1"));
}

// Takes a piece of text rather than a char because the repeated characters here are several bytes
// long in UTF-8. A count of zero or less gives an empty string.
std::string repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(ClipboardHistoryMetadataTest, BoundedSourceField) {
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::int64_t max;
        // No value means the field ends up absent; a text that has nothing left does not become an
        // empty string.
        std::optional<std::string> expected;
    };
    // The limit counts UTF-8 bytes, but a cut falls only between whole user-visible characters.
    // Sixty two-byte letters make 120 bytes, so 48 of them fit in 96. The letter a with 60
    // combining accents is one character of 121 bytes, so nothing fits. With a limit of 5, "ab"
    // takes 2 bytes and the first accented e takes 3, and the second would reach 8.
    const std::vector<Case> cases = {
        {"trimmed", std::string("  Editor \n"), 96, "Editor"},
        {"only white space", std::string(" \t\n\u3000"), 96, std::nullopt},
        {"absent", std::nullopt, 96, std::nullopt},
        {"zero limit", std::string("x"), 0, std::nullopt},
        {"120 one-byte characters", std::string(120, 'a'), 96, std::string(96, 'a')},
        {"two-byte characters", repeat("\u00e9", 60), 96, repeat("\u00e9", 48)},
        {"cluster longer than the limit", "a" + repeat("\u0301", 60), 96, std::nullopt},
        {"exactly 128 bytes", std::string(128, 'b'), 128, std::string(128, 'b')},
        {"129 bytes", std::string(129, 'b'), 128, std::string(128, 'b')},
        {"clusters never split", "ab" + repeat("e\u0301", 2), 5, "abe\u0301"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Row::boundedSourceField(c.input, c.max), c.expected) << c.name;
    }
}

TEST(ClipboardHistoryMetadataTest, BoundedASCIIField) {
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    // Unlike the source fields, white space goes from inside the text as well as from its ends,
    // and non-ASCII letters are dropped, not replaced. What is left is then cut to the limit
    // passed below, 64.
    const std::vector<Case> cases = {
        {"inner space and line break", std::string("dev ice\n-1"), "device-1"},
        {"accented letters dropped", std::string("d\u00e9vice"), "dvice"},
        {"70 printable characters", std::string(70, 'x'), std::string(64, 'x')},
        {"only non-ASCII", std::string("\u00e9\u00e8"), std::nullopt},
        {"case and hyphens kept", std::string("aB-cD"), "aB-cD"},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Row::boundedASCIIField(c.input, 64), c.expected) << c.name;
    }
}

TEST(ClipboardHistoryMetadataTest, ConstructionAndReadingApplyTheBounds) {
    // The last three arguments are the source application, its bundle identifier and the origin
    // device. The constructor bounds them itself, so callers can pass raw text and a row does not
    // hold an unbounded value.
    Row row("ID", {}, Date(1), 0, 0, std::nullopt, "", false, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string(" App "), std::string(""),
            std::string("a b"));
    EXPECT_EQ(row.sourceApplication(), "App");
    EXPECT_FALSE(row.sourceBundleIdentifier().has_value());
    EXPECT_EQ(row.originDeviceID(), "ab");

    // The JSON is altered after writing, because the constructor would already have shortened such
    // values. This way the reader meets 120 letters and has to cut them to 96 itself.
    Json json = row.toJson();
    json["sourceApplication"] = std::string(120, 'z');
    json["originDeviceID"] = " \u00e9x ";
    Row read = Row::fromJson(json, readingTime);
    EXPECT_EQ(read.sourceApplication(), std::string(96, 'z'));
    EXPECT_EQ(read.originDeviceID(), "x");
}

TEST(ClipboardHistoryMetadataTest, WritesFieldOrderWithRetiredFavoriteFlag) {
    Row row = sampleRow();
    // Compared as text, so key order counts too. Optionals without a value leave no key behind,
    // while isFavorite is still written, as false and in last place, though the constructor takes
    // no such argument.
    EXPECT_EQ(row.encode(),
              R"({"id":"ID-1","contentTypes":["text","code"],"timestamp":700000000.5,"size":120,"accessCount":0,)"
              R"("checksum":"sum","isPinned":false,"category":"Work","sourceApplication":"Editor",)"
              R"("sourceBundleIdentifier":"org.example.editor","originDeviceID":"device-1","isFavorite":false})");
    EXPECT_EQ(Row::fromJson(row.toJson(), readingTime), row);
}

TEST(ClipboardHistoryMetadataTest, LenientReadingDefaults) {
    // Starts from a complete row and spoils one field after another. A value of the wrong type is
    // not converted: the text "12" does not become 12, and true does not count as 1.
    Json json = sampleRow().toJson();
    json["size"] = "12";
    json["accessCount"] = true;
    // One unknown name empties the whole list; the known "text" beside it is not kept.
    json["contentTypes"] = Json::array({"text", "bogus"});
    // Kind names are matched with their case, so the capital letter makes this an unknown kind.
    json["kind"] = "Authored";
    // An edit record that lacks its other fields is dropped as a whole, and the row is still read.
    json["edit"] = Json{{"count", 1}};
    json["checksum"] = 5;
    // A revision with a fraction is neither rounded nor cut to 2; it reads as absent.
    json["syncRevision"] = 2.5;
    json["category"] = Json::array();
    Row row = Row::fromJson(json, readingTime);
    EXPECT_EQ(row.size, 0);
    EXPECT_EQ(row.accessCount, 0);
    EXPECT_TRUE(row.contentTypes.empty());
    EXPECT_FALSE(row.kind.has_value());
    EXPECT_FALSE(row.edit.has_value());
    EXPECT_EQ(row.checksum, "");
    EXPECT_FALSE(row.syncRevision.has_value());
    EXPECT_FALSE(row.category.has_value());
    // The untouched fields keep their values, so a bad optional field costs only itself and not
    // the row.
    EXPECT_EQ(row.sourceApplication(), "Editor");
    EXPECT_EQ(row.timestamp, Date(700000000.5));
}

TEST(ClipboardHistoryMetadataTest, RetiredFavoriteFlagPins) {
    // The old flag alone turns into a pin. As there is no pin date to take over, the time of
    // reading becomes the pin date.
    Json favorite = Json{{"id", "A"}, {"timestamp", 1.0}, {"isFavorite", true}};
    Row pinnedNow = Row::fromJson(favorite, readingTime);
    EXPECT_TRUE(pinnedNow.isPinned);
    EXPECT_EQ(pinnedNow.pinnedAt, readingTime);

    // A stored pin date wins over the reading time, and favoritedAt plays no part: the result is
    // 5, not 9.
    favorite["pinnedAt"] = 5.0;
    favorite["favoritedAt"] = 9.0;
    Row keeps = Row::fromJson(favorite, readingTime);
    EXPECT_TRUE(keeps.isPinned);
    EXPECT_EQ(keeps.pinnedAt, Date(5));

    // Only a JSON true pins the row. A text such as "yes" counts as not set, and no pin date is
    // made up.
    Json notFavorite = Json{{"id", "A"}, {"timestamp", 1.0}, {"isFavorite", "yes"}};
    Row plain = Row::fromJson(notFavorite, readingTime);
    EXPECT_FALSE(plain.isPinned);
    EXPECT_FALSE(plain.pinnedAt.has_value());
}

TEST(ClipboardHistoryMetadataTest, OnlyIdAndTimestampAreRequired) {
    // Each entry takes away or mistypes one of the two required fields, except the last, which is
    // not an object at all. Dates are numbers, so a calendar date written as text fails as well.
    const std::vector<std::pair<const char*, Json>> failures = {
        {"no timestamp", Json{{"id", "A"}}},
        {"no id", Json{{"timestamp", 1.0}}},
        {"id not text", Json{{"id", 1}, {"timestamp", 1.0}}},
        {"timestamp as text", Json{{"id", "A"}, {"timestamp", "2024-01-01"}}},
        {"not an object", Json::array()},
    };
    for (const auto& [name, json] : failures) {
        EXPECT_THROW(Row::fromJson(json, readingTime), DecodingError) << name;
        // The salvaging reader meets the same failure but reports it as an empty row instead of
        // throwing, so a caller can go on with the next row.
        EXPECT_FALSE(SalvagedHistoryRow::fromJson(json, readingTime).row.has_value()) << name;
    }
    auto salvaged = SalvagedHistoryRow::fromJson(Json{{"id", "A"}, {"timestamp", 1.0}}, readingTime);
    ASSERT_TRUE(salvaged.row.has_value());
    EXPECT_EQ(salvaged.row->id, "A");
    EXPECT_FALSE(salvaged.row->isPinned);
}

TEST(ClipboardHistoryMetadataTest, WithPromotedAccessAndWithCategory) {
    Row row = sampleRow();
    Row promoted = row.withPromotedAccess(Date(900));
    EXPECT_EQ(promoted.accessCount, 1);
    // An absent revision counts as 1, so the first promotion gives 2.
    EXPECT_EQ(promoted.syncRevision, 2);
    EXPECT_EQ(promoted.lastAccessed, Date(900));
    // Promotion records the use in lastAccessed and leaves the time of the clip itself alone.
    EXPECT_EQ(promoted.timestamp, row.timestamp);
    row.syncRevision = 5;
    EXPECT_EQ(row.withPromotedAccess(Date(900)).syncRevision, 6);
    // The count stays at the largest number instead of going past it, since signed overflow is
    // undefined behaviour in C++.
    row.accessCount = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(row.withPromotedAccess(Date(900)).accessCount, std::numeric_limits<std::int64_t>::max());

    Row uncategorised = sampleRow().withCategory(std::nullopt);
    EXPECT_FALSE(uncategorised.category.has_value());
    // Comparing with the whole sample row shows that withCategory touches the category alone; the
    // revision, for one, is not counted on.
    EXPECT_EQ(uncategorised.withCategory(std::string("Work")), sampleRow());
}

TEST(ClipboardHistoryMetadataTest, EqualityIsMemberwise) {
    Row a = sampleRow();
    // The edit record takes part in equality down to its seenAt, so marking an edit as seen makes
    // the row a different one.
    a.edit = ClipEditRecord{1, "D", Date(1), Date(2), std::nullopt};
    Row seen = a;
    seen.edit->seenAt = Date(3);
    EXPECT_NE(a, seen);
    Row reordered = a;
    // The same types in another order make a different row; the list is not compared as a set.
    reordered.contentTypes = {ClipboardContentType::code, ClipboardContentType::text};
    EXPECT_NE(a, reordered);
    Row composed = a;
    // One category spells the accented letter as e plus U+0301, the other as the single U+00E9.
    // Their bytes differ, yet the rows are equal, so categories compare by canonical equivalence.
    composed.category = "Cafe\u0301";
    Row precomposed = a;
    precomposed.category = "Caf\u00e9";
    EXPECT_EQ(composed, precomposed);
    EXPECT_TRUE(Row::fromJson(Json{{"id", "A"}, {"timestamp", 1.0}, {"kind", "authored"}}, readingTime).isAuthoredRow());
}

TEST(ClipboardHistoryMetadataTest, RowFromClip) {
    VelmoraItem item;
    item.id = "ID-9";
    item.contentTypes = {ClipboardContentType::image, ClipboardContentType::text};
    item.timestamp = Date(10);
    item.size = 99;
    item.checksum = "c";
    item.syncRevision = 4;
    item.metadata = ClipboardMetadata("ID-9", "text", Date(10), 99, "c", 0, std::nullopt, std::string(" App "),
                                      std::string(200, 'b'), std::string("Work"), std::nullopt, std::nullopt,
                                      std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    Row row = Row::fromItem(item);
    // The item lists image first, yet the row has text first: fromItem puts the types into an
    // order of its own.
    EXPECT_EQ(row.contentTypes, (std::vector{ClipboardContentType::text, ClipboardContentType::image}));
    EXPECT_EQ(row.category, "Work");
    EXPECT_EQ(row.sourceApplication(), "App");
    EXPECT_EQ(row.sourceBundleIdentifier(), std::string(128, 'b'));
    EXPECT_EQ(row.originDeviceID(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_FALSE(row.previewText.has_value());
    EXPECT_EQ(row.syncRevision, 4);

    // An authored clip gets no origin device in its row, although the item's metadata still names
    // one.
    item.kind = ClipboardItemKind::authored;
    EXPECT_FALSE(Row::fromItem(item).originDeviceID().has_value());
}

// The quick reader must read every row it takes exactly as the general reader
// does, and hand back (none) every row it cannot be sure of.
TEST(ClipboardHistoryMetadataTest, TheQuickReaderReadsRowsAsTheGeneralReaderDoes) {
    struct Case {
        const char* name;
        std::string json;
        // True when the quick path must give a row. False covers a refusal at either step, by the
        // flat parser or by fromFlatJSON.
        bool quick;
    };
    // Has no braces, so each case can add its own fields after it. The two date cases keep only
    // the part before the comma, since a second timestamp would be a duplicate key and would be
    // refused.
    const std::string base = R"("id":"ID-1","timestamp":700000000.25)";
    const std::vector<Case> cases = {
        {"written row", sampleRow().encode(), true},
        {"every field", R"({"id":"A","contentTypes":["text","url"],"timestamp":700000000.123456,"size":12,)"
                        R"("accessCount":3,"lastAccessed":700000100,"checksum":"c","isPinned":true,)"
                        R"("pinnedAt":700000050.5,"previewText":"hi","category":"Work","syncRevision":4,)"
                        R"("contentModifiedAt":700000001,"kind":"authored","sourceApplication":"Ed",)"
                        R"("sourceBundleIdentifier":"org.ed","originDeviceID":"dev","isFavorite":false})", true},
        {"escapes", "{" + base + R"(,"previewText":"a\"b\\c\/d\n\t\r\b\f \u00e9\u20ac\ud83d\ude00 \u0000z"})", true},
        {"escaped keys and list entries", "{" + base + R"(,"previewT\u0065xt":"a\nb","contentTypes":["te\u0078t"]})",
         true},
        {"raw UTF-8", "{" + base + ",\"previewText\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}", true},
        {"whitespace", "  {\n\t" + base + " ,\r\n \"size\" : 5 }  ", true},
        {"integral float for an integer", "{" + base + R"(,"size":3.0,"accessCount":-2})", true},
        {"fractional integer reads as default", "{" + base + R"(,"size":3.5,"syncRevision":1e3})", true},
        {"exponent date", "{" + base.substr(0, base.find(",")) + R"(,"timestamp":7.0000000025E8})", true},
        {"integer date", "{" + base.substr(0, base.find(",")) + R"(,"timestamp":700000000})", true},
        {"mistyped optionals take defaults", "{" + base + R"(,"size":"12","checksum":5,"isPinned":"yes",)"
                                           R"("previewText":true,"lastAccessed":"x","contentTypes":"text"})", true},
        {"nulls", "{" + base + R"(,"previewText":null,"size":null,"kind":null,"edit":null})", true},
        {"unknown content type drops the list", "{" + base + R"(,"contentTypes":["text","hologram"]})", true},
        {"unknown kind", "{" + base + R"(,"kind":"mystery"})", true},
        {"unknown keys", "{" + base + R"(,"later":["x"],"other":1.5,"flag":false})", true},
        {"empty content types", "{" + base + R"(,"contentTypes":[]})", true},
        {"favourite with pin date", "{" + base + R"(,"isFavorite":true,"pinnedAt":700000000})", true},
        {"edit record", "{" + base + R"(,"edit":{"editedAt":700000001}})", false},
        {"favourite without pin date", "{" + base + R"(,"isFavorite":true})", false},
        {"missing id", R"({"timestamp":1})", false},
        {"number id", R"({"id":5,"timestamp":1})", false},
        {"null timestamp", R"({"id":"A","timestamp":null})", false},
        {"duplicate key", "{" + base + R"(,"size":1,"size":2})", false},
        {"nested array", "{" + base + R"(,"contentTypes":[["text"]]})", false},
        {"long integer", "{" + base + R"(,"size":12345678901234567890})", false},
    };
    for (const auto& c : cases) {
        const auto flat = FlatJSONObject::parse(c.json);
        // A refusal by the flat parser is acceptable only where the case expects one.
        ASSERT_TRUE(flat || !c.quick) << c.name;
        const auto quick = flat ? Row::fromFlatJSON(*flat) : std::nullopt;
        EXPECT_EQ(quick.has_value(), c.quick) << c.name;
        // A refused row has nothing to compare; the general reader would deal with it.
        if (!quick) continue;
        const Row general = Row::fromJson(JsonCoding::parse(c.json), readingTime);
        // The encoded texts are compared as well because row equality accepts canonically equal
        // categories, which would hide a difference in bytes.
        EXPECT_EQ(quick->encode(), general.encode()) << c.name;
        EXPECT_EQ(*quick, general) << c.name;
    }
}

// Text the general parser rejects, or that leaves the flat shape, is never
// taken by the quick reader.
TEST(ClipboardHistoryMetadataTest, TheQuickReaderLeavesMalformedTextToTheGeneralReader) {
    // Besides broken syntax, these hold lone surrogates, a raw control byte, a cut UTF-8 sequence,
    // an overlong one, an encoded surrogate and a code point above U+10FFFF. 1e999 is too large
    // for a double. The last text is valid JSON, but its nested object is not flat.
    const std::vector<std::string> texts = {
        "",
        "[]",
        "{",
        R"({"id":"A",})",
        R"({"id":"A" "timestamp":1})",
        R"({"id":"A","timestamp":01})",
        R"({"id":"A","timestamp":1.})",
        R"({"id":"A","timestamp":-})",
        R"({"id":"A","timestamp":1e})",
        R"({"id":"A","timestamp":tru})",
        R"({"id":"A\x","timestamp":1})",
        R"({"id":"A\ud800","timestamp":1})",
        R"({"id":"A\udc00","timestamp":1})",
        R"({"id":"A\u12G4","timestamp":1})",
        "{\"id\":\"A\x01\",\"timestamp\":1}",
        "{\"id\":\"A\xc3\",\"timestamp\":1}",
        "{\"id\":\"A\xc0\xaf\",\"timestamp\":1}",
        "{\"id\":\"A\xed\xa0\x80\",\"timestamp\":1}",
        "{\"id\":\"A\xf4\x90\x80\x80\",\"timestamp\":1}",
        R"({"id":"A","timestamp":1} x)",
        R"({"id":"A","timestamp":1e999})",
        R"({"id":"A","timestamp":1,"more":{"a":1}})",
    };
    for (const auto& text : texts) {
        // The refusal must come from the flat parser itself, before any row field is looked up.
        EXPECT_FALSE(FlatJSONObject::parse(text).has_value()) << text;
    }
}

} // namespace
} // namespace velmora
