/*
 * Keeps each computer's pairing record and the list of paired computers in step, both held as
 * bytes in one backend. Public methods take lock_ and then work through the Locked helpers, which
 * expect it to be held already. Saving writes the record before the list, and forgetting removes
 * the record before the list entry, so a failure halfway leaves a state that can be detected or
 * undone. Reading a record turns undecodable or unusable data into "no record", while an
 * undecodable list is an error.
 */
#include "app/sync/peer/LocalSyncSecretStore.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace velmora {

LocalSyncSecretStoreError::LocalSyncSecretStoreError(Case errorCase, std::size_t length, const char* what)
    : std::runtime_error(what), case_(errorCase), length_(length) {}

LocalSyncSecretStoreError LocalSyncSecretStoreError::invalidSecretLength(std::size_t length) {
    return LocalSyncSecretStoreError(Case::invalidSecretLength, length, "invalidSecretLength");
}

LocalSyncSecretStoreError LocalSyncSecretStoreError::corruptPeerIndex() {
    return LocalSyncSecretStoreError(Case::corruptPeerIndex, 0, "corruptPeerIndex");
}

LocalSyncSecretStore::LocalSyncSecretStore(std::shared_ptr<LocalSyncSecretBackend> backend, const Clock& clock)
    : backend_(std::move(backend)), clock_(clock) {
    // Checked once here, so the other methods use backend_ without a null test.
    if (!backend_) throw std::invalid_argument("LocalSyncSecretStore needs a backend");
}

void LocalSyncSecretStore::save(const Bytes& secret, const std::string& peerID) {
    PairedPeerRecord record;
    record.frameKey = secret;
    record.pairedAt = Date::fromTimePoint(clock_.wallNow());
    // No lock is taken here: the overload called takes it itself, after checking the key's length.
    save(record, peerID);
}

void LocalSyncSecretStore::save(const PairedPeerRecord& record, const std::string& peerID) {
    if (record.frameKey.size() != PairedPeerRecord::frameKeyLength) {
        throw LocalSyncSecretStoreError::invalidSecretLength(record.frameKey.size());
    }
    MutexLock lock(lock_);
    backend_->store(record.encoded(), recordKey(peerID));
    std::vector<std::string> peers = loadPeersLocked();
    // Pairing again replaces the record above but leaves the list alone, so the peer keeps its
    // place. With a list of a, b, saving a changes nothing here, while saving c gives a, b, c.
    if (std::find(peers.begin(), peers.end(), peerID) != peers.end()) return;
    peers.push_back(peerID);
    try {
        savePeersLocked(peers);
    } catch (...) {
        // A record the index does not list would never be offered for repair
        // nor forgotten with the peer: take it back.
        try {
            backend_->remove(recordKey(peerID));
        } catch (...) {
            // The index failure below is the one the caller hears of.
            Logger("LocalSyncSecretStore")
                .error("Taking back a pairing record the index could not list failed ({}); the record stays unlisted",
                       {pub(currentExceptionTypeName())});
        }
        // Rethrows the list's write error: the inner handler has already finished, so a failed
        // removal does not replace it.
        throw;
    }
}

std::optional<Bytes> LocalSyncSecretStore::secret(const std::string& peerID) {
    MutexLock lock(lock_);
    auto found = recordLocked(peerID);
    if (!found) return std::nullopt;
    return std::move(found->frameKey);
}

std::optional<PairedPeerRecord> LocalSyncSecretStore::record(const std::string& peerID) {
    MutexLock lock(lock_);
    return recordLocked(peerID);
}

void LocalSyncSecretStore::forget(const std::string& peerID) {
    MutexLock lock(lock_);
    // The record goes first. If this throws, the peer is still listed and can be forgotten again;
    // if the list fails afterwards, the peer stays listed without a record and
    // peersNeedingRepair() reports it.
    backend_->remove(recordKey(peerID));
    std::vector<std::string> peers = loadPeersLocked();
    std::erase(peers, peerID);
    savePeersLocked(peers);
}

std::vector<std::string> LocalSyncSecretStore::pairedPeers() {
    MutexLock lock(lock_);
    return loadPeersLocked();
}

bool LocalSyncSecretStore::hasPairedPeers() {
    MutexLock lock(lock_);
    try {
        return !loadPeersLocked().empty();
    } catch (...) {
        // Any failure to read the index means nobody to sync with.
        Logger("LocalSyncSecretStore").error("Reading the paired peers' index failed ({}); no peer is paired for now",
                                             {pub(currentExceptionTypeName())});
        return false;
    }
}

std::vector<std::string> LocalSyncSecretStore::peersNeedingRepair() {
    MutexLock lock(lock_);
    std::vector<std::string> needingRepair;
    // The list is read outside the try below, so a corrupt list reaches the caller instead of
    // passing for "nobody needs repair".
    for (const std::string& peerID : loadPeersLocked()) {
        bool usable = false;
        try {
            usable = recordLocked(peerID).has_value();
        } catch (...) {
            // A record the backend cannot give back is as good as missing.
            Logger("LocalSyncSecretStore").error("Reading a pairing record failed ({}); the peer needs repair",
                                                 {pub(currentExceptionTypeName())});
        }
        if (!usable) needingRepair.push_back(peerID);
    }
    return needingRepair;
}

std::optional<PairedPeerRecord> LocalSyncSecretStore::recordLocked(const std::string& peerID) {
    const std::optional<Bytes> stored = backend_->retrieve(recordKey(peerID));
    if (!stored) return std::nullopt;
    // Only decoding errors become "no record". Errors from retrieve() above pass through, which
    // lets callers tell a bad record from a backend that failed.
    try {
        PairedPeerRecord decoded = PairedPeerRecord::decode(*stored);
        if (!decoded.isUsable()) return std::nullopt;
        return decoded;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::vector<std::string> LocalSyncSecretStore::loadPeersLocked() {
    const std::optional<Bytes> stored = backend_->retrieve(peerIndexKey);
    // No stored list means nothing has been paired yet, which is an empty list and not corruption.
    if (!stored) return {};
    try {
        const Json index =
            JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
        return JsonCoding::readStringArray(index, "");
    } catch (const DecodingError&) {
        throw LocalSyncSecretStoreError::corruptPeerIndex();
    }
}

void LocalSyncSecretStore::savePeersLocked(const std::vector<std::string>& peers) {
    // The whole list is rewritten each time. Forgetting the last peer stores an empty list rather
    // than removing the key.
    const std::string text = JsonCoding::encode(Json(peers));
    backend_->store(Bytes(text.begin(), text.end()), peerIndexKey);
}

} // namespace velmora
