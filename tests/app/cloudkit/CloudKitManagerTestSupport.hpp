/*
 * Builds a CloudKitManager that runs wholly in memory and on manual time. ManagerHarness owns the
 * executor, defaults, notifications, database and scopes, and make wires them into a manager's
 * environment; FakeItemServices stands in for the application's item storage but seals and opens
 * with real encryption. Tests change the harness's shared state, such as the policy flag or the
 * jitter draw, and the manager sees the change on its next call. Time moves only when a test or
 * run advances the executor or its clock.
 */
#pragma once

#include "CloudKitTestSupport.hpp"

#include "app/cloudkit/CloudKitManager.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/model/ClipboardData.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <map>
#include <stdexcept>

namespace velmora::testing {

// One master key, whatever key id an envelope names (as the app's provider
// falls back to the active key).
class SingleKeyProvider final : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key, "local-master"}; }
    // Ignores the id, so an envelope sealed elsewhere is still handed this key and fails when it
    // is opened, not when its key is looked up.
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key; }
    // Drawn anew for each provider, so two harnesses act as two computers that cannot open each
    // other's local envelopes.
    SymmetricKey key = SymmetricKey::random();
};

// The application's services over maps, sealing with a real EncryptionManager.
class FakeItemServices final : public CloudKitItemServices {
public:
    std::vector<VelmoraItem> items;
    std::map<std::string, EncryptedData> payloads;
    std::map<std::string, EncryptedData> cache;
    std::map<std::string, ClipboardMetadata> metadata;
    std::set<std::string> failingWrites;
    bool syncKeyFails = false;
    // Also random for each instance; a test with two computers must copy it from one to the other
    // before they can read each other's records.
    SymmetricKey syncKey = SymmetricKey::random();
    SingleKeyProvider keys;
    // Built from keys, which must therefore stay declared above it: members are initialised in the
    // order of declaration.
    EncryptionManager encryption{keys};
    // Counts only writes through writePayload that succeeded. Neither addLocal nor cachePayload
    // changes it, so a test can read it as the number of payloads the manager wrote.
    int writes = 0;

    std::vector<VelmoraItem> clipboardItems() override { return items; }
    // The identifier is taken by value because a coroutine's frame keeps its own copy, whereas a
    // reference could dangle once the task is suspended. An unknown id ends the task with an
    // exception, which is how tests make a clip unreadable.
    Task<EncryptedData> retrievePayload(std::string identifier) override {
        auto found = payloads.find(identifier);
        if (found == payloads.end()) throw std::runtime_error("no payload");
        co_return found->second;
    }
    Task<void> writePayload(EncryptedData envelope, std::string identifier) override {
        // Thrown before the counter and the map are touched, so a failed write leaves no trace in
        // either.
        if (failingWrites.contains(identifier)) throw std::runtime_error("disk full");
        ++writes;
        payloads[identifier] = std::move(envelope);
        co_return;
    }
    Task<void> cachePayload(EncryptedData envelope, std::string identifier) override {
        cache[identifier] = std::move(envelope);
        co_return;
    }
    EncryptedData seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key) override {
        return encryption.encrypt(plaintext, key);
    }
    Bytes open(const EncryptedData& envelope) override { return encryption.decrypt(envelope); }
    Bytes open(const EncryptedData& envelope, const SymmetricKey& key) override {
        return encryption.decrypt(envelope, key);
    }
    SymmetricKey cloudKitSyncKey() override {
        if (syncKeyFails) throw std::runtime_error("keychain locked");
        return syncKey;
    }
    std::optional<ClipboardMetadata> clipboardMetadata(const std::string& identifier) override {
        auto found = metadata.find(identifier);
        if (found == metadata.end()) return std::nullopt;
        return found->second;
    }
    void storeClipboardMetadata(const ClipboardMetadata& value, const std::string& identifier) override {
        // Replaces an existing entry and, unlike operator[], does not need ClipboardMetadata to
        // have a default constructor.
        metadata.insert_or_assign(identifier, value);
    }
    std::optional<std::string> validatedSyncedCategory(const std::string& name) override {
        return CategoryDiscoveryEngine::validatedSyncedCategory(name);
    }

    // A clip of this computer with its sealed payload and metadata.
    VelmoraItem addLocal(const std::string& id, const std::string& text, double timestamp) {
        ClipboardData data;
        data.text = text;
        data.contentTypes = {ClipboardContentType::text};
        const std::string json = data.encode();
        // Sealed under the master key, not the sync key, and put straight into the map. The span
        // only points into json, which has to live until encrypt returns.
        payloads[id] = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        metadata.insert_or_assign(id, ClipboardMetadata(id, "text", Date(timestamp), 10, "sum-" + id, 0, std::nullopt,
                                                        std::nullopt, std::nullopt, std::string("Work"), std::nullopt,
                                                        std::nullopt, std::nullopt));
        VelmoraItem item;
        item.id = id;
        item.timestamp = Date(timestamp);
        item.size = 10;
        item.checksum = "sum-" + id;
        item.contentTypes = {ClipboardContentType::text};
        items.push_back(item);
        // The caller gets a separate copy: changing it later does not change the entry in items.
        return item;
    }
};

// A manager on a manual executor over in-memory defaults; with `cloud`, over
// an in-memory database and an available account.
struct ManagerHarness {
    // Declared first because the database and the scopes below take their paths from it; it is
    // also destroyed last, after they are gone.
    TemporaryFolder folder{};
    ManualExecutor main{};
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter notifications{};
    std::shared_ptr<FakeItemServices> services = std::make_shared<FakeItemServices>();
    std::shared_ptr<InMemoryCloudKitDatabase> database = preparedDatabase(folder / "cloud-assets");
    // Shared with the gate that make installs, so flipping the value changes the answer for
    // managers that already exist.
    std::shared_ptr<bool> allowed = std::make_shared<bool>(true);
    std::shared_ptr<RecordingScopes> scopes = std::make_shared<RecordingScopes>(RecordingScopes{folder / "scratch"});
    std::uint64_t jitter = 1ull << 52; // half way

    // The item sync's zone and record type, as an earlier setup left them.
    static std::shared_ptr<InMemoryCloudKitDatabase> preparedDatabase(const std::filesystem::path& assets) {
        // Goes through the same call that creates zones elsewhere, waiting for it on the spot,
        // since no executor exists for this static helper to use.
        auto database = std::make_shared<InMemoryCloudKitDatabase>(assets);
        syncWait(database->modifyRecordZones({CKRecordZone(CloudKitManager::zoneName)}, {}));
        database->declareRecordType(CloudKitManager::recordType);
        return database;
    }

    // May be called repeatedly on one harness. The managers then share defaults and services, so a
    // second one sees what the first stored, like a new launch.
    std::unique_ptr<CloudKitManager> make(bool cloud) {
        CloudKitManager::Environment environment;
        // Defaults, executor, clock and notifications are handed over as plain pointers into the
        // harness, so a manager must be destroyed before it. Declaring the manager after the
        // harness in a test ensures that.
        environment.defaults = defaults.get();
        environment.main = &main;
        environment.clock = &main.clock();
        environment.notifications = &notifications;
        auto gate = allowed;
        environment.isCloudSyncAllowed = [gate] { return *gate; };
        environment.services = services;
        if (cloud) {
            environment.privateDatabase = database;
            environment.container = std::make_shared<FixedStatusContainer>(CKAccountStatus::available);
        }
        // Passed by address so that a test can change the draw between calls on the same manager.
        auto* draw = &jitter;
        environment.drawJitter = [draw] { return *draw; };
        auto scopeMaker = scopes;
        environment.makeScope = [scopeMaker](const std::string& purpose) { return scopeMaker->make(purpose); };
        return std::make_unique<CloudKitManager>(std::move(environment));
    }

    // Runs a task on the main executor to its end.
    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        // Work that is ready runs first without moving time. Only a task still waiting gets steps
        // of 500 ms, at most 100 of them, so 50 seconds of manual time is the limit for pauses
        // inside a task; the loop stops as soon as it is done.
        main.runUntilIdle();
        for (int i = 0; i < 100 && !handle.isDone(); ++i) main.advance(std::chrono::milliseconds(500));
        return handle.result();
    }

    Date now() { return Date::fromTimePoint(main.clock().wallNow()); }
};

} // namespace velmora::testing
