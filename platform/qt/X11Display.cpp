/*
 * Wraps an Xlib connection, opened here or borrowed, with helpers for atoms, timed waits for
 * events and property reads. Xlib keeps one error handler for the whole process, so connections
 * opened here are entered in a registry which that handler consults. Borrowed ones are neither
 * entered nor closed.
 */
#include "platform/qt/X11Display.hpp"

#include "platform/runtime/Mutex.hpp"

#include <X11/Xatom.h>

#include <poll.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>

namespace velmora {

namespace {

Mutex registryMutex;
std::vector<Display*> ourDisplays GUARDED_BY(registryMutex);
XErrorHandler previousHandler GUARDED_BY(registryMutex) = nullptr;
bool handlerInstalled GUARDED_BY(registryMutex) = false;

int swallowOurErrors(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
        MutexLock lock(registryMutex);
        if (std::find(ourDisplays.begin(), ourDisplays.end(), display) != ourDisplays.end()) return 0;
        previous = previousHandler;
    }
    // Called after the lock is released, so registryMutex is not held while another handler's code
    // runs.
    return previous ? previous(display, error) : 0;
}

} // namespace

X11Display::X11Display(const char* name) {
    // Xlib gives a display its lock when it is opened, so this has to come before XOpenDisplay.
    XInitThreads();
    display_ = XOpenDisplay(name);
    if (!display_) throw std::runtime_error("Cannot open the X display");
    MutexLock lock(registryMutex);
    ourDisplays.push_back(display_);
    // Installed once only: a second XSetErrorHandler would return swallowOurErrors as the previous
    // handler, and an error on another connection would then call itself without end.
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(swallowOurErrors);
        handlerInstalled = true;
    }
}

X11Display::X11Display(Display* display, Borrowed) : display_(display), owned_(false) {}

X11Display::~X11Display() {
    if (!owned_) return;
    // Closed while still listed, because closing syncs with the server and can deliver last
    // errors, which the handler must still recognise as ours.
    XCloseDisplay(display_);
    MutexLock lock(registryMutex);
    ourDisplays.erase(std::remove(ourDisplays.begin(), ourDisplays.end(), display_), ourDisplays.end());
}

Atom X11Display::atom(std::string_view name) const {
    return XInternAtom(display_, std::string(name).c_str(), False);
}

Window X11Display::createHelperWindow() const {
    const Window window = XCreateSimpleWindow(display_, root(), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window, PropertyChangeMask);
    return window;
}

std::vector<std::string> X11Display::atomNames(const std::vector<Atom>& atoms) const {
    std::vector<std::string> names;
    names.reserve(atoms.size());
    for (Atom atom : atoms) {
        // None is skipped, as asking for its name is a protocol error. The empty name keeps each
        // result at its atom's index.
        char* name = atom == None ? nullptr : XGetAtomName(display_, atom);
        names.emplace_back(name ? name : "");
        if (name) XFree(name);
    }
    return names;
}

bool X11Display::waitForEvent(const std::function<bool(const XEvent&)>& matches,
                              std::chrono::steady_clock::time_point deadline, XEvent& event,
                              const std::function<void(XEvent&)>& other, int wake) const {
    for (;;) {
        // The queue is emptied before polling: events Xlib has already read no longer make the
        // socket readable. XPending also flushes our requests, and a match already queued is
        // returned even after the deadline.
        while (XPending(display_) > 0) {
            XNextEvent(display_, &event);
            if (matches(event)) return true;
            if (other) other(event);
        }
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return false;
        pollfd descriptors[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake, POLLIN, 0}};
        // The cast above cuts fractions off, so 1.7 ms left counts as 1 and waits 2, not waking
        // short of the deadline. An interrupted poll just goes round the loop again.
        poll(descriptors, wake >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(remaining.count() + 1, INT_MAX)));
        // The descriptor is looked at but not read, so it ends later waits too until it is drained
        // elsewhere.
        if (wake >= 0 && (descriptors[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return false;
    }
}

std::optional<X11Display::Property> X11Display::readProperty(Window window, Atom property, bool remove,
                                                             std::size_t maxBytes) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 4-byte units, rounded up: maxBytes 64 asks for 17 units, or 68 bytes. Byte
    // data of 65 to 68 bytes therefore arrives whole and is refused by the size check at the end.
    // With `remove`, the server deletes only what was read to its end, so a property with bytes
    // left over stays.
    const long words = static_cast<long>(std::min<std::size_t>(maxBytes / 4 + 1, LONG_MAX / 8));
    if (XGetWindowProperty(display_, window, property, 0, words, remove ? True : False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return std::nullopt;
    }
    Property result;
    result.type = type;
    result.format = format;
    const bool tooLarge = after > 0;
    if (data && !tooLarge) {
        if (format == 8) {
            result.bytes.assign(data, data + count);
        } else if (format == 16) {
            const auto* shorts = reinterpret_cast<const short*>(data);
            // Through unsigned short, so that 0xFFFF becomes 65535 and is not sign-extended.
            for (unsigned long i = 0; i < count; ++i) result.longs.push_back(static_cast<unsigned short>(shorts[i]));
        } else if (format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            result.longs.assign(longs, longs + count);
        }
    }
    if (data) XFree(data);
    if (type == None || tooLarge || result.bytes.size() > maxBytes) return std::nullopt;
    return result;
}

} // namespace velmora
