/*
 * Checks three small fields whose JSON form has a fixed shape even when no value is set: a label
 * as 192 hex digits, a browser mark as 0 or 1, and a device id as 36 characters. Writing puts
 * filler in place of an absent value, and reading turns that filler back into absent or, for the
 * mark, into false. The label and the mark read malformed JSON as absent, while the device id
 * throws when the JSON is not a string.
 */
#include "app/model/CopiedFromBrowserMark.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/PaddedContentRuleLabel.hpp"
#include "app/model/PaddedOriginDeviceID.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Two digits for each of 96 bytes, the text written for an absent label.
const std::string zeros192(192, '0');
const std::string paddedUUIDText = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Writes the high half of each byte first, so 'W' (0x57) becomes "57". The loop variable must be
// unsigned: a byte such as 0xee in a signed char would be negative and index outside the digits.
std::string hexOf(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0xf]);
    }
    return hex;
}

// Fills up with zeros to 192 digits: "Work" gives 8 digits and 184 zeros. Input above 96 bytes
// would be cut by the resize, so callers pass less.
std::string padded(std::string_view bytes) {
    std::string hex = hexOf(bytes);
    hex.resize(192, '0');
    return hex;
}

TEST(PaddedContentRuleLabelTest, WritesNinetySixZeroPaddedBytesAsLowerCaseHex) {
    EXPECT_EQ(PaddedContentRuleLabel().toJson(), zeros192);
    // An empty label writes the same zeros as an absent one, so the two cannot be told apart after
    // reading.
    EXPECT_EQ(PaddedContentRuleLabel(std::string()).toJson(), zeros192);
    EXPECT_EQ(PaddedContentRuleLabel(std::string("Work")).toJson(), "576f726b" + std::string(184, '0'));
    // A label of exactly 96 bytes fills the field and leaves no room for a terminating zero, and
    // none is needed.
    std::string full(96, '\xee');
    EXPECT_EQ(PaddedContentRuleLabel(full).toJson(), std::string(192, 'e'));
}

TEST(PaddedContentRuleLabelTest, AssignmentRefusesLongLabelsAndNulBytes) {
    PaddedContentRuleLabel label(std::string("Finance"));
    // The explicit length 3 keeps the NUL inside the string. Refusing the new value also clears
    // "Finance"; the old label does not stay.
    label = std::string("a\0b", 3);
    EXPECT_FALSE(label.label().has_value());

    EXPECT_EQ(PaddedContentRuleLabel(std::string(96, 'x')).label(), std::string(96, 'x'));
    EXPECT_FALSE(PaddedContentRuleLabel(std::string(97, 'x')).label().has_value());
    std::string twoByte;
    // Forty two-byte letters make 80 bytes, within the limit of 96, and the text comes back whole.
    for (int i = 0; i < 40; ++i) {
        twoByte += "é";
    }
    EXPECT_EQ(PaddedContentRuleLabel(twoByte).label(), twoByte);
}

TEST(PaddedContentRuleLabelTest, ReadsOnlyTheExactPaddedForm) {
    struct Case {
        const char* name;
        Json value;
        std::optional<std::string> expected;
    };
    std::string upper = padded("Work");
    for (char& c : upper) {
        // toupper needs a value in the unsigned char range, hence the inner cast; the outer one
        // narrows its int result.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string full(96, 'z');
    std::string afterNul = padded(std::string("ab\0cd", 5));
    std::string leadingZero = "00" + hexOf("abc") + std::string(186, '0');
    // Reading takes digits of either case and stops at the first zero byte, so "ab", zero, "cd"
    // gives "ab". A wrong digit count, a non-hex letter, invalid UTF-8 or a value that is not a
    // string gives no label and does not throw.
    const std::vector<Case> cases = {
        {"zeros", zeros192, std::nullopt},
        {"four letters", padded("Work"), "Work"},
        {"upper-case digits", upper, "Work"},
        {"full 96 bytes", hexOf(full), full},
        {"bytes after the first zero are ignored", afterNul, "ab"},
        {"first byte zero", leadingZero, std::nullopt},
        {"190 digits", padded("Work").substr(0, 190), std::nullopt},
        {"194 digits", padded("Work") + "00", std::nullopt},
        {"odd count", padded("Work").substr(0, 191), std::nullopt},
        {"letter beyond f", "g" + padded("Work").substr(1), std::nullopt},
        {"invalid UTF-8", padded("\xff"), std::nullopt},
        {"empty string", "", std::nullopt},
        {"number", 5, std::nullopt},
        {"boolean", true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaddedContentRuleLabel::fromJson(c.value).label(), c.expected) << c.name;
    }
}

TEST(CopiedFromBrowserMarkTest, WritesZeroOrOneAndReadsLeniently) {
    // Absent and false both write 0, and 0 reads as false, so an absent mark does not survive a
    // round trip.
    EXPECT_EQ(CopiedFromBrowserMark().toJson(), 0);
    EXPECT_EQ(CopiedFromBrowserMark(false).toJson(), 0);
    EXPECT_EQ(CopiedFromBrowserMark(true).toJson(), 1);

    struct Case {
        Json value;
        std::optional<bool> expected;
    };
    // Only the integers 0 and 1 count. JSON true is not taken as 1, nor is the text "1", and
    // neither of them throws.
    const std::vector<Case> cases = {
        {0, false}, {1, true}, {2, std::nullopt}, {-1, std::nullopt}, {true, std::nullopt},
        {"1", std::nullopt}, {0.5, std::nullopt}, {Json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopiedFromBrowserMark::fromJson(c.value).wrappedValue(), c.expected) << c.value.dump();
    }
}

TEST(PaddedOriginDeviceIDTest, NormalizeTrimsAndKeepsOnlyUUIDTextAsGiven) {
    const std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    struct Case {
        std::string input;
        std::optional<std::string> expected;
    };
    // Trimming removes whitespace and control characters at the two ends only. What remains must
    // be hyphenated UUID text: braces, a G, a space in place of a hyphen or missing hyphens are
    // refused. Letter case is kept as given.
    const std::vector<Case> cases = {
        {paddedUUIDText, paddedUUIDText},
        {paddedUUIDText + "\n", paddedUUIDText},
        {"\t" + paddedUUIDText, paddedUUIDText},
        {" \r\n" + paddedUUIDText + "\u00a0\u200b", paddedUUIDText}, // no-break space; zero-width space is a format control
        {"\x01" + paddedUUIDText + "\x7f", paddedUUIDText},
        {lower, lower},
        {"{" + paddedUUIDText + "}", std::nullopt},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", std::nullopt},
        {"E621E1F8-C36C-495A 93FC-0C247A3E6E5F", std::nullopt},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaddedOriginDeviceID::normalize(c.input), c.expected) << c.input;
    }
    EXPECT_FALSE(PaddedOriginDeviceID::normalize(std::optional<std::string>()).has_value());
}

TEST(PaddedOriginDeviceIDTest, WritesThirtySixCharactersAndReadsBackNormalised) {
    // UUID text is 36 characters long, so an absent id is written as 36 spaces to keep the width.
    // Text that is not a UUID is written the same way.
    EXPECT_EQ(PaddedOriginDeviceID().toJson(), std::string(36, ' '));
    EXPECT_EQ(PaddedOriginDeviceID(std::string("not a uuid")).toJson(), std::string(36, ' '));
    EXPECT_EQ(PaddedOriginDeviceID(" " + paddedUUIDText + "\n").toJson(), paddedUUIDText);

    EXPECT_FALSE(PaddedOriginDeviceID::fromJson(std::string(36, ' ')).wrappedValue().has_value());
    EXPECT_EQ(PaddedOriginDeviceID::fromJson(paddedUUIDText).wrappedValue(), paddedUUIDText);
    // A JSON value that is not a string throws here, while blank text merely reads as absent.
    EXPECT_THROW(PaddedOriginDeviceID::fromJson(7), DecodingError);
    EXPECT_THROW(PaddedOriginDeviceID::fromJson(true), DecodingError);
}

TEST(PaddedOriginDeviceIDTest, EqualityIsExactAndHashingFollowsIt) {
    PaddedOriginDeviceID upper(paddedUUIDText);
    PaddedOriginDeviceID lower(std::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // Both spell the same UUID, but comparison is on the text, so ids that differ only in case are
    // different devices.
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper, PaddedOriginDeviceID(paddedUUIDText + "\n"));
    // Refused text is held as absent, which makes it equal to an id that was never set.
    EXPECT_EQ(PaddedOriginDeviceID(), PaddedOriginDeviceID(std::string("junk")));
    // Equal ids must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<PaddedOriginDeviceID>()(upper), std::hash<PaddedOriginDeviceID>()(PaddedOriginDeviceID(paddedUUIDText)));
}

} // namespace
} // namespace velmora
