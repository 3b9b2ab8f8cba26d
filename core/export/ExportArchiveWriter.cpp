/*
 * Writes an archive into a private staging file and moves it to its destination only when it is
 * complete. The constructor fixes the header, derives the key if there is a password and writes
 * the header line; append adds one record per item, and finish adds the end record, flushes and
 * places the file. Until then the destination is untouched, and a cancelled or failed export
 * removes the staging file. An accepting flag guards this order: append and finish abort once
 * either finish or cancel has run.
 */
#include "core/export/ExportArchiveWriter.hpp"

#include "core/export/PrivateStagingFile.hpp"

#include "core/export/ExportArchiveError.hpp"
#include "core/export/ExportItem.hpp"
#include "core/export/ExportKeySchedule.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void writerMisuse(const char* what) {
    std::fprintf(stderr, "ExportArchiveWriter: %s\n", what);
    std::abort();
}

// A code of 0 would make an exception that reads as success, so EIO stands in for it.
[[noreturn]] void throwPosix(const char* what, int code) {
    throw std::system_error(code > 0 ? code : EIO, std::generic_category(), what);
}

// write may take only part of the data: if 60 of 100 bytes are accepted, the next turn continues
// at byte 60 with 40 left.
void writeFully(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwPosix("export archive write", errno);
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Device and inode together identify a file, whatever name it was reached by.
bool sameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Resetting the descriptor makes a second call harmless; otherwise it could close an unrelated
// file that has since been given the same number.
void closeQuietly(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The name must be strictly longer than both parts together, so they cannot overlap and something
// stands between them.
bool isStagingName(std::string_view name) {
    return name.size() > ExportArchiveWriter::stagingPrefix.size() + ExportArchiveWriter::stagingSuffix.size() &&
           name.starts_with(ExportArchiveWriter::stagingPrefix) && name.ends_with(ExportArchiveWriter::stagingSuffix);
}

// Renames `fromName` in `fromDirectory` to `to`. When `mayReplace` is false an
// existing `to` is never overwritten: EEXIST is raised instead.
void renameInto(int fromDirectory, const std::string& fromName, const std::filesystem::path& to, bool mayReplace) {
    if (mayReplace) {
        if (::renameat(fromDirectory, fromName.c_str(), AT_FDCWD, to.c_str()) != 0) throwPosix("export archive place", errno);
        return;
    }
    if (::renameat2(fromDirectory, fromName.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    // Only these two codes lead to the fallback; others, including EEXIST for a taken name, are
    // raised.
    if (errno != EINVAL && errno != ENOSYS) throwPosix("export archive place", errno);
    // File systems without the no-replace rename: a hard link fails on an existing name.
    if (::linkat(fromDirectory, fromName.c_str(), AT_FDCWD, to.c_str(), 0) != 0) throwPosix("export archive place", errno);
    ::unlinkat(fromDirectory, fromName.c_str(), 0);
}

// Flushes the directory entry made by the rename. The archive is already in place by then, so a
// failure here is not reported. A bare file name has no parent path and uses the current
// directory.
void syncFolderOf(const std::filesystem::path& path) noexcept {
    const auto parent = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

ExportArchiveWriter::ExportArchiveWriter(std::filesystem::path destination, std::optional<std::string_view> password,
                                         std::string generator, Date exportedAt, const PasswordKDF& passwordKDF,
                                         const std::filesystem::path& stagingDirectory)
    : ExportArchiveWriter(std::move(destination), password, std::move(generator), exportedAt, std::nullopt, passwordKDF,
                          stagingDirectory) {}

ExportArchiveWriter::ExportArchiveWriter(std::filesystem::path destination, std::optional<std::string_view> password,
                                         std::string generator, Date exportedAt, std::optional<ExportKDFCost> cost,
                                         const PasswordKDF& passwordKDF, const std::filesystem::path& stagingDirectory)
    : destination_(std::move(destination)) {
    ExportHeader header;
    header.format = std::string(ExportArchive::formatName);
    header.version = ExportArchive::version;
    header.exportedAt = exportedAt;
    header.generator = std::move(generator);
    if (password) {
        // Without a cost from the caller, a default-constructed one is used; both salts are fresh
        // for each archive.
        const ExportKDFCost chosen = cost.value_or(ExportKDFCost{});
        header.encryption = std::string(ExportArchive::encryptionPassword);
        header.kdf = ExportKDF{std::string(ExportArchive::kdfAlgorithm), chosen.memoryKiB, chosen.iterations,
                               chosen.parallelism, ExportArchive::randomBytes(ExportArchive::kdfSaltBytes)};
        header.fileSalt = ExportArchive::randomBytes(ExportArchive::fileSaltBytes);
        header.cipher = std::string(ExportArchive::cipherName);
    } else {
        header.encryption = std::string(ExportArchive::encryptionNone);
    }
    // Refuses a cost that readers would not accept, such as 1024 KiB of memory where 19456 is the
    // least, before a key is derived or a file created.
    header.check();

    if (password) {
        if (password->empty()) throw ExportArchiveError(ExportArchiveError::Code::emptyPassword);
        key_ = std::make_unique<SymmetricKey>(
            ExportArchive::deriveFileKey(*password, *header.kdf, *header.fileSalt, passwordKDF));
    }
    // Kept without the line feed, since these bytes are authenticated with every chunk and the
    // reader compares against its line without one. The line feed goes only into the copy written
    // to the file.
    headerLine_ = ExportArchive::encodeHeader(header);

    // Runs before this writer's own staging file exists, so the sweep cannot meet it.
    removeAbandonedStagingFiles(stagingDirectory);
    createStagingFile(stagingDirectory);

    try {
        std::string line = headerLine_;
        line.push_back('\n');
        writeFully(fd_, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    } catch (...) {
        accepting_ = false;
        discardStaging();
        throw;
    }
}

// A writer destroyed before finish leaves no archive behind. The directory descriptor is closed
// last because removing the staging file by name needs it.
ExportArchiveWriter::~ExportArchiveWriter() {
    cancel();
    closeQuietly(directoryFd_);
}

void ExportArchiveWriter::createStagingFile(const std::filesystem::path& stagingDirectory) {
    // Opened for reading as well as writing, because placing by copy reads the file back through
    // the same descriptor.
    PrivateStagingFile file =
        createPrivateStagingFile(stagingDirectory, stagingPrefix, stagingSuffix, O_RDWR, "export staging");
    directoryFd_ = file.directoryFd;
    fd_ = file.fd;
    stagingName_ = std::move(file.name);
    staging_ = stagingDirectory / stagingName_;
}

// Writes one record, as a line when there is no key and otherwise as a sealed chunk: a 4-byte
// length, the ciphertext, then the tag.
void ExportArchiveWriter::write(std::string_view record, bool last) {
    if (record.size() > maxRecordBytes_) throw ExportArchiveError(ExportArchiveError::Code::recordTooLarge);
    const auto plaintext = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
    if (!key_) {
        std::vector<std::uint8_t> line;
        line.reserve(record.size() + 1);
        line.insert(line.end(), plaintext.begin(), plaintext.end());
        line.push_back('\n');
        writeFully(fd_, line.data(), line.size());
        return;
    }
    const auto header = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(headerLine_.data()),
                                                      headerLine_.size());
    // The nonce carries the chunk number and the last mark, and the header line is authenticated
    // as well. Chunks that are reordered, or a header that is changed, therefore fail to open.
    auto sealed = AesGcm::sealDetached(plaintext, *key_, ExportArchive::nonce(index_, last), header);
    const auto length = static_cast<std::uint32_t>(sealed.ciphertext.size() + AesGcm::tagSize);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(4 + length);
    // The length covers ciphertext and tag, highest byte first. With a 16-byte tag, a 300-byte
    // record gives 316, written as 00 00 01 3C.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(length >> shift));
    chunk.insert(chunk.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    chunk.insert(chunk.end(), sealed.tag.begin(), sealed.tag.end());
    writeFully(fd_, chunk.data(), chunk.size());
    ++index_;
}

void ExportArchiveWriter::append(const ExportItem& item) {
    if (!accepting_) writerMisuse("append after finish or cancel");
    // Encoded before anything is written, so an item that JSON cannot carry leaves the file as it
    // was.
    const std::string record = ExportArchive::encodeItemRecord(item);
    write(record, false);
    // Counted only after the write succeeded; the end record states this number.
    ++items_;
}

void ExportArchiveWriter::finish() {
    if (!accepting_) writerMisuse("finish after finish or cancel");
    // Cleared before any step that can fail, so finish cannot be repeated and the destructor's
    // cancel does nothing.
    accepting_ = false;
    // Held back so that the staging file is cleaned up on success and failure alike before the
    // error goes on to the caller.
    std::exception_ptr failure;
    try {
        write(ExportArchive::encodeEnd(ExportEnd{"end", items_}), true);
        int synced = 0;
        do {
            // The data is flushed before the file gets its final name; otherwise a crash could
            // leave that name on an incomplete archive.
            synced = ::fsync(fd_);
        } while (synced != 0 && errno == EINTR);
        if (synced != 0) throwPosix("export archive flush", errno);
        place();
    } catch (...) {
        failure = std::current_exception();
    }
    discardStaging();
    if (failure) std::rethrow_exception(failure);
}

void ExportArchiveWriter::place() {
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link at the destination counts as existing and
    // is itself replaced. If nothing was found, the rename must not overwrite, so a file that
    // appears in the meantime makes placing fail.
    const bool destinationExisted = ::lstat(destination_.c_str(), &existing) == 0;
    bool sameFileSystem = false;
    if (!placesByCopy_) {
        struct stat staged {};
        struct stat parent {};
        const auto parentPath = destination_.parent_path().empty() ? std::filesystem::path(".") : destination_.parent_path();
        // A rename works only within one file system. If either lookup fails, the answer stays
        // false and the copy is used, which works in both cases.
        sameFileSystem = ::fstat(fd_, &staged) == 0 && ::stat(parentPath.c_str(), &parent) == 0 &&
                         staged.st_dev == parent.st_dev;
    }
    if (sameFileSystem) {
        renameInto(directoryFd_, stagingName_, destination_, destinationExisted);
    } else {
        placeByCopy(destinationExisted);
    }
    syncFolderOf(destination_);
}

// Across file systems the archive is copied into a new file beside the
// destination, flushed, and renamed over it, so the destination never shows
// a partial archive either.
void ExportArchiveWriter::placeByCopy(bool destinationExisted) {
    const auto parent = destination_.parent_path().empty() ? std::filesystem::path(".") : destination_.parent_path();
    // The copy lies in the destination's own folder, so the final rename stays on one file system;
    // the random part keeps the names of parallel exports apart.
    const std::string tempName = "." + std::string(stagingPrefix) + Uuid::random().uuidString() + std::string(stagingSuffix);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) throwPosix("export archive folder", errno);
    // O_EXCL insists on a new file, and mode 0600 gives access to the owner only.
    int copyFd = ::openat(parentFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copyFd < 0) {
        // Saved first, because close may change errno.
        const int code = errno;
        ::close(parentFd);
        throwPosix("export archive copy", code);
    }
    try {
        std::vector<std::uint8_t> buffer(1 << 20);
        off_t offset = 0;
        for (;;) {
            // Reads at an explicit offset, since the descriptor's own position is at the end after
            // writing.
            const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), offset);
            if (got < 0) {
                if (errno == EINTR) continue;
                throwPosix("export archive copy", errno);
            }
            if (got == 0) break;
            writeFully(copyFd, buffer.data(), static_cast<std::size_t>(got));
            offset += got;
        }
        if (::fsync(copyFd) != 0) throwPosix("export archive copy", errno);
        // close can still report a failed write, so its result counts. The descriptor is marked as
        // gone before throwing, which keeps the handler below from closing it twice.
        if (::close(copyFd) != 0) {
            copyFd = -1;
            throwPosix("export archive copy", errno);
        }
        copyFd = -1;
        renameInto(parentFd, tempName, destination_, destinationExisted);
    } catch (...) {
        // The temporary copy is removed on any failure, including a refused rename.
        closeQuietly(copyFd);
        ::unlinkat(parentFd, tempName.c_str(), 0);
        ::close(parentFd);
        throw;
    }
    ::close(parentFd);
}

// After a rename the staging name no longer exists and only the descriptor is closed; after a
// copy, a failure or a cancel the name still leads to this file and is removed.
void ExportArchiveWriter::discardStaging() noexcept {
    if (directoryFd_ >= 0 && !stagingName_.empty()) {
        // Only while the name is still this writer's file: after placing it
        // is gone, and nothing else of that name is ever ours to remove.
        struct stat opened {};
        struct stat named {};
        // The descriptor is still open during the comparison, so the inode number cannot have
        // passed to another file.
        if (fd_ >= 0 && !handleClosed_ && ::fstat(fd_, &opened) == 0 &&
            ::fstatat(directoryFd_, stagingName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameNode(opened, named)) {
            ::unlinkat(directoryFd_, stagingName_.c_str(), 0);
        }
    }
    if (!handleClosed_) {
        handleClosed_ = true;
        closeQuietly(fd_);
    }
}

// Does nothing after finish or an earlier cancel, so the destructor can call it unconditionally.
void ExportArchiveWriter::cancel() noexcept {
    if (!accepting_) return;
    accepting_ = false;
    discardStaging();
}

// Removes staging files left by writers that ended without cleaning up. Whatever cannot be opened,
// locked or confirmed is left in place, and no error reaches the new export.
void ExportArchiveWriter::removeAbandonedStagingFiles(const std::filesystem::path& directory) noexcept {
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0) return;
    // closedir also closes the descriptor it was given, so the listing gets a duplicate and
    // directoryFd stays usable for the removals.
    const int listingFd = ::dup(directoryFd);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) ::close(listingFd);
        ::close(directoryFd);
        return;
    }
    // Names are gathered first, so no entry is removed while the directory is still being read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (isStagingName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const auto& name : names) {
        // O_NONBLOCK keeps a named pipe with a matching name from stalling the open, and
        // O_NOFOLLOW makes symbolic links fail and be skipped.
        const int fd = ::openat(directoryFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Only regular files qualify. A file locked through another open handle refuses the lock
        // and stays; once the lock is held, the name must still lead to the file that was opened.
        // Closing the descriptor releases the lock.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameNode(opened, named)) {
            ::unlinkat(directoryFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::close(directoryFd);
}

} // namespace velmora
