#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

// Decides, from the data folder's instance lock (taken by the shell: flock on
// "instance.lock") and the other running copies of the application, whether
// this launch goes on or gives way to the copy that owns the data.
struct SingleInstanceGuard {
    // The descriptor of the held instance lock, kept open for the life of the
    // process so the lock is released only when the process ends; -1 until set.
    static std::atomic<int> lockDescriptor;

    struct Decision {
        enum class Kind { proceed, yield };
        Kind kind = Kind::proceed;
        // For yield: the running copy to bring forward, none when none was found.
        std::optional<pid_t> peer;

        static Decision proceed() { return {Kind::proceed, std::nullopt}; }
        static Decision yield(std::optional<pid_t> peer) { return {Kind::yield, peer}; }
        bool operator==(const Decision&) const = default;
    };

    // The other running copies of this application: processes of the same user
    // with this process's name, without `selfPID`, in process-table order. Empty
    // when this process's own name cannot be read. `procRoot` is for tests.
    static std::vector<pid_t> peerPIDs(pid_t selfPID, const std::filesystem::path& procRoot = "/proc");
    // Proceed when the lock was acquired; otherwise yield to the smallest peer
    // other than `selfPID`, or to none.
    static Decision decide(bool lockAcquired, std::vector<pid_t> peerPIDs, pid_t selfPID);
};

} // namespace velmora
