/*
 * Supplies the transport tests with a CloudKitSyncTransport whose surroundings are all in memory
 * or in a temporary folder. The harness keeps shared pointers to the gate, clock, drift list and
 * scopes that it hands to the transport, so a test can change or read them while the transport
 * runs. The free helpers build blobs with predictable contents and turn a thrown
 * SyncTransportError into a value to compare.
 */
#pragma once

#include "app/cloudkit/CloudKitSyncTransport.hpp"
#include "app/cloudkit/InMemoryCloudKitDatabase.hpp"
#include "app/cloudkit/UserDefaultsZoneReplicaStore.hpp"
#include "app/crypto/storage/ScratchPaths.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "support/TemporaryFolder.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// A container that answers a fixed account status.
class FixedStatusContainer final : public CloudKitContainerProtocol {
public:
    explicit FixedStatusContainer(CKAccountStatus status) : status_(status) {}
    Task<CKAccountStatus> accountStatus() override {
        ++calls;
        co_return status_;
    }
    // Lets a test prove that the account was not asked at all, as when the gate is closed.
    std::atomic<int> calls{0};

private:
    CKAccountStatus status_;
};

// Scratch scopes inside a test folder, remembered so a test can look at them.
struct RecordingScopes {
    std::filesystem::path root;
    std::vector<std::filesystem::path> made{};

    // Creates the directory before handing out the scope and notes its path. The path stays in the
    // list after the scope has ended, which is how a test can check that the directory was
    // removed.
    ScratchPaths::Scope make(const std::string& purpose) {
        // A fresh UUID in each name keeps scopes of one purpose apart: "cloudkit-asset" gives
        // "cloudkit-asset-<UUID>".
        auto directory = root / (purpose + "-" + Uuid::random().uuidString());
        Files::ensurePrivateDirectory(directory);
        made.push_back(directory);
        return ScratchPaths::Scope{directory, purpose};
    }
};

// A transport over an in-memory database, with its replica in in-memory
// defaults, a settable clock and an open (or closed) administrator gate.
struct TransportHarness {
    // Declared first so that it is destroyed last, since the database's assets and the scratch
    // scopes lie inside it.
    TemporaryFolder folder{};
    std::shared_ptr<InMemoryCloudKitDatabase> database =
        std::make_shared<InMemoryCloudKitDatabase>(folder / "cloud-assets");
    std::shared_ptr<FixedStatusContainer> container =
        std::make_shared<FixedStatusContainer>(CKAccountStatus::available);
    // Must stay above the replica store, which is built from it.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<UserDefaultsZoneReplicaStore> replicas =
        std::make_shared<UserDefaultsZoneReplicaStore>(*defaults, UserDefaultsZoneReplicaStore::defaultKeyPrefix);
    std::shared_ptr<bool> allowed = std::make_shared<bool>(true);
    std::shared_ptr<Date> now = std::make_shared<Date>(800000000.0);
    std::shared_ptr<std::vector<CloudKitReplicaDrift>> drifts = std::make_shared<std::vector<CloudKitReplicaDrift>>();
    std::shared_ptr<RecordingScopes> scopes = std::make_shared<RecordingScopes>(RecordingScopes{folder / "scratch"});
    // Must stay the last field: its initializer reads the fields above, and members are set up in
    // order of declaration.
    std::unique_ptr<CloudKitSyncTransport> transport = makeTransport();

    std::unique_ptr<CloudKitSyncTransport> makeTransport(
        std::shared_ptr<CloudKitContainerProtocol> withContainer = nullptr) {
        // The lambdas capture these shared pointers and not the harness, so a later write to
        // *allowed or *now reaches a transport already built. A second call gives another
        // transport over the same database and replica.
        auto gate = allowed;
        auto clock = now;
        auto seen = drifts;
        auto scopeMaker = scopes;
        return std::make_unique<CloudKitSyncTransport>(
            database, withContainer ? withContainer : container, CloudKitSyncTransport::defaultZoneName,
            CloudKitSyncTransport::defaultRecordType, replicas, [gate]() -> Task<bool> { co_return *gate; },
            [clock] { return *clock; }, [seen](CloudKitReplicaDrift drift) { seen->push_back(drift); },
            [scopeMaker](const std::string& purpose) { return scopeMaker->make(purpose); });
    }

    CKRecordID id(const std::string& name) const {
        return CKRecordID{name, CKRecordZoneID{CloudKitSyncTransport::defaultZoneName}};
    }

    // A record as another computer would have saved it.
    CKRecord remoteRecord(const std::string& name, double modified, std::int64_t version, std::string device,
                          Bytes ciphertext = Bytes{1, 2, 3}) const {
        CKRecord record(CloudKitSyncTransport::defaultRecordType, id(name));
        record.set("mod", Date(modified));
        record.set("ver", version);
        record.set("dev", std::move(device));
        // The body always goes inline here, whatever its size.
        record.set("ct", std::move(ciphertext));
        return record;
    }
};

inline SyncBlob makeBlob(const std::string& id, std::size_t size, std::int64_t version = 1) {
    SyncBlob blob;
    blob.id = id;
    // Bodies of equal size are equal, so only the length tells two blobs apart.
    blob.ciphertext = Bytes(size, static_cast<std::uint8_t>(0x5a));
    // The date follows the version: version 7 gives 700000007, so a higher version is also a later
    // one.
    blob.modifiedAt = Date(700000000.0 + static_cast<double>(version));
    blob.version = version;
    blob.deviceID = "DEVICE-A";
    return blob;
}

// The SyncTransportError a task threw, or nothing when it did not throw one.
template <typename T>
std::optional<SyncTransportError> transportErrorOf(Task<T> task) {
    try {
        // The task's result is dropped. An exception of another type is not caught and fails the
        // calling test.
        syncWait(std::move(task));
    } catch (const SyncTransportError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace velmora::testing
