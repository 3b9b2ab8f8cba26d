#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class EncryptionManager;
class NotificationCenter;
class UserDefaults;

// The user's category data in one sealed file, "category-store.json" in the
// data folder: the category names kept, the names declined, the category rules
// and whether rules were ever configured. Every reader and writer of category
// data goes through a store.
//
// The file is an EncryptedData envelope (its JSON form) sealed under the
// master key with `sealedLabel` as associated data. The store never
// overwrites a file it could not understand: such a file is moved aside to
// "category-store.unreadable-<seconds>.json" first (the store then starts
// empty), or, when it cannot be moved, left in place with every write refused.
// A file from a newer format is never moved or written.
//
// While the vault is locked ("ai.velmora.vaultDidLock" until
// "ai.velmora.vaultDidUnlock") nothing is read or written and reads give the
// empty record. No error leaves the store: reads give the empty record and
// writes return false.
//
// Any thread may call it. `ioLock()` serialises every file operation of one
// store; a short internal lock guards the state and the cached record and is
// never held across file work, sealing or a caller's closure. Lock order:
// ioLock, then the internal lock.
class CategoryStore {
public:
    static constexpr const char* fileName = "category-store.json";
    // The associated data of the sealed file. Fixed for good: a new format
    // takes a new version.
    static constexpr std::string_view sealedLabelText{"velmora.categories.store.v1"};
    static constexpr std::int64_t currentFormatVersion = 1;
    // Posted (no object) by the writers of category data after a change.
    static constexpr const char* categoriesDidChange = "aiCategoriesDidChange";
    static constexpr const char* vaultDidLock = "ai.velmora.vaultDidLock";
    static constexpr const char* vaultDidUnlock = "ai.velmora.vaultDidUnlock";
    // Files larger than this are not read (they cannot be a category store).
    static constexpr std::uint64_t maximumFileSize = 16ull << 20;
    // Set-aside copies of one second are numbered up to this; past it the file stays in place.
    static constexpr int maximumSetAsideNumber = 1000;

    struct Record {
        std::int64_t formatVersion = currentFormatVersion;
        std::vector<std::string> categories{};
        std::vector<std::string> declinedNames{};
        std::vector<CategoryRule> rules{};
        bool rulesConfigured = false;

        bool operator==(const Record&) const = default;

        // The five keys in this order.
        Json toJson() const;
        // All five keys are required; unknown keys are ignored. Throws DecodingError.
        static Record fromJson(const Json& value);
    };

    enum class State { notLoaded, awaitingKey, locked, loaded, setAside, leftUnread, unsupportedFuture };

    class Failure : public std::runtime_error {
    public:
        enum class Code { notSealed, notCategoryStore, unsupportedVersion, unsupportedFutureVersion };
        explicit Failure(Code code);
        Code code() const { return code_; }

    private:
        Code code_;
    };

    enum class MigrationOutcome { migrated, nothingToMigrate, notMigrated };

    using Seal = std::function<EncryptedData(const Bytes& plaintext, const std::optional<Bytes>& associatedData)>;
    using Open = std::function<Bytes(const EncryptedData&)>;
    // Whether the file at the path reached permanent storage.
    using Flush = std::function<bool(const std::filesystem::path&)>;

    struct Environment {
        std::filesystem::path fileURL{};
        Seal seal{};
        Open open{};
        // Whether the master key is unavailable right now.
        std::function<bool()> isKeyUnavailable{};
        // Where the vault notifications are observed; none observes nothing.
        NotificationCenter* notificationCenter = nullptr;
        // In testing mode, leave an unreadable file where it is instead of setting it aside.
        bool leavesUnreadableFileInTestingMode = false;
        bool isTestingMode = false;
        // Names the set-aside copies; the system clock when none.
        const Clock* clock = nullptr;
    };

    explicit CategoryStore(Environment environment);
    // Seals with `encryption` under the active master key.
    CategoryStore(std::filesystem::path fileURL, const EncryptionManager& encryption,
                  std::function<bool()> isKeyUnavailable, NotificationCenter* notificationCenter,
                  bool leavesUnreadableFileInTestingMode, bool isTestingMode, const Clock* clock = nullptr);
    ~CategoryStore();
    CategoryStore(const CategoryStore&) = delete;
    CategoryStore& operator=(const CategoryStore&) = delete;

    const std::filesystem::path& fileURL() const { return environment_.fileURL; }
    State state() const;
    Mutex& ioLock() { return ioLock_; }
    // Where this store observes the vault notifications (a private center in
    // testing mode); none when it observes nothing.
    NotificationCenter* notificationCenter() const { return environment_.notificationCenter; }

    // The record in memory, loading the file first when needed; the empty
    // record while nothing can be read. Never fails.
    Record record();

    // Applies `change` to the record and writes the file; true when written.
    bool mutate(const std::function<void(Record&)>& change);
    // The same, but `change` says whether to commit; false writes nothing.
    bool tryMutate(const std::function<bool(Record&)>& change);
    // tryMutate for callers that already hold ioLock().
    bool tryMutateUnderIOLock(const std::function<bool(Record&)>& change);
    // Stores the rules and marks rules as configured.
    bool setRules(std::vector<CategoryRule> rules);
    bool setCategories(std::vector<std::string> categories);

    // After the key may have come back: awaitingKey and locked become notLoaded.
    void resetForKeyRetry();
    void handleVaultDidLock();
    void handleVaultDidUnlock();

    static const Bytes& sealedLabel();
    // The file's bytes for a record; errors of `seal` pass through.
    static Bytes encode(const Record& record, const Seal& seal);
    // The record in a file's bytes. Throws Failure, the errors of `open`
    // unchanged, and DecodingError for a damaged plaintext.
    static Record decode(const Bytes& data, const Open& open);

    // --- Legacy migration and erasure ------------------------------------------------
    // The user-defaults keys that held category data before the sealed file.
    static constexpr const char* legacyCategoriesKey = "aiUserCategories";
    static constexpr const char* legacyDeclinedNamesKey = "aiCategoryDeclinedNames";
    static constexpr const char* legacyRulesKey = "Velmora.categoryRules";
    static constexpr const char* legacyPendingProposalKey = "aiCategoryPendingProposal";

    // Moves the legacy keys' data into the sealed file. The keys are removed
    // only after the file was written (or already there), flushed with
    // `flush`, read back and found equal to what was meant; otherwise they
    // stay for the next attempt. `afterSealBeforeDelete` runs between the
    // write and the verification read.
    MigrationOutcome migrateFromDefaults(UserDefaults& defaults, bool isTestingMode, const Flush& flush,
                                         const std::function<void()>& afterSealBeforeDelete = {});
    static bool hasLegacyKeys(const UserDefaults& defaults);
    static Record readLegacyRecord(const UserDefaults& defaults);
    // Seals and writes `record` and flushes the file; the cached record is untouched.
    bool writeAndFlushRecordLocked(const Record& record, const Flush& flush);

    // Empties the rule list and clears rulesConfigured; a store that never
    // held anything and has no file stays without one.
    bool removeAllRules();
    // Removes the file and its set-aside copies (and the legacy keys from
    // `defaults` when given). False when anything stayed; the store then
    // refuses writes for the rest of the run.
    bool eraseAllFiles(UserDefaults* clearingDefaults);
    bool removeStoreAndSetAsideFilesLocked();
    static bool removeFileIgnoringMissing(const std::filesystem::path& url);
    // In testing mode: a file already there is neither read nor written for
    // the rest of the run.
    void leaveToTheBuildThatWroteIt();

private:
    struct Storage {
        State state = State::notLoaded;
        std::optional<Record> cachedRecord{};
        std::uint64_t vaultLocksSeen = 0;
    };

    void observeVault();
    void loadIfNeededUnderIOLock();
    bool setAsideUnreadableFileLocked();
    void writeRecordFile(const Record& record);
    std::filesystem::path setAsidePrefixPath() const;
    void setState(State state, std::optional<Record> record);

    const Logger logger_{"CategoryStore"};
    Environment environment_;
    mutable Mutex storageMutex_;
    Storage storage_ GUARDED_BY(storageMutex_);
    // Serialises the store's reads and writes of its file (guards no field of its own).
    Mutex ioLock_;
    ObservationToken lockObservation_;
    ObservationToken unlockObservation_;
};

std::string_view rawValue(CategoryStore::State state);

} // namespace velmora
