/*
 * Finds other processes that share this one's /proc name and real user id, and turns the lock
 * result and such a list into a decision to proceed or yield. The two steps are independent:
 * peerPIDs only reads the process table, and decide works on its arguments alone, so the list
 * matters only when the lock was not acquired.
 */
#include "app/security/protection/SingleInstanceGuard.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora {

std::atomic<int> SingleInstanceGuard::lockDescriptor{-1};

namespace {

// The first line of a small /proc file; none when it cannot be read.
std::optional<std::string> firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

// The real user id from a /proc/<pid>/status file. Readable for every process,
// also for copies that made themselves non-dumpable (their exe link is not).
std::optional<uid_t> realUid(const std::filesystem::path& statusFile) {
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line)) {
        // The line lists the real, effective, saved and file-system ids in that order, so the
        // first number is the real one.
        if (!line.starts_with("Uid:")) continue;
        std::istringstream fields(line.substr(4));
        long long uid = -1;
        if (fields >> uid && uid >= 0) return static_cast<uid_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<pid_t> pidOf(const std::string& name) {
    pid_t pid = 0;
    const auto* end = name.data() + name.size();
    const auto [ptr, error] = std::from_chars(name.data(), end, pid);
    // The whole name must be a positive number, which drops entries such as "self" or "12a".
    if (error != std::errc() || ptr != end || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace

std::vector<pid_t> SingleInstanceGuard::peerPIDs(pid_t selfPID, const std::filesystem::path& procRoot) {
    const auto ownName = firstLine(procRoot / "self" / "comm");
    const auto ownUid = realUid(procRoot / "self" / "status");
    // A missing own name would compare equal to the missing name of an unreadable process, so
    // without both values no peers are reported.
    if (!ownName || ownName->empty() || !ownUid) return {};
    std::vector<pid_t> peers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const auto pid = pidOf(entry.path().filename().string());
        if (!pid || *pid == selfPID) continue;
        // A process that ended since it was listed gives no name here, which differs from ownName,
        // so it is skipped.
        if (firstLine(entry.path() / "comm") != ownName) continue;
        if (realUid(entry.path() / "status") != ownUid) continue;
        peers.push_back(*pid);
    }
    std::sort(peers.begin(), peers.end());
    return peers;
}

SingleInstanceGuard::Decision SingleInstanceGuard::decide(bool lockAcquired, std::vector<pid_t> peerPIDs,
                                                          pid_t selfPID) {
    if (lockAcquired) return Decision::proceed();
    // The caller's list may still hold its own id: {40, 25} with selfPID 25 yields to 40.
    std::erase(peerPIDs, selfPID);
    if (peerPIDs.empty()) return Decision::yield(std::nullopt);
    return Decision::yield(*std::min_element(peerPIDs.begin(), peerPIDs.end()));
}

} // namespace velmora
