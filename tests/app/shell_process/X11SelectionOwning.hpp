#pragma once

#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::testing {

// What a test's own X client that owns a selection does the same way whatever it answers: its
// connection and window, taking the selection, the thread that hands each request to its answer
// in turn, and the reply.
struct X11SelectionOwning {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0;

    X11SelectionOwning(const std::string& displayName, const std::string& selectionName) {
        display = XOpenDisplay(displayName.c_str());
        if (display == nullptr) throw std::runtime_error("no X display");
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        selection = XInternAtom(display, selectionName.c_str(), False);
    }
    ~X11SelectionOwning() {
        stop();
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    X11SelectionOwning(const X11SelectionOwning&) = delete;
    X11SelectionOwning& operator=(const X11SelectionOwning&) = delete;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    // Takes the selection; the server knows of it once this returns.
    void take() const {
        XSetSelectionOwner(display, selection, window, CurrentTime);
        XSync(display, False);
    }
    // The answer to `request`: its data in `property`, or refused with None.
    void reply(const XSelectionRequestEvent& request, Atom property) const {
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        answer.property = property;
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
        XFlush(display);
    }
    // Takes the selection and answers its requests, one at a time on a thread of its own, until
    // stop(). The owner calls stop() before the members `answer` reads go.
    void serve(std::function<void(const XSelectionRequestEvent&)> answer) {
        take();
        thread_ = std::thread([this, answer = std::move(answer)] {
            while (!stopping_) {
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type == SelectionRequest) answer(event.xselectionrequest);
                }
                XFlush(display);
                pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
                poll(&descriptor, 1, 20);
            }
        });
    }
    void stop() {
        {
            const std::lock_guard<std::mutex> lock(stopMutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // Busy for `busy`, answering nothing meanwhile, as a program encoding on the thread that serves
    // its selection; a stop ends it at once.
    void standStill(std::chrono::milliseconds busy) {
        std::unique_lock<std::mutex> lock(stopMutex_);
        stopped_.wait_for(lock, busy, [this] { return stopping_.load(); });
    }

private:
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    std::thread thread_;
};

} // namespace velmora::testing
