/*
 * Checks ExportRecordDecoder, which reads a body record straight from its bytes, against the
 * general route that first parses the text into a JSON object. A table of records goes through
 * both; they must agree on whether a record is taken and on the value that comes out. Each row
 * also states the expected verdict, since two routes could agree and both be wrong. A second test
 * compares decoded values with literals for the same reason.
 */
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportItem.hpp"
#include "core/export/ExportJSON.hpp"
#include "core/export/ExportRecordDecoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using ExportRecordDecoder::BodyRecord;

// Only a view of the text, which must stay alive during the decoding. Its length comes from the
// string_view, so NUL bytes inside a record are passed on as well.
std::span<const std::uint8_t> recordBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the general route makes of a record: the text parsed as a JSON object, then "type" and the fields read.
std::optional<BodyRecord> generalDecode(std::string_view text) {
    // Only ExportCodingError counts as a refusal. Another exception type leaves the function and
    // fails the test, so an unexpected error can't pass for a refused record.
    try {
        const auto object = ExportJSON::parseObject(recordBytes(text));
        // The type is read from the finished object, where a repeated key has already been settled
        // in favour of its last value. The direct decoder has to reach the same result while
        // reading the keys in order.
        const std::string type = ExportJSON::requiredString(object, "type");
        if (type == "item") return BodyRecord(ExportJSON::itemFromObject(object));
        if (type == "end") return BodyRecord(ExportJSON::requiredInt(object, "items"));
    } catch (const ExportCodingError&) {
    }
    // Reached after a coding error and also for a type that is neither item nor end, so \"start\"
    // and \"End\" are refusals too.
    return std::nullopt;
}

// Turns a refusal into an empty optional, the same form generalDecode gives, so that the two
// results can be compared directly.
std::optional<BodyRecord> directDecode(std::string_view text) {
    try {
        return ExportRecordDecoder::decodeBodyRecord(recordBytes(text));
    } catch (const ExportCodingError&) {
        return std::nullopt;
    }
}

// An item record with the required fields, `extra` added inside it.
std::string itemRecord(const std::string& extra) {
    // The extra text brings its own leading comma and comes after the required fields. A required
    // key repeated in it therefore overrides the valid one: adding \"id\":null makes the id null
    // and the record is refused.
    return R"({"createdAt":"2025-03-01T09:30:05.120Z","id":"x","kind":"captured","pinned":false,"type":"item")" + extra +
           "}";
}

// Gives arrays inside each other: a depth of 3 is [[[]]]. The record's own object is one more
// level, so nested(511) makes 512 levels, which is accepted, and nested(512) makes 513, which is
// not.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One row of the table. The name shows up in failure messages, and taken is the verdict expected
// from both routes.
struct RecordCase {
    std::string name;
    // Holds raw bytes, not necessarily valid UTF-8 or JSON. A text containing NUL is built with an
    // explicit length, since construction from a bare literal would stop at the NUL: the 26-byte
    // case includes the NUL and the x after it.
    std::string text;
    bool taken;
};

std::vector<RecordCase> recordCases() {
    // An item with every optional field set, encoded by the real encoder below, so that the
    // decoder is tested on the writer's own output and not just on handwritten text.
    ExportItem full("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "authored", Date::fromTimeIntervalSince1970(1740821405.12),
                    true);
    full.pinnedAt = Date::fromTimeIntervalSince1970(1740821406);
    full.modifiedAt = Date::fromTimeIntervalSince1970(1740821407);
    full.title = "T";
    full.linkTitle = "L";
    full.note = "N";
    full.category = "C";
    full.sourceApp = "org.example.App";
    full.secret = true;
    // The ü is given as its two UTF-8 bytes, and the space before it also ends the \\x01 escape.
    full.text = "a/b\n\"q\"\x01 \xC3\xBC";
    full.rtf = Bytes{'{', '\\'};
    full.html = Bytes{'<', 'p', '>'};
    full.url = "https://example.org/x";
    full.image = ExportImage{"png", Bytes{0x89, 'P', 'N', 'G'}};
    // Two entries, so that reading on after the first element of the array is covered.
    full.files = std::vector<ExportFile>{{"a.txt", "/home/u/a.txt"}, {"b", "/b"}};
    // Many rows come in pairs around a limit. A count of 9223372036854775807 is taken and one more
    // is refused; 1e308 is taken and 1e309, beyond a double, is refused even under an unknown key.
    // Unknown values are thus ignored but still have to be valid JSON. For repeated keys only the
    // last value is judged: text 5 then \"last\" is taken, the reverse is not. A decoder can't
    // refuse a wrong type on sight, nor settle the kind of record before the object ends.
    return {
        // Items and their fields.
        {"required fields only", itemRecord(""), true},
        {"every field, as the writer writes it", ExportArchive::encodeItemRecord(full), true},
        {"keys in any order", R"({"type":"item","pinned":true,"kind":"k","id":"i","createdAt":"2025-03-01T09:30:05Z"})",
         true},
        {"id missing", R"({"createdAt":"2025-03-01T09:30:05Z","kind":"k","pinned":false,"type":"item"})", false},
        {"kind missing", R"({"createdAt":"2025-03-01T09:30:05Z","id":"i","pinned":false,"type":"item"})", false},
        {"createdAt missing", R"({"id":"i","kind":"k","pinned":false,"type":"item"})", false},
        {"pinned missing", R"({"createdAt":"2025-03-01T09:30:05Z","id":"i","kind":"k","type":"item"})", false},
        {"required id null", itemRecord(R"(,"id":null)"), false},
        {"id a number", itemRecord(R"(,"id":5)"), false},
        {"pinned a string", itemRecord(R"(,"pinned":"true")"), false},
        {"pinned a number", itemRecord(R"(,"pinned":0)"), false},
        {"createdAt not a date", itemRecord(R"(,"createdAt":"yesterday")"), false},
        {"createdAt a number", itemRecord(R"(,"createdAt":1740821405)"), false},
        {"optional fields null", itemRecord(R"(,"text":null,"pinnedAt":null,"secret":null,"rtf":null,"image":null,"files":null)"),
         true},
        {"text a number", itemRecord(R"(,"text":5)"), false},
        {"title an object", itemRecord(R"(,"title":{})"), false},
        {"secret a string", itemRecord(R"(,"secret":"yes")"), false},
        {"secret false", itemRecord(R"(,"secret":false)"), true},
        {"pinnedAt not a date", itemRecord(R"(,"pinnedAt":"soon")"), false},
        {"modifiedAt with an offset", itemRecord(R"(,"modifiedAt":"2025-03-01T10:30:05.5+01:00")"), true},
        {"rtf not base64", itemRecord(R"(,"rtf":"not base64!")"), false},
        {"html base64 without padding", itemRecord(R"(,"html":"PHA")"), false},
        {"html a number", itemRecord(R"(,"html":12)"), false},
        {"image without data", itemRecord(R"(,"image":{"format":"png"})"), false},
        {"image without format", itemRecord(R"(,"image":{"data":"iVBORw=="})"), false},
        {"image a string", itemRecord(R"(,"image":"png")"), false},
        {"image format a number", itemRecord(R"(,"image":{"data":"iVBORw==","format":1})"), false},
        {"image with unknown keys", itemRecord(R"(,"image":{"data":"iVBORw==","x":[1,{"y":null}],"format":"png"})"), true},
        {"image data escaped", itemRecord(R"(,"image":{"data":"iVBORw\u003d\u003d","format":"png"})"), true},
        {"files empty", itemRecord(R"(,"files":[])"), true},
        {"files element null", itemRecord(R"(,"files":[null])"), false},
        {"files element without path", itemRecord(R"(,"files":[{"name":"a"}])"), false},
        {"files bad after good", itemRecord(R"(,"files":[{"name":"a","path":"/a"},{"name":1,"path":"/b"}])"), false},
        {"files an object", itemRecord(R"(,"files":{"name":"a","path":"/a"})"), false},
        {"unknown keys of every kind", itemRecord(R"(,"u1":{"deep":[1,2.5,-3e2,true,false,null,"s"]},"u2":[],"u3":{})"),
         true},
        {"an item's own count ignored", itemRecord(R"(,"items":"many")"), true},

        // The record's type and the end record.
        {"end", R"({"items":3,"type":"end"})", true},
        {"end negative", R"({"items":-1,"type":"end"})", true},
        {"end zero written -0", R"({"items":-0,"type":"end"})", true},
        {"end largest count", R"({"items":9223372036854775807,"type":"end"})", true},
        {"end count over int64", R"({"items":9223372036854775808,"type":"end"})", false},
        {"end count over uint64", R"({"items":18446744073709551616,"type":"end"})", false},
        {"end count under int64", R"({"items":-9223372036854775809,"type":"end"})", false},
        {"end count a float", R"({"items":1.0,"type":"end"})", false},
        {"end count with an exponent", R"({"items":1e2,"type":"end"})", false},
        {"end count a string", R"({"items":"3","type":"end"})", false},
        {"end count null", R"({"items":null,"type":"end"})", false},
        {"end without count", R"({"type":"end"})", false},
        {"end ignores item fields", R"({"id":5,"items":0,"pinned":"x","type":"end"})", true},
        {"type missing", R"({"items":0})", false},
        {"type null", itemRecord(R"(,"type":null)"), false},
        {"type a number", R"({"items":0,"type":1})", false},
        {"type unknown", R"({"items":0,"type":"start"})", false},
        {"type in another case", R"({"items":0,"type":"End"})", false},

        // Escapes and Unicode.
        {"every escape", itemRecord(R"(,"text":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\uD83D\uDE00\u0000")"), true},
        {"escaped key", itemRecord(R"(,"t\u0065xt":"by an escaped key")"), true},
        {"lone high surrogate", itemRecord(R"(,"text":"\uD83D")"), false},
        {"high surrogate then a letter", itemRecord(R"(,"text":"\uD83Dx")"), false},
        {"high surrogate then no low one", itemRecord(R"(,"text":"\uD83D\u0041")"), false},
        {"lone low surrogate", itemRecord(R"(,"text":"\uDE00")"), false},
        {"unknown escape", itemRecord(R"(,"text":"\x")"), false},
        {"short unicode escape", itemRecord(R"(,"text":"\u12G4")"), false},
        {"escape cut short", itemRecord(R"(,"text":"\u12)"), false},
        {"raw control character", itemRecord(",\"text\":\"a\x01z\""), false},
        {"raw tab", itemRecord(",\"text\":\"a\tz\""), false},
        {"UTF-8 of two, three and four bytes", itemRecord(",\"text\":\"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80\""), true},
        {"UTF-8 at the edges", itemRecord(",\"text\":\"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""),
         true},
        {"overlong UTF-8", itemRecord(",\"text\":\"\xC0\x80\""), false},
        {"overlong three bytes", itemRecord(",\"text\":\"\xE0\x9F\xBF\""), false},
        {"UTF-8 surrogate", itemRecord(",\"text\":\"\xED\xA0\x80\""), false},
        {"beyond U+10FFFF", itemRecord(",\"text\":\"\xF4\x90\x80\x80\""), false},
        {"UTF-8 cut short", itemRecord(",\"text\":\"\xE2\x82\""), false},
        {"stray continuation byte", itemRecord(",\"text\":\"\x80\""), false},
        {"byte FF", itemRecord(",\"text\":\"\xFF\""), false},
        {"invalid UTF-8 in an unknown key", itemRecord(",\"\xC0\xAF\":1"), false},
        {"invalid UTF-8 in an unknown value", itemRecord(",\"u\":[\"\xF8\x88\x80\x80\x80\"]"), false},

        // Repeated keys: the last one counts.
        {"repeated text", itemRecord(R"(,"text":"first","text":"last")"), true},
        {"wrong type then right", itemRecord(R"(,"text":5,"text":"last")"), true},
        {"right type then wrong", itemRecord(R"(,"text":"first","text":5)"), false},
        {"value then null", itemRecord(R"(,"title":"t","title":null)"), true},
        {"repeated type", R"({"items":0,"type":"item","type":"end"})", true},
        {"image bad then good", itemRecord(R"(,"image":"x","image":{"data":"","format":"png"})"), true},
        {"repeated key inside the image", itemRecord(R"(,"image":{"data":"!","format":"png","data":"iVBORw=="})"), true},

        // Numbers anywhere.
        {"large float", itemRecord(R"(,"n":1e308)"), true},
        {"float beyond double", itemRecord(R"(,"n":1e309)"), false},
        {"negative float beyond double", itemRecord(R"(,"n":-1e400)"), false},
        {"tiny float", itemRecord(R"(,"n":1e-400)"), true},
        {"integer beyond uint64", itemRecord(R"(,"n":123456789012345678901234567890)"), true},
        {"integer beyond double", itemRecord(",\"n\":1" + std::string(400, '0')), false},
        {"exponent with sign", itemRecord(R"(,"n":1E+2,"m":2.5e-3)"), true},
        {"leading zero", itemRecord(R"(,"n":01)"), false},
        {"fraction without digits", itemRecord(R"(,"n":1.)"), false},
        {"fraction without integer", itemRecord(R"(,"n":.5)"), false},
        {"exponent without digits", itemRecord(R"(,"n":1e)"), false},
        {"minus alone", itemRecord(R"(,"n":-)"), false},
        {"plus sign", itemRecord(R"(,"n":+1)"), false},
        {"hexadecimal", itemRecord(R"(,"n":0x10)"), false},
        {"infinity", itemRecord(R"(,"n":Infinity)"), false},

        // The text around the values.
        {"white space everywhere", " \t\r\n{ \"items\" :\t0 ,\n\"type\"\r: \"end\" } \n", true},
        {"form feed is not white space", "{\"items\":0,\f\"type\":\"end\"}", false},
        {"byte order mark", "\xEF\xBB\xBF{\"items\":0,\"type\":\"end\"}", true},
        {"byte order mark cut short", "\xEF\xBB{\"items\":0,\"type\":\"end\"}", false},
        {"trailing comma", R"({"items":0,"type":"end",})", false},
        {"trailing comma in an array", itemRecord(R"(,"u":[1,])"), false},
        {"missing colon", R"({"items" 0,"type":"end"})", false},
        {"missing comma", R"({"items":0 "type":"end"})", false},
        {"text after the object", R"({"items":0,"type":"end"}x)", false},
        {"second object", R"({"items":0,"type":"end"}{})", false},
        {"not closed", R"({"items":0,"type":"end")", false},
        {"an array, not an object", R"([{"items":0,"type":"end"}])", false},
        {"a string, not an object", R"("end")", false},
        {"empty", "", false},
        {"single quotes", R"({'items':0,'type':'end'})", false},
        {"a comment", R"({"items":0,/*c*/"type":"end"})", false},
        {"unquoted key", R"({items:0,"type":"end"})", false},
        {"literal cut short", itemRecord(R"(,"u":tru)"), false},
        {"literal in capitals", itemRecord(R"(,"u":True)"), false},
        {"NUL after the object ends the text", std::string("{\"items\":0,\"type\":\"end\"}\0x", 26), true},
        {"NUL before the object ends", std::string("{\"items\":0,\"type\":\"end\"\0}", 25), false},
        {"nesting at the bound", itemRecord(",\"u\":" + nested(511)), true},
        {"nesting past the bound", itemRecord(",\"u\":" + nested(512)), false},
        {"brackets inside strings do not nest", itemRecord(",\"u\":\"" + std::string(600, '[') + "\""), true},
    };
}

TEST(ExportRecordDecoder, TakesAndRefusesWhatTheGeneralJSONRouteDoes) {
    for (const RecordCase& record : recordCases()) {
        // Adds the row's name to a failure below, which would otherwise point to the same two
        // lines for each row.
        SCOPED_TRACE(record.name);
        const std::optional<BodyRecord> direct = directDecode(record.text);
        // Needed beside the comparison that follows: if both routes refused a good record, the two
        // empty results would still be equal.
        EXPECT_EQ(direct.has_value(), record.taken);
        // Compares contents as well as the verdict, so a record that both routes take but read
        // differently also fails.
        EXPECT_EQ(direct, generalDecode(record.text));
    }
}

// Expected values are written as literals here, independent of the general route, so an error
// shared by both routes would still be noticed.
TEST(ExportRecordDecoder, DecodesEscapesAndTheLastOfARepeatedKey) {
    const auto item = [](const std::string& extra) {
        // std::get throws if the decoder returns an end count instead of an item, so a wrong kind
        // of record fails the test.
        return std::get<ExportItem>(ExportRecordDecoder::decodeBodyRecord(recordBytes(itemRecord(extra))));
    };
    // The surrogate pair D83D DE00 joins to U+1F600, which is F0 9F 98 80 in UTF-8. The NUL is
    // appended as a character because a literal would be cut off there, and the z after it shows
    // that decoding goes on past a NUL.
    EXPECT_EQ(item(R"(,"text":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\uD83D\uDE00\u0000z")").text,
              std::string("a\"b\\c/d\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + '\0' + "z");
    EXPECT_EQ(item(R"(,"t\u0065xt":"k")").text, "k");
    // The number is overridden by the later string, so its wrong type must leave no trace.
    EXPECT_EQ(item(R"(,"text":5,"text":"last")").text, "last");
    // A later null clears the earlier value instead of being skipped.
    EXPECT_FALSE(item(R"(,"title":"t","title":null)").title);
    EXPECT_EQ(item(R"(,"image":{"data":"iVBORw\u003d\u003d","format":"png"})").image,
              (ExportImage{"png", Bytes{0x89, 'P', 'N', 'G'}}));
    // The largest count has to come back exactly. Passing through a double would round it up to
    // 9223372036854775808, which no longer fits.
    EXPECT_EQ(std::get<std::int64_t>(ExportRecordDecoder::decodeBodyRecord(
                  recordBytes(R"({"items":9223372036854775807,"type":"end"})"))),
              INT64_MAX);
}

} // namespace
} // namespace velmora
