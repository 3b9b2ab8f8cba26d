/*
 * Pins the text form of a clipboard payload in both directions, including the route that writes it
 * in pieces and the one that reads long strings straight from the text. Most round trips start
 * from fullPayload, which embeds sampleOCR, and end in expectSamePayload, which compares field by
 * field. The decoding tests separate strict keys, where a bad value fails the whole record, from
 * lenient ones, where it reads as absent. The rest covers assignment checks, the choice of primary
 * type and the JSON of OCR results.
 */
#include "app/model/ClipboardData.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/json/StreamedJsonText.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace velmora {
namespace {

const std::string deviceUUIDText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// One block has a language and the other has none, so a round trip covers both the written and the
// omitted key. The half second in the date is exact in a double.
OCRResult sampleOCR() {
    return OCRResult("Total 42\nThanks",
                     {TextBlock{"Total 42", 0.8f, {0.1, 0.2, 0.5, 0.25}, std::string("en")},
                      TextBlock{"Thanks", 0.6f, {0, 0, 1, 1}, std::nullopt}},
                     0.7f, std::string("en"), Date(700000000.5), {"receipt", "document"});
}

// Sets every field but the two dates. The bytes include 0x00 and 0xff, which a string-based route
// could damage. The empty bookmark and the empty custom data entry must survive as empty values,
// and hasSensitiveData is false, which must stay distinct from absent.
ClipboardData fullPayload() {
    ClipboardData data;
    data.text = "see https://example.com/a?b=1";
    data.rtf = Bytes{'{', '\\', 'r', 't', 'f', '1', '}'};
    data.html = Bytes{'<', 'b', '>', 0xc3, 0xa9};
    data.url = "https://example.com/a?b=1";
    data.image = Bytes{0x89, 'P', 'N', 'G', 0x00, 0xff};
    data.imageFormatRaw = "png";
    data.fileURLs = std::vector<std::string>{"file:///home/u/a%20b.txt", "file:///tmp/c"};
    data.fileBookmarks = std::vector<Bytes>{{1, 2, 3}, {}};
    data.customData = {{"public.tiff", {9, 8}}, {"org.example.x", {}}};
    data.contentTypes = {ClipboardContentType::text, ClipboardContentType::webLink, ClipboardContentType::image};
    data.ocrResult = sampleOCR();
    data.title = "Title";
    data.linkTitle = "Example";
    data.note = "a note";
    data.hasSensitiveData = false;
    data.contentRuleCategory = std::string("Work");
    data.copiedFromBrowser = true;
    data.originDeviceID = deviceUUIDText;
    return data;
}

// A field added to ClipboardData has to be added here as well, or round trips will pass while
// losing it. The category is compared by its label. The checks do not stop at the first mismatch,
// so one run reports all differing fields.
void expectSamePayload(const ClipboardData& a, const ClipboardData& b) {
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.rtf, b.rtf);
    EXPECT_EQ(a.html, b.html);
    EXPECT_EQ(a.url, b.url);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.imageFormatRaw, b.imageFormatRaw);
    EXPECT_EQ(a.fileURLs, b.fileURLs);
    EXPECT_EQ(a.fileBookmarks, b.fileBookmarks);
    EXPECT_EQ(a.customData, b.customData);
    EXPECT_EQ(a.contentTypes, b.contentTypes);
    EXPECT_EQ(a.ocrResult, b.ocrResult);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.linkTitle, b.linkTitle);
    EXPECT_EQ(a.note, b.note);
    EXPECT_EQ(a.hasSensitiveData, b.hasSensitiveData);
    EXPECT_EQ(a.contentRuleCategory.label(), b.contentRuleCategory.label());
    EXPECT_EQ(a.copiedFromBrowser, b.copiedFromBrowser);
    EXPECT_EQ(a.originDeviceID, b.originDeviceID);
    EXPECT_EQ(a.capturedAt, b.capturedAt);
    EXPECT_EQ(a.contentModifiedAt, b.contentModifiedAt);
}

// Absent optional fields are left out, except three that are written as filler: 192 zeros for the
// category, 0 for the browser flag and 36 spaces for the origin id, the length of a UUID's text.
// With the two empty containers that makes five keys.
TEST(ClipboardDataTest, EmptyRecordEncodesToExactlyFivePaddedAndContainerKeys) {
    std::string text = ClipboardData().encode();
    EXPECT_EQ(text, R"({"customData":{},"contentTypes":[],"contentRuleCategory":")" + std::string(192, '0') +
                        R"(","copiedFromBrowser":0,"originDeviceID":")" + std::string(36, ' ') + "\"}");

    ClipboardData back = ClipboardData::decode(text);
    // The filler 0 cannot be told from a real false, so an absent flag comes back as false. It is
    // cleared before the comparison, which would otherwise fail on this field.
    EXPECT_EQ(back.copiedFromBrowser.wrappedValue(), false);
    back.copiedFromBrowser = std::nullopt;
    expectSamePayload(back, ClipboardData());
}

// A missing key and a null mean the same for each key listed, the two containers included.
TEST(ClipboardDataTest, EmptyObjectAndAllNullObjectDecodeToTheEmptyRecord) {
    expectSamePayload(ClipboardData::decode("{}"), ClipboardData());
    Json allNull = Json::object();
    for (const char* key : {"text", "rtf", "html", "url", "image", "imageFormatRaw", "fileURLs", "fileBookmarks",
                            "customData", "contentTypes", "ocrResult", "title", "linkTitle", "note",
                            "hasSensitiveData", "contentRuleCategory", "copiedFromBrowser", "originDeviceID"}) {
        allNull[key] = nullptr;
    }
    expectSamePayload(ClipboardData::fromJson(allNull), ClipboardData());
}

TEST(ClipboardDataTest, FullPayloadRoundTripsThroughItsText) {
    ClipboardData data = fullPayload();
    std::string text = data.encode();
    expectSamePayload(ClipboardData::decode(text), data);
    // Bytes are padded standard Base64 and slashes are escaped as the platform encoder does.
    EXPECT_NE(text.find(R"("image":"iVBORwD\/")"), std::string::npos) << text;
    // The bytes 1, 2, 3 encode to "AQID", and the empty bookmark stays in the list as an empty
    // string, which keeps the positions of the others.
    EXPECT_NE(text.find(R"("fileBookmarks":["AQID",""])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("url":"https:\/\/example.com\/a?b=1")"), std::string::npos) << text;
}

// Bytes whose Base64 is full of "/" to escape.
Bytes noise(std::size_t count, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on
    // every run and platform. The cast keeps the low eight bits of each number.
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The pieces joined are encode()'s text byte for byte, for byte fields small
// enough to be written in place, just large enough to be streamed, around the
// piece size, several at once, and with a text that holds the writer's own
// placeholder (then the text comes the ordinary way). A streamed record never
// comes as one piece holding its Base64 whole.
TEST(ClipboardDataTest, TextWrittenInPiecesIsTheEncodedTextByteForByte) {
    // The sizes come from the writer's own constants, so the cases stay on the edges if those
    // constants change.
    constexpr std::size_t limit = StreamedJsonText::inlineLimit;
    constexpr std::size_t piece = StreamedJsonText::pieceBytes;
    struct Case {
        const char* name;
        ClipboardData data;
        bool streams;
    };
    // The size doubles as the seed, so images of different sizes hold different noise and a
    // failing case can be repeated exactly.
    const auto withImage = [](std::size_t size) {
        ClipboardData data;
        data.image = noise(size, static_cast<unsigned>(size));
        data.imageFormatRaw = "png";
        data.contentTypes = {ClipboardContentType::image};
        return data;
    };
    // Mixes large fields at the top level, inside an array and inside an object, next to small and
    // empty ones, so that the pieces must be placed in the right order among text written in
    // place.
    ClipboardData several = fullPayload();
    several.rtf = noise(limit + 5, 1);
    several.html = noise(2 * piece, 2);
    several.image = noise(3 * piece + 2, 3);
    several.fileBookmarks = std::vector<Bytes>{noise(limit + 1, 4), {}, noise(piece - 1, 5)};
    several.customData = {{"image/tiff", noise(piece + 1, 6)}, {"org.example.x", {1}}};
    // All ones: Base64 of slashes only, up to the last group of one or two bytes.
    const auto slashes = [&withImage](std::size_t size) {
        ClipboardData data = withImage(size);
        std::fill(data.image->begin(), data.image->end(), std::uint8_t{0xFF});
        return data;
    };
    // The image is as large as one that streams; the text is what makes the difference. A writer
    // that replaced the first match of its placeholder would put the image's Base64 into this
    // text.
    ClipboardData collision = withImage(2 * piece);
    collision.text = "velmora.streamed-bytes.0.b64";
    const std::vector<Case> cases{
        {"full payload, nothing streamed", fullPayload(), false},
        {"image at the in-place limit", withImage(limit), false},
        {"image just over the limit", withImage(limit + 1), true},
        {"image of whole pieces", withImage(4 * piece), true},
        {"image ending in a short piece", withImage(4 * piece + 1), true},
        {"several large fields", several, true},
        {"slashes ending in two bytes", slashes(limit + 1), true},
        {"slashes ending in one byte", slashes(limit + 3), true},
        {"text holding the placeholder", collision, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string encoded = c.data.encode();
        std::string joined;
        std::size_t largestPiece = 0;
        // Pieces are appended in the order they arrive, and the largest one is remembered for the
        // bound below.
        c.data.encodeInPieces([&](std::string_view text) {
            joined += text;
            largestPiece = std::max(largestPiece, text.size());
        });
        // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which can be very
        // long.
        EXPECT_TRUE(joined == encoded) << "pieces differ from the encoded text";
        // The size has to match the real text for streamed and ordinary records alike, escapes
        // included.
        EXPECT_EQ(c.data.encodedSize(), encoded.size());
        // One piece of input grows by 4/3 in Base64 and at most doubles when every character is a
        // slash to escape, which makes 8/3 of a piece, just under the bound of 3. An image of four
        // pieces written whole would take at least 16/3 and fail.
        if (c.streams) {
            EXPECT_LT(largestPiece, 3 * piece);
        }
    }
}

// The repeated "text" collapses because the types form a set, and the text "yes" is no valid
// browser flag but reads as absent without failing the record.
TEST(ClipboardDataTest, KeysInAnyOrderAndUnknownKeysAreAccepted) {
    ClipboardData data = ClipboardData::decode(
        R"({"zzz":[1,2],"contentTypes":["text","text","code"],"text":"x","copiedFromBrowser":"yes","extra":null})");
    EXPECT_EQ(data.text, "x");
    EXPECT_EQ(data.contentTypes, (ClipboardContentTypeSet{ClipboardContentType::text, ClipboardContentType::code}));
    EXPECT_FALSE(data.copiedFromBrowser.wrappedValue().has_value());
}

TEST(ClipboardDataTest, ReaderFailuresFailTheWholeDecode) {
    // Each text breaks one rule. "AQI" lacks the padding that would make it "AQI=", and a space in
    // a file URL has to be written as %20, as in fullPayload.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"text not a string", R"({"text":5})"},
        {"invalid Base64", R"({"rtf":"@@@="})"},
        {"Base64 without padding", R"({"image":"AQI"})"},
        {"unknown content type", R"({"contentTypes":["text","Text"]})"},
        {"content types not an array", R"({"contentTypes":"text"})"},
        {"origin device id a number", R"({"originDeviceID":5})"},
        {"empty file URL", R"({"fileURLs":[""]})"},
        {"file URL with a space", R"({"fileURLs":["file:///a b"]})"},
        {"file URL not a string", R"({"fileURLs":[1]})"},
        {"custom data value not Base64", R"({"customData":{"a":"%"}})"},
        {"custom data not an object", R"({"customData":[]})"},
        {"sensitive flag as text", R"({"hasSensitiveData":"true"})"},
        {"OCR result without processing date",
         R"({"ocrResult":{"recognizedText":"","textBlocks":[],"confidence":0}})"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_THROW(ClipboardData::decode(text), DecodingError) << name;
    }
}

// A picture's or a long text's Base64-like string is read from the payload's text rather than
// parsed with the rest: each such payload reads as the whole parse reads it, and fails where it fails.
TEST(ClipboardDataTest, LongStringsReadFromTheTextReadAsTheWholeParseReadsThem) {
    ClipboardData big = fullPayload();
    // 300,000 bytes make 400,000 Base64 characters before escaping.
    big.image = noise(300'000, 7); // its Base64 is full of escaped "/"
    big.rtf = noise(70'000, 8);
    std::string slashes(100'000, 'A');
    // Puts a slash at every third position, so the text has both the alphabet and the escapes of
    // Base64 and cannot be told from it by its characters.
    for (std::size_t i = 0; i < slashes.size(); i += 3) slashes[i] = '/';
    big.text = slashes; // a text that looks like Base64 comes back as the text it is
    const std::string encoded = big.encode();
    // Confirms that the long-string route is really taken; without this the round trip below could
    // pass through the ordinary parse alone.
    EXPECT_EQ(JsonCoding::parseLeavingLongStrings(encoded).longStrings.size(), 3u) << "the picture, the RTF and the text";
    expectSamePayload(ClipboardData::decode(encoded), big);

    // 90,000 is a multiple of three, so the 120,000 characters carry no padding, and the "=" set
    // in the middle below is the only one.
    const std::string longBase64 = Base64::encode(noise(90'000, 9));
    std::string padInTheMiddle = longBase64;
    padInTheMiddle[padInTheMiddle.size() / 2] = '=';
    // No row states its outcome, since the whole parse decides it in the loop. The rows cover
    // duplicate keys, other escapes, white space, nesting, misplaced padding and trailing text,
    // where reading from the text could drift from parsing.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a key given twice", R"({"image":")" + longBase64 + R"(","image":"AQI="})"},
        {"a long string given twice", R"({"image":"AQI=","note":")" + longBase64 + R"(","image":")" + longBase64 + R"("})"},
        {"another escape in it", R"({"note":"\n)" + longBase64 + R"("})"},
        {"spaces around it", " {\n \"image\" : \"" + longBase64 + "\" ,\"text\":\"a\"}\n"},
        {"padding in the middle", R"({"image":")" + padInTheMiddle + R"("})"},
        {"where no string is read", R"({"hasSensitiveData":")" + longBase64 + R"("})"},
        {"nested", R"({"customData":{"a":")" + longBase64 + R"("},"ocrResult":null})"},
        {"text after the object", R"({"image":")" + longBase64 + R"("} x)"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Stays empty if the whole parse throws; in that case decode must throw too, and there is
        // no record to compare.
        std::optional<ClipboardData> whole;
        try {
            // The whole parse is the reference: all strings are parsed with the rest, then read by
            // the same fromJson.
            whole = ClipboardData::fromJson(JsonCoding::parse(text));
        } catch (const DecodingError&) {
            EXPECT_THROW(ClipboardData::decode(text), DecodingError);
            continue;
        }
        expectSamePayload(ClipboardData::decode(text), *whole);
    }
}

// The brackets balance, so the text is well formed. An array is no valid custom data value either,
// so a DecodingError alone would not show that depth was the cause; hence the checks on its kind
// and message.
TEST(ClipboardDataTest, APayloadNestedTooDeeplyIsRefusedBeforeItIsRead) {
    std::string deep = R"({"customData":{"a":)" + std::string(70000, '[') + std::string(70000, ']') + "}}";
    try {
        ClipboardData::decode(deep);
        // Reached only if decode returns. The try block is used because the error itself has to be
        // inspected.
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_NE(std::string(error.what()).find("levels deep"), std::string::npos) << error.what();
    }
}

// A number in place of the category text, a flag of 2 and an origin id that is not a UUID read as
// absent. The leniency for the origin id covers text only: a number there fails the decode, as the
// reader failure cases show.
TEST(ClipboardDataTest, LenientPaddedKeysNeverFailTheDecode) {
    ClipboardData data = ClipboardData::decode(
        R"({"contentRuleCategory":12,"copiedFromBrowser":2,"originDeviceID":"not a uuid"})");
    EXPECT_FALSE(data.contentRuleCategory.label().has_value());
    EXPECT_FALSE(data.copiedFromBrowser.wrappedValue().has_value());
    EXPECT_FALSE(data.originDeviceID.wrappedValue().has_value());
}

// The clip's dates ride in the payload after every other key, so that a reader that knows
// nothing of them skips them, and a record's text grows by their keys alone. Only a finite
// number is a date; anything else reads as absent and never fails the record.
TEST(ClipboardDataTest, TheClipsDatesRoundTripLastAndReadLeniently) {
    ClipboardData data;
    data.text = "dated";
    data.contentTypes = {ClipboardContentType::text};
    // Set explicitly because an absent flag would come back as false and break the comparison with
    // the decoded record.
    data.copiedFromBrowser = false;
    const std::string undated = data.encode();
    data.capturedAt = Date(788918400.25);
    data.contentModifiedAt = Date(788918460.5);
    const std::string encoded = data.encode();
    // Dropping the closing brace leaves the part both texts share; the dated text must start with
    // it, which shows that the dates change nothing before them.
    ASSERT_TRUE(encoded.starts_with(undated.substr(0, undated.size() - 1))) << encoded;
    EXPECT_TRUE(encoded.ends_with(R"(,"capturedAt":788918400.25,"contentModifiedAt":788918460.5})")) << encoded;
    EXPECT_EQ(data.encodedSize(), encoded.size());
    expectSamePayload(ClipboardData::decode(encoded), data);
    EXPECT_FALSE(ClipboardData::decode(undated).capturedAt.has_value()) << "a payload written before has none";

    // The limits are tested at their edges: 252423993600 seconds after the reference date is the
    // first instant of year 10000 and is refused, and so is half a second before year 0 begins.
    const std::vector<std::pair<const char*, std::string>> unusable = {
        {"a string", R"({"capturedAt":"yesterday","contentModifiedAt":"now"})"},
        {"an object", R"({"capturedAt":{},"contentModifiedAt":[1]})"},
        {"true", R"({"capturedAt":true,"contentModifiedAt":false})"},
        {"null", R"({"capturedAt":null,"contentModifiedAt":null})"},
        {"past year 9999", R"({"capturedAt":1e308,"contentModifiedAt":252423993600})"},
        {"before year 0", R"({"capturedAt":-1e308,"contentModifiedAt":-63145526400.5})"},
    };
    for (const auto& [name, text] : unusable) {
        const ClipboardData read = ClipboardData::decode(text);
        EXPECT_FALSE(read.capturedAt.has_value()) << name;
        EXPECT_FALSE(read.contentModifiedAt.has_value()) << name;
    }
    EXPECT_EQ(ClipboardData::decode(R"({"capturedAt":1000})").capturedAt, Date(1000)) << "a whole number is a date";
    EXPECT_EQ(ClipboardData::decode(R"({"capturedAt":-63145526400})").capturedAt, Date(-63145526400.0))
        << "the first instant of year 0";
}

// A capture date only dates a clip: one that is not a plausible date, a number too large for
// a double among them, reads as absent and the rest of the record reads.
TEST(ClipboardDataTest, AnUnusableCaptureDateLeavesTheRestOfTheRecordReadable) {
    // Each row puts its literal into the same record. 1e400, a 1 with 400 zeros and 17.5E+399 all
    // exceed the largest double, about 1.8e308, while 1e-400 is too small and becomes 0, which is
    // a valid date.
    struct Case {
        const char* name;
        std::string capturedAt;
        std::optional<Date> read;
    };
    const std::vector<Case> cases{
        {"beyond a double", "1e400", std::nullopt},
        {"beyond a double, negative", "-1e400", std::nullopt},
        {"beyond a double, written out", "1" + std::string(400, '0'), std::nullopt},
        {"beyond a double, with a fraction", "17.5E+399", std::nullopt},
        {"past year 9999", "1e308", std::nullopt},
        {"before year 0", "-1e308", std::nullopt},
        {"not-a-number text", R"("NaN")", std::nullopt},
        {"infinity text", R"("Infinity")", std::nullopt},
        {"too small for a double reads as the reference date", "1e-400", Date(0)},
        {"a date", "788918400.25", Date(788918400.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The note holds "12e5" inside a string, so handling of oversized numbers must not touch
        // quoted text. The second date follows the odd literal, which shows that reading goes on
        // after it.
        const std::string text = R"({"text":"kept","contentTypes":["text"],"note":"12e5 stays text",)"
                                 R"("capturedAt":)" + c.capturedAt + R"(,"contentModifiedAt":788918460.5})";
        ClipboardData read;
        ASSERT_NO_THROW(read = ClipboardData::decode(text));
        EXPECT_EQ(read.text, "kept");
        EXPECT_EQ(read.note, "12e5 stays text");
        EXPECT_EQ(read.contentTypes, ClipboardContentTypeSet({ClipboardContentType::text}));
        EXPECT_EQ(read.capturedAt, c.read);
        EXPECT_EQ(read.contentModifiedAt, Date(788918460.5));
    }
    // The closing brace is missing here, so tolerance for an oversized number must not hide broken
    // JSON.
    EXPECT_ANY_THROW(ClipboardData::decode(R"({"text":"kept","capturedAt":1e400)"))
        << "text that is not JSON for another reason still fails";
}

// A label of 96 characters is kept and one of 97 is dropped at assignment, not shortened.
TEST(ClipboardDataTest, CategoryCheckOnAssignmentAndRoundTrip) {
    ClipboardData data;
    data.contentRuleCategory = std::string(96, 'c');
    EXPECT_EQ(ClipboardData::decode(data.encode()).contentRuleCategory.label(), std::string(96, 'c'));
    data.contentRuleCategory = std::string(97, 'c');
    EXPECT_FALSE(data.contentRuleCategory.label().has_value());

    // An empty label is held as an empty string in memory but does not survive encoding: it reads
    // back as absent.
    data.contentRuleCategory = std::string();
    EXPECT_EQ(data.contentRuleCategory.label(), "");
    EXPECT_FALSE(ClipboardData::decode(data.encode()).contentRuleCategory.label().has_value());
}

// Surrounding white space is trimmed, but a UUID in braces is not accepted and leaves the field
// absent.
TEST(ClipboardDataTest, OriginDeviceIDIsNormalisedOnAssignment) {
    ClipboardData data;
    data.originDeviceID = "  " + deviceUUIDText + "\n";
    EXPECT_EQ(data.originDeviceID.wrappedValue(), deviceUUIDText);
    data.originDeviceID = std::string("{" + deviceUUIDText + "}");
    EXPECT_FALSE(data.originDeviceID.wrappedValue().has_value());
}

TEST(ClipboardDataTest, PrimaryContentType) {
    using T = ClipboardContentType;
    // The pairs show the precedence: text wins over image, image over file, rtf over html and
    // color over rtf. A set of url alone, one of code and webLink, and an empty set give mixed,
    // while custom alone gives custom.
    const std::vector<std::pair<ClipboardContentTypeSet, T>> cases = {
        {{T::text, T::image}, T::text},  {{T::image, T::file}, T::image}, {{T::rtf, T::html}, T::rtf},
        {{T::color, T::rtf}, T::color},  {{T::url}, T::mixed},            {{T::code, T::webLink}, T::mixed},
        {{T::custom}, T::custom},        {{}, T::mixed},
    };
    for (const auto& [types, expected] : cases) {
        ClipboardData data;
        data.contentTypes = types;
        EXPECT_EQ(data.primaryContentType(), expected) << rawValue(expected);
    }
}

// JSON has no form for NaN, so encode throws instead of writing a substitute.
TEST(ClipboardDataTest, NonFiniteOCRNumberFailsTheEncoding) {
    ClipboardData data;
    data.ocrResult = OCRResult("", {}, std::numeric_limits<float>::quiet_NaN(), std::nullopt, Date(0), {});
    EXPECT_THROW(data.encode(), FoundationJSONWriter::EncodingError);
}

// The four box numbers are written as two pairs: 0.25, 0.5, 0.125, 1 become
// [[0.25,0.5],[0.125,1]]. The float 0.8f appears as 0.8, not as the longer digits it would show
// once widened to double. The absent language is left out of both the block and the result.
TEST(OCRResultTest, JsonFormKeepsFieldOrderAndOptionalKeys) {
    OCRResult result("a\nb", {TextBlock{"a", 0.8f, {0.25, 0.5, 0.125, 1}, std::nullopt}}, 0.8f, std::nullopt,
                     Date(10.5), {});
    EXPECT_EQ(JsonCoding::encode(result.toJson()),
              R"({"recognizedText":"a\nb","textBlocks":[{"text":"a","confidence":0.8,"boundingBox":[[0.25,0.5],[0.125,1]]}],)"
              R"("confidence":0.8,"processingDate":10.5,"classificationLabels":[]})");
    EXPECT_EQ(OCRResult::fromJson(result.toJson()), result);
    // Goes through real text, unlike the check above, so the parsing of numbers is covered as
    // well.
    OCRResult full = sampleOCR();
    EXPECT_EQ(OCRResult::fromJson(JsonCoding::parse(JsonCoding::encode(full.toJson()))), full);
}

TEST(OCRResultTest, ReadingRules) {
    Json base = sampleOCR().toJson();
    // Labels are the one lenient key tested here: missing or null gives an empty list, while the
    // four keys below are required.
    Json withoutLabels = base;
    withoutLabels.erase("classificationLabels");
    EXPECT_TRUE(OCRResult::fromJson(withoutLabels).classificationLabels().empty());
    Json nullLabels = base;
    nullLabels["classificationLabels"] = nullptr;
    EXPECT_TRUE(OCRResult::fromJson(nullLabels).classificationLabels().empty());

    for (const char* key : {"recognizedText", "textBlocks", "confidence", "processingDate"}) {
        Json missing = base;
        missing.erase(key);
        EXPECT_THROW(OCRResult::fromJson(missing), DecodingError) << key;
    }
    Json badBox = base;
    // Four plain numbers are refused; the box has to be two pairs, as it is written.
    badBox["textBlocks"][0]["boundingBox"] = Json::array({0.1, 0.2, 0.3, 0.4});
    EXPECT_THROW(OCRResult::fromJson(badBox), DecodingError);
    Json badLabel = base;
    // One entry that is not text fails the whole result, although the list itself may be left out.
    badLabel["classificationLabels"] = Json::array({"ok", 3});
    EXPECT_THROW(OCRResult::fromJson(badLabel), DecodingError);
}

} // namespace
} // namespace velmora
