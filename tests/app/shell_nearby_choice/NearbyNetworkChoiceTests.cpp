#include "app/shell/NearbyNetworkChoice.hpp"

#include "platform/nearby/FolderServiceDirectory.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

NearbyEnvironment environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(NearbyNetworkChoice, AnAbsoluteRendezvousFolderReplacesAvahiAndKeepsTheSessionOnLoopback) {
    const auto network = nearbyNetworkForThisRun(environmentOf({{"VELMORA_NEARBY_RENDEZVOUS_DIR", "/tmp/rv"}}));
    const auto* folder = dynamic_cast<FolderServiceDirectory*>(network.directory.get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->folder(), std::filesystem::path("/tmp/rv"));
    EXPECT_EQ(network.session.listenAddress, "127.0.0.1");
}

TEST(NearbyNetworkChoice, WithoutAUsableRendezvousFolderTheLinkUsesAvahiOnEveryInterface) {
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> cases = {
        {"not set", {}},
        {"empty", {{"VELMORA_NEARBY_RENDEZVOUS_DIR", ""}}},
        {"relative", {{"VELMORA_NEARBY_RENDEZVOUS_DIR", "rendezvous"}}},
    };
    for (const auto& [what, values] : cases) {
        const auto network = nearbyNetworkForThisRun(environmentOf(values));
        // No directory: the link takes Avahi's.
        EXPECT_EQ(network.directory, nullptr) << what;
        EXPECT_EQ(network.session.listenAddress, NearbySessionOptions{}.listenAddress) << what;
    }
}

TEST(NearbyNetworkChoice, TheDisplayNameComesFromTheEnvironmentOnlyWhenAPeerIDCanCarryIt) {
    const auto machine = MultipeerLinkMC::defaultDisplayName();
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
        {"set", "Velmora Test A", "Velmora Test A"},
        {"not set", std::nullopt, machine},
        {"empty", "", machine},
        {"too long", std::string(64, 'x'), machine},
        {"control characters", "Velmora\nTest", machine},
        {"invalid UTF-8", "Velmora \xff", machine},
    };
    for (const auto& [what, value, expected] : cases) {
        std::map<std::string, std::string> values;
        if (value) values["VELMORA_NEARBY_DISPLAY_NAME"] = *value;
        EXPECT_EQ(nearbyDisplayNameForThisRun(environmentOf(values)), expected) << what;
    }
}

} // namespace
} // namespace velmora
