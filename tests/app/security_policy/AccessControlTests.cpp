/*
 * Drives the access control manager on a hand-moved clock and executor, with a fake keychain and a
 * recording audit sink. The manager reads its stored policies when it is made, or later through a
 * second executor if one is given. Tests then write attempts and cached permissions straight into
 * its public fields and advance the executor, which runs the timed passes. The outcome is read
 * back from the locked users, the cache, the audit events and the log. Whatever the fake keychain
 * is to return must therefore be set before the manager is made.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/access/AccessControlManager.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using namespace policytest;
using namespace std::chrono_literals;

constexpr const char* samplePolicyId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// The extra text goes in right after the last field, so it must begin with a comma. The two dates
// are plain numbers of seconds, and 0 reads back as Date(0).
std::string accessPolicyJSON(const std::string& type = "restrictive", const std::string& extra = "") {
    return std::string(R"({"id":")") + samplePolicyId + R"(","type":")" + type +
           R"(","allowedRoles":["owner","viewer"],"allowedPermissions":["read","delete","manage_members"],)"
           R"("enforcementLevel":"strict","createdAt":0,"updatedAt":12.5)" +
           extra + "}";
}

class AccessControlTest : public ::testing::Test {
protected:
    // The executor takes the clock in its constructor, and members are built in the order of their
    // declaration, so the clock has to stay declared above it.
    AccessControlTest() : executor(clock) {}

    std::unique_ptr<AccessControlManager> makeManager() {
        AccessControlManager::Environment env{executor, clock};
        env.audit = &audit;
        // The function holds a pointer to the fixture, so a manager must not outlive the test that
        // made it. The account is noted before the throw, which lets a test see that a failing
        // read was tried.
        env.readKeychainItem = [this](const std::string& account) -> std::optional<Bytes> {
            accountsRead.push_back(account);
            if (keychainThrows) throw std::runtime_error("keychain locked");
            return keychainItem;
        };
        return std::make_unique<AccessControlManager>(env);
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    // A positive age puts the attempt in the past, counted from the clock at the time of the call;
    // advancing the clock later makes it older still. The pinboard is a fresh random one each
    // time, so attempts add up by user even when they go to different boards.
    AccessAttempt attempt(const Uuid& user, double ageSeconds) const {
        AccessAttempt a;
        a.userId = user;
        a.pinboardId = Uuid::random();
        a.timestamp = now().addingTimeInterval(-ageSeconds);
        return a;
    }

    ManualClock clock;
    ManualExecutor executor;
    RecordingAuditSink audit;
    std::optional<Bytes> keychainItem;
    bool keychainThrows = false;
    std::vector<std::string> accountsRead;
};

TEST_F(AccessControlTest, StartsWithTheRoleTableAndTheMirroredSettings) {
    const auto manager = makeManager();
    // Each set tested here names the roles below its key and leaves out the role itself: the owner
    // has the other five, the editor three and the guest none.
    const auto table = manager->roleHierarchy.get();
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table.at(PinboardRole::owner).size(), 5u);
    EXPECT_EQ(table.at(PinboardRole::editor),
              (std::set<PinboardRole>{PinboardRole::contributor, PinboardRole::viewer, PinboardRole::guest}));
    EXPECT_TRUE(table.at(PinboardRole::guest).empty());
    EXPECT_TRUE(manager->requiresAuthentication.get());
    EXPECT_EQ(manager->authenticationFrequency.get(), AuthenticationFrequency::hourly);

    // The setters are called through the interface and read back on the concrete class, which
    // shows that both work on the same values.
    AccessControlManagerProtocol& settings = *manager;
    settings.setRequiresAuthentication(false);
    settings.setAuthenticationFrequency(AuthenticationFrequency::daily);
    EXPECT_FALSE(manager->requiresAuthentication.get());
    EXPECT_EQ(manager->authenticationFrequency.get(), AuthenticationFrequency::daily);
}

TEST_F(AccessControlTest, LoadsTheStoredPoliciesOrNothing) {
    // The stored form is one JSON object whose keys are policy ids and whose values are the full
    // records.
    const std::string mapping = std::string(R"({")") + samplePolicyId + R"(":)" + accessPolicyJSON() + "}";
    struct Case {
        const char* name;
        std::optional<std::string> item;
        bool throws;
        std::size_t loaded;
    };
    // Loading is all or nothing. One unreadable key or record leaves the manager without policies,
    // even when a good record stands beside it, and a keychain that throws counts the same as one
    // that holds nothing.
    const std::vector<Case> cases = {
        {"no item", std::nullopt, false, 0},
        {"a readable mapping", mapping, false, 1},
        {"the keychain read fails", mapping, true, 0},
        {"wrong-case type", std::string(R"({")") + samplePolicyId + R"(":)" + accessPolicyJSON("Standard") + "}", false,
         0},
        {"a key that is not a UUID", std::string(R"({"policy-1":)") + accessPolicyJSON() + "}", false, 0},
        {"one bad record spoils the mapping",
         std::string(R"({")") + samplePolicyId + R"(":)" + accessPolicyJSON() +
             R"(,"00000000-0000-0000-0000-000000000001":{"id":"00000000-0000-0000-0000-000000000001"}})",
         false, 0},
        {"not JSON", std::string("{"), false, 0},
    };
    for (const Case& c : cases) {
        keychainItem = c.item ? std::optional(bytesOf(*c.item)) : std::nullopt;
        keychainThrows = c.throws;
        accountsRead.clear();
        audit.events.clear();
        // The capture has to start before the manager is made, because the read happens inside its
        // construction. Failed loads are silent: neither the log nor the audit trail gets an
        // entry.
        CapturedLog log;
        const auto manager = makeManager();
        EXPECT_EQ(accountsRead, (std::vector<std::string>{"access_policies"})) << c.name;
        EXPECT_EQ(manager->accessPolicies.get().size(), c.loaded) << c.name;
        EXPECT_TRUE(log.lines.empty()) << c.name;
        EXPECT_TRUE(audit.events.empty()) << c.name;
    }
}

// The launch makes the manager on main: with a place for the keychain read, making it does not
// wait for the keyring (another process); what the read finds is put in on main's next turn, and
// a read that ends after the manager is gone puts nothing in.
TEST_F(AccessControlTest, TheStoredPoliciesAreReadOffMainAndPutInOnMain) {
    keychainItem = bytesOf(std::string(R"({")") + samplePolicyId + R"(":)" + accessPolicyJSON() + "}");
    // A second executor on the same clock plays the other thread, so the test decides when the
    // read runs and when main takes its turn.
    ManualExecutor reads(clock);
    const auto makeReadingElsewhere = [&] {
        AccessControlManager::Environment env{executor, clock};
        env.readKeychainItem = [this](const std::string& account) -> std::optional<Bytes> {
            accountsRead.push_back(account);
            return keychainItem;
        };
        env.keychainReads = &reads;
        return std::make_unique<AccessControlManager>(env);
    };
    auto manager = makeReadingElsewhere();
    EXPECT_TRUE(accountsRead.empty());
    // The read ends here, but its result is only queued for main. The policies stay empty until
    // the main executor runs, so they do not change in the middle of main's work.
    reads.runUntilIdle();
    EXPECT_EQ(accountsRead, (std::vector<std::string>{"access_policies"}));
    EXPECT_TRUE(manager->accessPolicies.get().empty());
    executor.runUntilIdle();
    EXPECT_EQ(manager->accessPolicies.get().size(), 1u);

    manager = makeReadingElsewhere();
    reads.runUntilIdle();
    // The manager goes after the read has ended and before main takes the result, the moment at
    // which a queued task could still reach for a destroyed object.
    manager.reset();
    // The read's turn on main still comes, and touches nothing of the manager gone.
    EXPECT_GE(executor.runUntilIdle(), 1u);
}

TEST_F(AccessControlTest, PolicyRecordsKeepEveryFieldThroughTheirStoredForm) {
    const std::string withRestrictions =
        accessPolicyJSON("custom", R"(,"timeRestrictions":[{"startTime":3600,"endTime":7200.5,"daysOfWeek":[1,5]}],)"
                                   R"("ipRestrictions":["10.0.0.0/8"],)"
                                   R"("deviceRestrictions":{"allowedDevices":["laptop"],"requireTrustedDevice":true,)"
                                   R"("allowUnknownDevices":false})");
    // Each record goes round twice: alone as JSON, then inside a mapping as the bytes that are
    // stored. The second record fills the optional restriction fields, with a fraction in endTime
    // that must survive.
    for (const std::string& json : {accessPolicyJSON(), withRestrictions}) {
        const auto policy = AccessPolicy::fromJSON(nlohmann::json::parse(json));
        ASSERT_TRUE(policy.has_value()) << json;
        EXPECT_EQ(policy->createdAt, Date(0));
        EXPECT_EQ(policy->allowedPermissions,
                  (std::set<Permission>{Permission::read, Permission::delete_, Permission::manageMembers}));
        EXPECT_EQ(policy->enforcementLevel, AccessPolicy::EnforcementLevel::strict);
        const auto back = AccessPolicy::fromJSON(policy->toJSON());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, *policy);
        const std::map<Uuid, AccessPolicy> mapping{{policy->id, *policy}};
        const Bytes stored = AccessPolicy::encodeMapping(mapping);
        EXPECT_EQ(AccessPolicy::decodeMapping(std::span<const std::uint8_t>(stored.data(), stored.size())), mapping);
    }
    // Empty optional fields are left out when written and read back as absent.
    const auto plain = AccessPolicy::fromJSON(nlohmann::json::parse(accessPolicyJSON()));
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->timeRestrictions.has_value());
    EXPECT_FALSE(plain->toJSON().contains("ipRestrictions"));
}

TEST_F(AccessControlTest, AnalysisLocksUsersWithTooManyRecentAttempts) {
    const Uuid busy = *Uuid::parse("00000000-0000-0000-0000-00000000000A");
    const Uuid calm = *Uuid::parse("00000000-0000-0000-0000-00000000000B");
    const Uuid stale = *Uuid::parse("00000000-0000-0000-0000-00000000000C");
    const auto manager = makeManager();
    // The pass runs 30 seconds later, so the ages it sees are 40, 40, 331 and 3631 seconds. Six
    // recent attempts lock a user and five do not. The stale user has seven in all, but at 331
    // seconds and more they no longer count.
    for (int i = 0; i < 6; ++i) manager->accessAttempts.push_back(attempt(busy, 10));
    for (int i = 0; i < 5; ++i) manager->accessAttempts.push_back(attempt(calm, 10));
    for (int i = 0; i < 6; ++i) manager->accessAttempts.push_back(attempt(stale, 301));
    manager->accessAttempts.push_back(attempt(stale, 3601));
    // Cache keys are the user id, an underscore and the pinboard id. Locking drops the entries
    // that begin with the user's id, so a permission granted earlier does not outlive the lock.
    const std::string busyKey = busy.uuidString() + "_" + Uuid::random().uuidString();
    const std::string calmKey = calm.uuidString() + "_" + Uuid::random().uuidString();
    manager->permissionCache[busyKey] = {true, now()};
    manager->permissionCache[calmKey] = {true, now()};

    CapturedLog log;
    executor.advance(30s);

    // The lock ends 300 seconds after the pass, and the pass ran exactly at the clock's present
    // time.
    EXPECT_EQ(manager->lockedUsers, (std::map<Uuid, Date>{{busy, now().addingTimeInterval(300)}}));
    EXPECT_FALSE(manager->permissionCache.contains(busyKey));
    EXPECT_TRUE(manager->permissionCache.contains(calmKey));
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events.front().type, SecurityAuditEvent::EventType::securityEvent);
    // The audit entry names the user, while the log lines below show <private> in place of the id.
    EXPECT_EQ(audit.events.front().details,
              (std::map<std::string, std::string>{
                  {"action", "lock_user"}, {"duration", "300.0"}, {"user_id", busy.uuidString()}}));
    EXPECT_TRUE(log.contains("Suspicious access pattern detected for user <private>"));
    EXPECT_TRUE(log.contains("Locked user <private> for 300.0 seconds due to suspicious activity"));
    // Only the attempt older than an hour is forgotten.
    EXPECT_EQ(manager->accessAttempts.size(), 17u);
}

TEST_F(AccessControlTest, EveryUserOverTheThresholdIsLockedInTurn) {
    const auto manager = makeManager();
    std::vector<Uuid> users;
    for (int u = 0; u < 7; ++u) {
        users.push_back(Uuid::random());
        for (int i = 0; i < 6; ++i) manager->accessAttempts.push_back(attempt(users.back(), 1));
    }
    // The pass is called directly, with no timer involved. Seven users with six attempts each must
    // give seven locks and seven audit events, so the pass may not stop at the first user it
    // finds.
    manager->analyzeAccessPatterns();
    EXPECT_EQ(manager->lockedUsers.size(), 7u);
    EXPECT_EQ(audit.events.size(), 7u);
}

TEST_F(AccessControlTest, CleanupDropsEntriesOfThreeHundredSecondsOrMore) {
    const auto manager = makeManager();
    struct Case {
        const char* key;
        double age;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"young", 299, true}, {"expired", 300, false}, {"old", 1000, false}, {"future", -50, true}};
    // Let the clock run to the pass first, so every age is measured at it.
    executor.advance(59s);
    // The pass comes one second from now, hence the 1 in the sum. For "expired" the stamp is 299
    // seconds back and the entry is exactly 300 seconds old at the pass, so it goes; at 299 it
    // stays. A stamp in the future gives a negative age and is kept.
    for (const Case& c : cases) manager->permissionCache[c.key] = {true, now().addingTimeInterval(1 - c.age)};
    executor.advance(1s);
    for (const Case& c : cases) {
        EXPECT_EQ(manager->permissionCache.contains(c.key), c.kept) << c.key;
    }
}

TEST_F(AccessControlTest, InvalidationByUserAndPinboardPrefix) {
    const auto manager = makeManager();
    const Uuid user = Uuid::random();
    const Uuid other = Uuid::random();
    const Uuid boardA = Uuid::random();
    const Uuid boardB = Uuid::random();
    const auto key = [](const Uuid& u, const Uuid& b) { return u.uuidString() + "_" + b.uuidString(); };
    // Two users on two boards make four entries. The table is filled afresh before each call, so
    // the counts of 3 and 2 below both start from four.
    const auto fill = [&] {
        manager->permissionCache.clear();
        for (const Uuid& u : {user, other}) {
            for (const Uuid& b : {boardA, boardB}) manager->permissionCache[key(u, b)] = {true, now()};
        }
    };
    fill();
    manager->invalidateCacheForUser(user, boardA);
    EXPECT_FALSE(manager->permissionCache.contains(key(user, boardA)));
    EXPECT_TRUE(manager->permissionCache.contains(key(user, boardB)));
    EXPECT_EQ(manager->permissionCache.size(), 3u);
    fill();
    // Without a board, all of the user's entries go and the other user's two remain.
    manager->invalidateCacheForUser(user, std::nullopt);
    EXPECT_EQ(manager->permissionCache.size(), 2u);
    EXPECT_TRUE(manager->permissionCache.contains(key(other, boardA)));
}

TEST_F(AccessControlTest, IdlePassesChangeAndWriteNothing) {
    const auto manager = makeManager();
    CapturedLog log;
    // Ten minutes cover both the analysis, seen above at 30 seconds, and the cleanup, seen at 60.
    // With nothing to act on they must leave no trace, or an idle program would keep filling its
    // log.
    executor.advance(10min);
    EXPECT_TRUE(manager->lockedUsers.empty());
    EXPECT_TRUE(audit.events.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AccessControlTest, PassesStopWithTheManager) {
    auto manager = makeManager();
    const Uuid user = Uuid::random();
    // Six fresh attempts would lock the user at the next analysis and write an audit event. The
    // sink belongs to the fixture and outlives the manager, so its emptiness shows that no pass
    // ran after the reset.
    for (int i = 0; i < 6; ++i) manager->accessAttempts.push_back(attempt(user, 0));
    manager.reset();
    executor.advance(2min);
    EXPECT_TRUE(audit.events.empty());
}

} // namespace
} // namespace velmora
