#include "app/security/secrets/SensitiveDataPattern.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using P = SensitiveDataPattern;

TEST(SensitiveDataPatternTest, FirstMatchFollowsCatalogueOrder) {
    struct Case {
        std::string text;
        std::optional<P> kind;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"nothing to see", std::nullopt},
        {"host 192.168.10.254 up", P::ipv4Address},
        {"host 300.400.500.600", std::nullopt},
        {"call 123-45-6789 or 4111 1111 1111 1111", P::socialSecurityNumber},
        {"card 1234-5678-9012-3456", P::creditCardNumber}, // no Luhn or brand test here
        {"id AKIA" + std::string(16, 'Q') + " ok", P::awsAccessKey},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nabc", P::privateKeyHeader},
        {"-----BEGIN PRIVATE KEY-----", P::privateKeyHeader},
        {"-----BEGIN DSA PRIVATE KEY-----", std::nullopt},
        {"t=eyJabc.def.ghi", P::jsonWebToken},
        {"header: bearer abc.DEF-123", P::bearerToken},
    };
    for (const Case& c : cases) EXPECT_EQ(firstSensitiveDataPattern(c.text), c.kind) << c.text;
}

TEST(SensitiveDataPatternTest, RawValuesAreTheExpressions) {
    for (P pattern : allSensitiveDataPatterns) EXPECT_EQ(fromRawValue<P>(rawValue(pattern)), pattern);
    EXPECT_EQ(fromRawValue<P>("US Social Security Number"), std::nullopt);
    EXPECT_EQ(humanReadableLabel(P::creditCardNumber), "Credit/Debit Card Number");
    EXPECT_EQ(rawValue(P::socialSecurityNumber), "\\b\\d{3}-\\d{2}-\\d{4}\\b");
}

} // namespace
} // namespace velmora
