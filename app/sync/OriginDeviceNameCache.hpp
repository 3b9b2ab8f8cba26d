#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class EncryptionManager;
class KeyRotationManager;
class NotificationCenter;
class UserDefaults;

// Where the user interface says a clip was copied.
struct OriginDeviceResolution {
    enum class Kind { hidden, thisMac, named };
    Kind kind = Kind::hidden;
    // The device's name, or "another computer"; empty unless named.
    std::string name{};

    static OriginDeviceResolution hidden() { return {}; }
    static OriginDeviceResolution thisMac() { return {Kind::thisMac, {}}; }
    static OriginDeviceResolution named(std::string name) { return {Kind::named, std::move(name)}; }
    bool operator==(const OriginDeviceResolution&) const = default;
};

// The last known names of the account's devices, by device id, kept in memory
// and in a sealed file so that they survive restarts and offline use. Names are
// hidden (and the map emptied) while the account vault is locked; an unlock
// makes the next use read the file again. At most 256 names of at most 96
// UTF-8 bytes each.
//
// Any thread may call in. The state lock is never held across a persistence
// call; loads and clears are serialised by their own lock, and a lock of the
// vault that arrives during a load drops what the load read.
class OriginDeviceNameCache {
public:
    static constexpr const char* fileName = "origin-device-names.json";
    // An earlier copy of the names in the user defaults, removed on every file access.
    static constexpr const char* legacyDefaultsKey = "sync.originDeviceNamesCache";
    static constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";
    static constexpr const char* vaultDidUnlock = "ai.velmora.vaultDidUnlock";
    static constexpr std::size_t maxEntries = 256;
    static constexpr int maxNameBytes = 96;
    // What a clip from an unknown device of the account is said to come from.
    static constexpr const char* anotherComputerName = "another computer";

    enum class CacheStatus { unloaded, awaitingKey, locked, loaded };

    // Device key (a lower-case UUID) to display name.
    using Names = std::map<std::string, std::string>;

    struct LoadResult {
        enum class Kind { loaded, empty, unavailable };
        Kind kind = Kind::empty;
        Names names{};

        static LoadResult loadedWith(Names names) { return {Kind::loaded, std::move(names)}; }
        static LoadResult empty() { return {Kind::empty, {}}; }
        // The local key cannot be had now; try again later.
        static LoadResult unavailable() { return {Kind::unavailable, {}}; }
        bool operator==(const LoadResult&) const = default;
    };

    class Persistence {
    public:
        virtual ~Persistence() = default;
        virtual LoadResult load() = 0;
        // Replaces what is stored; a failure leaves the previous copy.
        virtual void save(const Names& names) = 0;
        virtual void clear() = 0;
    };

    class InMemoryPersistence final : public Persistence {
    public:
        LoadResult load() override;
        void save(const Names& names) override;
        void clear() override;

    private:
        Mutex lock_;
        std::optional<Names> stored_ GUARDED_BY(lock_);
    };

    // The names in "origin-device-names.json": a sealed envelope (version 2)
    // whose associated data is the file's label, around {"formatVersion": 1,
    // "names": {...}}. A file that is unreadable, foreign, tampered or of
    // another format loads as empty (the next save replaces it); a local key
    // that cannot be had loads as unavailable, and saves are skipped until it
    // is back. Every file operation runs under the persistence's own lock.
    class EncryptedFilePersistence final : public Persistence {
    public:
        // A file larger than this is not read.
        static constexpr std::uint64_t maxFileBytes = 1 << 20;

        struct Sealing {
            // Seals the plaintext under the local key with the associated data given.
            std::function<EncryptedData(std::span<const std::uint8_t> plaintext, const Bytes& associatedData)> seal;
            // Opens an envelope with the key its metadata names.
            std::function<Bytes(const EncryptedData&)> open;
            // Whether the local key is known to be unavailable now.
            std::function<bool()> isKeyUnavailable;
            // Removes the legacy copy of the names; may be empty (tests, testing mode).
            std::function<void()> scrubLegacyDefaults;
        };

        // Throws std::invalid_argument when seal, open or isKeyUnavailable is missing.
        EncryptedFilePersistence(std::filesystem::path fileURL, Sealing sealing);
        // Over the encryption manager and the local key's holder; the legacy
        // copy is removed from `legacyDefaults` unless it is null.
        EncryptedFilePersistence(std::filesystem::path fileURL, const EncryptionManager& encryption,
                                 KeyRotationManager& keys, UserDefaults* legacyDefaults);

        LoadResult load() override;
        void save(const Names& names) override;
        void clear() override;

        // The file's bytes for these names, as save writes them.
        static Bytes sealedRecord(const Names& names, const Sealing& sealing);
        static const Bytes& label();

    private:
        LoadResult loadLocked();
        void scrubLegacyDefaults() const;

        const std::filesystem::path fileURL_;
        const Sealing sealing_;
        // Serialises the reads and writes of the file.
        Mutex ioLock_;
    };

    // `clock` measures the interval between device-list refreshes; it and
    // `notificationCenter` must outlive the cache.
    OriginDeviceNameCache(std::unique_ptr<Persistence> persistence, NotificationCenter& notificationCenter,
                          const Clock& clock);
    OriginDeviceNameCache(const OriginDeviceNameCache&) = delete;
    OriginDeviceNameCache& operator=(const OriginDeviceNameCache&) = delete;

    // The cached name of the device with this origin id; none for an invalid
    // id, an unknown device, or while the names cannot be read.
    std::optional<std::string> name(const std::string& originDeviceID);

    // Where a clip came from: hidden while account sync is off, for a written
    // snippet or an invalid origin; this computer; the account's device of that
    // id (from the live list, else the cache); else "another computer".
    OriginDeviceResolution resolve(const std::optional<std::string>& originDeviceID,
                                   const std::optional<std::string>& currentDeviceID, bool accountSyncEnabled,
                                   bool isAuthored, const std::vector<AccountDevice>& liveDevices);

    // Merges the devices' names into the map and saves when something changed.
    void update(const std::vector<AccountDevice>& devices);

    // Whether the device list should be fetched now; a true answer starts a new interval.
    bool noteSyncPassShouldRefreshDevices(std::chrono::nanoseconds minInterval);

    // Forgets every name, in memory and on disk.
    void clear();

    void handleVaultDidLock();
    void handleVaultDidUnlock();

    CacheStatus status() const;

    // The name with controls, bidirectional and zero-width marks dropped, white
    // space collapsed to single inner spaces, capped at 96 UTF-8 bytes; none
    // when nothing is left.
    static std::optional<std::string> sanitizedDeviceName(const std::optional<std::string>& name);
    // The longest run of whole characters from the start within `maxBytes`
    // UTF-8 bytes, trimmed of spaces and tabs; none when nothing is left.
    static std::optional<std::string> cappedUTF8String(const std::string& text, int maxBytes);
    // The lower-case UUID an id names, after trimming; none when it names none.
    static std::optional<std::string> deviceKey(const std::optional<std::string>& id);

private:
    void ensureLoadedIfNeeded();

    const std::unique_ptr<Persistence> persistence_;
    const Clock& clock_;

    mutable Mutex stateLock_; // guards the fields below
    CacheStatus status_ GUARDED_BY(stateLock_) = CacheStatus::unloaded;
    Names cachedNames_ GUARDED_BY(stateLock_);
    std::uint64_t vaultLocksSeen_ GUARDED_BY(stateLock_) = 0;
    std::optional<std::chrono::nanoseconds> lastPassDeviceRefresh_ GUARDED_BY(stateLock_);

    // Serialises loads, clears and saves.
    Mutex ioLock_;

    ObservationToken lockObservation_;
    ObservationToken unlockObservation_;
};

} // namespace velmora
