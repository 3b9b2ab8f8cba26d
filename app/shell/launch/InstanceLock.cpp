/*
 * Takes a per-folder file lock in three steps: open the file, tighten its mode, then flock it
 * without waiting. Each early return closes the descriptor if one was opened; success hands it to
 * SingleInstanceGuard still open, because closing it would release the lock.
 */
#include "app/shell/launch/InstanceLock.hpp"

#include "app/security/protection/SingleInstanceGuard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

InstanceLock::Result InstanceLock::acquire(const std::filesystem::path& dataFolder) {
    const auto path = dataFolder / fileName;
    // Private like every other file of the data folder; a file left by an older version is tightened too.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes a symbolic link at this path end here too.
    if (descriptor < 0) return {Outcome::failed, std::string("cannot open ") + path.string() + ": " + std::strerror(errno)};
    struct stat status {};
    // Mode 0644 leaves 044 under the mask and is tightened; 0600 leaves 0 and skips fchmod.
    if (::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0 &&
        ::fchmod(descriptor, 0600) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return {Outcome::failed, std::string("cannot make ") + path.string() + " private: " + std::strerror(error)};
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) return {Outcome::busy, {}};
        return {Outcome::failed, std::string("cannot lock ") + path.string() + ": " + std::strerror(error)};
    }
    SingleInstanceGuard::lockDescriptor.store(descriptor);
    return {Outcome::acquired, {}};
}

} // namespace velmora
