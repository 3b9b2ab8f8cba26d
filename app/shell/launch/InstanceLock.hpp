#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The single-instance lock of one data folder: an exclusive, non-blocking
// advisory lock on "instance.lock". The holder keeps the descriptor open for
// the life of the process, so the lock ends only with the process.
class InstanceLock {
public:
    enum class Outcome { acquired, busy, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        // For failed: why the lock file could not be opened or locked.
        std::string error;
    };

    static constexpr const char* fileName = "instance.lock";

    // Opens (creating when missing) and locks the file. On success the
    // descriptor is kept in SingleInstanceGuard::lockDescriptor. A file that
    // cannot be opened is a failure, never a lock that counts as held: the
    // caller must not run unguarded over a data folder it cannot lock.
    static Result acquire(const std::filesystem::path& dataFolder);
};

} // namespace velmora
