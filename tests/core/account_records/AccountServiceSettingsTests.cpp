/*
 * Pins how the account service configuration is read from stored settings and how acceptance of
 * the terms is recorded. The configuration tests write raw setting texts into an in-memory
 * defaults store, call Config::configured on it and compare the optional result. One malformed
 * value makes the whole result empty, while a blank value counts as not set. The terms tests share
 * a fixture whose clock is a plain member, so a test moves time by assigning to it and then reads
 * back the date and timestamp left in the defaults.
 */
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Config = AccountServiceConfig;

// --- the account service's configuration ------------------------------------------------

TEST(AccountServiceConfigValue, EqualityIsByEveryField) {
    // Each variant below is a copy of this value with a single member changed, so an inequality
    // can come only from that member. A field left out of the comparison would make its variant
    // equal to base.
    const Config base{"https://api.velmora.test", {"us-east-1", "abc123"}, "https://auth.velmora.test"};
    auto otherClient = base;
    otherClient.identity.userPoolClientID = "abc124";
    auto noAuthDomain = base;
    noAuthDomain.authDomain.reset();
    auto otherRegion = base;
    otherRegion.identity.region = "eu-west-1";
    EXPECT_EQ(base, (Config{"https://api.velmora.test", {"us-east-1", "abc123"}, "https://auth.velmora.test"}));
    EXPECT_NE(base, otherClient);
    EXPECT_NE(base, noAuthDomain);
    EXPECT_NE(base, otherRegion);
    // The identity endpoint is built from the region: "eu-west-1" becomes part of the host name.
    // That is why the settings reader has to be strict about what a region may contain.
    EXPECT_EQ(otherRegion.identityEndpoint(), "https://cognito-idp.eu-west-1.amazonaws.com/");
}

// One row of raw settings and the configuration they should give. An empty optional input means
// the key is never written, which is a different case from a blank text. An empty expected value
// means that the settings are refused as a whole.
struct SettingsCase {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> clientID;
    std::optional<std::string> region;
    std::optional<std::string> hostedDomain;
    std::optional<Config> expected;
};

TEST(AccountServiceConfigSettings, AConfigurationOnlyFromUsableValues) {
    const std::string api = "https://api.velmora.test";
    const std::vector<SettingsCase> cases{
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"url and client", api, "client1", std::nullopt, std::nullopt, Config{api, {"us-east-1", "client1"}, {}}},
        {"trimmed", " " + api + "/\n", "\tclient1 ", " eu-central-1 ", " https://auth.velmora.test \n",
         Config{api + "/", {"eu-central-1", "client1"}, "https://auth.velmora.test"}},
        {"blank region takes the default", api, "client1", "  ", std::nullopt,
         Config{api, {"us-east-1", "client1"}, {}}},
        {"blank hosted domain is none", api, "client1", std::nullopt, " ", Config{api, {"us-east-1", "client1"}, {}}},
        {"no client: the account API alone", api, std::nullopt, std::nullopt, std::nullopt,
         Config{api, {"us-east-1", ""}, {}}},
        {"blank client is unset", api, "   ", std::nullopt, std::nullopt, Config{api, {"us-east-1", ""}, {}}},
        {"client with a slash", api, "abc/def", std::nullopt, std::nullopt, std::nullopt},
        {"client too long", api, std::string(129, 'a'), std::nullopt, std::nullopt, std::nullopt},
        {"no url", std::nullopt, "client1", std::nullopt, std::nullopt, std::nullopt},
        {"http url", "http://api.velmora.test", "client1", std::nullopt, std::nullopt, std::nullopt},
        {"url with a path", api + "/v1", "client1", std::nullopt, std::nullopt, std::nullopt},
        {"url with a query", api + "?x=1", "client1", std::nullopt, std::nullopt, std::nullopt},
        {"url with a user", "https://me@api.velmora.test", "client1", std::nullopt, std::nullopt, std::nullopt},
        {"url without a host", "https://", "client1", std::nullopt, std::nullopt, std::nullopt},
        {"upper-case region", api, "client1", "US-EAST-1", std::nullopt, std::nullopt},
        {"region that would change the host", api, "client1", "evil.example/x", std::nullopt, std::nullopt},
        {"hosted domain over http", api, "client1", std::nullopt, "http://auth.velmora.test", std::nullopt},
        {"hosted domain with a path", api, "client1", std::nullopt, "https://auth.velmora.test/login", std::nullopt},
        {"hosted domain not a URL", api, "client1", std::nullopt, "auth.velmora.test", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps a setting written by an earlier row from filling a gap in
        // a later one.
        auto defaults = UserDefaults::makeInMemory();
        if (c.url) defaults->set(Config::urlSettingKey, *c.url);
        if (c.clientID) defaults->set(Config::userPoolClientIDSettingKey, *c.clientID);
        if (c.region) defaults->set(Config::identityRegionSettingKey, *c.region);
        if (c.hostedDomain) defaults->set(Config::hostedSignInDomainSettingKey, *c.hostedDomain);
        // Both sides are optionals, so a refused row matches only an empty result, and an accepted
        // row has to match in every field that equality covers.
        EXPECT_EQ(Config::configured(*defaults), c.expected);
    }
}

TEST(AccountServiceConfigSettings, AStorageOriginIsTakenOnlyAsAnHTTPSOrigin) {
    // The flag and the origin are separate because an empty origin has two causes: a blank setting
    // gives a configuration without storage, while a malformed one gives no configuration.
    struct Case {
        const char* name;
        std::string storage;
        bool configured;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"https origin, trimmed", " https://storage.velmora.test \n", true, "https://storage.velmora.test"},
        {"with a port", "https://storage.velmora.test:8443", true, "https://storage.velmora.test:8443"},
        {"blank is none", "  ", true, std::nullopt},
        {"over http", "http://storage.velmora.test", false, std::nullopt},
        {"with a path", "https://storage.velmora.test/bucket", false, std::nullopt},
        {"not a URL", "storage.velmora.test", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = UserDefaults::makeInMemory();
        // The URL and the client are valid in every row, so the storage setting alone decides
        // whether a configuration comes back.
        defaults->set(Config::urlSettingKey, std::string("https://api.velmora.test"));
        defaults->set(Config::userPoolClientIDSettingKey, std::string("client1"));
        defaults->set(Config::storageURLSettingKey, c.storage);
        const auto config = Config::configured(*defaults);
        // A mismatch here ends the whole test, not just this row. When it passes, config holds a
        // value exactly in the rows that expect one, and the check below skips the refused rows.
        ASSERT_EQ(config.has_value(), c.configured);
        if (config) {
            EXPECT_EQ(config->storageOrigin, c.origin);
        }
    }
}

// The keys are compared with literal texts, not with the constants themselves, because the names
// are a contract with settings already written. A renamed key would compile and pass the tests
// above, yet leave existing values unread.
TEST(AccountServiceConfigSettings, TheSettingNamesStayAsDeploymentsWriteThem) {
    EXPECT_STREQ(Config::urlSettingKey, "velmora.account.serviceURL");
    EXPECT_STREQ(Config::identityRegionSettingKey, "velmora.account.identityRegion");
    EXPECT_STREQ(Config::userPoolClientIDSettingKey, "velmora.account.userPoolClientID");
    EXPECT_STREQ(Config::hostedSignInDomainSettingKey, "velmora.account.hostedSignInDomain");
    EXPECT_STREQ(Config::storageURLSettingKey, "velmora.account.storageURL");
}

// --- terms acceptance --------------------------------------------------------------------

class TermsAcceptanceStoreTest : public ::testing::Test {
protected:
    // Declaration order matters in this fixture: store is built from defaults and from a clock
    // that reads now, so both have to be declared before it.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // 2026-11-21T09:30:00.750Z
    Date now = Date::fromTimeIntervalSince1970(1795253400.75);
    // The clock captures the fixture and reads now at each call, so a test that assigns to now
    // changes the time of the next recording without rebuilding the store.
    UserDefaultsTermsAcceptanceStore store{*defaults, [this] { return now; }};

    std::optional<std::string> stored(const char* key) const { return defaults->stringForKey(key); }
};

// The clock stands at 09:30:00.750 and the stored text ends in 09:30:00Z, so the fraction is cut
// off; rounding would have given 09:30:01Z.
TEST_F(TermsAcceptanceStoreTest, TheFirstAcceptanceOfAVersionKeepsItsTimeWithoutFractions) {
    store.recordAccepted(TermsAcceptance::currentTermsDate);
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsDateKey), "2026-11-21");
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsTimestampKey), "2026-11-21T09:30:00Z");
    // A day later the same version is accepted again. The timestamp has to stay at the first
    // acceptance, so recording is idempotent for each version.
    now = now.addingTimeInterval(86400);
    store.recordAccepted("2026-11-21");
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsTimestampKey), "2026-11-21T09:30:00Z");
}

TEST_F(TermsAcceptanceStoreTest, ANewVersionOrAMissingTimestampRewritesBoth) {
    defaults->set(TermsAcceptance::acceptedTermsDateKey, "2025-01-01");
    defaults->set(TermsAcceptance::acceptedTermsTimestampKey, "2025-01-01T08:00:00Z");
    store.recordAccepted("2026-11-21");
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsDateKey), "2026-11-21");
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsTimestampKey), "2026-11-21T09:30:00Z");

    // The version already matches here, but without a timestamp the record is incomplete. The
    // store then writes the current time, one minute on, instead of treating the repeat as nothing
    // to do.
    defaults->removeObject(TermsAcceptance::acceptedTermsTimestampKey);
    now = now.addingTimeInterval(60);
    store.recordAccepted("2026-11-21");
    EXPECT_EQ(stored(TermsAcceptance::acceptedTermsTimestampKey), "2026-11-21T09:31:00Z");
}

// The check asks only whether a version is stored, not which one: "2025-01-01" counts although it
// differs from the current terms date. An empty text counts the same as no entry.
TEST_F(TermsAcceptanceStoreTest, AnyNonEmptyStoredVersionCountsAsAccepted) {
    EXPECT_FALSE(TermsAcceptance::hasAccepted(*defaults));
    defaults->set(TermsAcceptance::acceptedTermsDateKey, "");
    EXPECT_FALSE(TermsAcceptance::hasAccepted(*defaults));
    defaults->set(TermsAcceptance::acceptedTermsDateKey, "2025-01-01");
    EXPECT_TRUE(TermsAcceptance::hasAccepted(*defaults));
    // Recording through the base type shows that callers can hold the interface alone, without
    // knowing that the defaults are behind it.
    TermsAcceptanceStoring& storing = store;
    storing.recordAccepted("2026-11-21");
    EXPECT_TRUE(TermsAcceptance::hasAccepted(*defaults));
}

} // namespace
} // namespace velmora
