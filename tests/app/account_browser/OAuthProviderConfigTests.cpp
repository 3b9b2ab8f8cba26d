/*
 * Checks how a configured provider list becomes the providers a build offers, given an
 * environment, a debug flag and a distribution channel. A table drives the resolver with all four
 * inputs passed in, so neither the machine's environment nor the build's own setting affects those
 * cases. A second test asks the real build and therefore makes weaker claims.
 */
#include "app/account/OAuthProviderConfig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Providers = std::vector<AccountOAuthProvider>;
constexpr auto apple = AccountOAuthProvider::apple;
constexpr auto github = AccountOAuthProvider::github;
constexpr auto google = AccountOAuthProvider::google;

TEST(OAuthProviderConfigTest, ResolvesTheOfferedProviders) {
    const std::map<std::string, std::string> none;
    // A variable that is present but empty is not the same as an absent one: in a debug build it
    // replaces "github,google" with an empty list, while an absent one leaves the list in force.
    const std::map<std::string, std::string> emptyVariable{{"VELMORA_OAUTH_PROVIDERS", ""}};
    const std::map<std::string, std::string> googleVariable{{"VELMORA_OAUTH_PROVIDERS", "google"}};
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::map<std::string, std::string> environment;
        bool isDebug;
        DistributionChannel channel;
        Providers expected;
    };
    // Splits at the commas into "Google", " google ", " apple ", "" and "github". Trimming and
    // ignoring case leave google twice, apple and github; the repeat and the empty piece vanish,
    // and a direct build also drops apple, which gives {github, google}.
    const std::string mixed = "Google, google , apple ,,github";
    // Vectors compare element by element, so each expected list also fixes the order: apple,
    // github, google, whatever order the value uses. Spaces are trimmed only around a piece, so
    // "git hub" stays an unknown name.
    const std::vector<Case> cases{
        {"duplicates, case, spaces and an empty piece (direct)", mixed, none, false, DistributionChannel::direct,
         {github, google}},
        {"the same list in an App Store build also offers apple", mixed, none, false, DistributionChannel::macAppStore,
         {apple, github, google}},
        {"the order is always the display order", "google,github,apple", none, false,
         DistributionChannel::macAppStore, {apple, github, google}},
        {"no value offers nothing", std::nullopt, none, false, DistributionChannel::macAppStore, {}},
        {"only white space offers nothing", " \t\n ", none, false, DistributionChannel::macAppStore, {}},
        {"unknown names are ignored", "facebook, microsoft, git hub", none, false, DistributionChannel::macAppStore, {}},
        {"new lines around pieces are trimmed", "\ngithub\n,\tgoogle\n", none, false, DistributionChannel::direct,
         {github, google}},
        {"only apple in a direct build offers nothing", "apple", none, false, DistributionChannel::direct, {}},
        {"debug: an empty variable replaces the list", "github,google", emptyVariable, true,
         DistributionChannel::macAppStore, {}},
        {"debug: the variable replaces the list", "github", googleVariable, true, DistributionChannel::direct,
         {google}},
        {"debug: the variable counts even without a list", std::nullopt, googleVariable, true,
         DistributionChannel::direct, {google}},
        {"debug without the variable uses the list", "github", none, true, DistributionChannel::direct, {github}},
        {"release: the variable is ignored", "github", emptyVariable, false, DistributionChannel::direct, {github}},
        {"release: the variable is ignored without a list too", std::nullopt, googleVariable, false,
         DistributionChannel::direct, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OAuthProviderConfig::resolve(c.value, c.environment, c.isDebug, c.channel), c.expected) << c.name;
    }
}

// This build is configured without providers and is a direct build: nothing is offered, and never apple.
TEST(OAuthProviderConfigTest, ThisBuildOffersWhatItsSettingNamesButNeverApple) {
    const auto offered = OAuthProviderConfig::available();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), apple), offered.end());
    // A debug build may take its list from the variable, so emptiness is claimed only when the
    // variable is absent and the setting is empty. A variable set to an empty string also skips
    // this check, since getenv then returns a non-null pointer.
    if (OAuthProviderConfig::buildSetting().empty() && !std::getenv("VELMORA_OAUTH_PROVIDERS")) {
        EXPECT_TRUE(offered.empty());
    }
}

} // namespace
} // namespace velmora
