/*
 * Gives each kind of sensitive text its regular expression and label, and finds the first kind
 * that occurs in a text. The expression doubles as the raw value, so editing one changes both what
 * is detected and which string fromRawValue accepts. The search reads the expressions through
 * rawValue and follows the order of allSensitiveDataPatterns.
 */
#include "app/security/secrets/SensitiveDataPattern.hpp"

#include "platform/foundation/Regex.hpp"

#include <vector>

namespace velmora {

std::string_view rawValue(SensitiveDataPattern pattern) {
    switch (pattern) {
    case SensitiveDataPattern::socialSecurityNumber: return R"re(\b\d{3}-\d{2}-\d{4}\b)re";
    // Spaces and hyphens may follow each digit, so 4111 1111 1111 1111 matches as 16 digits; no
    // checksum is applied here.
    case SensitiveDataPattern::creditCardNumber: return R"re(\b(?:\d[ -]*?){13,19}\b)re";
    case SensitiveDataPattern::ipv4Address:
        return R"re(\b(?:(?:25[0-5]|2[0-4]\d|[01]?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|[01]?\d?\d)\b)re";
    case SensitiveDataPattern::awsAccessKey: return R"re(\bAKIA[0-9A-Z]{16}\b)re";
    case SensitiveDataPattern::privateKeyHeader: return R"re(-----BEGIN (?:(?:RSA|EC|OPENSSH|PGP) )?PRIVATE KEY-----)re";
    case SensitiveDataPattern::jsonWebToken: return R"re(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)re";
    case SensitiveDataPattern::bearerToken: return R"re((?i)bearer\s+[A-Za-z0-9._\-]+)re";
    }
    return {};
}

template <>
std::optional<SensitiveDataPattern> fromRawValue<SensitiveDataPattern>(std::string_view raw) {
    return memberWithRawValue<SensitiveDataPattern>(allSensitiveDataPatterns, raw);
}

std::string_view humanReadableLabel(SensitiveDataPattern pattern) {
    switch (pattern) {
    case SensitiveDataPattern::socialSecurityNumber: return "US Social Security Number";
    case SensitiveDataPattern::creditCardNumber: return "Credit/Debit Card Number";
    case SensitiveDataPattern::ipv4Address: return "IPv4 Address";
    case SensitiveDataPattern::awsAccessKey: return "AWS Access Key";
    case SensitiveDataPattern::privateKeyHeader: return "Private Key Block";
    case SensitiveDataPattern::jsonWebToken: return "JSON Web Token";
    case SensitiveDataPattern::bearerToken: return "Bearer Token";
    }
    return {};
}

std::optional<SensitiveDataPattern> firstSensitiveDataPattern(std::string_view text) {
    // Compiled once, on the first call, in catalogue order, so index i below names the same kind
    // in both containers.
    static const std::vector<Regex> expressions = [] {
        std::vector<Regex> compiled;
        for (SensitiveDataPattern pattern : allSensitiveDataPatterns) compiled.emplace_back(rawValue(pattern));
        return compiled;
    }();
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        try {
            // Catalogue order decides, not position: a bearer token followed by a Social Security
            // number yields socialSecurityNumber.
            if (expressions[i].firstMatch(text)) return allSensitiveDataPatterns[i];
        } catch (const RegexError&) {
            // A match that ran out of time tells nothing about this kind; try the next.
        }
    }
    return std::nullopt;
}

} // namespace velmora
