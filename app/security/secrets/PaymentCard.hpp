#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::PaymentCard {

// The characters of `text` that are numbers (Unicode numeric property), in order;
// everything else (spaces, hyphens, dots, letters) is dropped.
std::vector<std::string_view> numericCharacters(std::string_view text);

// Whether `text` is one run of digits, or digits in groups whose first group has four
// digits, as every card is printed ("4111 1111 1111 1111", "3782 822463 10005"); a run
// split elsewhere ("load-229-1963719938") is two numbers side by side, not a card.
bool writtenInCardGroups(std::string_view text);
// 13 to 19 numeric characters written as one run or in card groups, a major brand's
// issuer prefix at one of that brand's lengths, and a valid Luhn check digit.
bool isValid(std::string_view text);
// The Luhn check over `digits` (each character's whole-number value); false for
// the empty text or a character without a whole-number value.
bool luhnValid(const std::vector<std::string_view>& digits);
bool luhnValid(std::string_view digits);
// Whether the number starts with an issuer prefix of a major card brand, at one
// of the lengths that brand issues (Maestro: any of 13 to 19).
bool hasMajorBrandIIN(const std::vector<std::string_view>& digits);
bool hasMajorBrandIIN(std::string_view digits);

} // namespace velmora::PaymentCard
