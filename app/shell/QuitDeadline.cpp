#include "app/shell/QuitDeadline.hpp"

#include <thread>

#include <unistd.h>

namespace velmora {

namespace {

constexpr char quitDeadlinePassed[] =
    "The quit did not end within its limit: Velmora ends now (every file it wrote is kept whole).\n";

[[noreturn]] void endTheProcessNow(int status) {
    // Only async-signal-safe calls: the teardown runs on in other threads.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, quitDeadlinePassed, sizeof quitDeadlinePassed - 1);
    ::_exit(status);
}

} // namespace

const char* QuitDeadline::message() { return quitDeadlinePassed; }

void QuitDeadline::start(int status, std::chrono::milliseconds after, End end) {
    // Detached: the process ends under it, and nothing waits for it.
    std::thread([status, after, end = std::move(end)] {
        std::this_thread::sleep_for(after);
        if (end) {
            end(status);
        } else {
            endTheProcessNow(status);
        }
    }).detach();
}

} // namespace velmora
