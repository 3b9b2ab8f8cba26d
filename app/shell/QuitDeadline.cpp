#include "app/shell/QuitDeadline.hpp"

#include <atomic>
#include <cstdint>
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

// When the watch ends the process, on the steady clock; moved on by postpone().
std::atomic<std::int64_t> quitDeadlineAt{0};

std::int64_t quitDeadlineNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

const char* QuitDeadline::message() { return quitDeadlinePassed; }

void QuitDeadline::postpone(std::chrono::milliseconds after) {
    const std::int64_t later = quitDeadlineNowNs() + std::chrono::nanoseconds(after).count();
    std::int64_t current = quitDeadlineAt.load();
    while (current < later && !quitDeadlineAt.compare_exchange_weak(current, later)) {
    }
}

void QuitDeadline::start(int status, std::chrono::milliseconds after, End end) {
    quitDeadlineAt.store(quitDeadlineNowNs() + std::chrono::nanoseconds(after).count());
    // Detached: the process ends under it, and nothing waits for it.
    std::thread([status, end = std::move(end)] {
        for (std::int64_t left = quitDeadlineAt.load() - quitDeadlineNowNs(); left > 0;
             left = quitDeadlineAt.load() - quitDeadlineNowNs()) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        }
        if (end) {
            end(status);
        } else {
            endTheProcessNow(status);
        }
    }).detach();
}

} // namespace velmora
