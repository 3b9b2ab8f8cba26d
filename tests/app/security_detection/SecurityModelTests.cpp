#include "app/model/json/JsonCoding.hpp"
#include "app/security/auth/AuthBoundary.hpp"
#include "app/security/protection/SecureMemory.hpp"
#include "app/security/SecurityError.hpp"
#include "app/security/SecurityLevel.hpp"
#include "app/security/threats/SecurityNotifications.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora {
namespace {

TEST(SecurityLevelTest, RawValuesOrderAndCoding) {
    EXPECT_EQ(fromRawValue<SecurityLevel>("High"), SecurityLevel::high);
    for (const char* raw : {"standard", "HIGH", ""}) EXPECT_EQ(fromRawValue<SecurityLevel>(raw), std::nullopt) << raw;
    EXPECT_LT(SecurityLevel::standard, SecurityLevel::high);
    EXPECT_LT(SecurityLevel::high, SecurityLevel::maximum);
    EXPECT_FALSE(SecurityLevel::high < SecurityLevel::high);
    const Json coded = Json(rawValue(SecurityLevel::maximum));
    EXPECT_EQ(JsonCoding::encode(coded), "\"Maximum\"");
    EXPECT_EQ(JsonCoding::readRawValue<SecurityLevel>(coded, "level"), SecurityLevel::maximum);
    EXPECT_THROW(JsonCoding::readRawValue<SecurityLevel>(Json("maximum"), "level"), DecodingError);
}

TEST(SecurityThreatTest, RawValuesAndMessages) {
    EXPECT_EQ(fromRawValue<SecurityThreat>("keylogger_detected"), SecurityThreat::keyloggerDetected);
    EXPECT_EQ(fromRawValue<SecurityThreat>("keyloggerDetected"), std::nullopt);
    for (SecurityThreat threat : allSecurityThreats) {
        EXPECT_EQ(fromRawValue<SecurityThreat>(rawValue(threat)), threat);
        EXPECT_FALSE(message(threat).empty());
    }
}

TEST(SecurityErrorTest, Descriptions) {
    EXPECT_STREQ(SecurityError::threatDetected(SecurityThreat::screenRecordingDetected).what(),
                 "Security threat detected: Screen recording software detected");
    EXPECT_EQ(SecurityError(SecurityError::Code::lockoutActive).errorDescription(), "Account temporarily locked");
    EXPECT_STREQ(SecurityError(SecurityError::Code::maxAttemptsExceeded).what(),
                 "Maximum authentication attempts exceeded");
    EXPECT_EQ(SecurityError::threatDetected(SecurityThreat::maliciousContent).threat(), SecurityThreat::maliciousContent);
    EXPECT_FALSE(SecurityError(SecurityError::Code::authenticationFailed) ==
                 SecurityError(SecurityError::Code::lockoutActive));
}

TEST(AuthBoundaryTest, NamesAndPrompts) {
    EXPECT_EQ(auditName(AuthBoundary::showAccountSecretKey), "showAccountSecretKey");
    EXPECT_EQ(prompt(AuthBoundary::revealSecret), "Reveal a hidden value");
    EXPECT_EQ(prompt(AuthBoundary::showAccountSecretKey), "Show your account's Secret Key");
    EXPECT_STREQ(SecurityNotifications::encryptionKeyRotated, "encryptionKeyRotated");
}

TEST(SecureMemoryTest, ClearsOnce) {
    SecureMemory block(100);
    ASSERT_NE(block.memory(), nullptr);
    std::memset(block.memory(), 0xAB, block.capacity());
    EXPECT_EQ(static_cast<unsigned char*>(block.memory())[99], 0xAB);
    block.clear();
    EXPECT_TRUE(block.isCleared());
    EXPECT_EQ(block.memory(), nullptr);
    block.clear();
}

} // namespace
} // namespace velmora
