/*
 * Pins the exact bytes the JSON writer produces from nlohmann values, for compact, sorted and
 * pretty output. A test builds a json or ordered_json value, passes it to a writer set up with
 * options, and compares the whole string. ordered_json keeps insertion order and plain json keeps
 * its keys sorted, so the choice of type decides what an unsorted writer prints. Input with no
 * valid JSON form has to throw EncodingError instead of giving partial or altered text.
 */
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

FoundationJSONWriter sortedWriter() { return FoundationJSONWriter({.sortedKeys = true}); }

TEST(FoundationJSONWriterTests, EmptyHashProjectionIsCompactAndSorted) {
    ordered_json projection;
    projection["customData"] = ordered_json::object();
    projection["contentTypes"] = ordered_json::array();
    EXPECT_EQ(sortedWriter().write(projection), R"({"contentTypes":[],"customData":{}})");
}

TEST(FoundationJSONWriterTests, HashProjectionWithEveryKindOfMember) {
    ordered_json ocr;
    ocr["text"] = "Hi";
    ocr["confidence"] = 0.5;
    ocr["processedAt"] = 736300800.25;
    ordered_json projection;
    projection["text"] = "a/b \"q\"";
    projection["rtf"] = "e1xydGYx";
    projection["imageFormatRaw"] = "png";
    projection["image"] = "iVBORw==";
    projection["fileURLs"] = ordered_json::array({"file:///home/u/a%20b.txt"});
    // Pairs that start with a string make nlohmann build an object here, not an array. The capital
    // P (0x50) sorts before the small p (0x70), so "Public.Data" comes first in the sorted output.
    projection["customData"] = {{"public.utf8", "aGk="}, {"Public.Data", "AA=="}};
    projection["contentTypes"] = ordered_json::array({"code", "text"});
    projection["ocrResult"] = ocr;
    EXPECT_EQ(sortedWriter().write(projection),
              R"({"contentTypes":["code","text"],"customData":{"Public.Data":"AA==","public.utf8":"aGk="},)"
              R"("fileURLs":["file:\/\/\/home\/u\/a%20b.txt"],"image":"iVBORw==","imageFormatRaw":"png",)"
              R"("ocrResult":{"confidence":0.5,"processedAt":736300800.25,"text":"Hi"},"rtf":"e1xydGYx",)"
              R"("text":"a\/b \"q\""})");
}

TEST(FoundationJSONWriterTests, UnsortedKeepsInsertionOrder) {
    ordered_json color;
    color["id"] = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    color["hexString"] = "FF0000";
    color["rgbString"] = "rgb(255, 0, 0)";
    color["hslString"] = "hsl(0, 100%, 50%)";
    color["originalText"] = "#ff0000";
    color["createdAt"] = 736300800.5;
    // The raw strings need the delimiter j because the text itself holds a parenthesis followed by
    // a quote, which would end a plain R"(...)" literal early.
    EXPECT_EQ(FoundationJSONWriter().write(color),
              R"j({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","hexString":"FF0000","rgbString":"rgb(255, 0, 0)",)j"
              R"j("hslString":"hsl(0, 100%, 50%)","originalText":"#ff0000","createdAt":736300800.5})j");
}

TEST(FoundationJSONWriterTests, SortsKeysByCodePointAtEveryLevel) {
    ordered_json value;
    value["b"] = 1;
    value["é"] = 2;
    value["a"] = ordered_json{{"z", 1}, {"y", 2}};
    value["B"] = 3;
    value["_"] = 4;
    value["9"] = 5;
    value["10"] = 6;
    // Keys compare as text, not as numbers: "10" precedes "9" because '1' is 0x31 and '9' is 0x39.
    // 'B' (0x42), '_' (0x5F) and 'a' (0x61) follow, and "é" (U+00E9) comes last.
    EXPECT_EQ(sortedWriter().write(value), R"({"10":6,"9":5,"B":3,"_":4,"a":{"y":2,"z":1},"b":1,"é":2})");
    // A plain json object is kept in its map order, which is the same order.
    EXPECT_EQ(FoundationJSONWriter().write(json::parse(R"({"b":1,"a":2,"B":0})")), R"({"B":0,"a":2,"b":1})");
}

TEST(FoundationJSONWriterTests, EscapesStringsLikeThePlatform) {
    struct Case {
        // A std::string, since the case with a null byte has to keep its full length of three; a C
        // string would end at its first byte.
        std::string text;
        const char* escaped;
        const char* withoutEscapingSlashes;
    };
    // Only control characters below 0x20, quotes, backslashes and, by default, slashes are
    // escaped. 0x7F and U+2028 go through as they are, and control characters without a short form
    // get lower-case hex digits.
    const Case cases[] = {
        {"plain", R"("plain")", R"("plain")"},
        {"a/b", R"("a\/b")", R"("a/b")"},
        {"\"", R"("\"")", R"("\"")"},
        {"\\", R"("\\")", R"("\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")", R"("\u000b\u001b")"},
        {"\x7f", "\"\x7f\"", "\"\x7f\""},
        {"é 😀 \u2028", "\"é 😀 \u2028\"", "\"é 😀 \u2028\""},
    };
    FoundationJSONWriter noSlashEscapes({.withoutEscapingSlashes = true});
    for (const auto& c : cases) {
        EXPECT_EQ(FoundationJSONWriter().write(json(c.text)), c.escaped);
        EXPECT_EQ(noSlashEscapes.write(json(c.text)), c.withoutEscapingSlashes);
    }
    // Keys are escaped the same way.
    EXPECT_EQ(FoundationJSONWriter().write(json{{"a/b", true}}), R"({"a\/b":true})");
}

TEST(FoundationJSONWriterTests, RejectsTextThatIsNotUTF8) {
    // An overlong form spends more bytes than its character needs: C0 AF carries the bits of 0x2F,
    // which is "/". ED A0 80 would decode to U+D800 and F4 90 80 80 to U+110000, neither of which
    // UTF-8 allows.
    const char* cases[] = {
        "\xff",         // never valid
        "\xc3",         // cut short
        "\xc0\xaf",     // overlong "/"
        "\xe0\x80\xaf", // overlong
        "\xed\xa0\x80", // surrogate
        "\xf4\x90\x80\x80", // above U+10FFFF
        "a\x80",        // stray continuation byte
    };
    for (const char* text : cases) {
        // Building the json value does not check its bytes, so the error has to come from the
        // writer.
        EXPECT_THROW(FoundationJSONWriter().write(json(std::string(text))), FoundationJSONWriter::EncodingError)
            << text;
    }
}

TEST(FoundationJSONWriterTests, FormatsDoublesLikeThePlatform) {
    struct Case {
        double value;
        const char* text;
    };
    // Digits are the fewest that read back as the same double, which is why 0.1 + 0.2 needs
    // seventeen. Plain notation runs from 0.0001 up to 2^53; outside that an exponent of at least
    // two digits is used, so 0.00001 becomes 1e-05. Whole numbers lose their ".0", and negative
    // zero keeps its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {3.0, "3"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100"},
        {123456.789, "123456.789"},
        {736300800.5, "736300800.5"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {-1.25e-7, "-1.25e-07"},
        {9007199254740992.0, "9007199254740992"},     // 2^53: last integral without exponent
        {9007199254740994.0, "9.007199254740994e+15"}, // above 2^53
        {1e16, "1e+16"},
        {1.5e20, "1.5e+20"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        // The static formatter and the full writer have to agree, so both are run on each value.
        EXPECT_EQ(FoundationJSONWriter::formatDouble(c.value), c.text) << c.text;
        EXPECT_EQ(FoundationJSONWriter().write(json(c.value)), c.text) << c.text;
    }
}

TEST(FoundationJSONWriterTests, IntegersAndLiterals) {
    EXPECT_EQ(FoundationJSONWriter().write(json(42)), "42");
    EXPECT_EQ(FoundationJSONWriter().write(json(-7)), "-7");
    EXPECT_EQ(FoundationJSONWriter().write(json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    // Integers must not pass through a double on the way: 2^64 - 1 would then round to 2^64 and
    // print as 1.8446744073709552e+19.
    EXPECT_EQ(FoundationJSONWriter().write(json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(FoundationJSONWriter().write(json::array({true, false, nullptr})), "[true,false,null]");
}

TEST(FoundationJSONWriterTests, NonFiniteNumbersFailTheWholeEncoding) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        ordered_json nested;
        nested["contentTypes"] = ordered_json::array();
        // The bad number sits one level down, behind a member that can be written. The writer must
        // still throw, where nlohmann's own dump would put null in its place.
        nested["ocrResult"] = {{"confidence", bad}};
        EXPECT_THROW(sortedWriter().write(nested), FoundationJSONWriter::EncodingError);
        EXPECT_THROW(FoundationJSONWriter::formatDouble(bad), FoundationJSONWriter::EncodingError);
    }
}

TEST(FoundationJSONWriterTests, RejectsBinaryAndRunawayNesting) {
    EXPECT_THROW(FoundationJSONWriter().write(json::binary({1, 2})), FoundationJSONWriter::EncodingError);

    // Builds arrays inside arrays, so a depth of 3 gives [[[]]].
    auto nested = [](int depth) { return json::parse(std::string(depth, '[') + std::string(depth, ']')); };
    // A depth of 100 has to work and 600 has to fail; the test leaves open where between them the
    // limit lies.
    EXPECT_EQ(FoundationJSONWriter().write(nested(100)), std::string(100, '[') + std::string(100, ']'));
    EXPECT_THROW(FoundationJSONWriter().write(nested(600)), FoundationJSONWriter::EncodingError);
}

TEST(FoundationJSONWriterTests, PrettyPrintsWithTwoSpacesAndSpacedColons) {
    ordered_json value;
    value["b"] = ordered_json::array({1, 2.5});
    value["a"] = ordered_json::object();
    value["d"] = {{"x", "y/z"}, {"w", ordered_json::array({ordered_json::object({{"k", nullptr}})})}};
    value["c"] = ordered_json::array();
    // Empty containers stay on one line even when pretty printing, and slashes are still escaped.
    // Sorting reaches the inner object too, putting "w" before "x".
    EXPECT_EQ(FoundationJSONWriter({.sortedKeys = true, .prettyPrinted = true}).write(value),
              "{\n"
              "  \"a\" : {},\n"
              "  \"b\" : [\n"
              "    1,\n"
              "    2.5\n"
              "  ],\n"
              "  \"c\" : [],\n"
              "  \"d\" : {\n"
              "    \"w\" : [\n"
              "      {\n"
              "        \"k\" : null\n"
              "      }\n"
              "    ],\n"
              "    \"x\" : \"y\\/z\"\n"
              "  }\n"
              "}");
    // Unsorted pretty output keeps insertion order; scalars stand alone.
    EXPECT_EQ(FoundationJSONWriter({.prettyPrinted = true}).write(ordered_json{{"z", 1}, {"a", 2}}),
              "{\n  \"z\" : 1,\n  \"a\" : 2\n}");
    EXPECT_EQ(FoundationJSONWriter({.prettyPrinted = true}).write(json("x")), "\"x\"");
}

} // namespace
} // namespace velmora
