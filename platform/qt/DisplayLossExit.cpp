#include "platform/qt/DisplayLossExit.hpp"

#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace velmora {

namespace {

std::atomic<bool> armed{false};
XIOErrorHandler previousHandler = nullptr;

constexpr char lostDisplay[] = "The connection to the display was lost: Velmora ends now.\n";

[[noreturn]] void endNow() {
    // Only async-signal-safe calls: other threads run on, and exit() may be under way.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, lostDisplay, sizeof lostDisplay - 1);
    ::_exit(1);
}

// Xlib calls this on the thread whose connection broke; what follows it is exit(1).
int brokenConnection(Display* display) {
    if (armed.load()) endNow();
    return previousHandler ? previousHandler(display) : 0;
}

// exit() runs the calling thread's thread_local destructors before any handler
// registered with atexit, the static objects' destructors among them. The main
// thread's guard therefore runs first whichever static was made last.
struct MainThreadGuard {
    ~MainThreadGuard() {
        if (armed.load()) endNow();
    }
};

} // namespace

DisplayLossExit::DisplayLossExit() {
    static thread_local MainThreadGuard guard;
    [[maybe_unused]] MainThreadGuard* made = &guard;
    previousHandler = XSetIOErrorHandler(brokenConnection);
    armed.store(true);
}

DisplayLossExit::~DisplayLossExit() {
    armed.store(false);
    XSetIOErrorHandler(previousHandler);
}

const char* DisplayLossExit::message() { return lostDisplay; }

} // namespace velmora
