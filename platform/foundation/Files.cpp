/*
 * Reads, writes and removes files with POSIX calls, and turns failures into FileError. Replacement
 * goes through a new file that is flushed and then renamed over the old one, after which the
 * folder is flushed so that the new name lasts. Reads open first and then check type and size on
 * the descriptor, so the checks apply to the very file that is read. Private folders are likewise
 * checked and repaired through a descriptor. Interrupted reads and writes are tried again.
 */
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Hex.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace velmora::Files {

namespace {

using Reason = FileError::Reason;
namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The source is left with -1, so its destructor closes nothing.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that a failing close (a late write error) can be reported.
    int close() {
        // `fd_` is cleared even when closing fails: Linux has released the number by then, and a
        // second close could hit a descriptor another thread has just opened. Callers read errno
        // right after this returns.
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Gives 16 hex digits from 8 random bytes. getrandom() may be interrupted or deliver less than
// asked, hence the loop.
std::string randomSuffix() {
    std::array<std::uint8_t, 8> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(Reason::io, "create a random name for", "temporary file", errno);
        }
        filled += static_cast<std::size_t>(n);
    }
    return lowerHex(bytes);
}

// A bare "notes.txt" has an empty parent, which open() would refuse; "." names the same folder.
fs::path folderOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. Empty input
// writes nothing.
void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(Reason::io, "write", path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(Reason::io, "open", folder, errno);
    // Some file systems cannot flush a folder; the rename itself has happened.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) throw FileError(Reason::io, "flush", folder, errno);
}

} // namespace

// Accepts a name that stays one component inside its folder. A NUL is refused because c_str()
// callers would see the name end there.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> usableRuntimeDirectory() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
    struct stat st {};
    // lstat() does not follow a link, so a link to a folder is refused. The mask 077 covers group
    // and others: 0700 passes, 0750 does not.
    if (::lstat(value, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    return fs::path(value);
}

// Readers of `path` see either the old contents or the new, never a mixture. The temporary file
// lies in the same folder because rename() cannot cross file systems. If `path` is a symbolic
// link, the link itself is replaced and its target is left alone.
void atomicWrite(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
    if (path.filename().empty()) throw FileError(Reason::invalidName, "write", path);
    const fs::path folder = folderOf(path);

    fs::path temporary;
    int rawFd = -1;
    // O_EXCL refuses a name that is already taken, and then another random name is tried, up to
    // eight in all. Any other error ends the attempt at once.
    for (int attempt = 0; attempt < 8 && rawFd < 0; ++attempt) {
        temporary = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        rawFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (rawFd < 0 && errno != EEXIST) throw FileError(Reason::io, "write", path, errno);
    }
    if (rawFd < 0) throw FileError(Reason::io, "write", path, EEXIST);

    FileDescriptor fd(rawFd);
    try {
        // The umask may have narrowed the mode given to open().
        if (::fchmod(fd.get(), mode) != 0) throw FileError(Reason::io, "write", path, errno);
        writeAll(fd.get(), bytes, path);
        // The contents are flushed before the rename; otherwise a crash could leave the final name
        // on a file whose data never reached the disk. Closing also comes first, so that a late
        // write error still prevents the replacement.
        if (::fsync(fd.get()) != 0) throw FileError(Reason::io, "write", path, errno);
        if (fd.close() != 0) throw FileError(Reason::io, "write", path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) throw FileError(Reason::io, "write", path, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The FileError copied errno when it was made, so the unlink() above cannot change what is
        // reported.
        throw;
    }
    // Outside the try block, since the temporary name is gone by now. If this throws, `path`
    // already has the new contents.
    syncFolder(folder);
}

void atomicWrite(const fs::path& path, std::string_view text, mode_t mode) {
    atomicWrite(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

// Writes into the file itself: truncation comes first, so a failure midway leaves it empty or
// incomplete. The folder is not flushed here; replaceDurably() does that for the name it moves a
// file to.
void writeDurably(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) throw FileError(Reason::io, "write", path, errno);
    if (::fchmod(fd.get(), mode) != 0) throw FileError(Reason::io, "write", path, errno);
    writeAll(fd.get(), bytes, path);
    if (::fsync(fd.get()) != 0) throw FileError(Reason::io, "write", path, errno);
    if (fd.close() != 0) throw FileError(Reason::io, "write", path, errno);
}

// Flushes the name but not the file's contents, so those must have been flushed before, as
// writeDurably() does. Both paths must be on one file system, or rename() fails.
void replaceDurably(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) throw FileError(Reason::io, "replace", to, errno);
    syncFolder(folderOf(to));
}

namespace {

// The file at `path` opened for reading; none when nothing is there and `missingIsAnswer`.
std::optional<FileDescriptor> openForReading(const fs::path& path, FollowSymlinks follow, bool missingIsAnswer) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it changes nothing for regular files.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // O_NOFOLLOW concerns the last component only; links among the parent folders are still
    // followed.
    if (follow == FollowSymlinks::no) flags |= O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT && missingIsAnswer) return std::nullopt;
        if (error == ELOOP && follow == FollowSymlinks::no) throw FileError(Reason::symlink, "read", path, error);
        throw FileError(Reason::io, "read", path, error);
    }
    return fd;
}

// Reads until the end of the file rather than trusting the reported size, which may be out of
// date.
Bytes readOpened(const FileDescriptor& fd, const fs::path& path, std::uint64_t maxBytes) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw FileError(Reason::io, "read", path, errno);
    if (!S_ISREG(st.st_mode)) throw FileError(Reason::notRegularFile, "read", path);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw FileError(Reason::tooLarge, "read", path);

    // The file may grow while it is read: read at most one byte past the cap to notice.
    const std::uint64_t readLimit = maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1;
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    for (;;) {
        // Growing a full buffer keeps the request above zero bytes, so a result of 0 really means
        // the end. With a cap of 100 and a 100-byte file, the buffer grows to 101: if nothing more
        // comes, the read is complete; if one more byte arrives, the next pass throws tooLarge.
        if (filled == bytes.size()) {
            if (bytes.size() > maxBytes) throw FileError(Reason::tooLarge, "read", path);
            bytes.resize(std::min<std::uint64_t>(readLimit, bytes.size() + 64 * 1024));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(Reason::io, "read", path, errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) throw FileError(Reason::tooLarge, "read", path);
    // Cuts off the unused room left by growth or by a file that became shorter.
    bytes.resize(filled);
    return bytes;
}

} // namespace

Bytes readFile(const fs::path& path, std::uint64_t maxBytes, FollowSymlinks follow) {
    // With `missingIsAnswer` false a missing file throws, so the optional holds a descriptor here.
    return readOpened(*openForReading(path, follow, false), path, maxBytes);
}

// No value means that the file or a folder on its path is missing; other failures still throw.
std::optional<Bytes> readFileIfPresent(const fs::path& path, std::uint64_t maxBytes, FollowSymlinks follow) {
    const auto fd = openForReading(path, follow, true);
    if (!fd) return std::nullopt;
    return readOpened(*fd, path, maxBytes);
}

PieceReader::PieceReader(const fs::path& path, std::uint64_t maxBytes, FollowSymlinks follow) : path_(path) {
    FileDescriptor fd = std::move(*openForReading(path, follow, false));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw FileError(Reason::io, "read", path, errno);
    if (!S_ISREG(st.st_mode)) throw FileError(Reason::notRegularFile, "read", path);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw FileError(Reason::tooLarge, "read", path);
    size_ = static_cast<std::uint64_t>(st.st_size);
    // The local descriptor closes when the constructor ends, so the object keeps a duplicate. If
    // an earlier check throws, the local one cleans up, because ~PieceReader() does not run for an
    // unfinished object.
    fd_ = ::dup(fd.get());
    if (fd_ < 0) throw FileError(Reason::io, "read", path, errno);
}

PieceReader::~PieceReader() {
    if (fd_ >= 0) ::close(fd_);
}

void PieceReader::read(std::uint64_t offset, std::uint64_t length, std::size_t pieceSize,
                       const std::function<void(std::span<const std::uint8_t>)>& sink) const {
    // A piece size of 0 counts as 1, and the buffer is no larger than the range. Length 10 with
    // pieces of 4 gives the sink 4, 4 and 2 bytes, or smaller pieces when a read falls short.
    // Length 0 never calls the sink.
    Bytes buffer(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(pieceSize, 1), length)));
    while (length > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length));
        // pread() takes its own offset and leaves the descriptor's position alone, so one call
        // does not disturb another.
        const ssize_t n = ::pread(fd_, buffer.data(), wanted, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(Reason::io, "read", path_, errno);
        }
        // The file was made shorter since it was opened.
        if (n == 0) throw FileError(Reason::io, "read", path_);
        // The span is valid only during this call; the next read overwrites the buffer.
        sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
}

// Creates missing parents first, by recursion, each with mode 0700. Parents that already exist are
// neither checked nor changed.
void ensurePrivateDirectory(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw FileError(Reason::io, "open the folder", path, errno);
        const fs::path parent = path.parent_path();
        if (!parent.empty() && parent != path && ::lstat(parent.c_str(), &st) != 0) {
            if (errno != ENOENT) throw FileError(Reason::io, "open the folder", parent, errno);
            ensurePrivateDirectory(parent);
        }
        // EEXIST is accepted because another process may have made the folder meanwhile; the
        // checks below apply to it all the same.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            throw FileError(Reason::io, "create the folder", path, errno);
    }

    // Check and repair through a descriptor, so a folder swapped for a link in between is not followed.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved because lstat() overwrites errno. The second look only picks the clearer reason, a
        // link or a non-folder.
        const int error = errno;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) throw FileError(Reason::symlink, "use the folder", path, error);
            if (!S_ISDIR(st.st_mode)) throw FileError(Reason::notDirectory, "use the folder", path, error);
        }
        throw FileError(Reason::io, "open the folder", path, error);
    }
    if (::fstat(fd.get(), &st) != 0) throw FileError(Reason::io, "open the folder", path, errno);
    if (st.st_uid != ::geteuid()) throw FileError(Reason::foreignOwner, "use the folder", path);
    // The mask 07777 includes the set-id and sticky bits, so 0755 and 02700 are both reset to
    // 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        throw FileError(Reason::io, "protect the folder", path, errno);
}

// For "previews" this gives velmora/previews in the runtime directory, or Scratch/previews in the
// data folder when there is no usable one.
fs::path privateScratchDirectory(std::string_view purpose, const fs::path& dataFolder) {
    if (!isPlainName(purpose)) throw FileError(Reason::invalidName, "create the scratch folder", fs::path(purpose));
    fs::path base;
    if (const auto runtime = usableRuntimeDirectory()) {
        base = *runtime / "velmora";
    } else {
        base = dataFolder / "Scratch";
    }
    // The base needs its own call, since the one for `folder` would leave an existing parent
    // unchecked.
    ensurePrivateDirectory(base);
    const fs::path folder = base / std::string(purpose);
    ensurePrivateDirectory(folder);
    return folder;
}

void setPermissions(const fs::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) throw FileError(Reason::io, "change the permissions of", path, errno);
}

// stat() follows links, so a link gives the size of its target.
std::uint64_t fileSize(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw FileError(Reason::io, "read the size of", path, errno);
    if (!S_ISREG(st.st_mode)) throw FileError(Reason::notRegularFile, "read the size of", path);
    return static_cast<std::uint64_t>(st.st_size);
}

bool mayExist(const fs::path& path) {
    std::error_code error;
    // A failed check, such as a folder that may not be searched, counts as true; false means the
    // path was found to be absent.
    return fs::exists(path, error) || error;
}

bool removeIfExists(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    // unlink() refuses folders with EISDIR on Linux and EPERM under POSIX. rmdir() then removes an
    // empty folder; one with contents ends in the throw below.
    if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(path.c_str()) == 0) return true;
        if (errno == ENOENT) return false;
    }
    throw FileError(Reason::io, "remove", path, errno);
}

} // namespace velmora::Files
