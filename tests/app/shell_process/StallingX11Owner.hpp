#pragma once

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

// Another X client that owns a selection (the clipboard unless told otherwise) offering `target`,
// answers TARGETS at once and holds every request for its data unanswered, as a program hung in
// its encoder. It notes the property each request names, which tells whose connection asked.
class StallingX11Owner {
public:
    StallingX11Owner(const std::string& display, const std::string& target,
                     const std::string& selection = "CLIPBOARD") {
        display_ = XOpenDisplay(display.c_str());
        if (display_ == nullptr) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        selection_ = XInternAtom(display_, selection.c_str(), False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        target_ = XInternAtom(display_, target.c_str(), False);
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }

    ~StallingX11Owner() {
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    StallingX11Owner(const StallingX11Owner&) = delete;
    StallingX11Owner& operator=(const StallingX11Owner&) = delete;

    // The requests for its data held so far.
    int held() const { return heldCount_; }
    // The property named by each request so far (TARGETS and data alike), in the order they came.
    std::vector<std::string> requestProperties() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return properties_;
    }

private:
    void serve() {
        while (!stopping_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest) continue;
                const auto& request = event.xselectionrequest;
                note(request.property);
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

    void note(Atom property) {
        std::string name = "None";
        if (property != None) {
            char* atomName = XGetAtomName(display_, property);
            if (atomName != nullptr) {
                name = atomName;
                XFree(atomName);
            }
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        properties_.push_back(std::move(name));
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
    Atom selection_ = 0;
    Atom targets_ = 0;
    Atom target_ = 0;
    std::atomic<int> heldCount_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> properties_;
};

} // namespace velmora::testing
