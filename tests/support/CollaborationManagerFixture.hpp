/*
 * Test harness in which asynchronous work moves only when a test lets it: the manager gets two
 * hand-driven executors, an in-memory database and an in-memory keychain. A test signs a user in,
 * passes a task to run() or failureOf(), and then compares the result with the stored records, the
 * audit events or the captured log lines. Both helpers rely on drain(), which turns the two
 * executors until neither has work. The manager holds plain pointers and callbacks into the
 * fixture, so a change to the fixture's policy, variables or testing flag reaches it without a new
 * manager.
 */
#pragma once

#include "app/cloudkit/InMemoryCloudKitDatabase.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_manager {

class RecordingAudit final : public SecurityAuditSink {
public:
    void logSecurityEvent(const SecurityAuditEvent& event) override { events.push_back(event); }
    std::vector<SecurityAuditEvent> events;
};

// Keeps every log line of a category with its level; debug lines included.
class LevelledLog {
public:
    // The sink and the minimum level belong to the whole process, so while this object lives,
    // lines of other categories are dropped rather than passed on to the earlier sink. Nested
    // objects must end in reverse order, or a sink that points to a dead object is put back.
    explicit LevelledLog(std::string category) : category_(std::move(category)) {
        Logger::setMinimumLevel(LogLevel::debug);
        previous_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string& category,
                                           const std::string& message) {
            if (category == category_) lines.emplace_back(level, message);
        });
    }
    // The sink goes back to the one found at construction, the level to the fixed value info.
    ~LevelledLog() {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    // The installed sink holds this object's address, which a copy would not share.
    LevelledLog(const LevelledLog&) = delete;
    LevelledLog& operator=(const LevelledLog&) = delete;

    // Matches the whole message at exactly this level, while contains() accepts a part of a line
    // at any level.
    std::size_t count(LogLevel level, const std::string& message) const {
        std::size_t n = 0;
        for (const auto& [lineLevel, text] : lines) n += lineLevel == level && text == message ? 1 : 0;
        return n;
    }
    bool contains(const std::string& part) const {
        for (const auto& line : lines) {
            if (line.second.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::pair<LogLevel, std::string>> lines;

private:
    std::string category_;
    Logger::Sink previous_;
};

// A manager over the in-memory cloud database with collaboration switched
// on, on manual executors that share one manual clock.
class ManagerFixture : public ::testing::Test {
protected:
    // Member initialisers have run by now, so the clock, executors and keychain that make() points
    // to exist. The zone and record types are set up before the manager can use the database.
    ManagerFixture() {
        database = std::make_shared<InMemoryCloudKitDatabase>(folder / "assets");
        auto zones = database->modifyRecordZones({CKRecordZone(PinboardCloudRecords::pinboardZoneName)}, {});
        syncWait(std::move(zones));
        database->declareRecordType(PinboardCloudRecords::pinboardRecordType);
        database->declareRecordType(PinboardCloudRecords::invitationRecordType);
        manager = make(CollaborationCloudContainer{database});
    }

    // Makes a further manager over the same fixture state; passing nullopt gives one without a
    // cloud container. The environment borrows the fixture's members, so the manager must not
    // outlive the fixture.
    std::shared_ptr<CollaborationManager> make(std::optional<CollaborationCloudContainer> container) {
        CollaborationManager::Environment environment;
        environment.main = &main;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.defaults = defaults.get();
        environment.audit = &audit;
        // Reads the member at each call, so a test may change the policy after the manager is
        // made. The testing flag and the variables below work the same way.
        environment.effectivePolicy = [this] { return policy; };
        environment.keychain = keychain.get();
        environment.actorExecutor = &actor;
        environment.isTestingMode = [this] { return testingMode; };
        environment.environment = [this] { return variables; };
        environment.container = std::move(container);
        return CollaborationManager::make(std::move(environment));
    }

    void drain() {
        // Each round turns both executors, because work on one may queue work on the other. If
        // main runs 3 jobs and actor 1 that posts back, the sum is 4 and another round follows; a
        // round that sums to 0 ends the loop. Work that keeps requeueing itself would never let it
        // end.
        while (main.runUntilIdle() + actor.runUntilIdle() > 0) {
        }
    }

    // Runs the task to its end on the manual executors and gives its value.
    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        drain();
        return handle.result();
    }

    // The collaboration error the task ends with; nothing when it succeeds.
    template <typename T>
    std::optional<CollaborationError> failureOf(Task<T> task) {
        // The task's value is thrown away. An exception of another type is not caught, so it
        // reaches the test instead of passing for a collaboration error.
        try {
            run(std::move(task));
        } catch (const CollaborationError& error) {
            return error;
        }
        return std::nullopt;
    }

    Date now() const { return Date::fromTimePoint(clock.wallNow()); }
    void advance(double seconds) {
        // Fractions are kept: 1.5 becomes 1,500,000,000 ns. Nothing is drained here, so a test
        // calls drain() or run() afterwards.
        clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }

    static User makeUser(const std::string& email, const std::string& name = "Someone") {
        User user = User::fallback(Date(790000000));
        user.email = email;
        user.name = name;
        return user;
    }

    static PinboardMember memberFor(const User& user, PinboardRole role, bool active = true) {
        PinboardMember member;
        member.id = Uuid::random();
        member.userId = user.id;
        member.role = role;
        // Permissions follow from the role; a test that needs others sets them on the returned
        // member.
        member.permissions = defaultPermissions(role);
        member.joinedAt = Date(790000000);
        member.isActive = active;
        return member;
    }

    // Builds a value only and stores nothing in the database. The creator is named as such but
    // gets no member entry here.
    SharedPinboard pinboardBy(const User& creator, const std::string& name = "Recipes") const {
        SharedPinboard pinboard;
        pinboard.id = Uuid::random();
        pinboard.name = name;
        pinboard.icon = "folder";
        pinboard.createdAt = Date(790000000);
        pinboard.modifiedAt = Date(790000000);
        pinboard.createdBy = creator;
        pinboard.isShared = true;
        pinboard.encryptionKeyId = "pin-" + pinboard.id.uuidString();
        pinboard.accessLevel = AccessLevel::owner;
        return pinboard;
    }

    // The pinboard as the cloud holds it now.
    std::optional<SharedPinboard> storedPinboard(const Uuid& id) const {
        // Reads the database directly, not through the manager, so it shows what was really saved.
        // The record's name is the pinboard's id.
        auto record = database->storedRecord(CKRecordID{id.uuidString(), PinboardCloudRecords::pinboardZoneID()});
        if (!record) return std::nullopt;
        return PinboardCloudRecords::sharedPinboard(*record, User::fallback(now()), now());
    }
    std::optional<CKRecord> storedInvitation(const Uuid& id) const {
        return database->storedRecord(CKRecordID{id.uuidString(), PinboardCloudRecords::invitationZoneID()});
    }

    // Signs in `user` with collaboration on.
    void signIn(const User& user) {
        manager->setCurrentUser(user);
        manager->setCollaborationEnabled(true);
    }

    TemporaryFolder folder;
    // Order matters from here on: the clock precedes the executors built on it, the seam precedes
    // the keychain, and the manager comes after all it points to, so it is destroyed before them.
    ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000))};
    ManualExecutor main{clock};
    ManualExecutor actor{clock};
    NotificationCenter notifications;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    RecordingAudit audit;
    AdminPolicy policy;
    std::shared_ptr<MemoryKeychainSeam> seam = std::make_shared<MemoryKeychainSeam>();
    std::unique_ptr<KeychainManager> keychain =
        std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(seam), SecureEnclaveBackend::system(),
                                          false, std::nullopt, false);
    std::map<std::string, std::string> variables{{"ENABLE_COLLABORATION", "1"}};
    bool testingMode = false;
    std::shared_ptr<InMemoryCloudKitDatabase> database;
    std::shared_ptr<CollaborationManager> manager;
    User ada = makeUser("ada@example.org", "Ada");
    User bo = makeUser("bo@example.org", "Bo");
};

} // namespace velmora::testing::collaboration_manager
