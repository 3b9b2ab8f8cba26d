/*
 * Turns X events on the root window into callbacks, using a connection of its own. open() loads
 * libXi and checks the server before a monitor exists; start() selects the events, the socket
 * notifier then runs drain() from the event loop, and stop() withdraws the selection. The started_
 * flag gates each report, so events read while stopped are consumed silently.
 */
#include "platform/qt/X11PointerPressMonitor.hpp"

#include "platform/qt/X11Display.hpp"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <dlfcn.h>

#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

// libXi's two functions the monitor calls. The library is opened by the first
// monitor, not linked: a launch watches no presses (the popup's first showing
// does), and linked it stayed loaded and partly resident in every session.
struct XInputFunctions {
    decltype(&::XIQueryVersion) queryVersion = nullptr;
    decltype(&::XISelectEvents) selectEvents = nullptr;
};

// Both of them from `library`, or none. The library stays loaded once opened.
std::optional<XInputFunctions> xInputFunctions(const char* library) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    XInputFunctions functions;
    functions.queryVersion = reinterpret_cast<decltype(functions.queryVersion)>(::dlsym(handle, "XIQueryVersion"));
    functions.selectEvents = reinterpret_cast<decltype(functions.selectEvents)>(::dlsym(handle, "XISelectEvents"));
    if (functions.queryVersion == nullptr || functions.selectEvents == nullptr) return std::nullopt;
    return functions;
}

// Set by the first monitor opened, before any monitor exists: every monitor is
// made by open(), on the GUI thread.
decltype(&::XISelectEvents) selectEvents = nullptr;

void selectRawPresses(Display* display, Window root, bool on) {
    // With `on` false the mask stays all zero, which withdraws the earlier selection.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    selectEvents(display, root, &mask, 1);
}

bool isCountedButton(int button) { return button == 1 || button == 2 || button == 3 || button == 8 || button == 9; }

} // namespace

std::unique_ptr<X11PointerPressMonitor> X11PointerPressMonitor::open(const char* displayName, const char* library) {
    const auto xinput = xInputFunctions(library);
    if (!xinput) return nullptr;
    std::unique_ptr<X11Display> display;
    try {
        display = std::make_unique<X11Display>(displayName);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    // The opcode is kept because drain() tells XInput events from other generic events by it.
    if (!XQueryExtension(display->get(), "XInputExtension", &opcode, &firstEvent, &firstError)) return nullptr;
    // Carries the version we ask for in and the server's answer out: 2.0 comes back with minor 0
    // and is refused, 2.2 passes.
    int major = 2;
    int minor = 2;
    if (xinput->queryVersion(display->get(), &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        return nullptr;
    }
    selectEvents = xinput->selectEvents;
    return std::unique_ptr<X11PointerPressMonitor>(new X11PointerPressMonitor(std::move(display), opcode));
}

X11PointerPressMonitor::X11PointerPressMonitor(std::unique_ptr<X11Display> display, int opcode)
    : display_(std::move(display)), opcode_(opcode) {
    activeWindowAtom_ = display_->atom("_NET_ACTIVE_WINDOW");
    currentDesktopAtom_ = display_->atom("_NET_CURRENT_DESKTOP");
    notifier_ = std::make_unique<QSocketNotifier>(display_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

X11PointerPressMonitor::~X11PointerPressMonitor() {
    // The notifier goes first, while its descriptor is still open; stop() then calls drain()
    // directly.
    notifier_.reset();
    if (started_) stop();
}

void X11PointerPressMonitor::start() {
    if (started_) return;
    started_ = true;
    selectRawPresses(display_->get(), display_->root(), true);
    XSelectInput(display_->get(), display_->root(), PropertyChangeMask);
    // Read after the events are selected, so no change is missed: an earlier one is already in
    // this value, a later one sends an event. One that falls between does both, and drain() drops
    // it as equal.
    activeWindow_ = readActiveWindow();
    XFlush(display_->get());
}

std::uint64_t X11PointerPressMonitor::readActiveWindow() const {
    const auto property = display_->readProperty(display_->root(), activeWindowAtom_, false, 64);
    // 0 stands for no known active window: the property is missing, of another format or empty.
    if (!property || property->format != 32 || property->longs.empty()) return 0;
    return property->longs.front();
}

void X11PointerPressMonitor::stop() {
    if (!started_) return;
    // Cleared before the drain below, so presses still queued are thrown away and no callback runs
    // from stop().
    started_ = false;
    selectRawPresses(display_->get(), display_->root(), false);
    XSelectInput(display_->get(), display_->root(), NoEventMask);
    XFlush(display_->get());
    drain();
}

void X11PointerPressMonitor::drain() {
    Display* display = display_->get();
    // One activation can stand for several events, and those Xlib has already read would not wake
    // the notifier again, so the loop runs until nothing is pending. A callback may call stop(),
    // whose nested drain empties the queue and lets this loop end.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == GenericEvent && event.xcookie.extension == opcode_) {
            if (!XGetEventData(display, &event.xcookie)) continue;
            if (event.xcookie.evtype == XI_RawButtonPress) {
                // The button is copied out before the event data is freed; each successful
                // XGetEventData needs its XFreeEventData, on both branches.
                const int button = static_cast<const XIRawEvent*>(event.xcookie.data)->detail;
                XFreeEventData(display, &event.xcookie);
                if (!started_ || !isCountedButton(button)) continue;
                // Noted before the callback, so secondsSinceLeftPress() asked from within
                // `pressed` already counts from this press.
                if (button == 1) lastLeftPress_ = std::chrono::steady_clock::now();
                if (pressed) pressed(button);
            } else {
                XFreeEventData(display, &event.xcookie);
            }
        } else if (event.type == PropertyNotify && event.xproperty.atom == activeWindowAtom_) {
            if (!started_) continue;
            // The event carries no value, so the current one is read. When the window goes from 5
            // to 7 to 9 before the first event is handled, that event reports 9 and the second
            // finds nothing new.
            const std::uint64_t window = readActiveWindow();
            if (window == activeWindow_) continue;
            // 0 is remembered though not reported, so a window that is active again after a 0 was
            // read is reported anew.
            activeWindow_ = window;
            if (window != 0 && activeWindowChanged) activeWindowChanged(window);
        } else if (event.type == PropertyNotify && event.xproperty.atom == currentDesktopAtom_) {
            if (started_ && workspaceChanged) workspaceChanged();
        }
    }
}

bool X11PointerPressMonitor::leftButtonHeld() const {
    Window rootReturn = 0;
    Window childReturn = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    // Asks the server for the present state, so the answer depends neither on start() nor on
    // events still queued.
    const bool ok = XQueryPointer(display_->get(), display_->root(), &rootReturn, &childReturn, &rootX, &rootY, &winX,
                                  &winY, &mask);
    return ok && (mask & Button1Mask) != 0;
}

std::optional<double> X11PointerPressMonitor::secondsSinceLeftPress() const {
    // stop() does not clear the time, so a press seen before a stop still counts afterwards. It is
    // the moment drain() handled the press, not the server's timestamp.
    if (!lastLeftPress_) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - *lastLeftPress_).count();
}

} // namespace velmora
