/*
 * Runs deletions, evictions and issue removals through the recorder and checks where each ends up,
 * in the ledgers and under the raw settings keys. RecorderRig puts the recorder and its ledgers
 * over one in-memory settings store and replays the calls made when a clip is deleted. The sync
 * settings decide whether a tombstone is written, while the user deletion is recorded in either
 * case. The second test builds its own objects because it needs the deletion ledger kept in the
 * settings, where the rig holds that one in memory.
 */
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncLedgerRecorder.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Members are built from top to bottom, so the settings and the clock must stay above the ledgers
// made from them, and the recorder must stay last.
struct RecorderRig {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ManualClock clock;
    SyncTombstoneLedger tombstones{
        std::make_unique<SyncTombstoneLedger::UserDefaultsPersistence>(*defaults, SyncTombstoneLedger::defaultsKey)};
    SyncUserDeletionLedger deletions{std::make_unique<SyncUserDeletionLedger::InMemoryPersistence>(), clock};
    SyncEvictionLedger evictions{
        std::make_unique<SyncEvictionLedger::UserDefaultsPersistence>(*defaults, SyncEvictionLedger::defaultsKey)};
    SyncLedgerRecorder recorder{*defaults, tombstones, deletions, evictions};

    // What the history does when the user deletes a clip.
    void userDeletes(const std::string& id, std::int64_t version) {
        // Only the tombstone depends on the reach. With it false the id still goes to the user
        // deletions and to the issue remover.
        if (recorder.deletionPropagates()) recorder.recordTombstone(id);
        recorder.recordUserDeletion(id, version);
        recorder.removeSyncIssue(id);
    }
};

// A deletion is remembered for the next pass in every case; it is queued for the
// other computers only while deletions reach them.
TEST(SyncLedgerRecorderTest, TombstonesOnlyWhileDeletionsReachOtherComputers) {
    struct Case {
        const char* name;
        bool accountSync;
        std::optional<std::string> backend;
        bool propagates;
    };
    // Neither setting decides alone: "multipeer" propagates with account sync off, and "iCloud"
    // does not with it on.
    const std::vector<Case> cases = {
        {"sync off", false, std::nullopt, false},
        {"account sync on", true, std::nullopt, true},
        {"account sync on, account backend", true, "account", true},
        {"paired computers chosen", false, "multipeer", true},
        {"retired cloud backend", true, "iCloud", false},
    };
    for (const auto& c : cases) {
        // The settings are written after the recorder exists, so these cases hold only if it reads
        // them when asked and not when it is built.
        RecorderRig rig;
        rig.defaults->set("sync.accountSyncEnabled", c.accountSync);
        if (c.backend) rig.defaults->set("sync.backend", *c.backend);
        rig.userDeletes("clip-1", 4);

        EXPECT_EQ(rig.recorder.deletionPropagates(), c.propagates) << c.name;
        const auto stored = rig.defaults->stringArrayForKey("sync.tombstones");
        // A missing list counts as empty here, so cases without propagation pass whether the key
        // is absent or holds an empty list.
        EXPECT_EQ(stored.value_or(std::vector<std::string>{}),
                  c.propagates ? std::vector<std::string>{"clip-1"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(rig.deletions.versions(), (std::map<std::string, std::int64_t>{{"clip-1", 4}})) << c.name;
    }
}

// The self test's own clip, deleted and then forgotten: while deletions stay on this computer its
// record goes, and a ledger left empty leaves no document in the settings; while they reach other
// computers the record stays.
TEST(SyncLedgerRecorderTest, AForgottenDeletionLeavesTheSettingsAsTheyWereUnlessDeletionsTravel) {
    struct Case {
        const char* name;
        bool accountSync;
        bool kept;
    };
    for (const Case& c : {Case{"sync off", false, false}, Case{"account sync on", true, true}}) {
        auto defaults = UserDefaults::makeInMemory();
        defaults->set("sync.accountSyncEnabled", c.accountSync);
        ManualClock clock;
        SyncTombstoneLedger tombstones{
            std::make_unique<SyncTombstoneLedger::UserDefaultsPersistence>(*defaults, SyncTombstoneLedger::defaultsKey)};
        SyncUserDeletionLedger deletions{std::make_unique<SyncUserDeletionLedger::UserDefaultsPersistence>(
                                             *defaults, SyncUserDeletionLedger::defaultsKey),
                                         clock};
        SyncEvictionLedger evictions{
            std::make_unique<SyncEvictionLedger::UserDefaultsPersistence>(*defaults, SyncEvictionLedger::defaultsKey)};
        SyncLedgerRecorder recorder{*defaults, tombstones, deletions, evictions};

        recorder.recordUserDeletion("selftest-clip", 1);
        // Proves the record was stored first; otherwise its absence after forgetting would show
        // nothing.
        ASSERT_TRUE(defaults->objectForKey(SyncUserDeletionLedger::defaultsKey).has_value()) << c.name;
        recorder.forgetUserDeletion("selftest-clip");
        EXPECT_EQ(deletions.versions().contains("selftest-clip"), c.kept) << c.name;
        EXPECT_EQ(defaults->objectForKey(SyncUserDeletionLedger::defaultsKey).has_value(), c.kept) << c.name;

        // A person's own deletion stays when the test clip's is forgotten.
        recorder.recordUserDeletion("their-clip", 3);
        // With sync off the ledger now holds two entries, so forgetting one must remove that entry
        // and not the whole document.
        recorder.recordUserDeletion("selftest-clip-2", 1);
        recorder.forgetUserDeletion("selftest-clip-2");
        EXPECT_EQ(deletions.versions().count("their-clip"), 1u) << c.name;
        EXPECT_EQ(deletions.versions().contains("selftest-clip-2"), c.kept) << c.name;
    }
}

TEST(SyncLedgerRecorderTest, RetentionEvictionsAndIssueRemovalReachTheirOwners) {
    RecorderRig rig;
    // An empty batch must not even create the key, which is why the raw setting is checked and not
    // the ledger's order.
    rig.recorder.recordEvictions({});
    EXPECT_FALSE(rig.defaults->stringArrayForKey("sync.locallyEvicted").has_value());
    rig.recorder.recordEvictions({"old-2", "old-1"});
    // Evictions keep the order they were given in; sorting would put "old-1" first.
    EXPECT_EQ(rig.evictions.order(), (std::vector<std::string>{"old-2", "old-1"}));

    // Until the sync status is attached a removal goes nowhere; afterwards it reaches it.
    rig.recorder.removeSyncIssue("before");
    std::vector<std::string> removed;
    rig.recorder.setIssueRemover([&removed](const std::string& id) { removed.push_back(id); });
    rig.userDeletes("clip-2", 1);
    // The removal of "before" is dropped and not held for later: once the remover is attached,
    // only "clip-2" arrives.
    EXPECT_EQ(removed, std::vector<std::string>{"clip-2"});
}

} // namespace
} // namespace velmora
