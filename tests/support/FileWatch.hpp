#pragma once

// Waits for a file another process writes, woken by the kernel's file events rather than by polling.

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {

inline std::string fileTextOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Until `holds()` is true, checked at first and after each change of a file in `folder` (made,
// written, closed or moved in), or until `limit` has passed.
template <typename Condition>
bool waitForFolder(const std::filesystem::path& folder, Condition holds, std::chrono::milliseconds limit) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return holds();
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool found = holds();
    while (!found) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
        found = holds();
    }
    ::close(watch);
    return found;
}

// Until the file at `path` holds `text` (it may not exist yet), or `limit` has passed.
inline bool waitForFileText(const std::filesystem::path& path, const std::string& text,
                            std::chrono::milliseconds limit) {
    return waitForFolder(path.parent_path(), [&] { return fileTextOf(path).find(text) != std::string::npos; },
                         limit);
}

} // namespace velmora::testing
