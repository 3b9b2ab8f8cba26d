/*
 * Pins the hash that ContentClassifier calculates for a ClipboardData: SHA-256 over one line of
 * JSON with sorted keys, escaped slashes and byte values in Base64, written as 64 lower-case hex
 * digits. An absent optional field leaves its key out, while contentTypes and customData appear
 * even when empty. Content that JSON cannot express gets a random UUID in place of a digest. The
 * literal digests mean that a change in key order, escaping or number format fails here, since it
 * would give the same content a new hash.
 */
#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora {
namespace {

// Copies the characters as raw bytes, with no terminating zero.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A SHA-256 digest has 32 bytes, so its hex text has 64 characters.
bool isLowerHexDigest(const std::string& hash) {
    return hash.size() == 64 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Each expected value is the SHA-256 of the canonical text in the comment above it.
TEST(ContentHash, EmptyPayload) {
    // {"contentTypes":[],"customData":{}}
    EXPECT_EQ(ContentClassifier::calculateContentHash(ClipboardData{}),
              "d081fec03aa532a5458afd4e172eed5c02a6cd2c78be7b6ecf379dadf6252bd7");
}

TEST(ContentHash, SlashIsEscapedAndTypesAreSortedByRawValue) {
    ClipboardData data;
    data.text = "a/b";
    // The types are given as text, code but hashed as code, text, so the order in which they are
    // added cannot change the digest.
    data.contentTypes = {ClipboardContentType::text, ClipboardContentType::code};
    // {"contentTypes":["code","text"],"customData":{},"text":"a\/b"}
    EXPECT_EQ(ContentClassifier::calculateContentHash(data),
              "2795ef9c78f0f351c698d47fb2fee86a3f3dad2ebe6d8a74852f792488d86636");
}

TEST(ContentHash, EveryHashedField) {
    ClipboardData data;
    data.text = "caf\u00e9 \"q\"\n\x01";
    data.rtf = bytes("{\\rtf");
    data.html = bytes("<b>");
    data.image = Bytes{0x89, 0x50, 0x4E};
    data.imageFormatRaw = "png";
    data.fileURLs = std::vector<std::string>{"file:///home/ada/%C3%A9.txt"};
    // Keys sort by byte value, so the upper-case A comes before the lower-case b although it is
    // added second.
    data.customData = {{"com.example.b", bytes("hi")}, {"com.example.A", Bytes{0, 1}}};
    data.contentTypes = {ClipboardContentType::rtf, ClipboardContentType::richText, ClipboardContentType::html,
                         ClipboardContentType::image};
    // The confidence 0.5 is exact in binary, so float and double write the same digits. The date
    // goes in as the plain number 1.5, and the argument without a value adds no key. Keys inside
    // this nested object are sorted as well.
    data.ocrResult = OCRResult("Hi", {}, 0.5f, std::nullopt, Date(1.5), {"document"});
    // {"contentTypes":["html","image","richText","rtf"],"customData":{"com.example.A":"AAE=","com.example.b":"aGk="},
    //  "fileURLs":["file:\/\/\/home\/ada\/%C3%A9.txt"],"html":"PGI+","image":"iVBO","imageFormatRaw":"png",
    //  "ocrResult":{"classificationLabels":["document"],"confidence":0.5,"processingDate":1.5,"recognizedText":"Hi",
    //  "textBlocks":[]},"rtf":"e1xydGY=","text":"café \"q\"\n\u0001"}   (one line, no spaces)
    EXPECT_EQ(ContentClassifier::calculateContentHash(data),
              "b31c1a578bcd9745994062093d2b4d204727d00107263b95a47ff649b72f6045");
}

// Large byte values are hashed as they are written: the canonical text is
// still the one above, Base64 with every "/" escaped.
TEST(ContentHash, LargeByteValuesHashTheirCanonicalText) {
    // 204801 bytes divide evenly by three, so this Base64 has no padding. The 71680 bytes of the
    // custom value leave one over and end in ==, so the test covers both endings.
    Bytes image(200 * 1024 + 1);
    // A fixed formula gives varied bytes that are the same on each run. The cast keeps the low
    // eight bits.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    // Bytes of 0xff encode to slashes, over 95,000 of them here. Each gains a backslash, so the
    // escaped text is nearly twice as long as its Base64.
    Bytes custom(70 * 1024, 0xff); // Base64 "////..."
    ClipboardData data;
    data.image = image;
    data.customData = {{"image/tiff", custom}};
    data.contentTypes = {ClipboardContentType::image};
    // Slash is the only Base64 character that the canonical text escapes, so this is enough to
    // rebuild it by hand.
    const auto escaped = [](std::string base64) {
        std::string text;
        for (const char c : base64) {
            if (c == '/') text += '\\';
            text += c;
        }
        return text;
    };
    // The keys are typed in sorted order, contentTypes, customData, image, and the slash in the
    // image/tiff key is escaped just like those in the values.
    const std::string canonical = R"({"contentTypes":["image"],"customData":{"image\/tiff":")" +
                                  escaped(Base64::encode(custom)) + R"("},"image":")" + escaped(Base64::encode(image)) +
                                  "\"}";
    EXPECT_EQ(ContentClassifier::calculateContentHash(data),
              lowerHex(Sha256::hash({reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size()})));
}

TEST(ContentHash, AbsentAndEmptyFileListsDiffer) {
    ClipboardData withEmptyList;
    withEmptyList.fileURLs = std::vector<std::string>{};
    // {"contentTypes":[],"customData":{},"fileURLs":[]}
    EXPECT_EQ(ContentClassifier::calculateContentHash(withEmptyList),
              "a8f553b43bb9b976924fe4de362814cee691f3d3fb7371d81c46ee3443499487");
    // A list that is present but empty still writes its key, so it must not hash like a payload
    // without a list.
    EXPECT_NE(ContentClassifier::calculateContentHash(withEmptyList),
              ContentClassifier::calculateContentHash(ClipboardData{}));
}

TEST(ContentHash, DescriptiveFieldsStayOutside) {
    ClipboardData plain;
    plain.text = "hello";
    plain.contentTypes = {ClipboardContentType::text};

    // Starts as a copy with equal text and types, so a difference in the hash could come only from
    // the fields set below.
    ClipboardData annotated = plain;
    annotated.title = "Title";
    annotated.linkTitle = "Link title";
    annotated.note = "A note";
    annotated.url = "https://example.com";
    annotated.fileBookmarks = std::vector<Bytes>{bytes("bookmark")};
    annotated.hasSensitiveData = true;
    annotated.contentRuleCategory = std::optional<std::string>("Work");
    annotated.copiedFromBrowser = CopiedFromBrowserMark(true);
    // A random id per run: if this field entered the canonical text, the two hashes could not
    // match.
    annotated.originDeviceID = std::optional<std::string>(Uuid::random().uuidString());

    EXPECT_EQ(ContentClassifier::calculateContentHash(annotated), ContentClassifier::calculateContentHash(plain));
}

TEST(ContentHash, ContentChangesTheHash) {
    ClipboardData a;
    a.text = "hello";
    ClipboardData b = a;
    // One trailing space is enough for a new hash, so the text is not trimmed before hashing.
    b.text = "hello ";
    ClipboardData c = a;
    c.contentTypes = {ClipboardContentType::text};
    const std::string hashA = ContentClassifier::calculateContentHash(a);
    EXPECT_TRUE(isLowerHexDigest(hashA));
    EXPECT_NE(hashA, ContentClassifier::calculateContentHash(b));
    EXPECT_NE(hashA, ContentClassifier::calculateContentHash(c));
    // Hashing the same value again gives the same digest, unlike the non-finite case below.
    EXPECT_EQ(hashA, ContentClassifier::calculateContentHash(a));
}

TEST(ContentHash, NonFiniteNumberGivesAFreshUuidEachTime) {
    // JSON has no way to write NaN or infinity, so one such number makes the canonical text
    // impossible. The rest of the payload is valid, which leaves the confidence as the cause.
    for (float confidence : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ClipboardData data;
        data.image = Bytes{1, 2, 3};
        data.ocrResult = OCRResult("x", {}, confidence, std::nullopt, Date(0), {});
        const std::string first = ContentClassifier::calculateContentHash(data);
        const std::string second = ContentClassifier::calculateContentHash(data);
        // A UUID text has 36 characters and a digest has 64, so the length tells the two results
        // apart.
        ASSERT_EQ(first.size(), 36u);
        EXPECT_TRUE(Uuid::parse(first).has_value());
        EXPECT_EQ(first, Uuid::parse(first)->uuidString()) << "upper-case text";
        // Two calls on the same data differ, so content like this never matches an earlier hash,
        // not even its own.
        EXPECT_NE(first, second);
    }
}

} // namespace
} // namespace velmora
