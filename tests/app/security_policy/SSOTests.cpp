/*
 * Checks that SSO configuration and session records survive a JSON round trip, and what SSOManager
 * publishes when it is built over stored records. The two record builders supply complete JSON,
 * which the loading test alters per case, writes as bytes into in-memory defaults and hands to a
 * new manager together with a ManualClock. Records must be stored before the manager is
 * constructed, since its published values are read right afterwards.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/access/SSOManager.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using namespace policytest;

// The provider is stored as its raw text, "Custom SAML 2.0", which decodes to the enumerator
// custom. The enumerator's own name is no substitute: the "lower-case provider" case expects the
// whole record to be rejected.
nlohmann::json ssoConfigurationRecord() {
    return {{"provider", "Custom SAML 2.0"},
            {"idpEntityId", "https://idp.acme.test/entity"},
            {"idpSSOURL", "https://idp.acme.test/sso"},
            {"idpCertificateFingerprint", ""},
            {"spEntityId", "com.velmora.sp"},
            {"spACSURL", "velmora://sso/callback"},
            {"enforceSSO", true},
            {"allowedDomains", {"acme.test"}},
            {"sessionTimeoutMinutes", 60},
            {"createdAt", "2026-01-01T00:00:00Z"},
            {"lastModified", "2026-01-02T00:00:00Z"}};
}

nlohmann::json ssoSessionRecord(const std::string& expiresAt) {
    return {{"sessionId", "s-1"},
            {"userId", "ada"},
            {"email", "ada@acme.test"},
            {"provider", "Okta"},
            {"authenticatedAt", "2023-12-31T00:00:00Z"},
            {"expiresAt", expiresAt},
            {"attributes", {{"department", "R&D"}}}};
}

TEST(SSORecords, RoundTripThroughTheirJSON) {
    const auto configuration = SSOConfiguration::fromJSON(ssoConfigurationRecord());
    ASSERT_TRUE(configuration.has_value());
    EXPECT_EQ(configuration->provider, SSOConfiguration::SSOProvider::custom);
    EXPECT_EQ(configuration->allowedDomains, std::vector<std::string>{"acme.test"});
    // Compares whole optionals, so a second decode that fails would be caught as well as a changed
    // field.
    EXPECT_EQ(SSOConfiguration::fromJSON(configuration->toJSON()), configuration);

    const auto session = SSOSession::fromJSON(ssoSessionRecord("2024-01-01T08:00:00Z"));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->attributes.at("department"), "R&D");
    EXPECT_EQ(SSOSession::fromJSON(session->toJSON()), session);

    for (SSOConfiguration::SSOProvider provider : allSSOProviders) {
        EXPECT_EQ(fromRawValue<SSOConfiguration::SSOProvider>(rawValue(provider)), provider);
    }
}

TEST(SSOManagerLoading, PublishesWhatDecodesAndDerivesTheFlags) {
    ManualClock clock; // 2024-01-01T00:00:00Z
    struct Case {
        const char* name;
        // A null function stores no configuration at all, whereas the empty lambda stores the
        // record unchanged.
        std::function<void(nlohmann::json& configuration)> configure;
        std::optional<std::string> sessionExpires;
        // Loaded and configured are separate outcomes: with an empty idpEntityId the record still
        // decodes and is published, yet isConfigured stays false.
        bool configurationLoaded;
        bool configured;
        // An expired session remains published as currentSession while isAuthenticated is false.
        // The expiry instant itself is already too late: with the clock at 2024-01-01T00:00:00Z, a
        // session ending at that second does not count.
        bool hasSession;
        bool authenticated;
    };
    const std::vector<Case> cases = {
        {"nothing stored", nullptr, std::nullopt, false, false, false, false},
        {"complete configuration and live session", [](nlohmann::json&) {}, "2024-01-01T08:00:00Z", true, true, true,
         true},
        {"empty entity identifier", [](nlohmann::json& j) { j["idpEntityId"] = ""; }, std::nullopt, true, false, false,
         false},
        {"missing createdAt", [](nlohmann::json& j) { j.erase("createdAt"); }, std::nullopt, false, false, false,
         false},
        {"lower-case provider", [](nlohmann::json& j) { j["provider"] = "custom"; }, std::nullopt, false, false, false,
         false},
        {"session expired", nullptr, "2023-12-31T23:59:59Z", false, false, true, false},
        {"session expiring this very moment", nullptr, "2024-01-01T00:00:00Z", false, false, true, false},
    };
    for (const Case& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.configure) {
            auto record = ssoConfigurationRecord();
            c.configure(record);
            defaults->set(SSOManager::storageKey, bytesOf(record.dump()));
        }
        if (c.sessionExpires)
            defaults->set(SSOManager::sessionKey, bytesOf(ssoSessionRecord(*c.sessionExpires).dump()));
        SSOManager manager(*defaults, clock);
        // With nothing stored idpSSOURL is empty, and the fixture's is not, so this shows whether
        // the stored record replaced the default.
        EXPECT_EQ(manager.configuration.get().idpSSOURL.empty(), !c.configurationLoaded) << c.name;
        EXPECT_EQ(manager.isConfigured.get(), c.configured) << c.name;
        EXPECT_EQ(manager.currentSession.get().has_value(), c.hasSession) << c.name;
        EXPECT_EQ(manager.isAuthenticated.get(), c.authenticated) << c.name;
    }
}

TEST(SSOManagerLoading, DefaultConfiguration) {
    ManualClock clock;
    auto defaults = UserDefaults::makeInMemory();
    SSOManager manager(*defaults, clock);
    const SSOConfiguration configuration = manager.configuration.get();
    EXPECT_EQ(configuration.spEntityId, "com.velmora.sp");
    EXPECT_EQ(configuration.spACSURL, "velmora://sso/callback");
    EXPECT_EQ(configuration.sessionTimeoutMinutes, 480);
    // Exact equality works because createdAt is taken from the injected clock, which this test
    // does not advance.
    EXPECT_EQ(configuration.createdAt, Date::fromTimePoint(clock.wallNow()));
}

} // namespace
} // namespace velmora
