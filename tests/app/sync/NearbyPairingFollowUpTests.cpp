/*
 * Checks what follows a pairing event: a fresh pairing invites the computer over the link and asks
 * the running sync for a pass, while a forgotten one makes the link reconnect. Each test wires a
 * NearbyPairingFollowUp to in-memory settings, a counting link and a counting pass, then reads the
 * counters. The sync.backend text in the settings decides whether a fresh pairing has any effect.
 */
#include "app/sync/FreshPairingPass.hpp"
#include "app/sync/peer/NearbyPairingFollowUp.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/PairingFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct CountingPasses final : FreshPairingPass {
    void notePeerPaired() override { ++asked; }
    int asked = 0;
};

// A computer paired just now is connected to at once: the running link invites it and the
// running sync runs a pass, only with sync with nearby computers chosen.
TEST(NearbyPairingFollowUpTest, AFreshPairingAsksForItsConnectionAtOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> backend;
        bool syncRuns;
        std::vector<std::string> invited;
        // Invitation and pass are separate effects: with no sync running the link still invites
        // the computer, so one name goes with 0 passes.
        int passes;
    };
    const std::vector<Case> cases{
        {"nearby chosen, sync running", "multipeer", true, {"Other Computer"}, 1},
        {"nearby chosen, no sync running yet", "multipeer", false, {"Other Computer"}, 0},
        {"the account backend chosen", "account", true, {}, 0},
        {"nothing chosen", std::nullopt, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = UserDefaults::makeInMemory();
        if (c.backend) settings->set("sync.backend", *c.backend);
        auto link = std::make_shared<testing::CountingPairingLink>();
        // Declared before followUp, which is handed a raw pointer to it, so it is destroyed later
        // than followUp.
        CountingPasses passes;
        NearbyPairingFollowUp followUp(*settings, link);
        if (c.syncRuns) followUp.setRunningSync(&passes);
        followUp.peerPaired("Other Computer");
        EXPECT_EQ(link->pairedNow, c.invited);
        EXPECT_EQ(passes.asked, c.passes);
        EXPECT_EQ(link->reconnects, 0) << "a pairing ends no connection";
    }
}

TEST(NearbyPairingFollowUpTest, AForgottenPairingEndsTheConnectionsAndRefusalsComeFromTheLink) {
    auto settings = UserDefaults::makeInMemory();
    auto link = std::make_shared<testing::CountingPairingLink>();
    link->refusing = {"Old Laptop"};
    CountingPasses passes;
    NearbyPairingFollowUp followUp(*settings, link);
    followUp.setRunningSync(&passes);
    // No backend is stored yet, so this runs with nothing chosen, a state in which a fresh pairing
    // would do nothing.
    followUp.peerForgotten();
    EXPECT_EQ(link->reconnects, 1) << "whichever backend is chosen";
    EXPECT_EQ(passes.asked, 0);
    EXPECT_EQ(followUp.refusingPeers(), std::vector<std::string>{"Old Laptop"});

    settings->set("sync.backend", std::string("multipeer"));
    // A null link must be tolerated: pairing still asks for a pass, forgetting adds none, and the
    // refusing list is empty.
    NearbyPairingFollowUp withoutALink(*settings, nullptr);
    withoutALink.setRunningSync(&passes);
    withoutALink.peerPaired("Other Computer");
    withoutALink.peerForgotten();
    EXPECT_EQ(passes.asked, 1) << "the pass says why the link is missing";
    EXPECT_TRUE(withoutALink.refusingPeers().empty());
}

} // namespace
} // namespace velmora
