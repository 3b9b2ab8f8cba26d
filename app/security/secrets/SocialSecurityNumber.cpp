/*
 * Judges a Social Security number by collecting the numeric characters of the text and
 * range-checking its three parts.
 */
#include "app/security/secrets/SocialSecurityNumber.hpp"

#include "app/security/secrets/PaymentCard.hpp"

#include <optional>

namespace velmora::SocialSecurityNumber {

namespace {

std::optional<int> asciiNumber(const std::vector<std::string_view>& digits, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const std::string_view d = digits[i];
        // Numeric characters outside ASCII take several bytes in UTF-8, so the size test rejects
        // them.
        if (d.size() != 1 || d[0] < '0' || d[0] > '9') return std::nullopt;
        value = value * 10 + (d[0] - '0');
    }
    return value;
}

} // namespace

bool isValid(std::string_view text) {
    const auto digits = PaymentCard::numericCharacters(text);
    // Exactly nine keeps the fixed offsets below within bounds.
    if (digits.size() != 9) return false;
    const auto area = asciiNumber(digits, 0, 3);
    const auto group = asciiNumber(digits, 3, 2);
    const auto serial = asciiNumber(digits, 5, 4);
    if (!area || !group || !serial) return false;
    // 123-45-6789 splits into 123, 45 and 6789 and passes; 900-45-6789 fails on its area.
    return *area != 0 && *area != 666 && *area < 900 && *group != 0 && *serial != 0;
}

} // namespace velmora::SocialSecurityNumber
