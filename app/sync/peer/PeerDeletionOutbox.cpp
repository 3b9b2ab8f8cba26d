/*
 * Keeps the owed deletions in memory and writes the whole map through the persistence after a
 * change. The constructor loads the map once; from then on enqueue adds to it or raises versions,
 * acknowledge and retain remove from it, and the queries return copies. For each peer and item
 * only the highest version counts, both when merging and when deciding whether an acknowledgement
 * settles the debt.
 */
#include "app/sync/peer/PeerDeletionOutbox.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

#include <optional>

namespace velmora {

namespace {

std::optional<std::int64_t> outboxVersion(const nlohmann::json& value) {
    // The unsigned case must come first, because is_number_integer is also true for unsigned
    // values and reading a large one as signed would wrap. Anything above INT64_MAX, and any
    // floating-point number, gives none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The whole map, or none when any part of it is not the stored form.
std::optional<PeerDeletionOutbox::Pending> decodedOutbox(const Bytes& bytes) {
    const auto document = JSONReading::parseIfValid(std::span<const std::uint8_t>(bytes));
    if (!document || !document->is_object()) return std::nullopt;
    PeerDeletionOutbox::Pending pending;
    for (const auto& [peer, owed] : document->items()) {
        if (!owed.is_object()) return std::nullopt;
        // Creates the peer's entry even when its object is empty, so a loaded map can hold a peer
        // that is owed nothing.
        auto& entries = pending[peer];
        for (const auto& [id, value] : owed.items()) {
            const auto version = outboxVersion(value);
            if (!version) return std::nullopt;
            entries[id] = *version;
        }
    }
    return pending;
}

} // namespace

PeerDeletionOutbox::UserDefaultsPersistence::UserDefaultsPersistence(UserDefaults& defaults, std::string key)
    : defaults_(defaults), key_(std::move(key)) {}

PeerDeletionOutbox::Pending PeerDeletionOutbox::UserDefaultsPersistence::load() {
    const auto bytes = defaults_.dataForKey(key_);
    if (!bytes) return {};
    // One bad version discards the map for every peer, not just that entry, and the outbox then
    // starts empty.
    return decodedOutbox(*bytes).value_or(Pending{});
}

void PeerDeletionOutbox::UserDefaultsPersistence::save(const Pending& pending) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [peer, owed] : pending) {
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [id, version] : owed) entries[id] = version;
        document[peer] = std::move(entries);
    }
    std::string text;
    try {
        text = FoundationJSONWriter().write(document);
    } catch (const FoundationJSONWriter::EncodingError&) {
        // Names that are not UTF-8 cannot be written; the stored copy lags
        // until the next save that can.
        return;
    }
    // Reached only once the full text exists, so a failed encoding never leaves a partial value
    // behind.
    defaults_.set(key_, Bytes(text.begin(), text.end()));
}

PeerDeletionOutbox::Pending PeerDeletionOutbox::InMemoryPersistence::load() {
    MutexLock lock(lock_);
    return stored_;
}

void PeerDeletionOutbox::InMemoryPersistence::save(const Pending& pending) {
    MutexLock lock(lock_);
    stored_ = pending;
}

// pending_ is filled through persistence_, which works because persistence_ is declared first and
// so initialised first. The pointer must not be null.
PeerDeletionOutbox::PeerDeletionOutbox(std::unique_ptr<Persistence> persistence)
    : persistence_(std::move(persistence)), pending_(persistence_->load()) {}

void PeerDeletionOutbox::enqueue(const std::map<std::string, std::int64_t>& versions,
                                 const std::vector<std::string>& peers) {
    if (versions.empty() || peers.empty()) return;
    MutexLock lock(lock_);
    for (const std::string& peer : peers) {
        auto& owed = pending_[peer];
        for (const auto& [id, version] : versions) {
            const auto [entry, inserted] = owed.try_emplace(id, version);
            // An owed version never goes down: with 5 owed, enqueuing 3 keeps 5 and enqueuing 8
            // raises it to 8.
            if (!inserted) entry->second = std::max(entry->second, version);
        }
    }
    persistence_->save(pending_);
}

void PeerDeletionOutbox::acknowledge(const std::map<std::string, std::int64_t>& versions, const std::string& peer) {
    MutexLock lock(lock_);
    const auto found = pending_.find(peer);
    if (found == pending_.end()) return;
    auto& owed = found->second;
    const std::size_t before = owed.size();
    for (const auto& [id, version] : versions) {
        const auto entry = owed.find(id);
        // With version 5 owed, an acknowledgement of 4 leaves the entry, since the newer deletion
        // is still unconfirmed, while 5 or 7 removes it. Ids that are not owed are ignored.
        if (entry != owed.end() && version >= entry->second) owed.erase(entry);
    }
    // The loop can only erase, so an equal size means nothing changed and the save can be skipped.
    if (owed.size() == before) return;
    // `owed` refers into this entry and must not be used after the erase.
    if (owed.empty()) pending_.erase(found);
    persistence_->save(pending_);
}

void PeerDeletionOutbox::retain(const std::set<std::string>& peers) {
    MutexLock lock(lock_);
    const std::size_t dropped =
        std::erase_if(pending_, [&](const auto& entry) { return !peers.contains(entry.first); });
    if (dropped > 0) persistence_->save(pending_);
}

std::vector<std::string> PeerDeletionOutbox::peersOwed() {
    MutexLock lock(lock_);
    std::vector<std::string> peers;
    for (const auto& [peer, owed] : pending_) {
        // Skips peers whose map is empty, which a stored empty object can produce.
        if (!owed.empty()) peers.push_back(peer);
    }
    return peers;
}

std::map<std::string, std::int64_t> PeerDeletionOutbox::pending(const std::string& peer) {
    MutexLock lock(lock_);
    const auto found = pending_.find(peer);
    if (found == pending_.end()) return {};
    return found->second;
}

std::map<std::string, std::int64_t> PeerDeletionOutbox::owedVersions() {
    MutexLock lock(lock_);
    std::map<std::string, std::int64_t> owed;
    for (const auto& [peer, entries] : pending_) {
        for (const auto& [id, version] : entries) {
            // Merges over all peers: an item owed to one peer at 3 and to another at 5 is returned
            // once, at 5.
            const auto [entry, inserted] = owed.try_emplace(id, version);
            if (!inserted) entry->second = std::max(entry->second, version);
        }
    }
    return owed;
}

} // namespace velmora
