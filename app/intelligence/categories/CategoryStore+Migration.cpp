/*
 * Moves categories from the legacy defaults keys into the store file, and erases rules or the
 * whole store. The migration writes or keeps the file, flushes it, reads it back and only then
 * deletes the keys, so an early return leaves them for another attempt. The migration and the
 * erasing operations hold ioLock_ from start to end and take storageMutex_ inside it for the
 * cached record and state; keep that order. The helpers whose names end in Locked are called with
 * ioLock_ held.
 */
#include "app/crypto/EncryptionError.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cerrno>
#include <system_error>

namespace velmora {

namespace {

// Used both to detect and to remove legacy data. The pending proposal is not read into the record,
// but its key alone still starts a migration and is removed with the rest.
constexpr const char* migrationLegacyKeys[] = {
    CategoryStore::legacyCategoriesKey,
    CategoryStore::legacyDeclinedNamesKey,
    CategoryStore::legacyRulesKey,
    CategoryStore::legacyPendingProposalKey,
};

void removeMigrationLegacyKeys(UserDefaults& defaults) {
    for (const char* key : migrationLegacyKeys) defaults.removeObject(key);
}

} // namespace

bool CategoryStore::hasLegacyKeys(const UserDefaults& defaults) {
    for (const char* key : migrationLegacyKeys) {
        if (defaults.objectForKey(key)) return true;
    }
    return false;
}

CategoryStore::Record CategoryStore::readLegacyRecord(const UserDefaults& defaults) {
    Record record;
    record.categories = defaults.stringArrayForKey(legacyCategoriesKey).value_or(std::vector<std::string>{});
    record.declinedNames = defaults.stringArrayForKey(legacyDeclinedNamesKey).value_or(std::vector<std::string>{});
    // Records that the key exists, whatever it holds, so a user who emptied the rule list still
    // counts as having configured it.
    record.rulesConfigured = defaults.objectForKey(legacyRulesKey).has_value();
    if (const auto data = defaults.dataForKey(legacyRulesKey)) {
        try {
            const Json array =
                JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            // Collected apart from the record: if the third rule fails to decode, the first two
            // are not kept either.
            std::vector<CategoryRule> rules;
            const Json& elements = JsonCoding::readArray(array, "");
            for (std::size_t i = 0; i < elements.size(); ++i) {
                rules.push_back(CategoryRule::fromJson(elements[i], JsonCoding::elementPath("", i)));
            }
            record.rules = std::move(rules);
        } catch (const DecodingError&) {
            // Rules that do not decode are not carried over; the flag still says rules were configured.
            Logger("CategoryStore").notice("The legacy category rules do not decode; they are not carried over");
        }
    }
    return record;
}

bool CategoryStore::writeAndFlushRecordLocked(const Record& record, const Flush& flush) {
    try {
        writeRecordFile(record);
    } catch (const EncryptionError& error) {
        // A missing key is a state to wait out, so it is not logged as an error.
        if (error.code() == EncryptionError::Code::keyNotAvailable) {
            setState(State::awaitingKey, std::nullopt);
        } else {
            logger_.error("Writing the migrated category store failed ({}); the legacy keys stay",
                          {pub(currentExceptionTypeName())});
        }
        return false;
    } catch (...) {
        logger_.error("Writing the migrated category store failed ({}); the legacy keys stay",
                      {pub(currentExceptionTypeName())});
        return false;
    }
    // A file that was written but not flushed counts as a failure, which keeps the legacy keys.
    return flush(environment_.fileURL);
}

CategoryStore::MigrationOutcome CategoryStore::migrateFromDefaults(UserDefaults& defaults, bool isTestingMode,
                                                                   const Flush& flush,
                                                                   const std::function<void()>& afterSealBeforeDelete) {
    MutexLock io(ioLock_);
    if (isTestingMode) return MigrationOutcome::notMigrated;
    if (!hasLegacyKeys(defaults)) return MigrationOutcome::nothingToMigrate;

    const Record legacy = readLegacyRecord(defaults);
    const auto& url = environment_.fileURL;
    // What the file must hold at the end: the legacy record if this call writes it, or the decoded
    // one if a readable file is already there.
    Record expected = legacy;
    if (!Files::mayExist(url)) {
        if (!writeAndFlushRecordLocked(legacy, flush)) return MigrationOutcome::notMigrated;
    } else {
        Bytes data;
        try {
            data = Files::readFile(url, maximumFileSize);
        } catch (...) {
            logger_.error("Reading the category store for the migration failed ({}); the legacy keys stay",
                          {pub(currentExceptionTypeName())});
            setState(State::awaitingKey, std::nullopt);
            return MigrationOutcome::notMigrated;
        }
        // Sorts failures by what they say about the file. A missing key or a file error says
        // nothing about its content, and a newer version belongs to another build, so in those
        // cases the file stays and the call ends. Other failures mark it unreadable, to be
        // replaced from the legacy keys.
        bool unreadable = false;
        try {
            // The file wins: what it holds was written after the legacy keys.
            expected = decode(data, environment_.open);
        } catch (const EncryptionError& error) {
            if (error.code() == EncryptionError::Code::keyNotAvailable) {
                setState(State::awaitingKey, std::nullopt);
                return MigrationOutcome::notMigrated;
            }
            unreadable = true;
        } catch (const FileError&) {
            setState(State::awaitingKey, std::nullopt);
            return MigrationOutcome::notMigrated;
        } catch (const Failure& failure) {
            if (failure.code() == Failure::Code::unsupportedFutureVersion) {
                setState(State::unsupportedFuture, std::nullopt);
                return MigrationOutcome::notMigrated;
            }
            unreadable = true;
        } catch (...) {
            logger_.error("The category store does not open ({}); it is set aside for the legacy keys",
                          {pub(currentExceptionTypeName())});
            unreadable = true;
        }
        if (unreadable) {
            // The old file has to be out of the way before the legacy record is written; if it
            // cannot be set aside, it is not overwritten.
            if (!setAsideUnreadableFileLocked()) {
                setState(State::leftUnread, std::nullopt);
                return MigrationOutcome::notMigrated;
            }
            expected = legacy;
            if (!writeAndFlushRecordLocked(legacy, flush)) return MigrationOutcome::notMigrated;
        } else if (!flush(url)) {
            // An existing readable file is not rewritten, but it too must pass the flush before
            // the keys may go.
            return MigrationOutcome::notMigrated;
        }
    }

    // Runs before the read-back, so a change it makes to the file is caught by the comparison
    // below.
    if (afterSealBeforeDelete) afterSealBeforeDelete();

    try {
        // Opens the file afresh instead of relying on the write having succeeded. If it holds
        // anything other than `expected`, the keys stay.
        if (decode(Files::readFile(url, maximumFileSize), environment_.open) != expected) {
            return MigrationOutcome::notMigrated;
        }
    } catch (...) {
        logger_.error("Reading back the migrated category store failed ({}); the legacy keys stay",
                      {pub(currentExceptionTypeName())});
        return MigrationOutcome::notMigrated;
    }

    {
        MutexLock lock(storageMutex_);
        // If the vault is locked by now, the record is kept out of memory. The migration still
        // completes, since the file has been checked.
        if (storage_.state != State::locked) {
            storage_.cachedRecord = expected;
            storage_.state = State::loaded;
        }
    }
    // Must stay the last step: until here the legacy data can still be migrated again.
    removeMigrationLegacyKeys(defaults);
    return MigrationOutcome::migrated;
}

// --- Erasure -----------------------------------------------------------------------------

bool CategoryStore::removeAllRules() {
    MutexLock io(ioLock_);
    loadIfNeededUnderIOLock();
    bool pristine = false;
    {
        MutexLock lock(storageMutex_);
        // Only in these two states does the cache tell what the store holds; in any other,
        // `pristine` stays false and the change below is tried.
        if (storage_.state == State::loaded || storage_.state == State::setAside) {
            const Record current = storage_.cachedRecord.value_or(Record{});
            pristine = current == Record{};
        }
    }
    // With an empty record and no file there is nothing to clear, and returning here avoids
    // writing a file just to say so.
    if (pristine && !Files::mayExist(environment_.fileURL)) return true;
    return tryMutateUnderIOLock([](Record& record) {
        record.rules.clear();
        // Cleared with the rules, so the store reads as if none had ever been configured.
        // Categories and declined names stay.
        record.rulesConfigured = false;
        return true;
    });
}

bool CategoryStore::eraseAllFiles(UserDefaults* clearingDefaults) {
    MutexLock io(ioLock_);
    // Without this, a later migration would bring the erased data back from the defaults.
    if (clearingDefaults != nullptr) removeMigrationLegacyKeys(*clearingDefaults);
    const bool removed = removeStoreAndSetAsideFilesLocked();
    MutexLock lock(storageMutex_);
    if (removed) {
        storage_.cachedRecord.reset();
        // A locked store stays locked with nothing cached; any other becomes a loaded, empty one.
        if (storage_.state != State::locked) {
            storage_.cachedRecord = Record{};
            storage_.state = State::loaded;
        }
    } else {
        storage_.cachedRecord.reset();
        storage_.state = State::leftUnread;
    }
    return removed;
}

bool CategoryStore::removeStoreAndSetAsideFilesLocked() {
    const auto& url = environment_.fileURL;
    bool result = Files::mayExist(url) ? removeFileIgnoringMissing(url) : true;

    // A bare file name has an empty parent path, which cannot be listed, so the current folder is
    // named instead.
    const auto folder = url.parent_path().empty() ? std::filesystem::path(".") : url.parent_path();
    // For a file called store.json this gives "store.unreadable-", so unrelated files in the
    // folder are passed over.
    const std::string prefix = url.stem().string() + ".unreadable-";
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return result;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".json")) {
            // The removal stands left of `&&` so that it runs even after an earlier one has
            // failed; one failure still makes the result false.
            result = removeFileIgnoringMissing(entry.path()) && result;
        }
    }
    return result;
}

bool CategoryStore::removeFileIgnoringMissing(const std::filesystem::path& url) {
    std::error_code error;
    std::filesystem::remove(url, error);
    // A file that is already gone counts as removed.
    return !error || error.value() == ENOENT;
}

void CategoryStore::leaveToTheBuildThatWroteIt() {
    MutexLock io(ioLock_);
    MutexLock lock(storageMutex_);
    // Acts only before the first load, so a record already in use is not dropped.
    if (storage_.state != State::notLoaded) return;
    // An existing file is marked as left unread without being opened; if there is none, the store
    // starts out loaded and empty.
    if (Files::mayExist(environment_.fileURL)) {
        storage_.cachedRecord.reset();
        storage_.state = State::leftUnread;
    } else {
        storage_.cachedRecord = Record{};
        storage_.state = State::loaded;
    }
}

} // namespace velmora
