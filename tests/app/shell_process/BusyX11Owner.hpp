#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::testing {

// Another X client that owns the clipboard offering one text as UTF8_STRING, and that stands still
// for `busy` before it says what it offers, as a program encoding its picture anew for another
// reader on the thread that serves the selection; without `busy` it never says (a hung program).
// Its text, once asked for, comes whole and at once.
class BusyX11Owner {
public:
    BusyX11Owner(const std::string& display, std::string text, std::optional<std::chrono::milliseconds> busy)
        : text_(std::move(text)), busy_(busy) {
        display_ = XOpenDisplay(display.c_str());
        if (display_ == nullptr) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }

    ~BusyX11Owner() {
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    BusyX11Owner(const BusyX11Owner&) = delete;
    BusyX11Owner& operator=(const BusyX11Owner&) = delete;

    // The requests for its targets so far.
    int targetsAsked() const { return targetsAsked_; }

private:
    void serve() {
        while (!stopping_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                const auto& request = event.xselectionrequest;
                if (request.target == targets_) {
                    ++targetsAsked_;
                    if (!busy_) continue;
                    standStill(*busy_);
                    const Atom atoms[] = {targets_, utf8_};
                    XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(atoms), 2);
                    notify(request, request.property);
                } else if (request.target == utf8_) {
                    XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text_.data()),
                                    static_cast<int>(text_.size()));
                    notify(request, request.property);
                } else {
                    notify(request, None);
                }
            }
            XFlush(display_);
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
    }

    // Busy, hearing nothing, until `busy` has passed or the owner is let go.
    void standStill(std::chrono::milliseconds busy) const {
        const auto until = std::chrono::steady_clock::now() + busy;
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

    const std::string text_;
    const std::optional<std::chrono::milliseconds> busy_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom targets_ = 0;
    Atom utf8_ = 0;
    std::atomic<int> targetsAsked_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace velmora::testing
