/*
 * Checks how environment variables choose a nearby link's directory, listen address and display
 * name, and that pairing links stay apart from a sync link. The choosing functions get a lookup
 * over a fixed map in place of the process's own environment. Most cases only inspect the returned
 * values; one starts three links on a shared temporary folder and waits for them to meet.
 */
#include "app/shell/NearbyNetworkChoice.hpp"

#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "core/sync/InMemoryLocalSyncSecretBackend.hpp"
#include "platform/nearby/FolderServiceDirectory.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/app/sync_link/LinkTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

// The closure owns the map, so it outlives the caller's temporary. A missing name gives nullopt
// while a variable set to "" gives an empty string, which keeps the "not set" and "empty" cases
// below distinct.
NearbyEnvironment environmentOf(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(NearbyNetworkChoice, AnAbsoluteRendezvousFolderReplacesAvahiAndKeepsTheSessionOnLoopback) {
    const auto network = nearbyNetworkForThisRun(environmentOf({{"VELMORA_NEARBY_RENDEZVOUS_DIR", "/tmp/rv"}}));
    // The cast gives null for another directory type as well as for no directory, so the assertion
    // must stop the test before folder() is called.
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
        // Compared with a default-constructed value, so the test follows the default if it
        // changes.
        EXPECT_EQ(network.session.listenAddress, NearbySessionOptions{}.listenAddress) << what;
    }
}

// Computer A is paired with J and its sync link is up; J pairs again (or a new computer pairs)
// while it is. The pairing radios meet each other, and neither meets A's sync link: that link
// would admit J's radio under J's name, take the radio's single slot and, when the radio stops,
// lose its own connection to J.
TEST(NearbyNetworkChoice, APairingRadioMeetsOnlyPairingRadiosBesideARunningSyncLink) {
    // Declared before the links, so the folder and the clock are destroyed after them.
    testing::TemporaryFolder folder;
    const auto environment = environmentOf({{"VELMORA_NEARBY_RENDEZVOUS_DIR", folder.path().string()}});
    ManualClock clock;
    // Each call makes a new backend: A and J share no records, only the clock.
    const auto storeOf = [&] {
        return std::make_shared<LocalSyncSecretStore>(std::make_shared<InMemoryLocalSyncSecretBackend>(), clock);
    };
    const auto storeA = storeOf();
    const auto storeJ = storeOf();
    // The same key on both sides, each under the other's name, makes J a peer syncA could admit;
    // without it the last check would prove little.
    storeA->save(testing::linkKey(3), "J");
    storeJ->save(testing::linkKey(3), "A");

    MultipeerLinkMC syncA("A", storeA, clock, nearbyNetworkForThisRun(environment));
    syncA.setAdmitsOnlyPairedPeers(true);
    MultipeerLinkMC radioA("A", storeA, clock, nearbyPairingNetworkForThisRun(environment));
    MultipeerLinkMC radioJ("J", storeJ, clock, nearbyPairingNetworkForThisRun(environment));
    radioA.setPairingSinglePeer(true);
    radioJ.setPairingSinglePeer(true);
    syncA.start();
    radioJ.start();
    radioA.start();

    EXPECT_TRUE(testing::eventually([&] {
        // Whole lists are compared, so an extra peer fails too.
        return radioA.connectedPeerIDs() == std::vector<std::string>{"J"} &&
               radioJ.connectedPeerIDs() == std::vector<std::string>{"A"};
    })) << "A's radio: "
        << ::testing::PrintToString(radioA.connectedPeerIDs())
        << ", J's radio: " << ::testing::PrintToString(radioJ.connectedPeerIDs());
    // Checked only after the radios have met, when J has been reachable for a while.
    EXPECT_TRUE(syncA.connectedPeerIDs().empty()) << ::testing::PrintToString(syncA.connectedPeerIDs());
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
        // For nullopt the name stays out of the map; "" is stored as a set but empty variable.
        if (value) values["VELMORA_NEARBY_DISPLAY_NAME"] = *value;
        EXPECT_EQ(nearbyDisplayNameForThisRun(environmentOf(values)), expected) << what;
    }
}

} // namespace
} // namespace velmora
