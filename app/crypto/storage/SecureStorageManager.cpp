#include "app/crypto/storage/SecureStorageManager.hpp"

#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/FolderStampRecord.hpp"
#include "platform/runtime/ForEachOnThreads.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace velmora {

namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Writes hold it shared from making their temporary file until it is renamed or
// removed; the sweep of the files interrupted writes left holds it alone for
// each file it removes, so it never takes a file a write of this run is making.
SharedMutex& temporaryFiles() {
    static SharedMutex mutex;
    return mutex;
}

// Writes the record's JSON text to `path` as Files::writeDurably writes bytes
// (created or truncated, never through a symbolic link, exactly `mode`,
// flushed), a piece at a time, so a large ciphertext's Base64 is never held whole.
// `onlyNew`: only when nothing is at `path` yet; answers false, having written
// nothing, when something is, and removes the file it made when writing it fails.
// `Flush::later`: the file's pages start on their way to the disk as it is
// closed, without waiting for them, so the flush that follows finds them written.
// `Flush::elsewhere`: nothing is started here; another thread flushes the file soon.
enum class Flush { now, later, elsewhere };
template <typename Text>
bool writeTextFile(const fs::path& path, const Text& text, mode_t mode, Flush flush, bool onlyNew = false) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | (onlyNew ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && onlyNew && errno == EEXIST) return false;
    if (fd < 0) throw FileError(FileError::Reason::io, "write", path, errno);
    bool closed = false;
    try {
        if (::fchmod(fd, mode) != 0) throw FileError(FileError::Reason::io, "write", path, errno);
        text([&](std::string_view piece) {
            while (!piece.empty()) {
                const ssize_t n = ::write(fd, piece.data(), piece.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw FileError(FileError::Reason::io, "write", path, errno);
                }
                piece.remove_prefix(static_cast<std::size_t>(n));
            }
        });
        if (flush == Flush::now && ::fsync(fd) != 0) throw FileError(FileError::Reason::io, "write", path, errno);
        // Only a hint: a file system that cannot start the write-back now leaves it to the flush.
        if (flush == Flush::later) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        closed = true;
        if (::close(fd) != 0) throw FileError(FileError::Reason::io, "write", path, errno);
    } catch (...) {
        if (!closed) ::close(fd);
        if (onlyNew) ::unlink(path.c_str());
        throw;
    }
    return true;
}

bool writeRecordFile(const fs::path& path, const EncryptedData& record, mode_t mode, Flush flush,
                     bool onlyNew = false) {
    return writeTextFile(
        path, [&record](const std::function<void(std::string_view)>& sink) { record.encodeInPieces(sink); }, mode,
        flush, onlyNew);
}

bool writeRecordFile(const fs::path& path, const std::string& fileText, mode_t mode, Flush flush,
                     bool onlyNew = false) {
    return writeTextFile(
        path, [&fileText](const std::function<void(std::string_view)>& sink) { sink(fileText); }, mode, flush,
        onlyNew);
}

template <typename Record>
SecureStorageManager::PlacedPayloadFiles placeRecordsTogether(const fs::path& encryptedDataDirectory,
                                                              const std::vector<std::pair<std::string, Record>>& records,
                                                              Flush flush);

// Opens `path` with `flags` and flushes it to disk with `flush`.
void flushOpened(const fs::path& path, int flags, int (*flush)(int)) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw FileError(FileError::Reason::io, "flush", path, errno);
    const bool flushed = flush(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!flushed) throw FileError(FileError::Reason::io, "flush", path, code);
}

// Flushes the file at `path` (never through a symbolic link) to disk: its bytes and what reading
// them needs (its size); its name is its folder's, flushed with the folder.
void flushFile(const fs::path& path) { flushOpened(path, O_RDONLY | O_NOFOLLOW, ::fdatasync); }

// Flushes a folder's entries to disk.
void flushFolder(const fs::path& folder) { flushOpened(folder, O_RDONLY | O_DIRECTORY, ::fsync); }

// The most threads that flush the files of one batch at once, the caller's
// included, and the fewest files worth one more of them. A flush mostly waits
// on the disk: flushes under way together share the disk's commits instead of
// each waiting for one of its own.
constexpr std::size_t mostFlushingThreads = 16;
constexpr std::size_t filesPerFlushingThread = 16;

// A batch of payload files that failed to be written or flushed: every file of it is removed, so
// none is left without the row it was written for, and the failure goes on as a write failure.
// Called from a catch block.
[[noreturn]] void abandonPlacedFiles(const std::vector<fs::path>& files, const std::exception& error) {
    for (const fs::path& file : files) ::unlink(file.c_str());
    Logger("Storage").error("Failed to store encrypted data: {}", {priv(std::string(error.what()))});
    throw StorageError::writeFailed(std::current_exception());
}

// Flushes every file, each once, on the calling thread and on more when there
// are many. The first error any thread met is thrown once every thread has stopped.
void flushFilesTogether(const std::vector<fs::path>& files) {
    const std::size_t threads =
        std::min(mostFlushingThreads, (files.size() + filesPerFlushingThread - 1) / filesPerFlushingThread);
    forEachOnThreads(files.size(), threads, [&files](std::size_t i) { flushFile(files[i]); });
}

} // namespace

SecureStorageManager::SecureStorageManager(fs::path encryptedDataDirectory, Executor& main, Executor& background)
    : encryptedDataDirectory_(std::move(encryptedDataDirectory)), main_(main), background_(background) {
    setupSecureStorage();
    configureCache();
}

std::string SecureStorageManager::formatMilliseconds(Executor::Clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double, std::milli>(elapsed).count());
    return text;
}

bool SecureStorageManager::isValidIdentifier(const std::string& identifier) { return Files::isPlainName(identifier); }

fs::path SecureStorageManager::payloadPath(const std::string& identifier) const {
    return encryptedDataDirectory_ / (identifier + ".enc");
}

void SecureStorageManager::ensureFolder() const {
    // Created 0700 with its parents, and repaired to 0700, every time: a folder
    // that was deleted and made again is as closed as the first one.
    Files::ensurePrivateDirectory(encryptedDataDirectory_);
}

void SecureStorageManager::setupSecureStorage() {
    try {
        ensureFolder();
        Files::setPermissions(encryptedDataDirectory_, 0700);
        try {
            addSecurityAttributes(encryptedDataDirectory_);
        } catch (const StorageError& error) {
            // Some file systems (tmpfs on older kernels, some network mounts)
            // keep no user attributes; the marker is informational only.
            if (error.code() != StorageError::Code::attributeSetFailed ||
                (error.errorNumber() != ENOTSUP && error.errorNumber() != EOPNOTSUPP)) {
                throw;
            }
            logger_.notice("The file system keeps no extended attributes: {}", {priv(std::string(error.what()))});
        }
        // Listing the folder takes tens of milliseconds with a large history: the
        // launch goes on meanwhile. A folder that no file was made in since a sweep found
        // nothing to remove (as recorded beside it) holds nothing to sweep, and is not listed.
        // The names it reads are kept for the launch's check of the folder against the
        // history's rows, which then reads the folder no more while it stands as it was read.
        background_.post([folder = encryptedDataDirectory_, logger = logger_, slot = launchListing_] {
            try {
                const FolderStampRecord sweptRecord(folder.parent_path() / sweptRecordName, folder);
                const std::optional<FolderStamp> before = sweptRecord.now();
                if (before && sweptRecord.recorded(*before)) return;
                LaunchListing listing;
                if (const auto swept = sweepTemporaryFilesIn(folder, logger, &listing); swept > 0) {
                    logger.notice("Removed {} temporary payload files left by interrupted writes", {pub(swept)});
                    sweptRecord.forget();
                } else if (before) {
                    sweptRecord.record(*before, {}, std::chrono::system_clock::now());
                    listing.folder = *before;
                    const MutexLock locked(slot->mutex);
                    if (!slot->closed) slot->listing = std::move(listing);
                }
            } catch (const std::exception& error) {
                logger.error("The temporary payload files left by interrupted writes were not swept: {}",
                             {priv(std::string(error.what()))});
            }
        });
        logger_.info("Secure storage initialized at: {}", {priv(encryptedDataDirectory_.string())});
    } catch (const std::exception& error) {
        logger_.error("Failed to setup secure storage: {}", {priv(std::string(error.what()))});
    }
}

void SecureStorageManager::addSecurityAttributes(const fs::path& item) const {
    static constexpr char value[] = {'t', 'r', 'u', 'e'};
    if (::setxattr(item.c_str(), folderAttributeName, value, sizeof value, 0) != 0) {
        throw StorageError::attributeSetFailed(errno);
    }
}

Task<void> SecureStorageManager::performDirectWrite(EncryptedData record, std::string identifier) {
    co_await resumeOn(main_);
    writePayload(record, identifier);
}

Task<void> SecureStorageManager::performDirectWriteAndCache(EncryptedData record, std::string identifier,
                                                            std::function<void()> beforeWrite) {
    auto writing = sealWriteAndCache([sealed = std::move(record)]() mutable { return std::move(sealed); },
                                     std::move(identifier), std::move(beforeWrite));
    co_await std::move(writing);
}

Task<void> SecureStorageManager::sealWriteAndCache(std::function<EncryptedData()> seal, std::string identifier,
                                                   std::function<void()> beforeWrite) {
    co_await resumeOn(main_);
    std::optional<EncryptedData> record;
    if (payloadWrites_ != nullptr && payloadWrites_ != &main_) {
        Executor& main = main_;
        const std::weak_ptr<bool> alive = alive_;
        std::exception_ptr failure;
        co_await resumeOn(*payloadWrites_);
        try {
            record = seal();
            if (beforeWrite) beforeWrite();
            writePayload(*record, identifier);
            // One the cache does not keep goes here, once written, rather than on the main thread.
            if (!keepsInCache(cacheCost(*record))) record.reset();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await resumeOn(main);
        if (failure) std::rethrow_exception(failure);
        if (!alive.lock()) co_return;
    } else {
        record = seal();
        if (beforeWrite) beforeWrite();
        writePayload(*record, identifier);
    }
    if (record) {
        cacheRecord(identifier, std::move(*record));
    } else {
        // What the cache held for the identifier is its payload of before.
        readCache_.remove(identifier);
    }
}

void SecureStorageManager::writePayloadsTogether(const fs::path& encryptedDataDirectory,
                                                 const std::vector<std::pair<std::string, EncryptedData>>& records) {
    flushPlacedPayloadFiles(placeRecordsTogether(encryptedDataDirectory, records, Flush::later));
}

void SecureStorageManager::writePayloadFilesTogether(const fs::path& encryptedDataDirectory,
                                                     const std::vector<std::pair<std::string, std::string>>& fileTexts) {
    flushPlacedPayloadFiles(placeRecordsTogether(encryptedDataDirectory, fileTexts, Flush::later));
}

SecureStorageManager::PlacedPayloadFiles SecureStorageManager::placePayloadFilesTogether(
    const fs::path& encryptedDataDirectory, const std::vector<std::pair<std::string, std::string>>& fileTexts) {
    // The flush that follows on another thread starts the files' write-back itself: the writing
    // thread spends nothing on it.
    return placeRecordsTogether(encryptedDataDirectory, fileTexts, Flush::elsewhere);
}

void SecureStorageManager::flushPlacedPayloadFiles(const PlacedPayloadFiles& placed) {
    if (placed.files.empty()) return;
    try {
        // Each file written is flushed, then the folder's entries for them (and, for a folder
        // made just now, its own entry): only these files are waited for, never whatever else the
        // file system holds unwritten.
        flushFilesTogether(placed.files);
        flushFolder(placed.folder);
        if (placed.folderIsNew && placed.folder.has_parent_path()) flushFolder(placed.folder.parent_path());
    } catch (const std::exception& error) {
        abandonPlacedFiles(placed.files, error);
    }
}

std::string SecureStorageManager::payloadFileText(const EncryptedData& record) {
    std::string text;
    record.encodeInPieces([&text](std::string_view piece) { text.append(piece); });
    return text;
}

namespace {

template <typename Record>
SecureStorageManager::PlacedPayloadFiles placeRecordsTogether(const fs::path& encryptedDataDirectory,
                                                              const std::vector<std::pair<std::string, Record>>& records,
                                                              Flush flush) {
    for (const auto& [identifier, record] : records) {
        if (!SecureStorageManager::isValidIdentifier(identifier)) throw StorageError(StorageError::Code::invalidData);
    }
    SecureStorageManager::PlacedPayloadFiles result;
    result.folder = encryptedDataDirectory;
    if (records.empty()) return result;
    std::vector<fs::path>& placed = result.files;
    placed.reserve(records.size());
    try {
        struct stat folderStat {};
        result.folderIsNew = ::lstat(encryptedDataDirectory.c_str(), &folderStat) != 0;
        Files::ensurePrivateDirectory(encryptedDataDirectory);
        const SharedMutexReadLock writing(temporaryFiles());
        for (const auto& [identifier, record] : records) {
            const fs::path finalPath = SecureStorageManager::payloadFileIn(encryptedDataDirectory, identifier);
            // A file no one has yet is written in its place: nothing reads it before the flush
            // below, and a flush cut short leaves it named by the import journal the callers
            // write first, so the launch after removes it. One that is there already is
            // replaced whole, by a rename.
            if (writeRecordFile(finalPath, record, 0600, flush, true)) {
                placed.push_back(finalPath);
                continue;
            }
            fs::path temporaryPath = finalPath;
            temporaryPath += ".tmp";
            try {
                writeRecordFile(temporaryPath, record, 0600, flush);
                if (::rename(temporaryPath.c_str(), finalPath.c_str()) != 0) {
                    throw FileError(FileError::Reason::io, "replace", finalPath, errno);
                }
            } catch (...) {
                ::unlink(temporaryPath.c_str());
                throw;
            }
            placed.push_back(finalPath);
        }
    } catch (const std::exception& error) {
        abandonPlacedFiles(placed, error);
    }
    return result;
}

} // namespace

void SecureStorageManager::writePayload(const EncryptedData& record, const std::string& identifier) {
    if (!isValidIdentifier(identifier)) throw StorageError(StorageError::Code::invalidData);
    const auto start = main_.now();
    try {
        ensureFolder();
        const fs::path finalPath = payloadPath(identifier);
        fs::path temporaryPath = finalPath;
        temporaryPath += ".tmp";
        const SharedMutexReadLock writing(temporaryFiles());
        try {
            writeRecordFile(temporaryPath, record, 0600, Flush::now);
            if (beforeReplaceHook_) beforeReplaceHook_();
            Files::replaceDurably(temporaryPath, finalPath);
        } catch (...) {
            // The half-written (or never renamed) file goes; a file that could
            // not be made at all leaves nothing to remove.
            ::unlink(temporaryPath.c_str());
            throw;
        }
    } catch (const std::exception& error) {
        logger_.error("Failed to store encrypted data: {}", {priv(std::string(error.what()))});
        throw StorageError::writeFailed(std::current_exception());
    }
    logger_.debug("Direct write for {}: {}ms", {priv(identifier), pub(formatMilliseconds(main_.now() - start))});
}

EncryptedData SecureStorageManager::readStoredPayload(const std::string& identifier) const {
    if (!isValidIdentifier(identifier)) throw StorageError::fileNotFound(identifier);
    try {
        const fs::path path = existingPayloadPath(identifier);
        const Bytes bytes = Files::readFile(path, maxPayloadFileBytes, Files::FollowSymlinks::no);
        return EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const StorageError&) {
        throw;
    } catch (const std::exception& error) {
        logger_.error("Failed to retrieve encrypted data: {}", {priv(std::string(error.what()))});
        throw StorageError::readFailed(std::current_exception());
    }
}

std::unique_ptr<Files::PieceReader> SecureStorageManager::openStoredPayloadFile(const std::string& identifier) const {
    if (!isValidIdentifier(identifier)) throw StorageError::fileNotFound(identifier);
    return std::make_unique<Files::PieceReader>(existingPayloadPath(identifier), maxPayloadFileBytes,
                                                Files::FollowSymlinks::no);
}

fs::path SecureStorageManager::existingPayloadPath(const std::string& identifier) const {
    ensureFolder();
    fs::path path = payloadPath(identifier);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) throw StorageError::fileNotFound(identifier);
        throw FileError(FileError::Reason::io, "read", path, errno);
    }
    verifyFilePermissions(path);
    return path;
}

void SecureStorageManager::verifyFilePermissions(const fs::path& file) const {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw FileError(FileError::Reason::io, "read the attributes of", file, errno);
    // A link is never read through, so there is nothing of it to repair.
    if (S_ISLNK(st.st_mode) || (st.st_mode & 0077) == 0) return;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(st.st_mode & 07777));
    logger_.error("File permissions too permissive: {}", {pub(std::string(octal))});
    Files::setPermissions(file, 0600);
}

bool SecureStorageManager::payloadIsStored(const std::string& identifier) const {
    if (!isValidIdentifier(identifier)) return false;
    struct stat st {};
    return ::lstat(payloadPath(identifier).c_str(), &st) == 0;
}

std::optional<bool> SecureStorageManager::payloadEntryExists(const std::string& identifier) const {
    if (!isValidIdentifier(identifier)) return false;
    struct stat st {};
    if (::lstat(payloadPath(identifier).c_str(), &st) == 0) return true;
    if (errno != ENOENT) return std::nullopt;
    // Absent, as the folder itself may be: only a folder that is there says so of its files.
    struct stat folder {};
    if (::stat(encryptedDataDirectory_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
    return false;
}

bool SecureStorageManager::renameStoredFile(const std::string& identifier, const std::string& newIdentifier) const {
    if (!isValidIdentifier(identifier) || !isValidIdentifier(newIdentifier)) {
        throw StorageError(StorageError::Code::invalidData);
    }
    ensureFolder();
    const fs::path from = payloadPath(identifier);
    const fs::path to = payloadPath(newIdentifier);
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        throw FileError(FileError::Reason::io, "move", from, errno);
    }
    // Never replaces the destination: a payload already stored there stays.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) throw FileError(FileError::Reason::io, "move", to, errno);
    // File systems without the no-replace rename: a hard link fails when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) throw FileError(FileError::Reason::io, "move", to, errno);
    if (::unlink(from.c_str()) != 0) throw FileError(FileError::Reason::io, "move", from, errno);
    return true;
}

std::vector<std::string> SecureStorageManager::listPayloadFileNames() const {
    std::vector<std::string> names;
    eachPayloadFileName([&names](int, std::string_view name) { names.emplace_back(name); });
    return names;
}

void SecureStorageManager::eachPayloadFileName(const std::function<void(int folder, std::string_view name)>& each) const {
    static constexpr std::string_view payloadSuffix = ".enc";
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encryptedDataDirectory_.c_str()));
    if (!dir) throw FileError(FileError::Reason::io, "list", encryptedDataDirectory_, errno);
    const int folder = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        // A hidden name is passed over; of the others, those whose extension is ".enc".
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.' || !name.ends_with(payloadSuffix)) continue;
        each(folder, name);
    }
    if (errno != 0) throw FileError(FileError::Reason::io, "list", encryptedDataDirectory_, errno);
}

std::size_t SecureStorageManager::sweepTemporaryFiles() const {
    return sweepTemporaryFilesIn(encryptedDataDirectory_, logger_);
}

std::size_t SecureStorageManager::sweepTemporaryFilesIn(const fs::path& encryptedDataDirectory, const Logger& logger,
                                                        LaunchListing* listing) {
    static constexpr std::string_view suffix = ".enc.tmp";
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encryptedDataDirectory.c_str()));
    if (!dir) throw FileError(FileError::Reason::io, "list", encryptedDataDirectory, errno);
    const int folder = ::dirfd(dir.get());
    std::size_t removed = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (listing != nullptr) {
            if (const std::optional<std::string_view> identifier = storedClipIdentifierOf(name)) {
                listing->identifiers.add(*identifier);
                continue;
            }
        }
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        if (!isValidIdentifier(std::string(name.substr(0, name.size() - suffix.size())))) continue;
        const SharedMutexLock alone(temporaryFiles());
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            logger.error("Could not remove a temporary payload file: {}", {pub(std::string(std::strerror(errno)))});
        }
    }
    if (errno != 0) throw FileError(FileError::Reason::io, "list", encryptedDataDirectory, errno);
    return removed;
}

std::optional<std::vector<std::string>> SecureStorageManager::listedIdentifiers() const {
    std::vector<std::string> names;
    try {
        names = listPayloadFileNames();
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    identifiers.reserve(names.size());
    for (const auto& name : names) identifiers.push_back(fs::path(name).stem().string());
    return identifiers;
}

std::optional<std::vector<std::string>> SecureStorageManager::storedClipIdentifiersIfListed() const {
    auto identifiers = listedIdentifiers();
    if (identifiers) std::erase_if(*identifiers, [](const std::string& id) { return id.ends_with("#thumb"); });
    return identifiers;
}

std::optional<std::string_view> SecureStorageManager::storedClipIdentifierOf(std::string_view name) {
    static constexpr std::string_view payloadSuffix = ".enc";
    static constexpr std::string_view thumbnailSuffix = "#thumb";
    if (name.empty() || name.front() == '.' || !name.ends_with(payloadSuffix)) return std::nullopt;
    const std::string_view identifier = name.substr(0, name.size() - payloadSuffix.size());
    if (identifier.ends_with(thumbnailSuffix)) return std::nullopt;
    return identifier;
}

bool SecureStorageManager::eachStoredClipIdentifier(const std::function<bool(std::string_view)>& each) const {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encryptedDataDirectory_.c_str()));
    if (!dir) return false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) return errno == 0;
        if (const std::optional<std::string_view> identifier = storedClipIdentifierOf(entry->d_name)) {
            if (!each(*identifier)) return true;
        }
    }
}

std::optional<SecureStorageManager::LaunchListing> SecureStorageManager::takeLaunchListing() {
    const MutexLock locked(launchListing_->mutex);
    return std::exchange(launchListing_->listing, std::nullopt);
}

void SecureStorageManager::letLaunchListingGo() {
    const MutexLock locked(launchListing_->mutex);
    launchListing_->closed = true;
    launchListing_->listing.reset();
}

std::optional<std::set<std::string>> SecureStorageManager::storedFileIdentifiersIfListed() const {
    const auto identifiers = listedIdentifiers();
    if (!identifiers) return std::nullopt;
    return std::set<std::string>(identifiers->begin(), identifiers->end());
}

} // namespace velmora
