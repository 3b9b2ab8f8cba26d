// A quit while the clipboard's owner stalls, against the real executable on a desktop of the
// test's own: the owner answers its targets and then sends nothing until the test lets it go.
// Every step waits for a line of the application or for the owner's own record.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

// Another X client that owns the clipboard offering `target`, answers TARGETS at once and holds
// every request for its data unanswered, as a program hung in its encoder.
class StallingX11Owner {
public:
    StallingX11Owner(const std::string& display, const std::string& target) {
        display_ = XOpenDisplay(display.c_str());
        if (display_ == nullptr) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        target_ = XInternAtom(display_, target.c_str(), False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }

    ~StallingX11Owner() {
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // The requests for its data held so far.
    int held() const { return heldCount_; }

private:
    void serve() {
        while (!stopping_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                const auto& request = event.xselectionrequest;
                if (request.target == targets_) {
                    const Atom atoms[] = {targets_, target_};
                    XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(atoms), 2);
                    notify(request, request.property);
                } else if (request.target == target_) {
                    ++heldCount_;
                } else {
                    notify(request, None);
                }
            }
            XFlush(display_);
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
    }

    void notify(const XSelectionRequestEvent& request, Atom property) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = property;
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom targets_ = 0;
    Atom target_ = 0;
    std::atomic<int> heldCount_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class StalledOwnerQuitRoadTest : public DesktopProcessTest {};

// A copy whose owner never sends its data: the quit does not wait for the read's own deadline (a
// text's seconds, a picture's tens of seconds). The process ends while the owner still stalls,
// nothing is given up by deadline and the copy is not told as saved.
TEST_F(StalledOwnerQuitRoadTest, AQuitEndsTheReadOfAStalledOwnerAndExitsWhileItStillStalls) {
    for (const std::string target : {"UTF8_STRING", "image/png"}) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        StallingX11Owner owner(desktop->name(), target);
        ASSERT_TRUE(waitUntil([&] { return owner.held() > 0; }, 20s)) << "the copy's data was never asked for\n"
                                                                      << app->timedOutput();

        app->signal(SIGTERM);
        // Longer than a quit may take: the process ends by itself, the owner still holding the request.
        const auto status = app->waitForExit(15s);
        EXPECT_EQ(status, 0) << app->timedOutput();
        const auto output = app->output();
        EXPECT_EQ(output.find("Gave up reading the clipboard"), std::string::npos)
            << "the quit waited for the read to reach its deadline\n"
            << app->timedOutput();
        EXPECT_EQ(output.find("The quit did not end within its limit"), std::string::npos) << app->timedOutput();
        EXPECT_EQ(output.find("Copy outcome: saved"), std::string::npos) << app->timedOutput();
        app.reset();
    }
}

} // namespace
} // namespace velmora::testing
