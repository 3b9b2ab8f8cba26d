#pragma once

#include "app/sync/peer/PairedPeerRecord.hpp"
#include "core/sync/LocalSyncSecretBackend.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Mutex.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

class Clock;

// Why the store refused. No case has a text for the user.
class LocalSyncSecretStoreError : public std::runtime_error {
public:
    enum class Case { invalidSecretLength, corruptPeerIndex };

    // A frame key of `length` bytes instead of 32.
    static LocalSyncSecretStoreError invalidSecretLength(std::size_t length);
    // The index of paired peers is not a JSON array of texts.
    static LocalSyncSecretStoreError corruptPeerIndex();

    Case errorCase() const { return case_; }
    // The length found, for invalidSecretLength; 0 otherwise.
    std::size_t length() const { return length_; }

    bool operator==(const LocalSyncSecretStoreError& other) const {
        return case_ == other.case_ && length_ == other.length_;
    }

private:
    LocalSyncSecretStoreError(Case errorCase, std::size_t length, const char* what);

    Case case_;
    std::size_t length_;
};

// The pairing records of nearby computers, one per peer name, and the index of
// the peers paired with, kept through a backend that holds opaque bytes under
// text keys:
//   "velmora.multipeer.secret." + peer name  the peer's PairedPeerRecord JSON
//   "velmora.multipeer.peers"                JSON array of peer names, in the
//                                            order they were first saved
// A peer name is appended to the key unchanged (dots and spaces included).
//
// Every operation holds the store's lock for its whole run, backend calls
// included, so one store's operations never interleave; two stores over the
// same backend do not coordinate (the last index write wins). Backend errors
// pass through unchanged; a stored record that does not read, or is not
// usable, counts as no record.
class LocalSyncSecretStore {
public:
    static constexpr const char* recordKeyPrefix = "velmora.multipeer.secret.";
    static constexpr const char* peerIndexKey = "velmora.multipeer.peers";

    // `clock` dates the records that save(secret) makes and must outlive the store.
    LocalSyncSecretStore(std::shared_ptr<LocalSyncSecretBackend> backend, const Clock& clock);
    LocalSyncSecretStore(const LocalSyncSecretStore&) = delete;
    LocalSyncSecretStore& operator=(const LocalSyncSecretStore&) = delete;

    static std::string recordKey(const std::string& peerID) { return recordKeyPrefix + peerID; }

    // Saves a record of the current schema and protocol, dated now.
    void save(const Bytes& secret, const std::string& peerID);
    // Stores the record, then adds the peer to the index when it is not there.
    // A key other than 32 bytes throws invalidSecretLength before anything is
    // written. When the index cannot be read the record stays stored and the
    // error is thrown; when it cannot be written the record is removed again
    // (a failure of that removal is ignored) and the write's error is thrown.
    void save(const PairedPeerRecord& record, const std::string& peerID);
    // The frame key of the peer's usable record.
    std::optional<Bytes> secret(const std::string& peerID);
    // The peer's record; absent when there is none or it does not read or is
    // not usable. Only a failure of the backend itself is thrown.
    std::optional<PairedPeerRecord> record(const std::string& peerID);
    // Removes the record, then every index entry of the peer; the index is
    // rewritten even when the peer was not in it. A failed removal leaves the
    // index untouched.
    void forget(const std::string& peerID);
    // The index as stored; throws corruptPeerIndex when it does not read.
    std::vector<std::string> pairedPeers();
    // False as well when the index cannot be read.
    bool hasPairedPeers();
    // The indexed peers, in index order and with any repeats, whose record is
    // missing, unreadable (a backend failure included) or unusable.
    std::vector<std::string> peersNeedingRepair();

private:
    std::optional<PairedPeerRecord> recordLocked(const std::string& peerID) REQUIRES(lock_);
    std::vector<std::string> loadPeersLocked() REQUIRES(lock_);
    void savePeersLocked(const std::vector<std::string>& peers) REQUIRES(lock_);

    const std::shared_ptr<LocalSyncSecretBackend> backend_;
    const Clock& clock_;
    // Serialises each change of the records and their index in the backend.
    Mutex lock_;
};

} // namespace velmora
