#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The core library's small catalogue of sensitive text, each kind identified by
// its regular expression (its raw value) and given a label. Independent of the
// secret scanner.
enum class SensitiveDataPattern {
    socialSecurityNumber,
    creditCardNumber,
    ipv4Address,
    awsAccessKey,
    privateKeyHeader,
    jsonWebToken,
    bearerToken,
};

inline constexpr std::array<SensitiveDataPattern, 7> allSensitiveDataPatterns{
    SensitiveDataPattern::socialSecurityNumber, SensitiveDataPattern::creditCardNumber,
    SensitiveDataPattern::ipv4Address,          SensitiveDataPattern::awsAccessKey,
    SensitiveDataPattern::privateKeyHeader,     SensitiveDataPattern::jsonWebToken,
    SensitiveDataPattern::bearerToken};

// The regular expression.
std::string_view rawValue(SensitiveDataPattern pattern);
// The case whose expression equals `raw` exactly.
template <>
std::optional<SensitiveDataPattern> fromRawValue<SensitiveDataPattern>(std::string_view raw);
std::string_view humanReadableLabel(SensitiveDataPattern pattern);
// The first kind, in catalogue order, whose expression occurs in the text.
std::optional<SensitiveDataPattern> firstSensitiveDataPattern(std::string_view text);

} // namespace velmora
