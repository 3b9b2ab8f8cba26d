#include "platform/qt/DisplayLossExit.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

struct ChildEnd {
    int status = -1; // the exit status, or minus the signal that ended it
    std::string errors;
};

// Runs `scenario` in a child process whose standard error is read back.
ChildEnd runInChild(const std::function<void()>& scenario) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        scenario();
        ::_exit(99);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) end.errors.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return end;
}

// A static object made while the program runs, as the program's lazily made ones are; its
// destructor says it ran. exit() would destroy it before anything registered earlier.
struct Witness {
    std::atomic<int> uses{0};
    ~Witness() {
        constexpr char said[] = "static object destroyed\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, said, sizeof said - 1);
    }
};

Witness& witness() {
    static Witness instance;
    return instance;
}

// The static object made now, and a thread that goes on using it until the process ends.
void keepUsingWitness() {
    witness().uses.fetch_add(1);
    std::thread([] {
        for (;;) {
            witness().uses.fetch_add(1);
            std::this_thread::yield();
        }
    }).detach();
}

// An Xlib connection of this thread that breaks under it: the next round trip is an I/O error.
void breakAnXlibConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) ::_exit(98);
    ::shutdown(ConnectionNumber(display), SHUT_RDWR);
    XSync(display, False);
    ::_exit(97); // Xlib never returns from an I/O error
}

bool hasDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

TEST(DisplayLossExitTest, AnExitFromALibraryWhileArmedEndsAtOnceWithoutDestroyingStatics) {
    struct Case {
        const char* name;
        bool needsDisplay;
        std::function<void()> scenario;
        int status;
        bool destroyed;
        bool said;
    };
    const std::vector<Case> cases = {
        {"exit() on the main thread, as Qt's display plugins call it", false,
         [] {
             const DisplayLossExit armed;
             keepUsingWitness();
             std::exit(1);
         },
         1, false, true},
        {"a broken Xlib connection on another thread", true,
         [] {
             const DisplayLossExit armed;
             keepUsingWitness();
             std::thread(breakAnXlibConnection).join();
         },
         1, false, true},
        {"the normal end once disarmed", false,
         [] {
             { const DisplayLossExit armed; }
             witness().uses.fetch_add(1);
             std::exit(0);
         },
         0, true, false},
        {"a broken Xlib connection once disarmed: Xlib's own exit, statics destroyed", true,
         [] {
             { const DisplayLossExit armed; }
             witness().uses.fetch_add(1);
             std::thread(breakAnXlibConnection).join();
         },
         1, true, false},
    };
    const bool display = hasDisplay();
    for (const Case& c : cases) {
        if (c.needsDisplay && !display) {
            ADD_FAILURE() << c.name << ": needs a display (the tests run in a session of their own)";
            continue;
        }
        const ChildEnd end = runInChild(c.scenario);
        EXPECT_EQ(end.status, c.status) << c.name << "\n" << end.errors;
        EXPECT_EQ(end.errors.find("static object destroyed") != std::string::npos, c.destroyed) << c.name << "\n"
                                                                                                 << end.errors;
        EXPECT_EQ(end.errors.find(DisplayLossExit::message()) != std::string::npos, c.said) << c.name << "\n"
                                                                                            << end.errors;
    }
}

} // namespace
} // namespace velmora
