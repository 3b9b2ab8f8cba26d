/*
 * Decides whether a text is a payment card number by passing it through four filters: digit count,
 * grouping, issuer prefix with its length, and the Luhn checksum. isValid first pulls the numeric
 * characters out of the text and gives that list to the last two filters, while the grouping check
 * needs the text itself because it looks at the separators. Characters are whole user-visible
 * characters, so digits of other scripts are counted too.
 */
#include "app/security/secrets/PaymentCard.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>

#include <cmath>

namespace velmora::PaymentCard {

namespace {

bool isNumericCharacter(std::string_view character) {
    std::size_t offset = 0;
    return Text::hasNumericType(Text::nextCodePoint(character, offset));
}

// The whole-number value of a character made of one code point; none otherwise.
std::optional<int> wholeNumberValue(std::string_view character) {
    std::size_t offset = 0;
    const char32_t c = Text::nextCodePoint(character, offset);
    // A digit followed by a combining mark is longer than its first code point and has no value,
    // which makes the checksum fail.
    if (offset != character.size()) return std::nullopt;
    const double value = u_getNumericValue(static_cast<UChar32>(c));
    // Turns away fractions such as one half, and bounds the value before the cast to int.
    if (value == U_NO_NUMERIC_VALUE || value < 0 || value != std::floor(value) || value > 1'000'000) return std::nullopt;
    return static_cast<int>(value);
}

// The number the first `count` characters spell as ASCII decimal digits; none
// when there are fewer characters or one of them is not an ASCII digit.
std::optional<int> asciiPrefixValue(const std::vector<std::string_view>& digits, std::size_t count) {
    if (digits.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view d = digits[i];
        if (d.size() != 1 || d[0] < '0' || d[0] > '9') return std::nullopt;
        value = value * 10 + (d[0] - '0');
    }
    return value;
}

// A missing value lies in no range, so callers need not check that the prefix exists.
bool inRange(const std::optional<int>& value, int low, int high) { return value && *value >= low && *value <= high; }

} // namespace

std::vector<std::string_view> numericCharacters(std::string_view text) {
    std::vector<std::string_view> result;
    for (std::string_view character : Text::characters(text)) {
        if (isNumericCharacter(character)) result.push_back(character);
    }
    return result;
}

bool writtenInCardGroups(std::string_view text) {
    // Counts the numeric characters before the first separator that follows one; anything ahead of
    // the first digit is ignored. "4111 1111 1111 1111" gives 4 and passes, "123-4567" gives 3 and
    // fails, and an unbroken run passes at whatever length.
    std::size_t firstGroup = 0;
    bool grouped = false;
    for (std::string_view character : Text::characters(text)) {
        if (isNumericCharacter(character)) {
            if (!grouped) ++firstGroup;
        } else if (firstGroup > 0) {
            grouped = true;
        }
    }
    return !grouped || firstGroup == 4;
}

bool isValid(std::string_view text) {
    const auto digits = numericCharacters(text);
    if (digits.size() < 13 || digits.size() > 19) return false;
    if (!writtenInCardGroups(text)) return false;
    if (!hasMajorBrandIIN(digits)) return false;
    return luhnValid(digits);
}

// Works from the right and doubles every second digit: for "59" the 9 counts as it is, the 5
// becomes 10 - 9 = 1, and the sum of 10 is valid. An empty list or a character without a
// whole-number value fails.
bool luhnValid(const std::vector<std::string_view>& digits) {
    if (digits.empty()) return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const auto value = wholeNumberValue(*it);
        if (!value) return false;
        int add = *value;
        if (doubled) {
            add = *value * 2;
            // Taking 9 from a doubled value of 10 or more equals adding its two digits: 7 becomes
            // 14, then 5.
            if (*value >= 5) add -= 9;
        }
        sum += add;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool luhnValid(std::string_view digits) { return luhnValid(Text::characters(digits)); }

// The order of the tests matters where prefixes overlap, since the first one that fits also
// settles the length. Comparing a missing prefix with a number is false, so the longer prefixes
// need no check of their own.
bool hasMajorBrandIIN(const std::vector<std::string_view>& digits) {
    const auto d1 = asciiPrefixValue(digits, 1);
    const auto d2 = asciiPrefixValue(digits, 2);
    const auto d3 = asciiPrefixValue(digits, 3);
    const auto d4 = asciiPrefixValue(digits, 4);
    const auto d6 = asciiPrefixValue(digits, 6);
    const std::size_t length = digits.size();
    // The prefix must be in ASCII digits, although the count and the checksum also take digits of
    // other scripts.
    if (!d1 || !d2) return false;
    // A brand's prefix counts only at the lengths the brand issues: a run of 13 digits that
    // starts like a Mastercard (always 16 digits long) is a serial or order number, not a card.
    const bool fourteenToNineteen = length >= 14 && length <= 19;
    const bool sixteenToNineteen = length >= 16 && length <= 19;
    if (*d1 == 4) return length == 13 || length == 16 || length == 19;       // Visa
    if (*d2 == 34 || *d2 == 37) return length == 15;                         // American Express
    if (inRange(d2, 51, 55) || inRange(d4, 2221, 2720)) return length == 16; // Mastercard
    // Discover, then Diners Club, then JCB.
    if (*d2 == 65 || d4 == 6011 || inRange(d3, 644, 649)) return sixteenToNineteen;
    if (*d2 == 36 || *d2 == 38 || *d2 == 39 || inRange(d3, 300, 305)) return fourteenToNineteen;
    if (inRange(d4, 3528, 3589)) return sixteenToNineteen;
    if (*d2 == 60 || *d2 == 81 || *d2 == 82) return length == 16;      // RuPay
    if (*d2 == 62) return length >= 16 && length <= 19;                // UnionPay
    if (d3 == 508) return length == 16;                                // RuPay
    if (inRange(d4, 2200, 2204)) return length >= 16 && length <= 19;  // Mir
    // These four-digit prefixes set no length of their own, so a direct caller gets true for any
    // length; isValid has already held the number to 13 to 19 digits.
    if (d4) {
        switch (*d4) {
        case 5018: case 5020: case 5038: case 5893: case 6304: case 6759: case 6761: case 6762: case 6763:
            return true; // Maestro
        default: break;
        }
    }
    // Two six-digit prefixes are the last chance, again at any length; everything else is no known
    // brand.
    return d6 == 676770 || d6 == 676774;
}

bool hasMajorBrandIIN(std::string_view digits) { return hasMajorBrandIIN(Text::characters(digits)); }

} // namespace velmora::PaymentCard
