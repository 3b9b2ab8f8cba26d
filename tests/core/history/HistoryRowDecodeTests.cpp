/*
 * Checks that stored history rows decode the same way through the current reading path as through
 * a reference built from the earlier readers. Each text takes two routes: openStored pads, seals
 * and opens it, while referenceDecode parses the plain text, and both end in a Decoded that
 * expectSameDecoding compares. A separate probe, readDirectly, calls the direct reader alone to
 * learn whether it takes a text or declines it. The first test runs a table of named texts, the
 * second derives damaged texts from two good ones. Both tests expect the row ID "ID-1", so the
 * sample rows carry that ID.
 */
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryTestSupport.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <typeinfo>

namespace velmora::testing {
namespace {

using Envelope = HistoryStoreEnvelope;
using Row = ClipboardHistoryMetadata;

// What opening a header row's text gives: the row and its overview revision,
// or the error it fails with.
struct Decoded {
    // Set only once decoding has fully succeeded, so an empty row goes with a filled error.
    std::optional<Row> row;
    // Means something only beside a row: the reference may store a revision and then fail on the
    // row itself. It stays 0 when the text has no revision.
    std::int64_t revision = 0;
    // Empty means nothing was thrown, since errorOf puts at least ": " into its result.
    std::string error;
};

// The typeid of a reference to a polymorphic class names the thrown type, not std::exception, so
// two failures with the same message but different types still compare as different. The name's
// spelling depends on the compiler, so it is only compared within one run.
std::string errorOf(const std::exception& error) { return std::string(typeid(error).name()) + ": " + error.what(); }

// The header row decoder as it stood before rows were read straight into
// the row: the quick object reader and its row reading, else the general
// parser. Every stored row decodes under today's decoder as it did under this.
Decoded referenceDecode(std::string_view json, const std::string& rowID) {
    Decoded decoded;
    try {
        // The quick way is left without an error in three cases: the text does not parse as a flat
        // object, its revision is not acceptable, or fromFlatJSON returns nothing. The general
        // parser then starts again from the whole text and decides on the result or the error.
        if (const auto flat = FlatJSONObject::parse(json)) {
            // Three outcomes share this optional: 0 when the key is absent, the number when it is
            // a non-negative integer, and empty when the key is there with any other value. For -1
            // or 1.5 it ends up empty, which skips the row reading below.
            std::optional<std::int64_t> revision = 0;
            if (const FlatJSONObject::Value* found = flat->find("overviewRevision")) {
                revision.reset();
                if (found->kind == FlatJSONObject::Value::Kind::unsignedInteger) {
                    revision = static_cast<std::int64_t>(found->unsignedInteger);
                } else if (found->kind == FlatJSONObject::Value::Kind::integer && found->integer >= 0) {
                    revision = found->integer;
                }
            }
            if (revision) {
                if (auto row = Row::fromFlatJSON(*flat)) {
                    // A wrong ID ends the decoding here: the throw goes to the outer catch and
                    // does not fall through to the general parser.
                    if (row->id != rowID) throw Envelope::Failure::rowIDMismatch();
                    decoded.row = std::move(*row);
                    decoded.revision = *revision;
                    return decoded;
                }
            }
        }
        nlohmann::ordered_json wire = JSONReading::parseOrdered(json);
        if (!wire.is_object()) throw Envelope::Failure::invalidEnvelope();
        if (const auto found = wire.find("overviewRevision"); found != wire.end()) {
            // The checks run from type to range: null, "3" and 1.5 fail as non-integers,
            // 18446744073709551615 fails as above INT64_MAX before it is converted to a signed
            // type, and -1 fails last. 9223372036854775807 is INT64_MAX itself and passes.
            if (!found->is_number_integer() ||
                (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX) ||
                found->get<std::int64_t>() < 0) {
                throw Envelope::Failure::invalidOverviewRevision();
            }
            decoded.revision = found->get<std::int64_t>();
            // The revision belongs to the envelope and not to the row, so it is taken out before
            // Row::fromJson sees the object. The value has to be read first, as erasing makes the
            // iterator invalid.
            wire.erase(found);
        }
        Row row = Row::fromJson(wire);
        if (row.id != rowID) throw Envelope::Failure::rowIDMismatch();
        decoded.row = std::move(row);
    } catch (const std::exception& error) {
        decoded.error = errorOf(error);
    }
    return decoded;
}

// The text sealed as a stored row is, then opened as the launch opens it.
Decoded openStored(std::string_view json, const std::string& rowID, const TestKey& key) {
    // Padding and sealing stay outside the try: a failure there is a fault of the test's setup and
    // must not be recorded as a decoding error that could be compared with the reference.
    const Bytes padded = Envelope::padMeta(bytesOf(json));
    // The row ID and label bound in here have to be the same ones passed to openMeta below. The ID
    // is the expected one, not the one in the text, so a text holding "ID-2" still reaches the
    // decoder and fails there on its ID.
    const Bytes sealed = key.sealer()(padded, Envelope::metaAAD(rowID, Envelope::metaLabel));
    Decoded decoded;
    try {
        auto opened = Envelope::openMeta<Row>(sealed, rowID, Envelope::metaLabel, key.opener());
        decoded.row = std::move(opened.row);
        decoded.revision = opened.overviewRevision;
    } catch (const std::exception& error) {
        decoded.error = errorOf(error);
    }
    return decoded;
}

// A retired favourite without a pin date is pinned at the time it is read:
// two readings a moment apart differ in that alone.
void alignReadingTimes(Decoded& one, Decoded& other, Date before, Date after) {
    if (!one.row || !other.row || !one.row->pinnedAt || !other.row->pinnedAt) return;
    // Both ends count, because the clock may give the same value twice. Only a pair of dates that
    // both fall within the window is evened out, so a pin date of 700000000 on one side against
    // the current time on the other still shows up as a difference.
    const auto readNow = [before, after](Date date) { return date >= before && date <= after; };
    if (readNow(*one.row->pinnedAt) && readNow(*other.row->pinnedAt)) one.row->pinnedAt = *other.row->pinnedAt;
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this function, so the
// calling loop goes on with its next text, and `name` tells which text failed.
void expectSameDecoding(std::string_view json, const std::string& rowID, const TestKey& key, const std::string& name) {
    // Taken before either decoding, as the closing time is taken after both; any pin date filled
    // in from the clock then lies between the two.
    const Date before = Date::now();
    Decoded today = openStored(json, rowID, key);
    Decoded reference = referenceDecode(json, rowID);
    alignReadingTimes(today, reference, before, Date::now());
    EXPECT_EQ(today.error, reference.error) << name;
    // Has to stop here on a mismatch, since the lines below dereference both rows.
    ASSERT_EQ(today.row.has_value(), reference.row.has_value()) << name;
    // Both sides failed, and their errors were compared above. The revisions are left out, because
    // the reference can already hold one from a text whose row was then refused.
    if (!today.row) return;
    EXPECT_EQ(today.row->encode(), reference.row->encode()) << name;
    EXPECT_EQ(*today.row, *reference.row) << name;
    EXPECT_EQ(today.revision, reference.revision) << name;
}

// Whether the direct reader took the text itself, and read it as the quick
// object reader reads it.
bool readDirectly(std::string_view json, const std::string& name) {
    std::int64_t revision = -1;
    // Starting from -1, which no accepted revision equals, shows whether the reader sets the value
    // itself: for a text without a revision it has to become 0 to match the reference.
    const auto direct = Row::fromStoredText(json, revision);
    if (!direct) return false;
    // The reference is given the ID the direct reader found, so an ID mismatch cannot arise here.
    // That is why the row with "ID-2" counts as read directly although openStored refuses it.
    const Decoded reference = referenceDecode(json, direct->id);
    EXPECT_TRUE(reference.row.has_value()) << name;
    // The text still counts as taken; the failed expectation above has already reported it. EXPECT
    // is used throughout because ASSERT cannot be used in a function that returns a value.
    if (!reference.row) return true;
    EXPECT_EQ(direct->encode(), reference.row->encode()) << name;
    EXPECT_EQ(revision, reference.revision) << name;
    return true;
}

// Fills nearly every field, with quotes and a line break in the preview so that the written text
// contains escapes. The fractions .5 and .25 are exact in binary, so the dates lose nothing on the
// way through text.
Row writtenRow() {
    return Row("ID-1", {ClipboardContentType::text, ClipboardContentType::code}, Date(700000000.5), 120, 3,
               Date(700000100), "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true,
               Date(700000050.25), std::string("a \"quoted\"\npreview"), std::string("Work"), 4, Date(700000001),
               ClipboardItemKind::authored, std::nullopt, std::string("Editor"), std::string("org.example.editor"),
               std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

// Gives the plain text only; the sealing itself is done in openStored. The revision is added to
// the row's own JSON, which is where the decoders look for it.
std::string sealedText(const Row& row, std::int64_t revision) {
    nlohmann::ordered_json wire = row.toJson();
    wire["overviewRevision"] = revision;
    return FoundationJSONWriter().write(wire);
}

// A row listing `count` content types, each of a kind of its own while there are kinds left.
std::string typesRow(std::size_t count) {
    std::string list;
    // The index wraps round, so a count above the number of known types repeats them from the
    // first. A count of 0 would give an empty list.
    for (std::size_t i = 0; i < count; ++i) {
        list += std::string(i == 0 ? "" : ",") + "\"" +
                std::string(rawValue(allClipboardContentTypes[i % allClipboardContentTypes.size()])) + "\"";
    }
    return R"({"id":"ID-1","timestamp":700000000.25,"contentTypes":[)" + list + "]}";
}

// Every kind of row a store may hold, as this version and older ones wrote
// it and as a damaged or foreign file may hold it. `direct`: the direct
// reader takes it itself rather than leave it to the readers after it.
TEST(HistoryRowDecodeTests, EveryStoredRowDecodesAsItDidAndTheCommonOnesAreReadDirectly) {
    const TestKey key;
    struct Case {
        const char* name;
        std::string json;
        bool direct;
    };
    // Left without braces so that a case can put white space before it or more fields after it,
    // each starting with its own comma.
    const std::string base = R"("id":"ID-1","timestamp":700000000.25)";
    // For cases that bring their own timestamp: adding one to `base` would make a duplicate key,
    // which the direct reader declines.
    const std::string idOnly = R"("id":"ID-1")";
    // `direct` says who reads the text, not whether it decodes. "long revision" is declined by the
    // direct reader yet decodes through the general parser, while "another row's id" is taken and
    // then refused for its ID. A new case needs the flag set by what Row::fromStoredText does with
    // it. Mistyped optional fields are expected to be taken, but a mistyped ID, timestamp or
    // revision is not.
    const std::vector<Case> cases = {
        {"written by this version", sealedText(writtenRow(), 7), true},
        {"written without optionals", sealedText(makeRow("ID-1"), 0), true},
        {"older row without an overview revision", "{" + base + R"(,"size":5,"isFavorite":false})", true},
        {"every field",
         R"({"id":"ID-1","contentTypes":["text","url"],"timestamp":700000000.123456,"size":12,)"
         R"("accessCount":3,"lastAccessed":700000100,"checksum":"c","isPinned":true,)"
         R"("pinnedAt":700000050.5,"previewText":"hi","category":"Work","syncRevision":4,)"
         R"("contentModifiedAt":700000001,"kind":"authored","sourceApplication":"Ed",)"
         R"("sourceBundleIdentifier":"org.ed","originDeviceID":"dev","isFavorite":false,)"
         R"("overviewRevision":2})",
         true},
        {"escapes",
         "{" + base +
             R"(,"previewText":"a\"b\\c\/d\n\t\r\b\f \u00e9\u20ac\ud83d\ude00 \u0000z",)"
             R"("category":"W\u00f6rk","checksum":"s\u0075m"})",
         true},
        {"escaped keys and list entries", "{" + base + R"(,"previewT\u0065xt":"a\nb","contentTypes":["te\u0078t"]})",
         true},
        {"escaped id", R"({"id":"ID\u002d1","timestamp":1})", true},
        {"comma left out", "{" + base + "\"previewText\":\"x\"}", false},
        {"raw UTF-8 values",
         "{" + base +
             ",\"previewText\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\","
             "\"sourceApplication\":\"\xc3\x89\x64iteur\"}",
         true},
        {"whitespace", "  {\n\t" + base + " ,\r\n \"size\" : 5 , \"overviewRevision\" : 3 }  ", true},
        {"integral float for an integer", "{" + base + R"(,"size":3.0,"accessCount":-2,"syncRevision":-0.0})", true},
        {"fractional integer reads as default", "{" + base + R"(,"size":3.5,"syncRevision":1e3})", true},
        {"integers at the edges",
         "{" + base +
             R"(,"size":999999999999999999,"accessCount":-999999999999999999,)"
             R"("syncRevision":9.3e18})",
         true},
        {"exponent date", "{" + idOnly + R"(,"timestamp":7.0000000025E8})", true},
        {"integer date", "{" + idOnly + R"(,"timestamp":700000000})", true},
        {"negative date", "{" + idOnly + R"(,"timestamp":-1.5,"lastAccessed":-0})", true},
        {"mistyped optionals take defaults",
         "{" + base +
             R"(,"size":"12","checksum":5,"isPinned":"yes",)"
             R"("previewText":true,"lastAccessed":"x","contentTypes":"text",)"
             R"("category":["Work"],"kind":1,"sourceApplication":false,)"
             R"("originDeviceID":7,"isFavorite":"true","pinnedAt":"now"})",
         true},
        {"nulls",
         "{" + base +
             R"(,"previewText":null,"size":null,"kind":null,"edit":null,"category":null,)"
             R"("contentTypes":null,"isPinned":null,"pinnedAt":null,"syncRevision":null})",
         true},
        {"unknown content type drops the list", "{" + base + R"(,"contentTypes":["text","hologram","url"]})", true},
        {"repeated content types", "{" + base + R"(,"contentTypes":["text","text","url","text"]})", true},
        {"as many content types as a row keeps in itself", typesRow(7), true},
        {"one content type more than a row keeps in itself", typesRow(8), true},
        {"the most content types the direct reader takes", typesRow(16), true},
        {"more content types than a row lists",
         "{" + base + R"(,"contentTypes":[)" +
             [] {
                 std::string list;
                 // Twenty entries pass the limit of 16 shown by the case above. They are all the
                 // same type, so it is the length of the list that counts and not the number of
                 // different types.
                 for (int i = 0; i < 20; ++i) list += std::string(i == 0 ? "" : ",") + "\"text\"";
                 return list;
             }() +
             "]}",
         false},
        {"unknown kind", "{" + base + R"(,"kind":"mystery"})", true},
        {"unknown keys", "{" + base + R"(,"later":["x"],"other":1.5,"flag":false,"nothing":null,"t":"\u00e9"})", true},
        {"unknown key with an escape", "{" + base + R"(,"l\u0061ter":1})", false},
        {"empty content types", "{" + base + R"(,"contentTypes":[]})", true},
        {"favourite with pin date", "{" + base + R"(,"isFavorite":true,"pinnedAt":700000000})", true},
        {"pinned and favourite", "{" + base + R"(,"isPinned":true,"isFavorite":true,"pinnedAt":1})", true},
        {"source fields bounded",
         "{" + base + R"(,"sourceApplication":"  Editor \n","sourceBundleIdentifier":")" + std::string(140, 'b') +
             R"(","originDeviceID":"dev ice\u0001)" + std::string(70, 'd') + "\"}",
         true},
        {"source fields only white space", "{" + base + R"(,"sourceApplication":" \t","originDeviceID":"  "})", true},
        {"source field of a long character",
         "{" + base + R"(,"sourceApplication":"a)" +
             [] {
                 std::string marks;
                 // Each pass adds U+0301, a combining accent of two bytes. With the leading "a"
                 // this makes 61 code points in 121 bytes that display as one character, so both
                 // decoders must agree on how they measure and bound such a field.
                 for (int i = 0; i < 60; ++i) marks += "\xcc\x81";
                 return marks;
             }() +
             "\"}",
         true},
        {"checksum shapes", "{" + base + R"(,"checksum":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})", true},
        {"long checksum", "{" + base + R"(,"checksum":")" + std::string(80, 'z') + "\"}", true},
        {"revision zero written as minus zero", "{" + base + R"(,"overviewRevision":-0})", true},
        {"edit record", "{" + base + R"(,"edit":{"editedAt":700000001}})", false},
        {"edit of another type", "{" + base + R"(,"edit":"x"})", false},
        {"favourite without pin date", "{" + base + R"(,"isFavorite":true})", false},
        {"negative revision", "{" + base + R"(,"overviewRevision":-1})", false},
        {"fractional revision", "{" + base + R"(,"overviewRevision":1.5})", false},
        {"null revision", "{" + base + R"(,"overviewRevision":null})", false},
        {"text revision", "{" + base + R"(,"overviewRevision":"3"})", false},
        {"long revision", "{" + base + R"(,"overviewRevision":9223372036854775807})", false},
        {"revision out of range", "{" + base + R"(,"overviewRevision":18446744073709551615})", false},
        {"missing id", R"({"timestamp":1})", false},
        {"missing timestamp", R"({"id":"ID-1","size":3})", false},
        {"number id", R"({"id":5,"timestamp":1})", false},
        {"null id", R"({"id":null,"timestamp":1})", false},
        {"text timestamp", R"({"id":"ID-1","timestamp":"1"})", false},
        {"null timestamp", R"({"id":"ID-1","timestamp":null})", false},
        {"another row's id", R"({"id":"ID-2","timestamp":1})", true},
        {"duplicate key", "{" + base + R"(,"size":1,"size":2})", false},
        {"duplicate id", "{" + base + R"(,"id":"ID-1"})", false},
        {"duplicate unknown key", "{" + base + R"(,"later":1,"later":1})", false},
        {"duplicate key once escaped", "{" + base + R"(,"size":1,"s\u0069ze":1})", false},
        {"nested array", "{" + base + R"(,"contentTypes":[["text"]]})", false},
        {"array of numbers", "{" + base + R"(,"later":[1]})", false},
        {"nested object", "{" + base + R"(,"later":{"a":1}})", false},
        {"long integer", "{" + base + R"(,"size":12345678901234567890})", false},
        {"number out of range", "{" + base + R"(,"lastAccessed":1e999})", false},
        {"empty object", "{}", false},
        {"array", "[]", false},
        {"empty text", "", false},
        {"trailing text", "{" + base + "} x", false},
        {"trailing comma", "{" + base + ",}", false},
        {"missing colon", R"({"id" "ID-1","timestamp":1})", false},
        {"leading zero", R"({"id":"ID-1","timestamp":01})", false},
        {"bare fraction", R"({"id":"ID-1","timestamp":1.})", false},
        {"bad escape", R"({"id":"ID\x","timestamp":1})", false},
        {"lone surrogate", R"({"id":"ID\ud800","timestamp":1})", false},
        {"control character", "{\"id\":\"ID\x01\",\"timestamp\":1}", false},
        {"cut UTF-8", "{\"id\":\"ID\xc3\",\"timestamp\":1}", false},
        {"overlong UTF-8", "{\"id\":\"ID\xc0\xaf\",\"timestamp\":1}", false},
        {"encoded surrogate", "{\"id\":\"ID\xed\xa0\x80\",\"timestamp\":1}", false},
        {"beyond U+10FFFF", "{\"id\":\"ID\xf4\x90\x80\x80\",\"timestamp\":1}", false},
    };
    for (const auto& c : cases) {
        // Compares the outcome of the whole path, whichever reader produced it. This alone would
        // still pass if the direct reader declined everything, so the next check pins down which
        // texts it takes.
        expectSameDecoding(c.json, "ID-1", key, c.name);
        EXPECT_EQ(readDirectly(c.json, c.name), c.direct) << c.name;
    }
}

// A row cut short anywhere, or with any one byte changed, dropped or added,
// decodes as it did: a damaged file is refused or read exactly as before.
// (The direct reader reads a text itself only as the quick object reader
// would; any other text goes the old way, unchanged.)
TEST(HistoryRowDecodeTests, DamagedRowsDecodeAsTheyDid) {
    const TestKey key;
    const std::string written = sealedText(writtenRow(), 7);
    const std::string escaped = R"({"id":"ID-1","timestamp":1,"previewText":"a\u00e9\n","later":["x","y"],"n":null})";
    // Seven bytes that upset the structure: quote, backslash, closing brace, comma, space, the
    // digit 0, and 0xC3, which opens a two-byte UTF-8 sequence and is invalid without its second
    // byte.
    const std::string bytes = "\"\\}, 0\xc3";
    std::size_t readDirectlyCount = 0;
    std::size_t variants = 0;
    for (const std::string& text : {written, escaped}) {
        // Runs from the empty text to the text short of its last byte. That byte is the closing
        // brace, so no cut is a complete object and the direct reader must decline each one.
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            const std::string name = "cut at " + std::to_string(cut) + " of " + text;
            expectSameDecoding(text.substr(0, cut), "ID-1", key, name);
            EXPECT_FALSE(readDirectly(text.substr(0, cut), name)) << name;
        }
        for (std::size_t at = 0; at < text.size(); ++at) {
            std::vector<std::string> damaged;
            // Each position gives 15 variants: this one with the byte dropped, then for each of
            // the seven bytes one replacement and one insertion.
            damaged.push_back(text.substr(0, at) + text.substr(at + 1));
            for (const char byte : bytes) {
                std::string changed = text;
                // The new byte may equal the old one, which leaves the text undamaged; such a
                // variant is simply read as the original is.
                changed[at] = byte;
                damaged.push_back(changed);
                // Inserts before the byte at this position, so nothing is ever added after the
                // closing brace here; the table's "trailing text" case covers that.
                damaged.push_back(text.substr(0, at) + byte + text.substr(at));
            }
            for (const auto& variant : damaged) {
                ++variants;
                // For a text the direct reader takes, readDirectly itself compares the row and
                // revision with the reference, so the count covers only texts that went through
                // that comparison.
                if (readDirectly(variant, "damaged at " + std::to_string(at) + ": " + variant)) ++readDirectlyCount;
            }
        }
    }
    // Many damaged texts are still rows (a changed digit, an added space): those are read directly too.
    EXPECT_GT(readDirectlyCount, variants / 20);
}

} // namespace
} // namespace velmora::testing
