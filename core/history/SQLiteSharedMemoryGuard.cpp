#include "core/history/SQLiteSharedMemoryGuard.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <mutex>

namespace velmora {

namespace {

using Mmap = void* (*)(void*, size_t, int, int, int, off_t);

Mmap originalMmap = nullptr;

void* allocatingMmap(void* address, size_t length, int protection, int flags, int descriptor, off_t offset) {
    if (descriptor >= 0 && (flags & MAP_SHARED) != 0 && (protection & PROT_WRITE) != 0) {
        // fallocate itself, never posix_fallocate: where the file system cannot
        // allocate ahead, the C library would instead rewrite bytes that other
        // processes may be changing through their own mappings. Such a file
        // system (and any other error) leaves the mapping as SQLite makes it.
        if (::fallocate(descriptor, 0, offset, static_cast<off_t>(length)) != 0) {
            const int error = errno;
            if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) {
                errno = error;
                return MAP_FAILED;
            }
        }
    }
    return originalMmap(address, length, protection, flags, descriptor, offset);
}

} // namespace

bool SQLiteSharedMemoryGuard::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr || vfs->xSetSystemCall == nullptr) return;
        const auto current = reinterpret_cast<Mmap>(vfs->xGetSystemCall(vfs, "mmap"));
        if (current == nullptr) return;
        originalMmap = current;
        installed = vfs->xSetSystemCall(vfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&allocatingMmap)) == SQLITE_OK;
    });
    return installed;
}

} // namespace velmora
