/*
 * Removes payload files and reports on what the folder holds. Single and batch erasure drop the
 * cached copies on the main executor first, then work on the files in the background; clearing
 * everything stays on the main executor. All of them end in one routine that overwrites a regular
 * file with random bytes, flushes it and unlinks it. The statistics and the orphan scan only read
 * the folder, and answer with a default result instead of throwing when it cannot be listed.
 */
#include "app/crypto/storage/SecureStorageManager.hpp"

#include "app/crypto/storage/StorageErase.hpp"
#include "app/crypto/storage/StorageReview.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmora {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t overwriteChunkSize = 4096;
constexpr int overwritePasses = 3;

// Closes the descriptor on every way out of a scope, thrown errors included. A negative value from
// a failed open may be held and is not closed. Copying is deleted because two owners would close
// the same number twice.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int fd) : fd_(fd) {}
    ~ScopedDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Joins the seconds and nanoseconds into fractional seconds: 5 s and 500,000,000 ns become 5.5.
Date modificationDate(const struct stat& st) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                           static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

} // namespace

// The cached copy goes before the file, so a lookup made in between is not answered from memory
// with a payload that is being erased.
Task<void> SecureStorageManager::eraseStoredFile(std::string identifier) {
    co_await resumeOn(main_);
    evictFromCaches(identifier);
    co_await resumeOn(background_);
    eraseOne(identifier);
}

// Reports every failure as a delete failure with the cause inside. A file that is already absent
// counts as deleted, so erasing twice is no error.
void SecureStorageManager::eraseOne(const std::string& identifier) const {
    try {
        // Thrown inside the try block, so a bad identifier reaches the caller in the same form as
        // a disk error.
        if (!isValidIdentifier(identifier)) throw StorageError(StorageError::Code::invalidData);
        ensureFolder();
        const fs::path path = payloadPath(identifier);
        struct stat st {};
        // Looks at the entry itself, so a link whose target is missing is still found and removed.
        if (::lstat(path.c_str(), &st) == 0) secureDeleteFile(path);
        logger_.debug("Deleted encrypted data for {}", {priv(identifier)});
    } catch (const std::exception& error) {
        logger_.error("Failed to delete encrypted data: {}", {priv(std::string(error.what()))});
        throw StorageError::deleteFailed(std::current_exception());
    }
}

Task<void> SecureStorageManager::eraseStoredFiles(std::vector<std::string> identifiers) {
    co_await resumeOn(main_);
    for (const auto& identifier : identifiers) evictFromCaches(identifier);
    co_await resumeOn(background_);
    eraseMany(identifiers);
}

// Best effort, unlike the single erase: problems are logged, and names that are invalid or have no
// file are passed over without a word to the caller.
void SecureStorageManager::eraseMany(const std::vector<std::string>& identifiers) const {
    if (identifiers.empty()) return;
    try {
        ensureFolder();
    } catch (const std::exception& error) {
        logger_.error("Failed to erase {} payload files: {}", {pub(identifiers.size()), priv(std::string(error.what()))});
        return;
    }
    // Each file is looked up by its name: a long history's folder holds many more than are erased.
    // A hidden name is no payload file, as the folder's listing passes it over.
    for (const auto& identifier : identifiers) {
        if (!isValidIdentifier(identifier) || identifier.front() == '.') continue;
        const fs::path path = payloadPath(identifier);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        try {
            secureDeleteFile(path);
        } catch (const std::exception& error) {
            // One file that cannot be erased does not stop the others.
            logger_.error("Failed to delete encrypted data: {}", {priv(std::string(error.what()))});
        }
    }
}

Task<void> SecureStorageManager::clearAllData() {
    co_await resumeOn(main_);
    logger_.info("Clearing all stored data");
    readCache_.removeAll();
    try {
        ensureFolder();
        // The names are gathered in full before the first file goes, so the folder is not changed
        // while it is being read.
        for (const auto& name : listPayloadFileNames()) secureDeleteFile(encryptedDataDirectory_ / name);
        logger_.info("All stored data cleared successfully");
    } catch (const std::exception& error) {
        logger_.error("Failed to clear all data: {}", {priv(std::string(error.what()))});
    }
}

// Uses the injected source when one is set and the platform's generator otherwise. An exception
// from the injected source becomes a storage error.
Bytes SecureStorageManager::generateSecureRandom(std::size_t count) const {
    if (!randomSource_) return Random::bytes(count);
    try {
        return randomSource_(count);
    } catch (const std::exception&) {
        logger_.error("Failed to generate secure random data: {}", {pub(-1)});
        throw StorageError(StorageError::Code::secureRandomGenerationFailed);
    }
}

// Works through one descriptor from the size check to the last flush, and removes the name only
// after every pass has succeeded. An error on the way throws and leaves the entry in the folder,
// so the erase can be tried again.
void SecureStorageManager::secureDeleteFile(const fs::path& file) const {
    StorageErase::threadObserver.notify(isMainThread());

    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
    // A link is removed, never followed: overwriting its target would destroy
    // a file outside the payload folder.
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(file.c_str()) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) throw FileError(FileError::Reason::notRegularFile, "erase", file);

    // The entry may have changed since it was looked at: a link put there makes the open fail, and
    // a pipe without a reader fails at once instead of blocking the thread.
    ScopedDescriptor fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(FileError::Reason::io, "erase", file, errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
    // Checks again what was really opened; the size below comes from this descriptor too, not from
    // the earlier look at the path.
    if (!S_ISREG(opened.st_mode)) throw FileError(FileError::Reason::notRegularFile, "erase", file);
    const auto size = static_cast<std::int64_t>(opened.st_size);

    // Overwrites in place; on SSDs (wear levelling) and copy-on-write file
    // systems the earlier blocks may still exist afterwards.
    for (int pass = 0; pass < overwritePasses; ++pass) {
        // Each pass starts at the first byte again; without this the second would append after the
        // first and make the file longer.
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
        std::int64_t remaining = size;
        while (remaining > 0) {
            // The last chunk is cut to what is left, so the file never grows: 10,000 bytes go as
            // 4,096, 4,096 and 1,808.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining, overwriteChunkSize));
            const Bytes chunk = generateSecureRandom(n);
            std::size_t written = 0;
            while (written < n) {
                // A write may take fewer bytes than asked, so the loop goes on from where it
                // stopped.
                const ssize_t result = ::write(fd.get(), chunk.data() + written, n - written);
                if (result < 0) {
                    if (errno == EINTR) continue;
                    throw FileError(FileError::Reason::io, "erase", file, errno);
                }
                written += static_cast<std::size_t>(result);
            }
            remaining -= static_cast<std::int64_t>(n);
        }
        // Flushed after each pass; otherwise later passes could replace the earlier ones in the
        // page cache before those reached the disk.
        if (::fsync(fd.get()) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
    }
    if (::unlink(file.c_str()) != 0) throw FileError(FileError::Reason::io, "erase", file, errno);
}

StorageStatistics SecureStorageManager::getStorageStatistics() const {
    StorageStatistics::scanObserver.notify(isMainThread());
    StorageStatistics statistics;
    try {
        ensureFolder();
        // Each name as it is read: a folder of 100,000 payloads made a string of each before.
        eachPayloadFileName([&statistics](int folder, std::string_view name) {
            // A file that vanishes between the listing and this call is left out of the totals.
            struct stat st {};
            // The name is the folder entry's own, ended as the file system ends it.
            if (::fstatat(folder, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
            statistics.fileCount += 1;
            statistics.totalSize += static_cast<std::int64_t>(st.st_size);
            const Date modified = modificationDate(st);
            // The first file sets both ends of the range, since both are still empty.
            if (!statistics.oldestFile || modified < *statistics.oldestFile) statistics.oldestFile = modified;
            if (!statistics.newestFile || modified > *statistics.newestFile) statistics.newestFile = modified;
        });
        statistics.storageDirectory = encryptedDataDirectory_;
    } catch (const std::exception& error) {
        logger_.error("Failed to get storage statistics: {}", {priv(std::string(error.what()))});
        // Drops whatever was counted before the error, so partial totals are not returned.
        statistics = StorageStatistics{};
        std::error_code ignored;
        statistics.storageDirectory = fs::temp_directory_path(ignored);
    }
    return statistics;
}

// Lists the payload files whose identifier is not in the given set, with their sizes. Thumbnail
// files count as payloads here: "a#thumb.enc" is an orphan unless "a#thumb" itself is in the set.
PayloadOrphanScan SecureStorageManager::orphanedPayloads(const std::set<std::string>& knownIdentifiers) const {
    StorageReview::orphanScanObserver.notify(isMainThread());
    PayloadOrphanScan scan;
    try {
        ensureFolder();
        for (const auto& name : listPayloadFileNames()) {
            // Takes off the last extension only: "a.b.enc" gives "a.b".
            std::string identifier = fs::path(name).stem().string();
            if (knownIdentifiers.contains(identifier)) continue;
            struct stat st {};
            // A file that cannot be examined is still listed, with size 0.
            const std::int64_t size =
                ::lstat((encryptedDataDirectory_ / name).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
            scan.sizes[std::move(identifier)] = size;
        }
    } catch (const std::exception& error) {
        logger_.error("Failed to scan for orphaned payloads: {}", {priv(std::string(error.what()))});
        return PayloadOrphanScan{};
    }
    scan.count = static_cast<std::int64_t>(scan.sizes.size());
    for (const auto& [identifier, size] : scan.sizes) scan.bytes += size;
    return scan;
}

} // namespace velmora
