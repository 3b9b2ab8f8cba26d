#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Follows a self test that another process runs: the running Velmora, to which a second launch
// handed its request. That run appends to the same log file; the launch reads what is appended
// after the size the file had when it asked, passes on every complete line, and ends at the run's
// result line.
class SelfTestLogFollower {
public:
    static constexpr const char* passLine = "🧪 SELFTEST: RESULT PASS";
    static constexpr const char* failPrefix = "🧪 SELFTEST: RESULT FAIL";

    // The log's size now (0 when there is no file yet): where the next run's lines will begin.
    static std::uintmax_t currentEnd(const std::filesystem::path& log);

    // Hands each complete line appended after `offset` to `line`, looking again after each
    // `pause` (none given: a tenth of a second), and returns the run's exit status once its result
    // line is read: 0 for a pass, 1 for a failure. Nothing when `timeout` passes first, or when the
    // file shrinks under it (another program rewrote it: its lines can no longer be told apart).
    static std::optional<int> follow(const std::filesystem::path& log, std::uintmax_t offset,
                                     std::chrono::milliseconds timeout,
                                     const std::function<void(const std::string&)>& line,
                                     const std::function<void()>& pause = {});

    // The status a result line stands for, or nothing for any other line.
    static std::optional<int> statusOf(const std::string& line);
};

} // namespace velmora
