/*
 * Creates a uniquely named, locked file inside a folder checked to be private. The folder is
 * opened once, and its checks, the file's creation and the later name lookup go through that
 * descriptor, so swapping the path midway cannot redirect them. A failed lock or identity check
 * leads to a fresh name; a failed create ends the call.
 */
#include "core/export/PrivateStagingFile.hpp"

#include "platform/foundation/Uuid.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

[[noreturn]] void throwStagingPosix(const std::string& what, int code) {
    // A code of zero would read as success in the exception, so EIO stands in.
    throw std::system_error(code > 0 ? code : EIO, std::generic_category(), what);
}

void closeStagingDescriptor(int fd) noexcept {
    if (fd >= 0) ::close(fd);
}

// Inode numbers are unique only within one device, so both fields must match.
bool sameStagingNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

PrivateStagingFile createPrivateStagingFile(const std::filesystem::path& folder, std::string_view prefix,
                                            std::string_view suffix, int accessMode, const std::string& what) {
    const int directoryFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0) throwStagingPosix(what + " folder", errno);
    struct stat folderStat {};
    if (::fstat(directoryFd, &folderStat) != 0) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        closeStagingDescriptor(directoryFd);
        throwStagingPosix(what + " folder", code);
    }
    // Any group or other bit refuses the folder: 0700 passes, 0750 leaves 050 and fails.
    if (folderStat.st_uid != ::geteuid() || (folderStat.st_mode & 077) != 0) {
        closeStagingDescriptor(directoryFd);
        throwStagingPosix(what + " folder is not private", EACCES);
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = std::string(prefix) + Uuid::random().uuidString() + std::string(suffix);
        const int fd = ::openat(directoryFd, name.c_str(), accessMode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int code = errno;
            closeStagingDescriptor(directoryFd);
            throwStagingPosix(what, code);
        }
        int locked = 0;
        // A signal can interrupt the blocking wait, which is then resumed.
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat opened {};
        struct stat named {};
        if (locked == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameStagingNode(opened, named)) {
            return PrivateStagingFile{directoryFd, fd, std::move(name)};
        }
        closeStagingDescriptor(fd);
    }
    closeStagingDescriptor(directoryFd);
    // Reached after eight attempts without a locked file still under its name.
    throwStagingPosix(what, EAGAIN);
}

} // namespace velmora
