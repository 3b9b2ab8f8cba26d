/*
 * Keeps for each account the start time of its last completed pass and the copies held back, in
 * memory and through a persistence. SyncPassClockStore loads both maps once when it is built,
 * answers from memory under its mutex and saves the whole map after a change. AccountSyncPassClock
 * stands in front of it, asks for the current owner at each call and goes to the store only when
 * there is one.
 */
#include "app/sync/SyncPassClockStore.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

const Logger& passClockLogger() {
    // Built on first use, which C++ makes thread-safe for a static inside a function.
    static const Logger logger("SyncPassClock");
    return logger;
}

Bytes passClockData(const Json& json) {
    const std::string text = JsonCoding::encode(json);
    return Bytes(text.begin(), text.end());
}

Json datesJson(const SyncPassClock::Holds& dates) {
    // Starts as an object so that an empty map is not written as null, which readDates would
    // refuse.
    Json json = Json::object();
    for (const auto& [key, date] : dates) json[key] = JsonCoding::date(date);
    return json;
}

SyncPassClock::Holds readDates(const Json& json, const std::string& path) {
    if (!json.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, path, "not an object");
    SyncPassClock::Holds dates;
    // The path grows by the key, so a bad date under key a within path p is reported at p.a.
    for (const auto& [key, value] : json.items()) dates.emplace(key, JsonCoding::readDate(value, path + "." + key));
    return dates;
}

std::optional<Json> parsedData(const std::optional<Bytes>& data) {
    // Absent data is none and not an error, which lets the loaders tell an empty store from
    // damaged bytes.
    if (!data) return std::nullopt;
    return JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

} // namespace

SyncPassClockStore::Stamps SyncPassClockStore::UserDefaultsPersistence::load() {
    try {
        const auto json = parsedData(defaults_.dataForKey(stampsKey));
        return json ? readDates(*json, stampsKey) : Stamps{};
    } catch (const std::exception&) {
        // Unreadable stamps count as no completed pass for any account. The stored bytes stay
        // until the next save replaces them.
        return {};
    }
}

void SyncPassClockStore::UserDefaultsPersistence::save(const Stamps& stamps) {
    defaults_.set(stampsKey, passClockData(datesJson(stamps)));
}

std::optional<SyncPassClockStore::Held> SyncPassClockStore::UserDefaultsPersistence::loadHeld() {
    // Read outside the try so that the handler can still copy the raw bytes.
    const std::optional<Bytes> data = defaults_.dataForKey(heldKey);
    try {
        const auto json = parsedData(data);
        if (!json) return Held{};
        if (!json->is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, heldKey, "not an object");
        Held held;
        for (const auto& [owner, copies] : json->items()) held.emplace(owner, readDates(copies, owner));
        return held;
    } catch (const std::exception&) {
        const std::string setAsideKey = std::string(heldKey) + setAsideSuffix;
        // Data is present here, since without it the try block returns early. The copy is made
        // before the key is removed, and only when none is set aside yet, so the first unreadable
        // state survives a second one.
        if (!defaults_.dataForKey(setAsideKey)) defaults_.set(setAsideKey, *data);
        defaults_.removeObject(heldKey);
        passClockLogger().error("The held-back copies could not be read; set aside and started afresh");
        return Held{};
    }
}

void SyncPassClockStore::UserDefaultsPersistence::saveHeld(const Held& held) {
    Json json = Json::object();
    for (const auto& [owner, copies] : held) json[owner] = datesJson(copies);
    defaults_.set(heldKey, passClockData(json));
}

SyncPassClockStore::Stamps SyncPassClockStore::InMemoryPersistence::load() {
    MutexLock lock(mutex_);
    return stored_;
}

void SyncPassClockStore::InMemoryPersistence::save(const Stamps& stamps) {
    MutexLock lock(mutex_);
    stored_ = stamps;
}

std::optional<SyncPassClockStore::Held> SyncPassClockStore::InMemoryPersistence::loadHeld() {
    MutexLock lock(mutex_);
    return storedHeld_;
}

void SyncPassClockStore::InMemoryPersistence::saveHeld(const Held& held) {
    MutexLock lock(mutex_);
    storedHeld_ = held;
}

// Both loads go through persistence_, so it must not be null and has to be initialised before the
// two maps.
SyncPassClockStore::SyncPassClockStore(std::unique_ptr<Persistence> persistence)
    : persistence_(std::move(persistence)), stamps_(persistence_->load()), held_(persistence_->loadHeld()) {}

// The key is the SHA-256 of the owner as 64 lower-case hex characters, so the stored maps do not
// show the name itself. Another derivation would no longer find entries already stored.
std::string SyncPassClockStore::ownerKey(const std::string& owner) {
    const auto digest = Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(owner.data()), owner.size()));
    return lowerHex(digest);
}

std::optional<Date> SyncPassClockStore::lastCompletedPass(const std::string& account) {
    MutexLock lock(mutex_);
    const auto found = stamps_.find(ownerKey(account));
    if (found == stamps_.end()) return std::nullopt;
    return found->second;
}

// Replaces the stamp without comparing, so an earlier date recorded last wins. Saving under the
// lock keeps saves in the order of the changes.
void SyncPassClockStore::record(const std::string& account, Date startedAt) {
    MutexLock lock(mutex_);
    stamps_.insert_or_assign(ownerKey(account), startedAt);
    persistence_->save(stamps_);
}

// None means the persistence gave no map at all; an empty result means the map is known and this
// account holds nothing back.
std::optional<SyncPassClock::Holds> SyncPassClockStore::heldBackCopies(const std::string& account) {
    MutexLock lock(mutex_);
    if (!held_) return std::nullopt;
    const auto found = held_->find(ownerKey(account));
    if (found == held_->end()) return SyncPassClock::Holds{};
    return found->second;
}

void SyncPassClockStore::recordHeldBackCopies(const SyncPassClock::Holds& copies, const std::string& account) {
    MutexLock lock(mutex_);
    // With no map loaded, a save would write this account's copies as the whole map.
    if (!held_) return;
    const std::string key = ownerKey(account);
    const auto found = held_->find(key);
    const SyncPassClock::Holds current = found == held_->end() ? SyncPassClock::Holds{} : found->second;
    // Equal copies cost no write. If one copy is held and none are given, the entry is erased and
    // saved; given none again, both sides are empty and the call ends here.
    if (current == copies) return;
    if (copies.empty()) {
        held_->erase(key);
    } else {
        held_->insert_or_assign(key, copies);
    }
    persistence_->saveHeld(*held_);
}

AccountSyncPassClock::AccountSyncPassClock(std::function<Task<std::optional<std::string>>()> owner,
                                           std::shared_ptr<SyncPassClockStore> store)
    : owner_(std::move(owner)), store_(std::move(store)) {}

Task<std::optional<Date>> AccountSyncPassClock::lastCompletedPassAt() {
    auto asking = owner_();
    const std::optional<std::string> owner = co_await std::move(asking);
    if (!owner) co_return std::nullopt;
    co_return store_->lastCompletedPass(*owner);
}

// The owner is asked for when the pass is recorded, not when it started. With no owner the time is
// dropped.
Task<void> AccountSyncPassClock::recordCompletedPass(Date startedAt) {
    auto asking = owner_();
    const std::optional<std::string> owner = co_await std::move(asking);
    if (owner) store_->record(*owner, startedAt);
}

Task<std::optional<SyncPassClock::Holds>> AccountSyncPassClock::heldBackCopies() {
    auto asking = owner_();
    const std::optional<std::string> owner = co_await std::move(asking);
    // Without an owner the answer is an empty map, not the none with which the store says that its
    // map is missing.
    if (!owner) co_return Holds{};
    co_return store_->heldBackCopies(*owner);
}

Task<void> AccountSyncPassClock::recordHeldBackCopies(Holds holds) {
    auto asking = owner_();
    const std::optional<std::string> owner = co_await std::move(asking);
    if (owner) store_->recordHeldBackCopies(holds, *owner);
}

} // namespace velmora
