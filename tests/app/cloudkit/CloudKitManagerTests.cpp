/*
 * Drives CloudKitManager through the harness: its stored settings, the timing of passes, the pass
 * itself, uploads, and the conversion between local clips and sync items. A pass goes through the
 * gates for database, account status and policy, fetches the zone's records in pages, settles
 * conflicts, applies remote clips and sends local ones in batches. Tests observe it from outside,
 * by the calls the in-memory database counted, the maps in the fake services, the defaults,
 * notifications and log lines. Manual time makes each delay exact, so several tests check just
 * before and just after a deadline.
 */
#include "CloudKitManagerTestSupport.hpp"

#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using testing::ManagerHarness;
using Op = InMemoryCloudKitDatabase::Operation;

// Matches a whole line exactly, so the wording and numbers of a message are part of what is
// tested.
bool managerLogged(const testing::LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::optional<std::vector<std::string>> storedExclusions(UserDefaults& defaults) {
    return defaults.stringArrayForKey("excludedFromSync");
}

// A manager whose pass may run: switch on, account available.
std::unique_ptr<CloudKitManager> readyManager(ManagerHarness& h) {
    auto manager = h.make(true);
    // The switch has to come before the availability check: setting it puts the status back to
    // unknown, and a pass with an unknown status ends before its first query.
    manager->setICloudSyncEnabled(true);
    h.run(manager->checkiCloudAvailability());
    return manager;
}

TEST(CloudKitManagerExclusion, StartsFromTheStoredKeysAndWritesTheWholeSetOnEveryChange) {
    ManagerHarness h;
    auto manager = h.make(false);
    EXPECT_FALSE(manager->iCloudSyncEnabled());
    EXPECT_TRUE(manager->excludeFromSync().empty());
    // Building a manager only reads: neither key may appear in the defaults until something is
    // changed.
    EXPECT_FALSE(h.defaults->objectForKey("excludedFromSync"));
    EXPECT_FALSE(h.defaults->objectForKey("iCloudSyncEnabled"));

    manager->setExcludeFromSync({"A"});
    EXPECT_EQ(storedExclusions(*h.defaults), (std::vector<std::string>{"A"}));
    manager->setExcludeFromSync({});
    EXPECT_EQ(storedExclusions(*h.defaults), std::vector<std::string>{}); // empty, not absent

    // What a later manager (the next launch) reads back.
    h.defaults->set("excludedFromSync", DefaultsValue::Array{"B", "A", "B"});
    h.defaults->set("iCloudSyncEnabled", true);
    auto next = h.make(false);
    // The stored list had "B" twice and out of order; reading it into a set removes both
    // differences.
    EXPECT_EQ(next->excludeFromSync(), (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(next->iCloudSyncEnabled());
    // One element that is not a string voids the whole list. The valid "A" is not rescued, and the
    // manager starts with no exclusions.
    h.defaults->set("excludedFromSync", DefaultsValue::Array{"A", 3});
    EXPECT_TRUE(h.make(false)->excludeFromSync().empty());
}

TEST(CloudKitManagerExclusion, SettingTheSwitchAlwaysWritesItAndForgetsTheStatus) {
    ManagerHarness h;
    auto manager = readyManager(h);
    ASSERT_EQ(manager->syncStatus().kind, CloudKitItemSyncStatus::Kind::available);
    // The switch is already on here, so this shows that even setting the same value drops the
    // known status and calls for a new availability check.
    manager->setICloudSyncEnabled(true);
    EXPECT_EQ(h.defaults->objectForKey("iCloudSyncEnabled"), DefaultsValue(true));
    EXPECT_EQ(manager->syncStatus().kind, CloudKitItemSyncStatus::Kind::unknown);
}

TEST(CloudKitManagerExclusion, TheDeviceIdIsMadeOnceAndKept) {
    ManagerHarness h;
    auto manager = h.make(false);
    const std::string first = manager->getDeviceID();
    EXPECT_TRUE(Uuid::parse(first));
    // Parsing and printing again gives the canonical form, so equality proves that the id was
    // stored in that form from the start.
    EXPECT_EQ(first, Uuid::parse(first)->uuidString()); // upper-case text
    EXPECT_EQ(manager->getDeviceID(), first);
    EXPECT_EQ(h.defaults->stringForKey("deviceID"), first);
}

TEST(CloudKitManagerExclusion, TheDefaultGateFollowsTheAdministratorPolicyAtEveryCall) {
    ManagerHarness h;
    AdminPolicyManager policies({h.main, h.main.clock(), *h.defaults});
    // Made once, before a policy is set. The loop then changes the policy under it, so a gate that
    // had kept its first answer would fail.
    const auto gate = CloudKitManager::defaultPolicyGate(policies);
    struct GateCase {
        bool isEnabled;
        bool allowCloudSync;
        bool allowed;
    };
    // The first case forbids cloud sync in a policy that is not enabled, and the answer is still
    // yes: the restriction counts only while the policy as a whole is on.
    for (const auto& c : {GateCase{false, false, true}, GateCase{true, false, false}, GateCase{true, true, true}}) {
        AdminPolicy policy;
        policy.isEnabled = c.isEnabled;
        policy.allowCloudSync = c.allowCloudSync;
        policies.setPolicy(policy);
        EXPECT_EQ(gate(), c.allowed);
    }
}

// Equality here is not transitive: available equals a failure and the failure equals noAccount,
// yet available differs from noAccount. Comparing whole statuses can therefore hide a failure, so
// code that needs to know the state should compare kind, as the other tests do.
TEST(CloudKitItemSyncStatus, AStatusHoldingAnErrorEqualsEveryStatus) {
    using Kind = CloudKitItemSyncStatus::Kind;
    const auto failed = CloudKitItemSyncStatus::failed(std::make_exception_ptr(std::runtime_error("a")));
    const auto otherFailure = CloudKitItemSyncStatus::failed(std::make_exception_ptr(std::runtime_error("b")));
    EXPECT_EQ(CloudKitItemSyncStatus::of(Kind::available), CloudKitItemSyncStatus::of(Kind::available));
    EXPECT_NE(CloudKitItemSyncStatus::of(Kind::available), CloudKitItemSyncStatus::of(Kind::noAccount));
    EXPECT_EQ(failed, CloudKitItemSyncStatus::of(Kind::available));
    EXPECT_EQ(CloudKitItemSyncStatus::of(Kind::noAccount), failed);
    EXPECT_EQ(failed, otherFailure);
}

TEST(CloudKitManagerScheduling, BackOffDelaysFollowTheHintOrTheDoublingSeries) {
    ManagerHarness h;
    auto manager = h.make(false);
    struct DelayCase {
        std::optional<double> hint;
        bool jitter;
        std::uint64_t draw;
        double expected;
    };
    // A hint is capped at 600 and is not touched by jitter: 30 stays 30 even with a draw of 0.
    // Zero and negative hints count as none and give the base delay of 10. Without a hint, jitter
    // scales the delay by draw / 2^53, so a draw of 2^52 halves 10 to 5 and a draw of 0 gives no
    // delay at all.
    const DelayCase cases[] = {
        {900.0, true, 0, 600},
        {30.0, true, 0, 30},
        {0.0, false, 0, 10},
        {-5.0, false, 0, 10},
        {std::nullopt, false, 0, 10},
        {std::nullopt, true, 1ull << 52, 5},
        {std::nullopt, true, 1ull << 53, 10},
        {std::nullopt, true, 0, 0},
    };
    for (const auto& c : cases) {
        h.jitter = c.draw;
        EXPECT_DOUBLE_EQ(manager->calculateBackoffDelay(c.hint, c.jitter), c.expected);
    }
    // With no failures the interval is the plain 60 seconds, without any back-off added.
    EXPECT_DOUBLE_EQ(manager->requiredSyncInterval(), 60);
}

TEST(CloudKitManagerScheduling, FailedPassesWidenTheIntervalAndAreKeptUpToFifty) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    auto manager = readyManager(h);
    // The interval is 60 plus a back-off that doubles with each failure: 10, 20, 40, 80, 160. The
    // sixth failure adds no more, because the error count stops at 5.
    const double required[] = {70, 80, 100, 140, 220, 220};
    for (int i = 0; i < 51; ++i) {
        h.database->failNext(Op::queryRecords, CKError(4, "Network failure"));
        // Longer than the widest interval of 220, so the rate limit does not turn the next pass
        // away and each round reaches the failing query.
        h.main.clock().advance(std::chrono::seconds(300));
        h.run(manager->performSync());
        if (i < 6) {
            EXPECT_EQ(manager->consecutiveErrors(), std::min(i + 1, 5));
            EXPECT_DOUBLE_EQ(manager->requiredSyncInterval(), required[i]);
        }
    }
    EXPECT_EQ(manager->consecutiveErrors(), 5);
    // There were 51 failures, one more than the list keeps.
    EXPECT_EQ(manager->syncErrors().size(), 50u);
    EXPECT_FALSE(manager->isSyncing());
    // A failed pass does not count as a sync, so the date of the last one stays unset.
    EXPECT_FALSE(manager->lastSyncDate());
    EXPECT_TRUE(managerLogged(log, "Sync failed: Network failure"));
    EXPECT_TRUE(managerLogged(log, "Scheduling retry after 80s due to error")); // the half-way draw of 160
}

TEST(CloudKitManagerScheduling, APassTooSoonAfterTheLastDefersItselfByTheRemainingTime) {
    testing::LogCapture log("CloudKit");
    // The line about the skipped pass is expected at debug level. The level is set for the whole
    // process, which is why the test puts it back to info at its end.
    Logger::setMinimumLevel(LogLevel::debug);
    ManagerHarness h;
    auto manager = readyManager(h);
    h.run(manager->performSync());
    const auto fetches = h.database->callCount(Op::queryRecords);
    ASSERT_EQ(fetches, 1u);
    // 45 of the 60 seconds have gone by, which leaves the 15 named in the log line.
    h.main.clock().advance(std::chrono::seconds(45));
    // Spawned and run until idle instead of going through run, which could move the clock itself
    // and blur the deadline checked below.
    auto handle = spawn(h.main, manager->performSync());
    h.main.runUntilIdle();
    EXPECT_TRUE(managerLogged(log, "Skipping sync - rate limit (15.0s remaining)"));
    EXPECT_TRUE(manager->hasDeferredSync());
    // At 14.9 seconds the deferred pass must still be waiting; the next step reaches 15.1, past
    // the deadline, and exactly one more query follows.
    h.main.advance(std::chrono::milliseconds(14900));
    EXPECT_EQ(h.database->callCount(Op::queryRecords), fetches);
    h.main.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(h.database->callCount(Op::queryRecords), fetches + 1);
    Logger::setMinimumLevel(LogLevel::info);
}

TEST(CloudKitManagerScheduling, ANewSchedulingReplacesTheWaitingPassUnlessThePolicyForbidsIt) {
    ManagerHarness h;
    auto manager = readyManager(h);
    manager->scheduleDeferredSync(10);
    // Takes the place of the 10-second wait. After 15 seconds nothing has run, and after 21 there
    // has been one query, not two.
    manager->scheduleDeferredSync(20);
    h.main.advance(std::chrono::seconds(15));
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 0u);
    h.main.advance(std::chrono::seconds(6));
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 1u);

    // With the policy off nothing new is scheduled, and a waiting pass ends at the gate.
    h.main.clock().advance(std::chrono::seconds(300));
    // The time moved just before puts the last pass out of reach of the rate limit, so from here
    // on only the policy can hold a pass back.
    manager->scheduleDeferredSync(5);
    *h.allowed = false;
    // Refused while the policy is off, and the refusal must not start a pass: after two seconds
    // the query count is unchanged.
    manager->scheduleDeferredSync(1);
    h.main.advance(std::chrono::seconds(2));
    *h.allowed = true;
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 1u);
    *h.allowed = false;
    // Brings the total to seven seconds, beyond the five the waiting pass was given. It comes due
    // with the policy off, so it makes no query.
    h.main.advance(std::chrono::seconds(5));
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 1u);
}

TEST(CloudKitManagerScheduling, TheHourlyQuotaCountsFetchesAndBatches) {
    ManagerHarness h;
    auto manager = readyManager(h);
    // The quota is 40 operations: after 39 fetches there is room for one more, and the next fetch
    // uses it up.
    for (int i = 0; i < 39; ++i) h.run(manager->fetchRemoteItems());
    EXPECT_TRUE(manager->checkQuotaAvailable(h.now()));
    h.run(manager->fetchRemoteItems());
    EXPECT_FALSE(manager->checkQuotaAvailable(h.now()));
    // The window is a full hour: at 3599 seconds the quota is still spent, and at 3600 it is free
    // again.
    EXPECT_FALSE(manager->checkQuotaAvailable(h.now().addingTimeInterval(3599)));
    EXPECT_TRUE(manager->checkQuotaAvailable(h.now().addingTimeInterval(3600)));
    // Asking is not a pure query. The call that found the hour over also set the counter back to
    // zero.
    EXPECT_EQ(manager->operationCount(), 0);
}

TEST(CloudKitManagerPass, EndsAtItsGatesWithoutTouchingAnything) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    // No database: the running application's case.
    auto inert = h.make(false);
    inert->setICloudSyncEnabled(true);
    h.run(inert->checkiCloudAvailability());
    // Without a database the pass ends silently: it defers nothing, uses no quota and logs
    // nothing, so an application without cloud access does not fill its log.
    h.run(inert->performSync());
    EXPECT_FALSE(inert->hasDeferredSync());
    EXPECT_EQ(inert->operationCount(), 0);
    EXPECT_TRUE(log.lines().empty());

    // A database but the status unknown (as after every change of the switch).
    auto unknown = h.make(true);
    unknown->setICloudSyncEnabled(true);
    // The account was not checked after the switch was set, so the status is unknown and no query
    // goes out.
    h.run(unknown->performSync());
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 0u);

    // The policy forbids cloud sync.
    auto ready = readyManager(h);
    *h.allowed = false;
    // This manager is switched on and its account is available, which leaves the policy as the
    // only thing that can stop it.
    h.run(ready->performSync());
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 0u);
    EXPECT_TRUE(managerLogged(log, "[CloudKitManager] performSync blocked by admin policy (CLIP-332)"));
}

TEST(CloudKitManagerPass, APolicyChangeDuringTheFetchEndsThePassBeforeAnythingIsAppliedOrSent) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    h.services->addLocal("clip", "text", 100);
    auto manager = readyManager(h);
    auto allowed = h.allowed;
    // Turns the policy off from inside the query, after the pass has got past its first gate. Only
    // a second check after the fetch can notice this.
    h.database->setCallHook([allowed](InMemoryCloudKitDatabase::Operation operation) {
        if (operation == Op::queryRecords) *allowed = false;
    });
    int updates = 0;
    auto observer = h.notifications.addObserver("cloudSyncDidUpdate", [&](const Notification&) { ++updates; });
    h.run(manager->performSync());
    EXPECT_TRUE(
        managerLogged(log, "[CloudKitManager] performSync aborted mid-sync — policy changed during fetch (CLIP-332)"));
    EXPECT_FALSE(manager->isSyncing());
    EXPECT_FALSE(manager->lastSyncDate());
    // Stopping for the policy is not a failure, so it must not widen the sync interval.
    EXPECT_EQ(manager->consecutiveErrors(), 0);
    EXPECT_EQ(updates, 0);
    // A local clip was waiting to be sent, so an empty list shows that the pass stopped ahead of
    // the upload.
    EXPECT_TRUE(h.database->saveBatchSizes().empty());
}

TEST(CloudKitManagerPass, TwoComputersMeetThroughTheZone) {
    testing::LogCapture log("CloudKit");
    ManagerHarness first;
    first.services->addLocal("clip-1", "def main():\n    return 1\n", 100);
    first.services->addLocal("clip-2", "hello there", 200);
    auto one = readyManager(first);
    first.run(one->performSync());
    ASSERT_TRUE(one->lastSyncDate());
    EXPECT_EQ(first.database->recordCount("ClipboardZone"), 2u);
    EXPECT_TRUE(managerLogged(log, "Sync completed successfully"));
    // Staged payloads lived in a private scope that is gone now.
    ASSERT_FALSE(first.scopes->made.empty());
    // A search from the end limited to position 0 is a test for "starts with": it gives 0 on a
    // match and npos otherwise.
    EXPECT_EQ(first.scopes->made[0].filename().string().rfind("cloudkit-item-asset-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(first.scopes->made[0]));

    // The second computer shares the zone and the sync key, not the master key.
    ManagerHarness second;
    // Has to happen before readyManager, because make copies the pointer into the manager's
    // environment and a later change would not reach it.
    second.database = first.database;
    second.services->syncKey = first.services->syncKey;
    second.services->addLocal("clip-3", "mine", 300);
    int updates = 0;
    auto observer = second.notifications.addObserver("cloudSyncDidUpdate", [&](const Notification&) { ++updates; });
    auto two = readyManager(second);
    second.run(two->performSync());
    EXPECT_EQ(updates, 1);
    // The two clips of the first computer plus the one added here; fetched clips do not become
    // extra records.
    EXPECT_EQ(first.database->recordCount("ClipboardZone"), 3u);
    // The other computer's clips were written here (they do not open under this
    // computer's key, and nothing readable was replaced) with their metadata.
    EXPECT_TRUE(second.services->payloads.contains("clip-1"));
    const auto& meta = second.services->metadata.at("clip-2");
    EXPECT_EQ(meta.checksum, "sum-clip-2");
    EXPECT_EQ(meta.category, CategoryDiscoveryEngine::validatedSyncedCategory("Work"));
    // The clip cannot be opened on this computer, so there is no text to detect a language from.
    EXPECT_EQ(meta.language, std::nullopt);
    // The sync state keeps the id of the computer a clip came from, not of the one that applied
    // it.
    EXPECT_EQ(two->deviceSyncStates().at("clip-1").deviceID, one->getDeviceID());
    // Its own clip came back from the zone and was left as it was.
    EXPECT_EQ(second.services->payloads.at("clip-3").metadata.keyId, "local-master");
    EXPECT_EQ(second.services->metadata.at("clip-3").language, CodeLanguageDetector::detectLanguage("mine"));
    // One write each for clip-1 and clip-2. Its own clip-3 was not written again, and storing it
    // through addLocal does not count.
    EXPECT_EQ(second.services->writes, 2);
}

TEST(CloudKitManagerPass, ConflictsGoByDateAndExclusionOnlyStopsNewLocalClips) {
    ManagerHarness h;
    auto manager = h.make(false);
    VelmoraItem older = h.services->addLocal("a", "text", 100);
    VelmoraItem newer = h.services->addLocal("b", "text", 300);
    VelmoraItem unreadable = h.services->addLocal("c", "text", 300);
    // The metadata and the item stay, only the payload is gone, so the local clip is newer than
    // the remote one but cannot be turned into a sync item.
    h.services->payloads.erase("c");
    h.services->addLocal("excluded-local", "text", 100);
    // One excluded id exists only here and the other only in the cloud, which shows the two
    // directions apart.
    manager->setExcludeFromSync({"excluded-local", "remote-excluded"});

    auto remoteOf = [](const std::string& id, double modified) {
        CloudSyncItem item;
        item.id = id;
        item.modifiedAt = Date(modified);
        item.deviceID = "REMOTE";
        return item;
    };
    auto resolved =
        h.run(manager->resolveConflicts(h.services->items, {remoteOf("a", 100), remoteOf("b", 200), remoteOf("c", 200),
                                                            remoteOf("remote-excluded", 5)}));
    // Four results for three shared clips and one remote clip: the local excluded clip is missing,
    // while the excluded remote one is still let through.
    ASSERT_EQ(resolved.size(), 4u);
    EXPECT_EQ(resolved[0].deviceID, "REMOTE");               // equal dates: the remote wins
    EXPECT_EQ(resolved[1].deviceID, manager->getDeviceID()); // the local clip is newer
    EXPECT_EQ(resolved[2].deviceID, "REMOTE");               // newer but unreadable here
    EXPECT_EQ(resolved[3].id, "remote-excluded");
}

TEST(CloudKitManagerPass, QueriesComeInPagesOfAHundred) {
    ManagerHarness h;
    // 250 records make pages of 100, 100 and 50, hence the three queries below.
    for (int i = 0; i < 250; ++i) {
        CKRecord record("ClipboardItem", CKRecordID{"r-" + std::to_string(i), CKRecordZoneID{"ClipboardZone"}});
        record.set("timestamp", Date(1.0));
        h.database->putRecord(record);
    }
    auto manager = readyManager(h);
    EXPECT_TRUE(h.run(manager->fetchRemoteItems()).empty()); // none carries a readable payload
    EXPECT_EQ(h.database->callCount(Op::queryRecords), 3u);
    // The quota counts the fetch once, however many pages it took.
    EXPECT_EQ(manager->operationCount(), 1);
}

TEST(CloudKitManagerUpload, BatchesOfAHundredWithAPauseAfterEach) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    auto manager = readyManager(h);
    std::vector<CloudSyncItem> items;
    // One more than a full batch, so that a second batch with a single record is needed.
    for (int i = 0; i < 101; ++i) {
        CloudSyncItem item;
        item.id = "u-" + std::to_string(i);
        items.push_back(item);
    }
    auto handle = spawn(h.main, manager->pushLocalChanges(items));
    h.main.runUntilIdle();
    // The first batch goes out at once; the pause comes after it.
    EXPECT_EQ(h.database->saveBatchSizes(), (std::vector<std::size_t>{100}));
    h.main.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(h.database->saveBatchSizes(), (std::vector<std::size_t>{100, 1}));
    // Even the last batch is followed by a pause, so the task ends only after a full second for
    // two batches.
    EXPECT_FALSE(handle.isDone());
    h.main.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(handle.isDone());
    // Rethrows whatever the task ended with, so a failed upload cannot pass unnoticed.
    handle.result();
    EXPECT_TRUE(managerLogged(log, "Pushed batch of 1 items to iCloud"));
}

TEST(CloudKitManagerUpload, TerminalFailuresExcludeTheClipAndOthersAreOnlyLogged) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    auto manager = readyManager(h);
    // Code 25 is terminal: trying again would fail the same way, so the clip is taken out of sync.
    // Code 14 is not, and its clip must stay eligible for a later pass.
    h.database->failSave("quota", CKError(25, "Quota exceeded"));
    h.database->failSave("changed", CKError(14, "Server record changed"));
    CloudSyncItem quota;
    quota.id = "quota";
    CloudSyncItem changed;
    changed.id = "changed";
    // Failures of single records do not make the call itself throw; both are dealt with after the
    // batch returns.
    h.run(manager->pushLocalChanges({quota, changed}));
    EXPECT_EQ(manager->excludeFromSync(), (std::set<std::string>{"quota"}));
    EXPECT_EQ(storedExclusions(*h.defaults), (std::vector<std::string>{"quota"}));
    EXPECT_TRUE(managerLogged(log, "Terminal failure saving item quota: Quota exceeded"));
    EXPECT_TRUE(managerLogged(log, "Non-terminal failure saving item changed: Server record changed"));
    // The number is the size of the batch handed over, not of the records saved: here both failed.
    EXPECT_TRUE(managerLogged(log, "Pushed batch of 2 items to iCloud"));
}

TEST(CloudKitManagerUpload, AnEmptyListStillNeedsTheSyncKey) {
    ManagerHarness h;
    auto manager = readyManager(h);
    h.services->syncKeyFails = true;
    // The key is fetched before the list is looked at, so a locked keychain shows up even with
    // nothing to send. With the key available, an empty list sends no batch.
    EXPECT_THROW(h.run(manager->pushLocalChanges({})), std::runtime_error);
    h.services->syncKeyFails = false;
    h.run(manager->pushLocalChanges({}));
    EXPECT_TRUE(h.database->saveBatchSizes().empty());
}

TEST(CloudKitManagerUpload, AnIdThatIsNoPlainFileNameIsNeverStaged) {
    testing::LogCapture log("CloudKit");
    ManagerHarness h;
    auto manager = h.make(true);
    const auto scope = h.scopes->make(CloudKitManager::assetScopePurpose);
    std::vector<std::filesystem::path> temp;
    // The id becomes part of the staged file's name, so one with a separator or made of dots could
    // lead out of the scope's folder.
    for (const std::string id : {"../../escape", "a/b", ".."}) {
        CloudSyncItem item;
        item.id = id;
        CKRecord record = manager->createRecord(item, temp, h.services->syncKey, scope);
        // A record still comes back, but without a payload, and nothing is noted in temp for later
        // clean-up.
        EXPECT_EQ(record.value("encryptedPayload"), nullptr);
    }
    EXPECT_TRUE(temp.empty());
    // Refusing to stage an id is not handled like a terminal save failure: the clip is not
    // excluded.
    EXPECT_TRUE(manager->excludeFromSync().empty());
    EXPECT_TRUE(std::filesystem::is_empty(scope.directory));
    EXPECT_FALSE(std::filesystem::exists(h.folder.path() / "escape-payload.enc"));

    CloudSyncItem fine;
    fine.id = "fine";
    CKRecord record = manager->createRecord(fine, temp, h.services->syncKey, scope);
    ASSERT_EQ(temp.size(), 1u);
    // createRecord adds the staged path to the caller's list, and the record's asset points to
    // that same file, so the file has to exist until the record is saved.
    EXPECT_EQ(temp[0], scope.directory / "fine-payload.enc");
    EXPECT_EQ(record.valueAs<CKAsset>("encryptedPayload")->fileURL, temp[0]);
    // The staged payload opens under the sync key into the item's payload.
    auto read = CloudSyncItem::fromRecord(
        record, [&](const EncryptedData& e, const SymmetricKey& k) { return h.services->open(e, k); },
        h.services->syncKey);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "fine");
    // A wrong key gives an empty result, not an exception, so a reader can pass over one record it
    // cannot open and go on.
    EXPECT_FALSE(CloudSyncItem::fromRecord(
        record, [&](const EncryptedData& e, const SymmetricKey& k) { return h.services->open(e, k); },
        SymmetricKey::random()));
}

TEST(CloudKitManagerConversion, ALocalClipBecomesASyncItem) {
    ManagerHarness h;
    auto manager = h.make(false);
    VelmoraItem item = h.services->addLocal("a", "text", 100);
    // Changes only the returned copy. With no content types at all the sync item gets "mixed";
    // with one, as further down, it gets that type's name.
    item.contentTypes = {};
    item.isPinned = true;
    item.pinnedAt = Date(50);
    auto made = h.run(manager->createCloudSyncItem(item));
    ASSERT_TRUE(made);
    const EncryptedData& envelope = h.services->payloads.at("a");
    EXPECT_EQ(made->contentHash, "sum-a"); // no content hash: the checksum
    EXPECT_EQ(made->contentType, "mixed");
    EXPECT_EQ(made->encryptedContent, envelope.ciphertext);
    // The sealed bytes, nonce and tag are carried over unchanged, but the key id is not:
    // "local-master" is replaced by a name made from this computer's id.
    EXPECT_EQ(made->encryptionMetadata.keyId, "device-" + manager->getDeviceID());
    EXPECT_EQ(made->encryptionMetadata.nonce, envelope.nonce);
    EXPECT_EQ(made->encryptionMetadata.authTag, envelope.tag);
    EXPECT_EQ(made->encryptionMetadata.creationDate, envelope.timestamp);
    EXPECT_EQ(made->category, "Work");
    EXPECT_EQ(made->syncVersion, 1);
    EXPECT_TRUE(made->isPinned);
    EXPECT_EQ(made->pinnedAt, Date(50));

    item.contentHash = "hash";
    item.contentTypes = {ClipboardContentType::text};
    h.main.clock().advance(std::chrono::seconds(5));
    auto later = h.run(manager->createCloudSyncItem(item));
    EXPECT_EQ(later->contentHash, "hash");
    EXPECT_EQ(later->contentType, "text");
    // The modification date is the clock's time at the conversion, not the clip's own timestamp of
    // 100, so converting again five seconds later gives a later date. Conflicts therefore must not
    // compare it with a clip's timestamp as if they were the same.
    EXPECT_EQ(later->modifiedAt.timeIntervalSince(made->modifiedAt), 5);

    // The payload is still there, yet without metadata no sync item can be made, and the result is
    // empty instead of an exception.
    h.services->metadata.erase("a");
    EXPECT_FALSE(h.run(manager->createCloudSyncItem(item)));
}

TEST(CloudKitManagerConversion, ApplyingNeverReplacesAReadablePayloadWithOneThatDoesNotOpen) {
    ManagerHarness h;
    auto manager = h.make(false);
    h.services->addLocal("mine", "local text", 100);
    // A copy, because the map entry itself is what an unwanted write would replace.
    const EncryptedData original = h.services->payloads.at("mine");

    // The same clip as another computer sealed it: it does not open here.
    CloudSyncItem foreign;
    foreign.id = "mine";
    // Filler bytes that were not sealed under any key here, so opening them fails.
    foreign.encryptedContent = Bytes(40, 1);
    foreign.encryptionMetadata.nonce = Bytes(12, 2);
    foreign.encryptionMetadata.authTag = Bytes(16, 3);
    foreign.contentType = "text";
    foreign.category = "work";
    h.run(manager->updateLocalItems({foreign}));
    EXPECT_EQ(h.services->payloads.at("mine").ciphertext, original.ciphertext);
    EXPECT_EQ(h.services->writes, 0);
    // Keeping the payload does not stop the metadata update: the language is detected from the
    // local text that was kept, and the category goes through the same validation as other synced
    // ones.
    EXPECT_EQ(h.services->metadata.at("mine").language, CodeLanguageDetector::detectLanguage("local text"));
    EXPECT_EQ(h.services->metadata.at("mine").category, CategoryDiscoveryEngine::validatedSyncedCategory("work"));

    // A clip unknown here is written even though it does not open; one whose
    // write fails is skipped and the rest still applied; an excluded one is left alone.
    CloudSyncItem fresh = foreign;
    fresh.id = "fresh";
    fresh.category.reset();
    CloudSyncItem failing = foreign;
    failing.id = "failing";
    h.services->failingWrites.insert("failing");
    CloudSyncItem excluded = foreign;
    excluded.id = "excluded";
    excluded.isExcludedFromSync = true;
    // The failing clip comes first, so finding the fresh one stored shows that the loop went on
    // after the error.
    h.run(manager->updateLocalItems({failing, fresh, excluded}));
    EXPECT_TRUE(h.services->payloads.contains("fresh"));
    EXPECT_TRUE(h.services->cache.contains("fresh"));
    EXPECT_EQ(h.services->metadata.at("fresh").category, std::nullopt);
    EXPECT_EQ(h.services->metadata.at("fresh").language, std::nullopt);
    // Metadata is stored only after the payload was written; a failed write thus leaves no
    // metadata that points to nothing.
    EXPECT_FALSE(h.services->metadata.contains("failing"));
    EXPECT_FALSE(h.services->metadata.contains("excluded"));
    EXPECT_FALSE(manager->deviceSyncStates().contains("excluded"));
    EXPECT_TRUE(manager->deviceSyncStates().contains("fresh"));

    int posted = 0;
    // Registered only now, so it counts the next call alone. An update with no clips still posts,
    // and observers must not take the notification as proof of a change.
    auto observer = h.notifications.addObserver("cloudSyncDidUpdate", [&](const Notification&) { ++posted; });
    h.run(manager->updateLocalItems({}));
    EXPECT_EQ(posted, 1);
}

TEST(CloudSyncPayload, OptionalKeysMayBeMissingAndRequiredOnesMayNot) {
    CloudSyncItem item;
    item.id = "a";
    item.encryptedContent = Bytes{1, 2};
    item.tags = {"x"};
    Json json = CloudSyncPayload::of(item).toJson();
    // Unset optional values are left out of the object entirely, not written as null.
    EXPECT_FALSE(json.contains("pinnedAt"));
    EXPECT_FALSE(json.contains("category"));
    // The id and the timestamp are not part of the payload, so they have to travel outside it.
    EXPECT_FALSE(json.contains("id"));
    EXPECT_FALSE(json.contains("timestamp"));
    // Compared as JSON, so a field lost or altered on the way through the reader shows up as a
    // difference.
    EXPECT_EQ(CloudSyncPayload::fromJson(json).toJson(), json);
    // A list that may be empty is still required: a missing key is an error and is not read as no
    // tags.
    json.erase("tags");
    EXPECT_THROW(CloudSyncPayload::fromJson(json), DecodingError);
}

} // namespace
} // namespace velmora
