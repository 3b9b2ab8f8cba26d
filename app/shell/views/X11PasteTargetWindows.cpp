#include "app/shell/views/X11PasteTargetWindows.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/qt/X11Display.hpp"

#include <X11/Xutil.h>

#include <stdexcept>

namespace velmora {

namespace {

std::optional<unsigned long> firstCardinalOf(const X11Display& x, Window window, Atom property) {
    auto value = x.readProperty(window, property, false, 64);
    if (!value || value->format != 32 || value->longs.empty()) return std::nullopt;
    return value->longs.front();
}

// The source indication of a pager: the window manager honours it without its focus-stealing rules.
constexpr long pagerSourceIndication = 2;

} // namespace

std::unique_ptr<X11PasteTargetWindows> X11PasteTargetWindows::open(DesktopEntryResolver resolver,
                                                                   const char* displayName) {
    try {
        return std::unique_ptr<X11PasteTargetWindows>(
            new X11PasteTargetWindows(std::move(resolver), std::make_unique<X11Display>(displayName)));
    } catch (const std::runtime_error& error) {
        Logger("App").error("The window to paste into cannot be read: {}", {pub(error.what())});
        return nullptr;
    }
}

X11PasteTargetWindows::X11PasteTargetWindows(DesktopEntryResolver resolver, std::unique_ptr<X11Display> display)
    : resolver_(std::move(resolver)), display_(std::move(display)) {}

X11PasteTargetWindows::~X11PasteTargetWindows() = default;

std::optional<PasteTargetWindow> X11PasteTargetWindows::activeWindow() {
    const X11Display& x = *display_;
    const auto active = firstCardinalOf(x, x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    if (!active || *active == None) return std::nullopt;
    PasteTargetWindow target;
    target.windowID = *active;
    const auto window = static_cast<Window>(*active);
    if (auto pid = firstCardinalOf(x, window, x.atom("_NET_WM_PID")); pid && *pid > 0 && *pid < 1u << 22) {
        target.pid = static_cast<int>(*pid);
    }
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) != 0) {
        if (hint.res_name) target.instanceName = hint.res_name;
        if (hint.res_class) target.className = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (target.pid || !target.instanceName.empty() || !target.className.empty()) {
        target.bundleID = resolver_.resolve(target.pid, target.instanceName, target.className).bundleID;
    }
    return target;
}

bool X11PasteTargetWindows::isAlive(const PasteTargetWindow& window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_->get(), static_cast<Window>(window.windowID), &attributes) != 0;
}

bool X11PasteTargetWindows::activate(const PasteTargetWindow& window) {
    Display* display = display_->get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.windowID);
    event.xclient.message_type = display_->atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = pagerSourceIndication;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = None;
    const Status sent = XSendEvent(display, display_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                   &event);
    XFlush(display);
    return sent != 0;
}

} // namespace velmora
