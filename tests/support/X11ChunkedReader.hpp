#pragma once

// Another program that pastes from the X clipboard, a chunk at a time: it asks the selection's
// owner for a target and takes a large answer (INCR) chunk by chunk, and may stop taking it
// half-way, ask again, or go away, as a pasting program that is killed does. A file that includes
// this header includes the X11 headers too (it is compiled on its own).

#include "platform/foundation/Bytes.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::testing {

class X11ChunkedReader {
public:
    // `property`: the property of its window the answer comes in.
    explicit X11ChunkedReader(const std::string& property = "VELMORA_TEST_PASTE") {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no X display");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, property.c_str(), False);
        incr_ = XInternAtom(display_, "INCR", False);
        XSync(display_, False);
    }
    ~X11ChunkedReader() { leave(); }
    X11ChunkedReader(const X11ChunkedReader&) = delete;
    X11ChunkedReader& operator=(const X11ChunkedReader&) = delete;

    Window window() const { return window_; }

    // Asks for `target` and takes the start of its answer. True when the owner answers in chunks;
    // a small answer is taken whole (it is then what received() holds), and false is returned.
    bool ask(const std::string& target) {
        received_.clear();
        chunked_ = false;
        done_ = false;
        const Atom wanted = XInternAtom(display_, target.c_str(), False);
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, wanted, property_, window_, CurrentTime);
        XFlush(display_);
        XEvent event;
        if (!waitFor([&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.target == wanted; },
                     event)) {
            throw std::runtime_error("the clipboard's owner never answered");
        }
        if (event.xselection.property == None) throw std::runtime_error("the clipboard's owner refused the request");
        Atom type = None;
        auto bytes = readAndDelete(type);
        if (type == incr_) {
            chunked_ = true;
            return true;
        }
        received_ = std::move(bytes);
        done_ = true;
        return false;
    }

    // Takes chunks until at least `atLeast` bytes of the answer have come or it has ended.
    void takeAtLeast(std::size_t atLeast) {
        while (chunked_ && !done_ && received_.size() < atLeast) takeChunk();
    }
    // Takes the rest of the answer; what came, whole.
    const Bytes& takeAll() {
        while (chunked_ && !done_) takeChunk();
        return received_;
    }
    const Bytes& received() const { return received_; }

    // Goes away at once, its window with it, wherever its answer stands.
    void leave() {
        if (display_ == nullptr) return;
        XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    void takeChunk() {
        XEvent event;
        if (!waitFor(
                [this](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property_ &&
                           e.xproperty.state == PropertyNewValue;
                },
                event)) {
            throw std::runtime_error("the clipboard's owner stopped sending its answer");
        }
        Atom type = None;
        auto chunk = readAndDelete(type);
        if (chunk.empty()) {
            done_ = true;
            return;
        }
        received_.insert(received_.end(), chunk.begin(), chunk.end());
    }

    Bytes readAndDelete(Atom& type) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property_, 0, 0x7FFFFFFF, True, AnyPropertyType, &type, &format, &count,
                           &after, &data);
        Bytes bytes;
        if (data != nullptr && format == 8) bytes.assign(data, data + count);
        if (data != nullptr) XFree(data);
        XFlush(display_);
        return bytes;
    }

    template <typename Matches>
    bool waitFor(Matches matches, XEvent& event) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            while (XPending(display_) > 0) {
                XNextEvent(display_, &event);
                if (matches(event)) return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    Display* display_ = nullptr;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom property_ = None;
    Atom incr_ = None;
    Bytes received_;
    bool chunked_ = false;
    bool done_ = false;
};

} // namespace velmora::testing
