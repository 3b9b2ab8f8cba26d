/*
 * Checks Base64 encoding and decoding in the standard and the URL-safe alphabet against fixed
 * pairs, malformed text and generated bytes. The tests share no state. A refused text yields an
 * empty optional, which differs from the empty byte string that empty text decodes to.
 */
#include "platform/foundation/Base64.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Tests, StandardVectorsRoundTrip) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    const Case cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(Base64::decode(c.encoded), bytesOf(c.plain)) << c.encoded;
    }
}

TEST(Base64Tests, AlphabetsDifferInTheLastTwoCharacters) {
    // The bits regroup as 62, 63, 62, 63, the two values on which the alphabets differ. Without
    // the third byte the last group is 1111 filled up to 111100, which is 60, or '8'.
    Bytes bytes{0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64::encode(bytes), "+/+/");
    EXPECT_EQ(Base64::encodeURLSafe(bytes), "-_-_");
    Bytes two{0xFB, 0xFF};
    EXPECT_EQ(Base64::encode(two), "+/8=");
    EXPECT_EQ(Base64::encodeURLSafe(two), "-_8");
    EXPECT_EQ(Base64::decodeURLSafe("-_8"), two);
    EXPECT_EQ(Base64::decodeURLSafe("-_8="), two);
}

TEST(Base64Tests, StrictDecodeRejectsMalformedText) {
    const char* cases[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zg===",     // padding long
        "Z===",
        "====",
        "Zm9v\n",    // line break
        "Zm9 v",
        "Zm=v",      // padding inside
        "Zm8=Zm8=",  // padding before the end
        "Zm9v====",
        "Zm9-",      // URL-safe character
        "@@@@",
    };
    for (const char* text : cases) EXPECT_FALSE(Base64::decode(text).has_value()) << text;
}

TEST(Base64Tests, IgnoringUnknownCharactersSkipsLineBreaksButNeedsPadding) {
    auto lenient = Base64::DecodingOptions::ignoreUnknownCharacters;
    EXPECT_EQ(Base64::decode("Zm9v\nYmFy", lenient), bytesOf("foobar"));
    EXPECT_EQ(Base64::decode(" Zm 9v\r\nYg==\n", lenient), bytesOf("foob"));
    // Skipping characters does not relax the length rule: two characters without "==" are still
    // refused.
    EXPECT_FALSE(Base64::decode("Zg", lenient).has_value());
}

TEST(Base64Tests, LeftoverBitsInTheLastCharacterAreIgnored) {
    // 'Z' is 011001 and 'h' is 100001; the first eight bits make 0x66, 'f', and the remaining 0001
    // is dropped.
    EXPECT_EQ(Base64::decode("Zh=="), bytesOf("f"));
}

TEST(Base64Tests, URLSafeDecodeIsStrictToo) {
    EXPECT_EQ(Base64::decodeURLSafe("Zm9vYg"), bytesOf("foob"));
    EXPECT_EQ(Base64::decodeURLSafe(""), Bytes{});
    // A fifth character brings only six bits, too few for a byte. Padding may be absent or
    // complete, but not partial.
    const char* cases[] = {"Zm9vY", "+/8", "Zm9vYg=", "Zm9v Yg", "Zg==="};
    for (const char* text : cases) EXPECT_FALSE(Base64::decodeURLSafe(text).has_value()) << text;
}

TEST(Base64Tests, EveryByteValueAndLengthRoundTrips) {
    for (size_t length = 0; length <= 260; ++length) {
        Bytes bytes(length);
        // 37 is odd, so 256 consecutive indexes give all 256 byte values.
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + length) & 0xFF);
        EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
        EXPECT_EQ(Base64::decodeURLSafe(Base64::encodeURLSafe(bytes)), bytes);
        EXPECT_EQ(Base64::encode(bytes).size(), (length + 2) / 3 * 4);
    }
}

} // namespace
} // namespace velmora
