#pragma once

namespace velmora {

// Keeps a full disk from killing the process through SQLite's log index.
//
// In write-ahead-log mode SQLite keeps the log's index in the "-shm" file and
// reaches it through a shared memory mapping. It grows that file by writing
// one byte at the end of each 4 KB page, which on a file system whose blocks
// are smaller than a page leaves the rest of each page unallocated; the first
// store into such a hole on a full disk is answered with SIGBUS. The guard
// makes every shared, writable mapping SQLite asks the "unix" VFS for first
// allocate its whole range (fallocate on SQLite's own descriptor), so a
// full disk fails the mapping with an ordinary I/O error instead.
//
// install() replaces the VFS's "mmap" system call once per process; call it
// before the first connection is opened (HistoryStore does). Returns false,
// leaving SQLite as it was, when the VFS offers no such call.
class SQLiteSharedMemoryGuard {
public:
    static bool install();
};

} // namespace velmora
