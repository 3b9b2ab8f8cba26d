/*
 * Keeps a map from clip id to version, time and an honoured flag, and stores it as one JSON
 * document. The constructor loads and prunes the map; later calls work on the map under the lock
 * and write it back whole. Expiry has no timer: construction, recording and both queries prune as
 * they run, so a query may write too. Decoding works entry by entry, so one bad entry does not
 * cost the others.
 */
#include "app/sync/SyncUserDeletionLedger.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>

namespace velmora {

namespace {

Json userDeletionEntryJson(const SyncUserDeletionLedger::Entry& entry) {
    Json object = Json::object();
    object["version"] = entry.version;
    object["deletedAt"] = JsonCoding::date(entry.deletedAt);
    // An entry without the flag gets no "honoured" key, and reading such an entry back leaves the
    // flag empty, so the round trip keeps the two equal.
    if (entry.honoured) object["honoured"] = *entry.honoured;
    return object;
}

// Throws DecodingError when the entry is not an object with an integral
// "version" and a numeric "deletedAt"; "honoured" is read when present.
SyncUserDeletionLedger::Entry userDeletionEntryFromJson(const Json& value, const std::string& path) {
    if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an object");
    const auto version = value.find("version");
    const auto deletedAt = value.find("deletedAt");
    if (version == value.end() || deletedAt == value.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, path, "Missing version or deletedAt");
    }
    SyncUserDeletionLedger::Entry entry;
    entry.version = JsonCoding::readInt64(*version, JsonCoding::childPath(path, "version"));
    entry.deletedAt = JsonCoding::readDate(*deletedAt, JsonCoding::childPath(path, "deletedAt"));
    // An explicit null counts as absent. A value that is present and not null has to read as a
    // boolean, or the whole entry is rejected.
    if (const auto honoured = value.find("honoured"); honoured != value.end() && !honoured->is_null()) {
        entry.honoured = JsonCoding::readBool(*honoured, JsonCoding::childPath(path, "honoured"));
    }
    return entry;
}

} // namespace

SyncUserDeletionLedger::UserDefaultsPersistence::UserDefaultsPersistence(UserDefaults& defaults, std::string key)
    : defaults_(defaults), key_(std::move(key)) {}

Bytes SyncUserDeletionLedger::UserDefaultsPersistence::encode(const Entries& entries) {
    Json document = Json::object();
    for (const auto& [id, entry] : entries) document[id] = userDeletionEntryJson(entry);
    const std::string text = JsonCoding::encode(document);
    return Bytes(text.begin(), text.end());
}

SyncUserDeletionLedger::UserDefaultsPersistence::Decoded SyncUserDeletionLedger::UserDefaultsPersistence::decode(
    const Bytes& bytes) {
    Decoded decoded;
    Json document;
    try {
        document = JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const DecodingError&) {
        decoded.damaged = true;
        return decoded;
    }
    if (!document.is_object()) {
        decoded.damaged = true;
        return decoded;
    }
    for (const auto& [id, value] : document.items()) {
        try {
            // The right side of an assignment is evaluated first, so an entry that throws leaves
            // no default entry under its id.
            decoded.entries[id] = userDeletionEntryFromJson(value, JsonCoding::childPath("", id));
        } catch (const DecodingError&) {
            decoded.damaged = true;
        }
    }
    return decoded;
}

SyncUserDeletionLedger::Entries SyncUserDeletionLedger::UserDefaultsPersistence::load() {
    const auto bytes = defaults_.dataForKey(key_);
    if (!bytes) return {};
    Decoded decoded = decode(*bytes);
    // The copy has to be taken before load returns: the ledger may save straight after loading,
    // which replaces the bytes under the main key with the entries that survived.
    if (decoded.damaged) setAside(*bytes);
    return std::move(decoded.entries);
}

void SyncUserDeletionLedger::UserDefaultsPersistence::save(const Entries& entries) {
    Bytes bytes;
    try {
        bytes = encode(entries);
    } catch (const std::exception&) {
        return; // nothing is written when the document cannot be encoded
    }
    // Reached only with a complete document; after a failed encode the earlier document stays
    // under the key.
    defaults_.set(key_, std::move(bytes));
}

void SyncUserDeletionLedger::UserDefaultsPersistence::clear() { defaults_.removeObject(key_); }

void SyncUserDeletionLedger::UserDefaultsPersistence::setAside(const Bytes& bytes) {
    const std::string setAsideKey = key_ + setAsideSuffix;
    if (defaults_.dataForKey(setAsideKey)) return; // the first damaged copy stays
    defaults_.set(setAsideKey, bytes);
}

SyncUserDeletionLedger::Entries SyncUserDeletionLedger::InMemoryPersistence::load() {
    MutexLock guard(lock_);
    return stored_;
}

void SyncUserDeletionLedger::InMemoryPersistence::save(const Entries& entries) {
    MutexLock guard(lock_);
    stored_ = entries;
}

SyncUserDeletionLedger::SyncUserDeletionLedger(std::unique_ptr<Persistence> persistence, const Clock& clock)
    : persistence_(std::move(persistence)), clock_(clock) {
    MutexLock guard(lock_);
    entries_ = persistence_->load();
    if (pruneExpiredLocked()) persistence_->save(entries_);
}

void SyncUserDeletionLedger::record(const std::string& id, std::int64_t version) { record({{id, version}}, false); }

void SyncUserDeletionLedger::record(const std::map<std::string, std::int64_t>& versions, bool honoured) {
    MutexLock guard(lock_);
    // Read once, so that all ids of one call carry the same time and expire together.
    const Date deletedAt = now();
    for (const auto& [id, version] : versions) {
        Entry entry{.version = version, .deletedAt = deletedAt, .honoured = std::nullopt};
        if (const auto existing = entries_.find(id); existing != entries_.end()) {
            // The higher version wins: with 7 held, recording 5 keeps 7 and recording 9 gives 9.
            // The time is renewed in either case, which restarts the retention period.
            entry.version = std::max(version, existing->second.version);
            if (existing->second.honoured == true) entry.honoured = true;
        }
        if (honoured) entry.honoured = true;
        entries_[id] = entry;
    }
    // The result is not needed, since the save below happens anyway and covers whatever was
    // pruned.
    pruneExpiredLocked();
    persistence_->save(entries_);
}

void SyncUserDeletionLedger::forget(const std::string& id) {
    MutexLock guard(lock_);
    if (entries_.erase(id) == 0) return;
    // Removing the last entry takes the clear path, so the key itself is removed from the defaults
    // and no empty object is stored.
    if (entries_.empty()) {
        persistence_->clear();
    } else {
        persistence_->save(entries_);
    }
}

std::map<std::string, std::int64_t> SyncUserDeletionLedger::versions() {
    MutexLock guard(lock_);
    if (pruneExpiredLocked()) persistence_->save(entries_);
    std::map<std::string, std::int64_t> result;
    for (const auto& [id, entry] : entries_) result.emplace(id, entry.version);
    return result;
}

std::set<std::string> SyncUserDeletionLedger::honouredIDs() {
    MutexLock guard(lock_);
    if (pruneExpiredLocked()) persistence_->save(entries_);
    std::set<std::string> result;
    for (const auto& [id, entry] : entries_) {
        if (entry.honoured == true) result.insert(id);
    }
    return result;
}

Date SyncUserDeletionLedger::now() const { return Date::fromTimePoint(clock_.wallNow()); }

bool SyncUserDeletionLedger::pruneExpiredLocked() {
    // The cutoff is the earliest time that is still kept, as the comparison below is strict. At a
    // present time of 40,000,000 seconds it is 601,600: an entry from 601,600 stays and one from
    // 601,599 goes. The time comes from the wall clock, so setting the computer's clock back
    // delays expiry.
    const double cutoff = now().timeIntervalSinceReferenceDate() - retentionSeconds;
    return std::erase_if(entries_, [cutoff](const auto& item) {
               return item.second.deletedAt.timeIntervalSinceReferenceDate() < cutoff;
           }) > 0;
}

} // namespace velmora
