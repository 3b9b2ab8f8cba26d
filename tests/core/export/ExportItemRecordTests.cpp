/*
 * Pins down the JSON form of a single export item, from ExportItem to text and back. Encoding is
 * compared with exact strings, so key order, escapes, base64 and date format are all fixed, and
 * decoding is checked for what it accepts, ignores and refuses.
 */
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportDates.hpp"
#include "core/export/ExportItem.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// A view, not a copy: the text has to outlive the decoding call that reads it.
std::span<const std::uint8_t> textBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 0.12 has no exact binary form, so this date differs slightly from the one read back from its
// text.
const Date created = Date::fromTimeIntervalSince1970(1740821405.12);

// Sets every optional field, with the three dates a second apart so that mixing them up would
// show. A new optional field belongs here too, or the round trip won't cover it.
ExportItem fullItem() {
    ExportItem item("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "captured", created, true);
    item.pinnedAt = created.addingTimeInterval(1);
    item.modifiedAt = created.addingTimeInterval(2);
    item.title = "T";
    item.linkTitle = "L";
    item.note = "N";
    item.category = "C";
    item.sourceApp = "org.example.App";
    item.secret = true;
    // Mixes what must be escaped (newline, quote, control character) with what must not: the slash
    // and the ü appear as they are in the JSON.
    item.text = "a/b\n\"q\"\x01 ü";
    // Byte counts of 2, 3 and 4 in rtf, html and image give base64 with one, no and two padding
    // characters.
    item.rtf = Bytes{'{', '\\'};
    item.html = Bytes{'<', 'p', '>'};
    item.url = "https://example.org/x";
    item.image = ExportImage{"png", Bytes{0x89, 'P', 'N', 'G'}};
    item.files = std::vector<ExportFile>{{"a.txt", "/home/u/a.txt"}};
    return item;
}

TEST(ExportItemRecord, RequiredFieldsOnlyGiveExactlyFourSortedKeys) {
    // Unset optional fields are left out, not written as null.
    const ExportItem item("id-1", "authored", created, false);
    EXPECT_EQ(ExportArchive::encodeItem(item),
              R"({"createdAt":"2025-03-01T09:30:05.120Z","id":"id-1","kind":"authored","pinned":false})");
    EXPECT_EQ(ExportArchive::encodeItemRecord(item),
              R"({"createdAt":"2025-03-01T09:30:05.120Z","id":"id-1","kind":"authored","pinned":false,"type":"item"})");
}

TEST(ExportItemRecord, EveryFieldEncodesSortedAndRoundTrips) {
    const ExportItem item = fullItem();
    const std::string json = ExportArchive::encodeItemRecord(item);
    EXPECT_EQ(json,
              "{\"category\":\"C\",\"createdAt\":\"2025-03-01T09:30:05.120Z\","
              "\"files\":[{\"name\":\"a.txt\",\"path\":\"/home/u/a.txt\"}],\"html\":\"PHA+\","
              "\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"image\":{\"data\":\"iVBORw==\",\"format\":\"png\"},"
              "\"kind\":\"captured\",\"linkTitle\":\"L\",\"modifiedAt\":\"2025-03-01T09:30:07.120Z\",\"note\":\"N\","
              "\"pinned\":true,\"pinnedAt\":\"2025-03-01T09:30:06.120Z\",\"rtf\":\"e1w=\",\"secret\":true,"
              "\"sourceApp\":\"org.example.App\",\"text\":\"a/b\\n\\\"q\\\"\\u0001 ü\",\"title\":\"T\",\"type\":\"item\","
              "\"url\":\"https://example.org/x\"}");
    // The text carries three decimals, so dates come back as whole milliseconds and the expected
    // item has to be rounded the same way.
    ExportItem expected = item;
    expected.createdAt = ExportDates::wholeMilliseconds(item.createdAt);
    expected.pinnedAt = ExportDates::wholeMilliseconds(*item.pinnedAt);
    expected.modifiedAt = ExportDates::wholeMilliseconds(*item.modifiedAt);
    EXPECT_EQ(ExportArchive::decodeItem(textBytes(json)), expected);
}

TEST(ExportItemRecord, DecodingFollowsTheFieldRules) {
    // Has no braces, so a case can append fields, each starting with its own comma.
    const std::string base = R"("id":"x","kind":"Authored","createdAt":"2025-03-01T09:30:05Z","pinned":false)";
    const auto decode = [&](const std::string& extra) {
        return ExportArchive::decodeItem(textBytes("{" + base + extra + "}"));
    };
    EXPECT_EQ(decode("").kind, "Authored");
    EXPECT_FALSE(decode("").text);
    // An unset optional doesn't equal false, so this tells a stored false from a missing field.
    EXPECT_EQ(decode(R"(,"secret":false)").secret, false);
    EXPECT_FALSE(decode(R"(,"image":null)").image);
    // An empty list stays distinct from no list at all.
    ASSERT_TRUE(decode(R"(,"files":[])").files);
    EXPECT_TRUE(decode(R"(,"files":[])").files->empty());
    EXPECT_FALSE(decode("").files);
    EXPECT_EQ(decode(R"(,"unknown":{"deep":[1]})"), decode(""));
    EXPECT_EQ(ExportArchive::encodeItem(decode("")),
              R"({"createdAt":"2025-03-01T09:30:05.000Z","id":"x","kind":"Authored","pinned":false})");

    const char* refused[] = {
        R"(,"image":{"format":"png"})",
        R"(,"image":"png")",
        R"(,"files":[{"name":"a"}])",
        R"(,"files":{"name":"a","path":"/a"})",
        R"(,"secret":"true")",
        R"(,"text":5)",
        R"(,"rtf":"not base64!")",
        R"(,"pinnedAt":"yesterday")",
    };
    for (const char* extra : refused) EXPECT_THROW(decode(extra), ExportCodingError) << extra;
    // Written out in full because the shared base already holds a valid createdAt and pinned.
    EXPECT_THROW(ExportArchive::decodeItem(textBytes(R"({"id":"x","kind":"captured","pinned":false})")), ExportCodingError);
    EXPECT_THROW(ExportArchive::decodeItem(textBytes(
                     R"({"id":"x","kind":"captured","createdAt":"2025-03-01T09:30:05Z","pinned":0})")),
                 ExportCodingError);
}

} // namespace
} // namespace velmora
