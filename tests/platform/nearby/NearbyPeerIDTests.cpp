/*
 * Checks the identity a peer presents: a display name people can read plus an instance id that
 * tells apart peers sharing a name. Names and ids are validated on construction, when built from
 * parts and when decoded from bytes, while fitting turns arbitrary text into a name that passes.
 * The tests use the same limits throughout, 63 bytes of UTF-8 and 32 hex digits.
 */
#include "platform/nearby/NearbyPeerID.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

TEST(NearbyPeerIDTest, TwoIdsWithOneDisplayNameAreDistinctAndRoundTrip) {
    const NearbyPeerID first("Studio iMac");
    const NearbyPeerID second("Studio iMac");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.displayName(), "Studio iMac");
    EXPECT_EQ(first.instanceID().size(), 32u);
    EXPECT_EQ(NearbyPeerID::decode(first.encoded()), first);
    EXPECT_EQ(NearbyPeerID::decode(second.encoded()), second);
    // The order is the same on both sides of a connection.
    EXPECT_NE(first < second, second < first);
}

TEST(NearbyPeerIDTest, DisplayNamesAreCheckedWhereverTheyComeFrom) {
    const struct {
        const char* name;
        // A std::string rather than a char pointer, because one case holds a NUL in the middle and
        // needs its explicit length of 3.
        std::string displayName;
        bool acceptable;
    } cases[] = {
        {"plain", "Kitchen laptop", true},
        {"non-ASCII", "Zoë’s Rechner 🖥", true},
        {"63 bytes", std::string(63, 'a'), true},
        {"64 bytes", std::string(64, 'a'), false},
        {"empty", "", false},
        {"a newline", "a\nb", false},
        {"a NUL", std::string("a\0b", 3), false},
        {"DEL", "a\x7f", false},
        {"a C1 control", "a\xc2\x85", false},
        {"invalid UTF-8", "a\xff", false},
        {"a truncated sequence", "a\xe2\x82", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearbyPeerID::isAcceptableDisplayName(c.displayName), c.acceptable);
        // The same verdict shows up in two ways: make returns an empty optional, the constructor
        // throws.
        EXPECT_EQ(NearbyPeerID::make(c.displayName, std::string(32, 'a')).has_value(), c.acceptable);
        if (c.acceptable) {
            EXPECT_NO_THROW(NearbyPeerID{c.displayName});
        } else {
            EXPECT_THROW(NearbyPeerID{c.displayName}, std::invalid_argument);
        }
    }
}

TEST(NearbyPeerIDTest, InstanceIdsMustBeThirtyTwoLowerCaseHexDigits) {
    EXPECT_TRUE(NearbyPeerID::make("Desk", std::string(32, '0')).has_value());
    // One digit short, one too many, upper case, a letter beyond f, and empty.
    for (const auto& id :
         {std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'A'), std::string(32, 'g'), std::string()}) {
        EXPECT_FALSE(NearbyPeerID::make("Desk", id).has_value()) << id;
    }
}

TEST(NearbyPeerIDTest, DecodingRefusesAnythingButOneWholeId) {
    const auto valid = NearbyPeerID("Desk").encoded();
    // The encoding is a length byte, the name and 16 id bytes, so "Desk" takes 1 + 4 + 16 = 21.
    // One byte more or less must fail.
    auto longer = valid;
    longer.push_back(0);
    auto shorter = valid;
    shorter.pop_back();
    auto lengthTooBig = valid;
    lengthTooBig[0] = 200;
    // A length of zero followed by 16 id bytes is complete in form, so it is the empty name that
    // is refused.
    auto zeroLength = Bytes(17, 0);
    auto badName = valid;
    // Index 1 is the first byte of the name, right after the length.
    badName[1] = 0x01;
    for (const auto& bytes : {Bytes{}, longer, shorter, lengthTooBig, zeroLength, badName}) {
        EXPECT_FALSE(NearbyPeerID::decode(bytes).has_value());
    }
}

TEST(NearbyPeerIDTest, FittingCutsOnACharacterBoundaryAndDropsControls) {
    EXPECT_EQ(NearbyPeerID::fittedDisplayName("Desk\tTop\n"), "DeskTop");
    const std::string euros(30, 'x');
    // 30 + 11 three-byte characters = 63 bytes; a twelfth would not fit.
    std::string name = euros;
    for (int i = 0; i < 12; ++i) name += "€";
    const auto fitted = NearbyPeerID::fittedDisplayName(name);
    EXPECT_EQ(fitted.size(), 63u);
    EXPECT_TRUE(NearbyPeerID::isAcceptableDisplayName(fitted));
    // An invalid byte is replaced by U+FFFD, which takes three bytes in UTF-8, so fitting can
    // lengthen a text.
    EXPECT_EQ(NearbyPeerID::fittedDisplayName("a\xff"), "a\xef\xbf\xbd");
}

} // namespace
} // namespace velmora
