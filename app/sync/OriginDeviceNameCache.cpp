/*
 * Answers which device a clip came from, using a map of names that is read from persistence on
 * first use and written back when a device list changes it. Vault notifications move the status: a
 * lock empties the map, and an unlock lets the next use load again. Two locks share the work, one
 * for file operations and one for the fields. Where both are needed, the file lock is taken first;
 * taking them the other way round could deadlock.
 */
#include "app/sync/OriginDeviceNameCache.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"

namespace velmora {

OriginDeviceNameCache::OriginDeviceNameCache(std::unique_ptr<Persistence> persistence,
                                             NotificationCenter& notificationCenter, const Clock& clock)
    : persistence_(std::move(persistence)), clock_(clock) {
    lockObservation_ =
        notificationCenter.addObserver(vaultDidLock, [this](const Notification&) { handleVaultDidLock(); });
    unlockObservation_ =
        notificationCenter.addObserver(vaultDidUnlock, [this](const Notification&) { handleVaultDidUnlock(); });
}

OriginDeviceNameCache::CacheStatus OriginDeviceNameCache::status() const {
    MutexLock guard(stateLock_);
    return status_;
}

void OriginDeviceNameCache::ensureLoadedIfNeeded() {
    {
        // Checked without the file lock first, so that callers do not wait for another thread's
        // file work once the names are loaded. A status of awaitingKey passes through, so each
        // later use tries the load again.
        MutexLock guard(stateLock_);
        if (status_ == CacheStatus::locked || status_ == CacheStatus::loaded) return;
    }
    MutexLock io(ioLock_);
    std::uint64_t locksBefore = 0;
    {
        MutexLock guard(stateLock_);
        // Another thread may have finished the load while this one waited for the file lock.
        if (status_ == CacheStatus::locked || status_ == CacheStatus::loaded) return;
        // Read in the same guarded section as the status, so a vault lock arriving after it shows
        // as a difference, say 3 before the load and 4 after.
        locksBefore = vaultLocksSeen_;
    }
    const LoadResult result = persistence_->load();

    MutexLock guard(stateLock_);
    cachedNames_.clear();
    if (vaultLocksSeen_ != locksBefore || status_ == CacheStatus::locked) {
        status_ = CacheStatus::locked; // the vault locked while the file was read: drop what was read
        return;
    }
    switch (result.kind) {
    case LoadResult::Kind::empty:
        status_ = CacheStatus::loaded;
        break;
    case LoadResult::Kind::unavailable:
        status_ = CacheStatus::awaitingKey;
        break;
    case LoadResult::Kind::loaded:
        // Stored entries go through the same cleaning as new ones, and an entry whose key or name
        // does not survive it is skipped.
        for (const auto& [storedKey, storedName] : result.names) {
            const auto key = deviceKey(storedKey);
            const auto name = sanitizedDeviceName(storedName);
            if (key && name) cachedNames_[*key] = *name;
        }
        status_ = CacheStatus::loaded;
        break;
    }
}

std::optional<std::string> OriginDeviceNameCache::name(const std::string& originDeviceID) {
    const auto key = deviceKey(originDeviceID);
    if (!key) return std::nullopt;
    ensureLoadedIfNeeded();
    MutexLock guard(stateLock_);
    if (status_ != CacheStatus::loaded) return std::nullopt;
    const auto found = cachedNames_.find(*key);
    if (found == cachedNames_.end()) return std::nullopt;
    return found->second;
}

OriginDeviceResolution OriginDeviceNameCache::resolve(const std::optional<std::string>& originDeviceID,
                                                      const std::optional<std::string>& currentDeviceID,
                                                      bool accountSyncEnabled, bool isAuthored,
                                                      const std::vector<AccountDevice>& liveDevices) {
    if (!accountSyncEnabled || isAuthored) return OriginDeviceResolution::hidden();
    const auto origin = deviceKey(originDeviceID);
    if (!origin) return OriginDeviceResolution::hidden();
    // The origin is known to hold a value here, so a missing or invalid current id never matches
    // it.
    if (deviceKey(currentDeviceID) == origin) return OriginDeviceResolution::thisMac();
    for (const auto& device : liveDevices) {
        if (deviceKey(device.id) != origin) continue;
        if (auto liveName = sanitizedDeviceName(device.name))
            return OriginDeviceResolution::named(std::move(*liveName));
        break; // a live device without a usable name: the cached name, if any
    }
    // This lookup may read the file, so resolve must not be called with either lock held.
    return OriginDeviceResolution::named(name(*origin).value_or(anotherComputerName));
}

void OriginDeviceNameCache::update(const std::vector<AccountDevice>& devices) {
    ensureLoadedIfNeeded();
    {
        MutexLock guard(stateLock_);
        if (status_ != CacheStatus::loaded) return;
        bool changed = false;
        // Devices absent from the list keep their cached names. An invalid id or unusable name is
        // passed over and does not erase an earlier name.
        for (const auto& device : devices) {
            const auto key = deviceKey(device.id);
            if (!key) continue;
            auto sanitized = sanitizedDeviceName(device.name);
            if (!sanitized) continue;
            auto [slot, inserted] = cachedNames_.try_emplace(*key, *sanitized);
            // An entry that was just inserted already equals the new name, so the inserted flag is
            // what marks it as a change.
            if (!inserted && slot->second == *sanitized) continue;
            slot->second = std::move(*sanitized);
            changed = true;
        }
        if (!changed) return;
        // Keep the keys that sort last.
        while (cachedNames_.size() > maxEntries) cachedNames_.erase(cachedNames_.begin());
    }
    // Saved from the newest state, and only while the names are loaded: a save
    // that lost the race to a clear or a vault lock writes no stale names back.
    MutexLock io(ioLock_);
    Names snapshot;
    {
        MutexLock guard(stateLock_);
        if (status_ != CacheStatus::loaded) return;
        snapshot = cachedNames_;
    }
    persistence_->save(snapshot);
}

bool OriginDeviceNameCache::noteSyncPassShouldRefreshDevices(std::chrono::nanoseconds minInterval) {
    MutexLock guard(stateLock_);
    const auto now = clock_.uptime();
    // With an interval of 60 s and a refresh at 100 s, a call at 130 s gets false and one at 160 s
    // gets true. A refusal leaves the stamp alone, so frequent calls do not postpone the next
    // refresh.
    if (lastPassDeviceRefresh_ && now - *lastPassDeviceRefresh_ < minInterval) return false;
    lastPassDeviceRefresh_ = now;
    return true;
}

void OriginDeviceNameCache::clear() {
    // Held until the stored copy is cleared too, so no load can read the old names in between and
    // put them back.
    MutexLock io(ioLock_);
    {
        MutexLock guard(stateLock_);
        cachedNames_.clear();
        lastPassDeviceRefresh_.reset();
        // An empty map counts as loaded, so the next use does not read the file. A locked cache
        // stays locked.
        if (status_ != CacheStatus::locked) status_ = CacheStatus::loaded;
    }
    persistence_->clear();
}

void OriginDeviceNameCache::handleVaultDidLock() {
    // Takes the state lock alone, so hiding the names does not wait for a file read in progress.
    MutexLock guard(stateLock_);
    ++vaultLocksSeen_;
    status_ = CacheStatus::locked;
    cachedNames_.clear();
}

void OriginDeviceNameCache::handleVaultDidUnlock() {
    MutexLock guard(stateLock_);
    if (status_ == CacheStatus::awaitingKey || status_ == CacheStatus::locked) status_ = CacheStatus::unloaded;
}

} // namespace velmora
