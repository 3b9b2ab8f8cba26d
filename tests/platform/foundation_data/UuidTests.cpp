/*
 * Takes UUIDs from text to bytes and back, and checks random ones for form and repetition. Parsing
 * accepts both letter cases but just the hyphenated form of 36 characters, and writing gives upper
 * case, so equal values have one text. Ordering and hashing let a Uuid be a key in both ordered
 * and unordered sets.
 */
#include "platform/foundation/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace velmora {
namespace {

TEST(UuidTests, ParsesEitherCaseAndWritesUpperCase) {
    auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The bytes stand in the order of the text: the first pair of digits is byte 0 and the last is
    // byte 15.
    EXPECT_EQ(upper->bytes()[0], 0xE6);
    EXPECT_EQ(upper->bytes()[15], 0x5F);
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(UuidTests, RejectsMalformedTexts) {
    // Several rows have the right length and fail on one character, so a check of length alone
    // would let them through. The leading plus sign and the trailing space catch number parsers
    // that tolerate them.
    const char* cases[] = {
        "",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",    // 35 characters
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",  // 37 characters
        "E621E1F8C36C495A93FC0C247A3E6E5F",       // no hyphens
        "E621E1F8-C36C-495A-93FC0-C247A3E6E5F",   // hyphen one place off
        "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",   // not hex
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5 ",
        "E621E1F8_C36C_495A_93FC_0C247A3E6E5F",
        "+621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    };
    for (const char* text : cases) EXPECT_FALSE(Uuid::parse(text).has_value()) << text;
}

TEST(UuidTests, RandomIsVersion4AndRoundTrips) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        Uuid uuid = Uuid::random();
        EXPECT_EQ(uuid.bytes()[6] >> 4, 4);
        // The top two bits of byte 8 are binary 10, the standard variant. The version digit
        // follows 8 + 1 + 4 + 1 characters, so it is at index 14 of the text.
        EXPECT_EQ(uuid.bytes()[8] >> 6, 2);
        std::string text = uuid.uuidString();
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(Uuid::parse(text), uuid);
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(UuidTests, OrdersByBytes) {
    auto a = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    auto b = *Uuid::parse("00000000-0000-0000-0000-000000000002");
    // Larger than b although its last byte is smaller, because the first byte that differs
    // decides.
    auto c = *Uuid::parse("10000000-0000-0000-0000-000000000000");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    std::set<Uuid> ordered{c, a, b};
    EXPECT_EQ(*ordered.begin(), a);
    EXPECT_NE(std::hash<Uuid>{}(a), std::hash<Uuid>{}(b));
}

} // namespace
} // namespace velmora
