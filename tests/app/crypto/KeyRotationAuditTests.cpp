/*
 * Turns key storage results and key conflicts into audit events and follows them to a log. The
 * first tests call the event builders of KeyRotationManager directly, and the fixture tests let a
 * manager report while it records or loads a key. The sink tests put MasterKeyAuditSink between
 * sender and log, on a ManualExecutor whose tasks run when the test calls runUntilIdle, so held,
 * posted and delivered events can be told apart. The last test replaces that with a SerialQueue
 * and real threads, and the log calls back into the manager.
 */
#include "KeyRotationTestSupport.hpp"

#include "app/crypto/keychain/MasterKeyAuditSink.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <future>
#include <thread>

namespace velmora::testing {
namespace {

using Severity = SecurityAuditEvent::Severity;
using Details = std::map<std::string, std::string>;

// Passed to the builders in place of the current time, so that the event's timestamp can be
// compared exactly.
const auto someTime = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

TEST(KeyAuditEventTest, StorageEventsNameTheWeakerHome) {
    struct Case {
        const char* name;
        KeyStoreOutcome outcome;
        // Empty means that the outcome must give no event at all; the details of such a row are
        // not compared.
        std::optional<Severity> severity;
        Details details;
    };
    // The data-protection home gives a warning only if an enclave wrap failed first; without such
    // a failure it gives no event. The login home is an error either way, and a wrap that never
    // failed is written as "none" instead of leaving the entry out.
    const Case cases[] = {
        {"data-protection after a failed wrap", KeyStoreOutcome::dataProtection("wrap"), Severity::warning,
         {{"event", "key_stored_below_available_protection"},
          {"account", "encryption_key_test-v1"},
          {"keychain", "data-protection"},
          {"enclaveWrapFailedAt", "wrap"}}},
        {"login without a wrap failure", KeyStoreOutcome::loginKeychain(std::nullopt, "unreachable"), Severity::error,
         {{"event", "key_stored_below_available_protection"},
          {"account", "encryption_key_test-v1"},
          {"keychain", "login"},
          {"enclaveWrapFailedAt", "none"},
          {"reason", "unreachable"}}},
        {"login after a failed verify", KeyStoreOutcome::loginKeychain("verify", "denied"), Severity::error,
         {{"event", "key_stored_below_available_protection"},
          {"account", "encryption_key_test-v1"},
          {"keychain", "login"},
          {"enclaveWrapFailedAt", "verify"},
          {"reason", "denied"}}},
        {"data-protection without an enclave", KeyStoreOutcome::dataProtection(std::nullopt), std::nullopt, {}},
        {"wrapped", KeyStoreOutcome::enclaveWrapped(), std::nullopt, {}},
        {"in memory", KeyStoreOutcome::inMemory(), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto event = KeyRotationManager::storageEvent(c.outcome, "encryption_key_test-v1", someTime);
        // Stops at a row whose event is missing or unexpected, so the severity below is not read
        // from an empty optional.
        ASSERT_EQ(event.has_value(), c.severity.has_value()) << c.name;
        if (!event) continue;
        EXPECT_EQ(event->severity, *c.severity) << c.name;
        // Compares the whole map, so an extra entry fails too: the data-protection row must not
        // carry a "reason".
        EXPECT_EQ(event->details, c.details) << c.name;
        EXPECT_EQ(event->type, SecurityAuditEvent::EventType::securityEvent);
        EXPECT_EQ(event->ipAddress, "127.0.0.1");
        EXPECT_EQ(event->timestamp, Date::fromTimePoint(someTime));
        EXPECT_FALSE(event->userId.empty());
    }
}

TEST(KeyAuditEventTest, ConflictEventsCarryTheirDetailAndFreshIds) {
    const auto first =
        KeyRotationManager::conflictEvent("encryption_key_test-v1", KeyConflict::wrappedAndLoginPlaintext, someTime);
    // Built from the same arguments as the first, so any difference between the two comes from the
    // builder itself.
    const auto second =
        KeyRotationManager::conflictEvent("encryption_key_test-v1", KeyConflict::wrappedAndLoginPlaintext, someTime);
    EXPECT_EQ(first.severity, Severity::error);
    EXPECT_EQ(first.details,
              (Details{{"event", "key_conflict"},
                       {"account", "encryption_key_test-v1"},
                       {"detail", "a Secure-Enclave-wrapped key and a different key in the keyring's login entries are stored "
                                  "at this account; the wrapped one is used and neither was deleted"}}));
    // Two reports of one conflict stay separate records, because the ids are made per event and
    // not derived from the account or the time.
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.sessionId, second.sessionId);
}

TEST_F(KeyRotationTest, RecordLogsTheAccountAndSendsTheEvent) {
    LogCapture log;
    manager->record(KeyStoreOutcome::dataProtection("wrap"), "encryption_key_key-3");
    ASSERT_EQ(auditEvents().size(), 1u);
    EXPECT_EQ(auditEvents()[0].details.at("keychain"), "data-protection");
    EXPECT_EQ(log.count(LogLevel::error, "Key 'encryption_key_key-3' stored below the protection this computer can "
                                         "give: recorded in the audit log (CLIP-959)"),
              1);

    // A wrapped key is no downgrade: the counts stay at the one event and the one error line left
    // by the call above.
    manager->record(KeyStoreOutcome::enclaveWrapped(), "encryption_key_key-3");
    EXPECT_EQ(auditEvents().size(), 1u);
    EXPECT_EQ(log.count(LogLevel::error, "stored below the protection"), 1);
}

TEST_F(KeyRotationTest, TwoDifferentKeysAtOneAccountReachTheAuditLog) {
    putKey("test-v1", Bytes(32, 0xAA));
    // Stored under the same account as the key above but in the file-based keychain, so both
    // copies exist side by side with different bytes.
    front->storeData(Bytes(32, 0xBB), "encryption_key_test-v1", KeychainWriteMode::addOnly,
                     KeychainImplementation::fileBased);
    // The load itself finds and reports the conflict; nothing here calls record.
    ASSERT_TRUE(manager->prepareActiveKey());
    EXPECT_EQ(keyBytes(manager->currentKeyMaterial().key), Bytes(32, 0xAA));
    const auto events = auditEvents();
    // One event and no more: the key in use is in the data-protection home, which adds no storage
    // event of its own.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].details.at("event"), "key_conflict");
    EXPECT_EQ(events[0].details.at("account"), "encryption_key_test-v1");
}

// Keeps events in the order they arrive. The optional callback lets a test act in the middle of a
// delivery.
class RecordingAuditLog : public SecurityAuditSink {
public:
    explicit RecordingAuditLog(std::function<void()> onEvent = {}) : onEvent_(std::move(onEvent)) {}
    void logSecurityEvent(const SecurityAuditEvent& event) override {
        // Runs before the mutex is taken, so a callback that calls into other code does not hold
        // this log's lock meanwhile.
        if (onEvent_) onEvent_();
        std::lock_guard guard(mutex);
        events.push_back(event);
    }
    // Public so that a test with several threads can lock it while reading the events; the tests
    // on a ManualExecutor read them without it.
    std::mutex mutex;
    std::vector<SecurityAuditEvent> events;

private:
    std::function<void()> onEvent_;
};

TEST(MasterKeyAuditSinkTest, HandsEventsToItsQueueAndDropsThemWithoutALog) {
    ManualExecutor queue;
    auto log = std::make_shared<RecordingAuditLog>();
    MasterKeyAuditSink sink(queue, log);
    const auto event = KeyRotationManager::conflictEvent("a", KeyConflict::dataProtectionAndLogin, someTime);
    // The callable from function() takes the same path as send(); it is the form a key manager
    // accepts as its event callback.
    sink.function()(event);
    EXPECT_TRUE(log->events.empty()); // the caller never waits for the log
    queue.runUntilIdle();
    ASSERT_EQ(log->events.size(), 1u);
    EXPECT_EQ(log->events[0].id, event.id);

    sink.send(event);
    // The log goes away between the posting and the run. The task still runs and is counted, but
    // finds no log to write to.
    log.reset();
    EXPECT_EQ(queue.runUntilIdle(), 1u);
}

// The launch loads or makes the master key while the audit log is still being
// built: what the key manager reports meanwhile reaches the log once it is
// given, in order, and nothing sent after it comes first.
TEST(MasterKeyAuditSinkTest, EventsSentBeforeTheLogIsGivenReachItInOrder) {
    ManualExecutor queue;
    // Built without a destination, the sink starts out holding events instead of posting them.
    MasterKeyAuditSink sink(queue, {});
    const auto stored = KeyRotationManager::storageEvent(KeyStoreOutcome::loginKeychain(std::nullopt, "unreachable"),
                                                         "encryption_key_test-v1", someTime);
    ASSERT_TRUE(stored.has_value());
    const auto conflict = KeyRotationManager::conflictEvent("a", KeyConflict::dataProtectionAndLogin, someTime);
    sink.send(*stored);
    sink.function()(conflict);
    EXPECT_EQ(queue.runUntilIdle(), 0u); // held, not posted to a log that is not there
    // No log is not a log given: the events stay held.
    sink.setDestination(std::weak_ptr<SecurityAuditSink>());
    EXPECT_EQ(queue.runUntilIdle(), 0u);

    auto log = std::make_shared<RecordingAuditLog>();
    sink.setDestination(log);
    const auto later = KeyRotationManager::conflictEvent("b", KeyConflict::wrappedAndLoginPlaintext, someTime);
    // The queue has not run since the log was given, so the order checked below depends on the
    // held events being queued ahead of this one.
    sink.send(later);
    queue.runUntilIdle();
    ASSERT_EQ(log->events.size(), 3u);
    EXPECT_EQ(log->events[0].id, stored->id);
    EXPECT_EQ(log->events[1].id, conflict.id);
    EXPECT_EQ(log->events[2].id, later.id);

    // Given once, a log that goes drops what comes after; nothing is held for the next one.
    log.reset();
    sink.send(later);
    // One task ran, so the event was posted although the log is gone: once a log has been given,
    // the sink does not go back to holding.
    EXPECT_EQ(queue.runUntilIdle(), 1u);
    auto next = std::make_shared<RecordingAuditLog>();
    sink.setDestination(next);
    // Zero tasks shows that giving a second log had nothing stored to pass on.
    EXPECT_EQ(queue.runUntilIdle(), 0u);
    EXPECT_TRUE(next->events.empty());
}

TEST(MasterKeyAuditSinkTest, HoldsABoundedNumberOfEventsBeforeTheLog) {
    ManualExecutor queue;
    MasterKeyAuditSink sink(queue, {});
    // The events are alike apart from their generated ids, so the copies are kept to tell which
    // ones got through.
    std::vector<SecurityAuditEvent> sent;
    // Sends five events more than the sink may hold.
    for (std::size_t i = 0; i < MasterKeyAuditSink::maxHeldEvents + 5; ++i) {
        sent.push_back(KeyRotationManager::conflictEvent("a", KeyConflict::dataProtectionAndLogin, someTime));
        sink.send(sent.back());
    }
    auto log = std::make_shared<RecordingAuditLog>();
    sink.setDestination(log);
    queue.runUntilIdle();
    ASSERT_EQ(log->events.size(), MasterKeyAuditSink::maxHeldEvents);
    EXPECT_EQ(log->events.front().id, sent.front().id);
    // The oldest events are kept and the late ones dropped: the last one delivered has index
    // maxHeldEvents - 1, and the five sent after it are lost.
    EXPECT_EQ(log->events.back().id, sent[MasterKeyAuditSink::maxHeldEvents - 1].id);
}

// A first launch makes the master key before the audit log exists: its record is not lost.
TEST_F(KeyRotationTest, AKeyMadeBeforeTheAuditLogExistsIsRecordedInIt) {
    // Without a data-protection home the new key goes to the keyring's login entries, which is audited.
    KeychainManager loginOnly(items, SecureEnclaveBackend::system(), false, std::nullopt, true,
                              [this] { return clock.wallNow(); });
    ManualExecutor auditQueue;
    MasterKeyAuditSink sink(auditQueue, {});
    // Reports to the sink and not to the fixture's recorder, so auditEvents() sees nothing of this
    // manager.
    KeyRotationManager keys(loginOnly, false, [this] { return clock.wallNow(); }, sink.function());
    ASSERT_TRUE(keys.prepareActiveKey());
    // The key is already stored and its event sent, yet no task is queued, because the sink still
    // waits for a log.
    EXPECT_EQ(auditQueue.runUntilIdle(), 0u);
    auto log = std::make_shared<RecordingAuditLog>();
    sink.setDestination(log);
    auditQueue.runUntilIdle();
    ASSERT_EQ(log->events.size(), 1u);
    EXPECT_EQ(log->events[0].details.at("event"), "key_stored_below_available_protection");
    EXPECT_EQ(log->events[0].details.at("keychain"), "login");
    EXPECT_EQ(log->events[0].details.at("account"), "encryption_key_test-v1");
}

// The audit log may call back into the key manager and the keychain front
// while other threads load and look up keys: the events travel through the
// sink's own queue, so no thread waits on another's lock.
TEST_F(KeyRotationTest, AuditAndKeychainCallsOverlapWithoutDeadlock) {
    // Two different keys at one account make the first load report one conflict, the single event
    // in the final count that does not come from record.
    putKey("test-v1", Bytes(32, 0xAA));
    front->storeData(Bytes(32, 0xBB), "encryption_key_test-v1", KeychainWriteMode::addOnly,
                     KeychainImplementation::fileBased);
    SerialQueue auditQueue("audit");
    // Declared before the log so that the callback can capture it, and filled after the sink
    // exists, because the manager needs the sink's function.
    std::unique_ptr<KeyRotationManager> shared;
    auto log = std::make_shared<RecordingAuditLog>([&] {
        (void)shared->isActiveKeyUnavailable();
        (void)shared->getEncryptionKey("key-from-audit");
        (void)front->dataItemExists("encryption_key_current_id", KeychainImplementation::fileBased);
    });
    MasterKeyAuditSink sink(auditQueue, log);
    shared = std::make_unique<KeyRotationManager>(*front, false, [this] { return clock.wallNow(); }, sink.function());

    // Runs in a task of its own so that the test can give up waiting after a set time instead of
    // hanging in join.
    auto work = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                // The id differs for each thread and round, so no lookup is answered from an id
                // remembered earlier.
                for (int round = 0; round < 20; ++round) {
                    (void)shared->getEncryptionKey("key-" + std::to_string(i) + "-" + std::to_string(round));
                    // A login outcome gives one event per call, so 4 threads with 20 rounds each
                    // add 80, and with the conflict the log must hold 81.
                    shared->record(KeyStoreOutcome::loginKeychain(std::nullopt, "test"), "encryption_key_x");
                    shared->noteLockBoundary();
                    shared->noteUnlockBoundary();
                }
            });
        }
        for (auto& thread : threads) thread.join();
    });
    ASSERT_EQ(work.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlock";
    // An empty task at the end of the serial queue returns after the deliveries ahead of it, so
    // the count below is final.
    auditQueue.sync([] {});
    std::lock_guard guard(log->mutex);
    EXPECT_EQ(log->events.size(), 1u + 4 * 20); // the conflict found by the first load, then the records
}

} // namespace
} // namespace velmora::testing
