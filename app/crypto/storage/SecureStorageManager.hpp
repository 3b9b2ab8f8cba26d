#pragma once

#include "app/crypto/storage/PayloadOrphanScan.hpp"
#include "app/crypto/storage/SecureStorageManagerProtocol.hpp"
#include "app/crypto/storage/StorageError.hpp"
#include "app/crypto/storage/StorageStatistics.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FolderStampRecord.hpp"
#include "platform/foundation/IdentifierSetDigest.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/LruCache.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The sealed payload of every clip, one file per identifier in the encrypted
// data folder ("EncryptedData" in the data folder):
//
//   <folder>/<identifier>.enc      the JSON of one EncryptedData record, 0600
//   <folder>/<identifier>.enc.tmp  the same while it is being written
//
// A write that fails removes its temporary file; one a crash left behind is
// removed when the store is set up at the next launch.
//
// The folder is kept 0700 and carries the extended attribute
// "user.com.velmora.encrypted" = "true". The store only ever sees sealed
// records. A write goes to the temporary file, is flushed and renamed over
// the final file, so a reader (or a crash) sees the old or the new file,
// never a part. Identifiers are single file-name components; anything else
// is refused before a file is touched.
//
// Threads: performDirectWrite, the read cache, retrieve and clearAllData
// belong to the main executor (performDirectWriteAndCache writes its file on
// the payload write executor when one is set); erasing files, statistics and orphan scans run
// off it (on the background executor, or on the caller's thread for the
// synchronous ones). readStoredPayload, payloadIsStored, renameStoredFile and
// the listings touch no shared state and may run anywhere.
class SecureStorageManager final : public SecureStorageManagerProtocol {
public:
    static constexpr std::size_t cacheCountLimit = 100;
    static constexpr std::size_t cacheSizeLimit = 52'428'800;
    // The largest record the read cache keeps. A larger one (a picture of some megabytes) is
    // read again from its file, in pieces (PayloadPieceReader): kept, it would hold its
    // megabytes, tens of them for a large photo, for a read that seldom comes, and that read
    // would copy it whole.
    static constexpr std::size_t largestCachedRecord = 1024 * 1024;
    static constexpr const char* folderAttributeName = "user.com.velmora.encrypted";
    // Far above any payload a capture keeps; bounds what one read allocates.
    static constexpr std::uint64_t maxPayloadFileBytes = 4ULL * 1024 * 1024 * 1024;

    // `main` is the application's main executor; `background` runs erasures.
    SecureStorageManager(std::filesystem::path encryptedDataDirectory, Executor& main, Executor& background);

    const std::filesystem::path& encryptedDataDirectory() const { return encryptedDataDirectory_; }

    // --- files -----------------------------------------------------------
    // Writes the record as the identifier's payload file, replacing any
    // earlier one. Runs on the main executor. Throws StorageError::invalidData
    // for an identifier that is not a plain file name, writeFailed otherwise.
    // Leaves the read cache alone: call updateCache afterwards to cache it.
    Task<void> performDirectWrite(EncryptedData record, std::string identifier) override;
    // performDirectWrite followed by updateCache, keeping one copy of the
    // record: the one written moves into the cache (one above largestCachedRecord is
    // not kept, and goes once written). Nothing is cached when the write fails. The file is written and flushed on the
    // payload write executor when one is set (the caller resumes on the main executor, in the order the writes were
    // asked for), else on the main executor. `beforeWrite`, when given, runs where the file is written, just before it;
    // when it throws, nothing is written and the failure is the write's.
    Task<void> performDirectWriteAndCache(EncryptedData record, std::string identifier,
                                          std::function<void()> beforeWrite = {});
    // The same for a record `seal` makes where the file is written: a large payload's sealing
    // (its Base64 and its encryption) takes a tenth of a second and more, which the main thread
    // is spared when a payload write executor is set; on that serial executor the records are
    // sealed and written in the order asked for. A failure to seal is the write's, and nothing
    // is written.
    Task<void> sealWriteAndCache(std::function<EncryptedData()> seal, std::string identifier,
                                 std::function<void()> beforeWrite = {});
    // Where performDirectWriteAndCache writes and flushes files: a serial
    // executor, so that a flush that takes long on a busy disk does not hold
    // up the main thread (which then hears no copy). It must run every write
    // posted to it before the manager goes (a SerialQueue destroyed first does).
    void setPayloadWriteExecutor(Executor& writes) { payloadWrites_ = &writes; }
    // Writes the records as the identifiers' payload files, replacing earlier
    // ones, and flushes them to disk before it returns: every file is written
    // first, then each is flushed (many at once, on up to 16 threads) and then
    // the folder, so the flushes wait for these files alone and share the
    // disk's commits. A new file is written in
    // its place, so one cut short by a crash may be left part-written: the
    // caller names the files durably first (the import journal) for the next
    // launch to find those without a row. Runs on the calling thread
    // and touches no cache. On any failure every file this call put in place
    // is removed again and StorageError (invalidData, writeFailed) is thrown.
    // Touches nothing of the manager but the folder's path, so it may run while
    // the manager is torn down.
    static void writePayloadsTogether(const std::filesystem::path& encryptedDataDirectory,
                                      const std::vector<std::pair<std::string, EncryptedData>>& records);
    // The same for records whose file text was made ahead by payloadFileText.
    static void writePayloadFilesTogether(const std::filesystem::path& encryptedDataDirectory,
                                          const std::vector<std::pair<std::string, std::string>>& fileTexts);
    // Payload files written together and not yet flushed: what flushPlacedPayloadFiles makes durable.
    struct PlacedPayloadFiles {
        std::filesystem::path folder;
        std::vector<std::filesystem::path> files;
        // The folder was made by the write: its own entry in its parent is flushed too.
        bool folderIsNew = false;
    };
    // The first half of writePayloadFilesTogether: writes the files in place and answers them,
    // flushing nothing, so that the flush may run on another thread while more files are written.
    // On any failure every file this call put in place is removed again and StorageError is thrown.
    static PlacedPayloadFiles placePayloadFilesTogether(
        const std::filesystem::path& encryptedDataDirectory,
        const std::vector<std::pair<std::string, std::string>>& fileTexts);
    // The second half: flushes each placed file, then the folder's entries (and a new folder's own).
    // On failure every placed file is removed and StorageError::writeFailed is thrown. Safe on any
    // thread; touches nothing but the files named.
    static void flushPlacedPayloadFiles(const PlacedPayloadFiles& placed);
    // The text a payload file holds for `record`, byte for byte; safe on any thread.
    static std::string payloadFileText(const EncryptedData& record);
    // The file that holds the identifier's payload in the folder.
    static std::filesystem::path payloadFileIn(const std::filesystem::path& encryptedDataDirectory,
                                               const std::string& identifier) {
        return encryptedDataDirectory / (identifier + ".enc");
    }
    std::filesystem::path payloadFileOf(const std::string& identifier) const { return payloadPath(identifier); }
    // Reads the payload file, bypassing the cache. Throws fileNotFound (with
    // the identifier) when there is none, readFailed when it cannot be read
    // or is not a payload record.
    EncryptedData readStoredPayload(const std::string& identifier) const;
    // The payload file opened for a read in pieces, bypassing the cache, after the checks
    // readStoredPayload makes (its permissions repaired as there). Throws fileNotFound when there
    // is none and FileError when it cannot be opened; logs nothing of a failure, for a caller
    // that then reads the record whole with readStoredPayload.
    std::unique_ptr<Files::PieceReader> openStoredPayloadFile(const std::string& identifier) const;
    // The payload file's path once it is known to exist, its permissions repaired: throws
    // fileNotFound when there is none and FileError when it cannot be looked at.
    std::filesystem::path existingPayloadPath(const std::string& identifier) const;
    // Repairs a file that group or others may use to 0600.
    void verifyFilePermissions(const std::filesystem::path& file) const;
    // Whether a directory entry exists at the payload path (links not followed).
    bool payloadIsStored(const std::string& identifier) const;
    // The same, where it can be told: none when the folder could not be looked into (not
    // there, refused), which is never to be read as no file.
    std::optional<bool> payloadEntryExists(const std::string& identifier) const;
    // Moves a payload to another identifier; false when there was none.
    // Refuses to replace an existing payload.
    bool renameStoredFile(const std::string& identifier, const std::string& newIdentifier) const;
    // Clip identifiers with payload files, thumbnails left out, in listing
    // order; absent when the folder cannot be listed (never read that as empty).
    std::optional<std::vector<std::string>> storedClipIdentifiersIfListed() const;
    // The same identifiers handed to `each` as the folder is read, none of them kept (a long
    // history has many); `each` answers whether to read on. False when the folder could not be
    // listed to its end.
    bool eachStoredClipIdentifier(const std::function<bool(std::string_view)>& each) const;
    // The clip identifiers of eachStoredClipIdentifier as the launch's sweep of temporary files
    // read them, digested, with the folder's stamp taken before that reading: kept for the
    // launch's check of the folder against the history's rows, which need not read the folder
    // again when it still stands as stamped and holds a file for exactly the rows the history
    // has. None when the sweep did not read the folder (a record said it holds no temporary
    // file), removed a file, failed, has not ended yet, or the listing was taken or let go
    // already. Taken once.
    struct LaunchListing {
        FolderStamp folder;
        IdentifierSetDigest identifiers;
    };
    std::optional<LaunchListing> takeLaunchListing();
    // Lets the launch's listing go, and any the sweep would keep after now.
    void letLaunchListingGo();
    // Every identifier with a payload file, thumbnails included.
    std::optional<std::set<std::string>> storedFileIdentifiersIfListed() const;
    // Removes the temporary files interrupted writes left: regular files named
    // "<identifier>.enc.tmp", never a link or anything else, and returns how
    // many; a file a write is making meanwhile is left to it. Set-up runs it on
    // the background executor. Throws FileError when the folder cannot be listed.
    std::size_t sweepTemporaryFiles() const;

    // --- read cache (main executor only) ----------------------------------
    std::optional<EncryptedData> getCachedData(const std::string& identifier);
    // Whether the cache holds the identifier's record, without copying it or
    // counting as a use.
    bool isCached(const std::string& identifier) const;
    Task<void> updateCache(EncryptedData record, std::string identifier);
    std::size_t currentCacheBytes() const;
    std::size_t cachedRecordCount() const;
    void evictFromCaches(const std::string& identifier);
    // The record from the cache, else from its file (which is then cached).
    Task<EncryptedData> retrieve(std::string identifier) override;
    // Whether the identifier has a payload: cached, or a file that exists.
    bool exists(const std::string& identifier);
    // The bytes one record counts against the cache's size limit.
    static std::size_t cacheCost(const EncryptedData& record);
    // Whether the read cache keeps a record of that cost (no larger than largestCachedRecord).
    static bool keepsInCache(std::size_t cost) { return cost <= largestCachedRecord; }

    // --- erasure and statistics --------------------------------------------
    // Overwrites files three times with random bytes before removing them.
    // On SSDs and copy-on-write file systems the old blocks may survive the
    // overwrite; only the removal is certain there.
    Task<void> eraseStoredFile(std::string identifier);
    Task<void> eraseStoredFiles(std::vector<std::string> identifiers);
    Task<void> clearAllData();
    void secureDeleteFile(const std::filesystem::path& file) const;
    Bytes generateSecureRandom(std::size_t count) const;
    StorageStatistics getStorageStatistics() const;
    PayloadOrphanScan orphanedPayloads(const std::set<std::string>& knownIdentifiers) const;

    // --- test seams --------------------------------------------------------
    // Runs after the temporary file is written and before it replaces the
    // final one (a crash there must leave the old payload).
    void setBeforeReplaceHookForTesting(std::function<void()> hook) { beforeReplaceHook_ = std::move(hook); }
    // Replaces the secure random source of the overwriting passes.
    void setRandomSourceForTesting(std::function<Bytes(std::size_t)> source) { randomSource_ = std::move(source); }

    static bool isValidIdentifier(const std::string& identifier);

    // Beside the payload folder: the record that the last launch's sweep found no temporary
    // file in it, and of how the folder stood then.
    static constexpr const char* sweptRecordName = "payload-temporaries-swept";

private:
    // Where the sweep leaves its listing for the launch: shared with the sweep's job, which may
    // outlive the manager.
    struct LaunchListingSlot {
        Mutex mutex;
        std::optional<LaunchListing> listing GUARDED_BY(mutex);
        bool closed GUARDED_BY(mutex) = false;
    };
    // The stored clip identifier a payload folder entry's name stands for, if any.
    static std::optional<std::string_view> storedClipIdentifierOf(std::string_view name);
    // Sweeps as sweepTemporaryFiles does; with `listing`, adds every stored clip identifier to it.
    static std::size_t sweepTemporaryFilesIn(const std::filesystem::path& encryptedDataDirectory, const Logger& logger,
                                             LaunchListing* listing = nullptr);
    void setupSecureStorage();
    void configureCache();
    // The record as the identifier's in the read cache; one it does not keep only takes out
    // what was cached for the identifier before.
    void cacheRecord(const std::string& identifier, EncryptedData record);
    void addSecurityAttributes(const std::filesystem::path& item) const;
    void ensureFolder() const;
    std::filesystem::path payloadPath(const std::string& identifier) const;
    void writePayload(const EncryptedData& record, const std::string& identifier);
    void eraseOne(const std::string& identifier) const;
    void eraseMany(const std::vector<std::string>& identifiers) const;
    // Names of the non-hidden entries of the folder ending in ".enc"; throws
    // the file system's error when the folder cannot be listed.
    std::vector<std::string> listPayloadFileNames() const;
    // The same names, each handed to `each` with the folder's descriptor as it is read,
    // without a string made for any: a listing of 100,000 files holds none of them.
    void eachPayloadFileName(const std::function<void(int folder, std::string_view name)>& each) const;
    // The identifiers of listPayloadFileNames; nullopt when the folder cannot be listed.
    std::optional<std::vector<std::string>> listedIdentifiers() const;
    static std::string formatMilliseconds(Executor::Clock::duration elapsed);
    bool isMainThread() const { return Executor::current() == &main_; }

    Logger logger_{"Storage"};
    LruCache<std::string, EncryptedData> readCache_{cacheCountLimit, cacheSizeLimit};
    std::filesystem::path encryptedDataDirectory_;
    Executor& main_;
    Executor& background_;
    std::function<void()> beforeReplaceHook_;
    std::function<Bytes(std::size_t)> randomSource_;
    Executor* payloadWrites_ = nullptr;
    // Whether the manager is still there when a write comes back to the main executor.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<LaunchListingSlot> launchListing_ = std::make_shared<LaunchListingSlot>();
};

} // namespace velmora
