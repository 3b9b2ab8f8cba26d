#pragma once

#include "platform/foundation/Bytes.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// One run of a helper program for one exchange, from the parent's side: the helper's standard
// input and output are one end of a socket pair (so a helper that dies never raises SIGPIPE
// here), its standard error goes to /dev/null. The parent writes its input, closes its side
// for writing and reads the answer to its end, within a bound on the answer's size; the
// exchange stops early when the caller abandons it or when a deadline passes. A helper still
// running when the object goes is killed and reaped. Not thread-safe: one thread per object.
class HelperProcess {
public:
    using Clock = std::chrono::steady_clock;

    HelperProcess() = default;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess();

    // Starts `program` without arguments, with the environment of this process; false when it
    // could not be started.
    bool start(const std::filesystem::path& program);

    // Writes `input`, then reads the answer to its end; false when `abandoned` says so (asked
    // every 50 ms), on an I/O error or when the answer grows past `answerBound` bytes.
    bool exchange(const Bytes& input, std::string& answer, std::size_t answerBound,
                  const std::function<bool()>& abandoned);
    // The same, stopping when `deadline` passes instead.
    bool exchange(const Bytes& input, std::string& answer, std::size_t answerBound, Clock::time_point deadline);

    // Reaps the helper, killing it first when `stop`, waiting for it as long as it takes
    // otherwise; whether it exited of itself with status 0.
    bool finish(bool stop);
    // Reaps the helper, killing it first when `stop` or when it has not ended by `deadline`;
    // whether it exited of itself with status 0 in time.
    bool finish(bool stop, Clock::time_point deadline);

private:
    // The exchange's loop; `wait` gives how long the next poll may wait in milliseconds, or
    // nothing when the exchange is to stop.
    bool pump(const Bytes& input, std::string& answer, std::size_t answerBound,
              const std::function<std::optional<int>()>& wait);
    void closeOurs();
    void killAndReap();

    int ours_ = -1;
    pid_t pid_ = -1;
};

} // namespace velmora
