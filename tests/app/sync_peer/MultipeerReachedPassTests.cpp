/*
 * Tests a wrapper that runs another sync engine and then decides whether the pass may count as a
 * success. The wrapped engine always runs; its outcome is handed on if a paired computer was
 * connected at the start or at the end, and otherwise MultipeerNoPeerReachedError is thrown. An
 * optional second callback supplies the reason for the error text. The fake engine and the
 * connection callback share one bool, which lets a pass change the answer halfway through.
 */
#include "app/sync/MultipeerReachedPass.hpp"

#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// An engine whose pass applies one clip from the inbox and, while it runs, may change whether a
// paired computer is connected.
class ReachTogglingEngine final : public SyncRunning {
public:
    // Keeps a reference to the caller's flag, so the flag has to outlive the engine and the pass
    // that owns it.
    ReachTogglingEngine(bool& connected, bool connectedAfter) : connected_(connected), after_(connectedAfter) {}
    Task<SyncOutcome> sync() override {
        ++passes;
        // Set inside the pass, so a reading taken before sync() and one taken after it can differ.
        connected_ = after_;
        SyncOutcome outcome;
        outcome.appliedFromRemoteIDs = {"clip-from-earlier"};
        co_return outcome;
    }
    int passes{0};

private:
    bool& connected_;
    bool after_;
};

TEST(MultipeerReachedPassTest, APassIsASuccessOnlyWhenAPairedComputerWasConnected) {
    struct Case {
        const char* name;
        bool atStart;
        bool atEnd;
        bool succeeds;
    };
    // The two middle cases rule out a single reading: asking only at the end would miss the peer
    // that left, asking only at the start would miss the one that came.
    const Case cases[] = {
        {"connected throughout", true, true, true},
        {"the peer left during the pass", true, false, true},
        {"the peer came during the pass", false, true, true},
        {"nobody reached (no discovery, or the only peer has sync off)", false, false, false},
    };
    for (const auto& c : cases) {
        bool connected = c.atStart;
        auto engine = std::make_unique<ReachTogglingEngine>(connected, c.atEnd);
        // The pass takes over the engine in the next statement. The plain pointer stays usable
        // because the pass lives until the end of this loop round.
        auto* inner = engine.get();
        MultipeerReachedPass pass(std::move(engine), [&connected] { return connected; });
        if (c.succeeds) {
            const SyncOutcome outcome = syncWait(pass.sync());
            EXPECT_EQ(outcome.appliedFromRemoteIDs, std::vector<std::string>{"clip-from-earlier"}) << c.name;
        } else {
            try {
                syncWait(pass.sync());
                // Reached only if sync() did not throw; without it, a missing error would go
                // unnoticed.
                ADD_FAILURE() << c.name << ": reported as a success";
            } catch (const MultipeerNoPeerReachedError& error) {
                EXPECT_STREQ(error.what(), MultipeerNoPeerReachedError::text) << c.name;
            }
        }
        // What had arrived earlier is applied either way.
        EXPECT_EQ(inner->passes, 1) << c.name;
    }
}

// A pass that reached nobody says why when the link knows (a computer refused this one, or
// discovery is missing here); a pass that reached someone is a success whatever is known.
TEST(MultipeerReachedPassTest, AnUnreachedPassSaysWhyWhenTheLinkKnows) {
    // "why" is what the link reports and "failure" the text expected in the error; no failure text
    // means the pass must succeed.
    struct Case {
        const char* name;
        bool connected;
        std::optional<std::string> why;
        std::optional<std::string> failure;
    };
    const std::string refused = MultipeerNoPeerReachedError::refusedText({"Office"});
    // With no reason known the general text is used. In the last case a refusal is known, yet the
    // pass succeeds, because the reason matters only once nobody was reached.
    const Case cases[] = {
        {"refused", false, refused, refused},
        {"no reason known", false, std::nullopt, std::string(MultipeerNoPeerReachedError::text)},
        {"reached despite a refusal", true, refused, std::nullopt},
    };
    for (const auto& c : cases) {
        bool connected = c.connected;
        MultipeerReachedPass pass(
            std::make_unique<ReachTogglingEngine>(connected, c.connected), [&connected] { return connected; },
            [&c] { return c.why; });
        try {
            syncWait(pass.sync());
            // Control comes here when nothing was thrown, which is right only for a case without a
            // failure text.
            EXPECT_FALSE(c.failure) << c.name << ": reported as a success";
        } catch (const MultipeerNoPeerReachedError& error) {
            EXPECT_EQ(std::optional<std::string>(error.what()), c.failure) << c.name;
        }
    }
}

TEST(MultipeerReachedPassTest, TheRefusalNamesEveryRefusingComputer) {
    // One name takes the singular wording, two are joined by "and", and from three on commas
    // separate all but the last pair. The verbs and "pairing" change to the plural with the second
    // name.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"Office"},
         "\u201COffice\u201D has forgotten its pairing with this computer and no longer syncs with it. "
         "Pair again in Settings to sync."},
        {{"Office", "Laptop"},
         "\u201COffice\u201D and \u201CLaptop\u201D have forgotten their pairings with this "
         "computer and no longer sync with it. Pair again in Settings to sync."},
        {{"Office", "Laptop", "Den"},
         "\u201COffice\u201D, \u201CLaptop\u201D and \u201CDen\u201D have forgotten their pairings with this "
         "computer and no longer sync with it. Pair again in Settings to sync."},
    };
    for (const auto& [peers, text] : cases) EXPECT_EQ(MultipeerNoPeerReachedError::refusedText(peers), text);
}

TEST(MultipeerReachedPassTest, MakingOneWithoutItsEngineOrLinkIsRefused) {
    bool connected = true;
    // A missing engine or an empty connection callback is refused in the constructor, so the error
    // does not wait for the first sync(). The reason callback may be left out, as the first test
    // does.
    EXPECT_THROW(MultipeerReachedPass(nullptr, [] { return true; }), std::invalid_argument);
    EXPECT_THROW(MultipeerReachedPass(std::make_unique<ReachTogglingEngine>(connected, true), {}),
                 std::invalid_argument);
}

} // namespace
} // namespace velmora
