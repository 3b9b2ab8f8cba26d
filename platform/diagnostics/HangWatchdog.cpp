/*
 * Detects a stalled main executor by posting it a small task that clears a shared flag, and timing
 * how long the flag stays set. Each check either posts a new heartbeat or measures the outstanding
 * one, and reports a stall once. A background thread repeats the check until stopped.
 */
#include "platform/diagnostics/HangWatchdog.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

HangWatchdog::HangWatchdog(Executor& main, const Clock& clock, Options options, HangHandler onHang)
    : main_(main), clock_(clock), options_(options), onHang_(std::move(onHang)),
      heartbeat_(std::make_shared<Heartbeat>()) {}

HangWatchdog::~HangWatchdog() { stop(); }

// With a 2000 ms threshold and checks each second, a heartbeat posted at 0 is reported at 2000 and
// not again; after it is answered, the next check posts a new one.
bool HangWatchdog::check() {
    const auto now = clock_.monotonicNow();
    bool pending = false;
    {
        MutexLock lock(heartbeat_->mutex);
        pending = heartbeat_->pending;
        // Set before posting; otherwise a quick answer could clear the flag first and leave it
        // stuck.
        if (!pending) heartbeat_->pending = true;
    }
    std::chrono::milliseconds unanswered{0};
    {
        MutexLock lock(mutex_);
        if (!pending) {
            postedAt_ = now;
            hangReported_ = false;
        } else {
            unanswered = std::chrono::duration_cast<std::chrono::milliseconds>(now - postedAt_);
            if (hangReported_ || unanswered < options_.threshold) return false;
            hangReported_ = true;
            ++hangs_;
        }
    }
    if (!pending) {
        // The heartbeat holds only the shared flag, so it may run after the watchdog is gone.
        main_.post([heartbeat = heartbeat_] {
            MutexLock lock(heartbeat->mutex);
            heartbeat->pending = false;
        });
        return false;
    }
    // Called without locks, so the handler may call hangsCounted(). On the watch thread it must
    // not call stop(), which would join itself.
    if (onHang_) onHang_(unanswered);
    return true;
}

void HangWatchdog::start() {
    if (thread_.joinable()) return;
    {
        MutexLock lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] {
        for (;;) {
            {
                MutexUniqueLock lock(mutex_);
                // The predicate is tested before sleeping, so an earlier stop is not missed.
                lock.waitFor(wake_, options_.checkInterval, [this]() REQUIRES(mutex_) { return stopping_; });
                if (stopping_) return;
            }
            try {
                check();
            } catch (...) {
                Logger("HangWatchdog").error("A hang check failed; the watchdog stops checking.");
                return;
            }
        }
    });
}

void HangWatchdog::stop() {
    {
        MutexLock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::int64_t HangWatchdog::hangsCounted() const {
    MutexLock lock(mutex_);
    return hangs_;
}

} // namespace velmora
