/*
 * Checks the validators that decide whether a piece of text is a real token, payment card or
 * social security number. The CRC-32 and base 62 tests pin the two building blocks, and the token
 * test then joins them, so a fault in either one shows up there too. The card tests move from
 * digit count, brand and Luhn sum to the pairing of brand with length, then to the place of the
 * separators and to digits of other scripts. Most tests run a table of texts with the verdict
 * expected for each, and nothing is shared between tests.
 */
#include "SecretFixtures.hpp"

#include "app/security/secrets/Base62.hpp"
#include "app/security/secrets/Crc32.hpp"
#include "app/security/secrets/PaymentCard.hpp"
#include "app/security/secrets/SocialSecurityNumber.hpp"
#include "app/security/secrets/TokenChecksum.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

namespace velmora {
namespace {

using testing::luhnNumber;

TEST(Crc32Test, MatchesKnownVectorsAndZlib) {
    // The checksum of "abc" comes back below: in base 62 it reads 0yKviM, the tail of the token
    // test's literal.
    EXPECT_EQ(Crc32::checksum(std::string_view("abc")), 0x352441C2U);
    EXPECT_EQ(Crc32::checksum(std::string_view("")), 0U);
    const std::string text = testing::synthetic(1000, 3);
    // zlib serves as an independent reference on a text too long to work out by hand. It takes a
    // length, so the text needs no terminator.
    const auto expected = ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    EXPECT_EQ(Crc32::checksum(text), expected);
    // Entry 1 identifies the table of the reflected CRC-32 polynomial; another bit order would
    // give another value.
    EXPECT_EQ(Crc32::table()[1], 0x77073096U);
}

TEST(Base62Test, EncodesWithPaddingAndWithoutTruncation) {
    struct Case {
        std::uint32_t value;
        int width;
        std::string expected;
    };
    // The digits run 0-9, A-Z, a-z, so 10 is A, 36 is a and 61 is z. The width is a minimum: zeros
    // fill on the left, and 62 at width 1 still yields both digits of "10". A width of zero or
    // less gives an empty text whatever the value.
    const Case cases[] = {
        {0x352441C2U, 6, "0yKviM"}, {0, 6, "000000"},         {61, 6, "00000z"}, {62, 1, "10"},
        {0xFFFFFFFFU, 6, "4gfFC3"}, {12345, 0, ""},           {12345, -3, ""},   {0, 1, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base62::encode(c.value, c.width), c.expected) << c.value << " width " << c.width;
    }
}

TEST(TokenChecksumTest, AcceptsOnlyTheExactChecksum) {
    EXPECT_TRUE(TokenChecksum::isValid(testing::checksummedBody(1)));
    EXPECT_FALSE(TokenChecksum::isValid(testing::checksummedBody(1, false)));
    // The last six characters are the checksum of what stands before them: "abc" has the CRC
    // 0x352441C2, which encodes to 0yKviM.
    EXPECT_TRUE(TokenChecksum::isValid("abc0yKviM"));
    EXPECT_FALSE(TokenChecksum::isValid("abc0YKVIM")); // case-sensitive
    EXPECT_FALSE(TokenChecksum::isValid("000000"));   // six characters: no body
    // One character is the shortest body there can be, and it is enough.
    EXPECT_TRUE(TokenChecksum::isValid("x" + Base62::encode(Crc32::checksum("x"), 6)));
}

TEST(PaymentCardTest, ValidatesDigitCountBrandAndLuhn) {
    const std::string visa = luhnNumber("4", 16);
    struct Case {
        std::string text;
        bool valid;
    };
    // Neighbouring cases mark the edges of the prefix ranges: 55 passes and 56 fails, 2720 passes
    // and 2721 fails, 676774 passes and 676775 fails. The refused prefixes carry a good Luhn
    // digit, so the refusal comes from brand or length and not from the sum.
    const Case cases[] = {
        {visa, true},
        {testing::grouped(visa, " "), true},
        {testing::grouped(visa, "-"), true},
        {testing::grouped(visa, "."), true},
        {luhnNumber("4", 16, 7, false), false},      // Luhn fails
        {luhnNumber("1", 16), false},                // no brand
        {luhnNumber("4", 12), false},                // too short
        {luhnNumber("4", 20), false},                // too long
        {luhnNumber("4", 13), true},
        {luhnNumber("4", 19), true},
        {luhnNumber("34", 15), true},                // American Express
        {luhnNumber("37", 15), true},
        {luhnNumber("51", 16), true},                // Mastercard
        {luhnNumber("55", 16), true},
        {luhnNumber("56", 16), false},
        {luhnNumber("2221", 16), true},              // Mastercard 2-series
        {luhnNumber("2720", 16), true},
        {luhnNumber("2721", 16), false},
        {luhnNumber("65", 16), true},                // Discover
        {luhnNumber("6011", 16), true},
        {luhnNumber("6011", 19), true},
        {luhnNumber("644", 16), true},
        {luhnNumber("36", 14), true},                // Diners Club
        {luhnNumber("300", 14), true},
        {luhnNumber("3528", 16), true},              // JCB
        {luhnNumber("3589", 16), true},
        {luhnNumber("60", 16), true},                // RuPay: exactly 16
        {luhnNumber("60", 15), false},
        {luhnNumber("81", 16), true},
        {luhnNumber("82", 17), false},
        {luhnNumber("62", 16), true},                // UnionPay: 16 to 19
        {luhnNumber("62", 19), true},
        {luhnNumber("62", 15), false},
        {luhnNumber("508", 16), true},               // RuPay
        {luhnNumber("508", 17), false},
        {luhnNumber("2200", 16), true},              // Mir: 16 to 19
        {luhnNumber("2204", 15), false},
        {luhnNumber("6759", 16), true},              // Maestro
        {luhnNumber("6761", 16), true},
        {luhnNumber("6760", 16), false},             // not in the Maestro list
        {luhnNumber("676770", 16), true},
        {luhnNumber("676774", 16), true},
        {luhnNumber("676775", 16), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PaymentCard::isValid(c.text), c.valid) << c.text;
}

TEST(PaymentCardTest, ABrandPrefixCountsOnlyAtTheLengthsThatBrandIssues) {
    struct Case {
        std::string text;
        bool valid;
    };
    // In the first case 2291 lies between 2221 and 2720, so the prefix is Mastercard's, and the
    // Luhn sum is 70, a multiple of ten. Thirteen digits are still not a Mastercard length, so the
    // number is refused. Checking prefix and length separately would accept it, since Visa does
    // issue 13 digits.
    const Case cases[] = {
        // Serial numbers of 13 digits that pass the Luhn check and start like a card of
        // another length: a hyphen after the third digit, as in "load-229-1963719938-text".
        {"229-1963719938", false},
        {"248-1538613449", false},
        {"260-3208719061", false},
        {luhnNumber("2221", 13), false}, // Mastercard: 16 digits only
        {luhnNumber("51", 15), false},
        {luhnNumber("55", 19), false},
        {luhnNumber("34", 13), false}, // American Express: 15 only
        {luhnNumber("37", 16), false},
        {luhnNumber("6011", 13), false}, // Discover: 16 to 19
        {luhnNumber("65", 15), false},
        {luhnNumber("36", 13), false}, // Diners Club: 14 to 19
        {luhnNumber("38", 14), true},
        {luhnNumber("305", 19), true},
        {luhnNumber("3528", 15), false}, // JCB: 16 to 19
        {luhnNumber("3589", 19), true},
        {luhnNumber("4", 14), false}, // Visa: 13, 16 or 19
        {luhnNumber("4", 15), false},
        {luhnNumber("4", 17), false},
        {luhnNumber("4", 18), false},
        {luhnNumber("6759", 13), true}, // Maestro: any length from 13
        {luhnNumber("5018", 19), true},
    };
    for (const Case& c : cases) EXPECT_EQ(PaymentCard::isValid(c.text), c.valid) << c.text;
}

TEST(PaymentCardTest, AGroupedNumberIsACardOnlyWhenItsFirstGroupHasFourDigits) {
    // Each of these digit runs is a valid card written without breaks; what differs is
    // where the breaks fall.
    const std::string visa13 = luhnNumber("4", 13);
    const std::string amex = luhnNumber("37", 15);
    const std::string diners = luhnNumber("36", 14);
    struct Case {
        std::string text;
        bool valid;
    };
    // The accepted groupings are 4-3-3-3, 4-6-5, 4-6-4 and 4-11; the refused ones are 3-10, 5-10,
    // 2-12 and 6-8. That 4-11 passes shows that the groups after the first need not follow the
    // layout printed on a card.
    const Case cases[] = {
        {visa13, true},
        {visa13.substr(0, 4) + " " + visa13.substr(4, 3) + " " + visa13.substr(7, 3) + " " + visa13.substr(10), true},
        {amex.substr(0, 4) + " " + amex.substr(4, 6) + " " + amex.substr(10), true},
        {diners.substr(0, 4) + "-" + diners.substr(4, 6) + "-" + diners.substr(10), true},
        {amex.substr(0, 4) + "-" + amex.substr(4), true},
        // Two numbers side by side, as a label and a serial number are written.
        {visa13.substr(0, 3) + "-" + visa13.substr(3), false},
        {amex.substr(0, 5) + "-" + amex.substr(5), false},
        {diners.substr(0, 2) + " " + diners.substr(2), false},
        {diners.substr(0, 6) + "-" + diners.substr(6), false},
    };
    for (const Case& c : cases) EXPECT_EQ(PaymentCard::isValid(c.text), c.valid) << c.text;
}

TEST(PaymentCardTest, DigitsOfOtherScriptsCountButDoNotMakeABrand) {
    // "4" then fifteen Arabic-Indic digits: numeric characters, but the brand
    // prefixes parse only ASCII digits.
    std::string arabic = "\u0664";
    for (int i = 0; i < 15; ++i) arabic += "\u0661";
    // Each of these digits takes two bytes in UTF-8, so the text is 32 bytes long. A count of 16
    // shows that characters are counted, not bytes.
    EXPECT_EQ(PaymentCard::numericCharacters(arabic).size(), 16U);
    EXPECT_FALSE(PaymentCard::hasMajorBrandIIN(arabic));
    // A lone zero sums to 0, which is a multiple of ten. An empty text would sum to 0 as well, so
    // it has to be refused on its own account.
    EXPECT_TRUE(PaymentCard::luhnValid("\u0660")); // whole-number value 0
    EXPECT_FALSE(PaymentCard::luhnValid(""));
    EXPECT_FALSE(PaymentCard::luhnValid("4\u00BD")); // a fraction has no whole-number value
}

TEST(SocialSecurityNumberTest, AppliesAreaGroupAndSerialRules) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Areas 000, 666 and 900 to 999 are refused, with 899 as the last good one before that block;
    // group 00 and serial 0000 are refused too. Hyphens, spaces or no separators make no
    // difference, but the digits must number exactly nine.
    const Case cases[] = {
        {"123-45-6789", true}, {"123 45 6789", true}, {"123456789", true},  {"899-01-0001", true},
        {"000-45-6789", false}, {"666-45-6789", false}, {"900-45-6789", false}, {"999-45-6789", false},
        {"123-00-6789", false}, {"123-45-0000", false}, {"123-45-678", false},  {"123-45-67890", false},
        {"\u0661\u0662\u0663-45-6789", false}, // numeric, but not ASCII digits
    };
    for (const Case& c : cases) EXPECT_EQ(SocialSecurityNumber::isValid(c.text), c.valid) << c.text;
}

} // namespace
} // namespace velmora
