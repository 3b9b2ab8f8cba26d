#pragma once

#include <chrono>
#include <functional>

namespace velmora {

// The longest a quit may take, from its request to the end of the process. The quit
// waits a bounded time for the history's writes (AppDelegate::quitHoldTimeout); work
// still running after it on a thread the teardown joins (a large import's, the
// store's keyword index over a large history) must not keep the process alive past
// the limit. Every file Velmora writes survives the process ending at any point, as
// it survives a kill: past the limit the process ends as a kill would end it, after
// a line on standard error.
class QuitDeadline {
public:
    static constexpr std::chrono::milliseconds limit{4500};
    // Ends the process with the quit's status; by default the line, then _exit.
    using End = std::function<void(int status)>;

    // Starts a watch on a thread of its own: `after` from now, `end` runs there with
    // `status`, unless the process has ended first. The watch never holds the process up.
    static void start(int status, std::chrono::milliseconds after = limit, End end = {});
    // Moves the watch's end to `after` from now, when that is later: the quit still waits on
    // writes that keep ending (the history's wait tells a slow write from a stuck one), and
    // its teardown has its whole limit after them. Thread-safe.
    static void postpone(std::chrono::milliseconds after = limit);
    // The line written to standard error when the limit ends the process.
    static const char* message();
};

} // namespace velmora
