#include "app/capture/views/X11ActiveApplicationProbe.hpp"

#include "platform/qt/X11Display.hpp"
#include "platform/runtime/Mutex.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmora {

namespace {

std::optional<unsigned long> cardinalProperty(const X11Display& x, Window window, Atom property) {
    auto value = x.readProperty(window, property, false, 64);
    if (!value || value->format != 32 || value->longs.empty()) return std::nullopt;
    return value->longs.front();
}

// What the window manager says of the window in front, before it is resolved to an application.
struct FrontWindowFacts {
    std::optional<int> pid;
    std::string instance;
    std::string windowClass;
};

std::optional<FrontWindowFacts> frontWindowOn(const X11Display& x) {
    const auto active = cardinalProperty(x, x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    if (!active || *active == None) return std::nullopt;
    const auto window = static_cast<Window>(*active);
    FrontWindowFacts facts;
    if (auto value = cardinalProperty(x, window, x.atom("_NET_WM_PID")); value && *value > 0 && *value < 1u << 22) {
        facts.pid = static_cast<int>(*value);
    }
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) != 0) {
        if (hint.res_name) facts.instance = hint.res_name;
        if (hint.res_class) facts.windowClass = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (!facts.pid && facts.instance.empty() && facts.windowClass.empty()) return std::nullopt;
    return facts;
}

std::optional<ActiveApplication> resolved(const std::optional<FrontWindowFacts>& facts,
                                          const DesktopEntryResolver& resolver) {
    if (!facts) return std::nullopt;
    return resolver.resolve(facts->pid, facts->instance, facts->windowClass);
}

} // namespace

// One connection serves the watcher thread and the callers of frontmost(), one
// at a time. A caller's query may read the watched property's change into
// Xlib's queue, where the watcher waiting on the socket would not see it: each
// query wakes the watcher to look at the queue again.
class X11ActiveApplicationProbe::Impl {
public:
    Impl(DesktopEntryResolver resolver, const char* displayName)
        : resolver_(std::move(resolver)), x_(displayName), fd_(x_.fd()) {
        XSelectInput(x_.get(), x_.root(), PropertyChangeMask);
        activeWindow_ = x_.atom("_NET_ACTIVE_WINDOW");
        XSync(x_.get(), False);
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot create a wake pipe");
        last_ = resolved(frontWindowOn(x_), resolver_);
        thread_ = std::thread([this] { watch(); });
    }

    ~Impl() {
        stopping_ = true;
        wake();
        thread_.join();
        close(wake_[0]);
        close(wake_[1]);
    }

    std::optional<ActiveApplication> frontmost() const {
        std::optional<FrontWindowFacts> facts;
        {
            MutexLock lock(displayMutex_);
            facts = frontWindowOn(x_);
        }
        wake();
        return resolved(facts, resolver_);
    }

    void setHandler(ActivationHandler handler) {
        MutexLock lock(handlerMutex_);
        handler_ = std::move(handler);
    }

private:
    void wake() const {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
    }

    void watch() {
        while (!stopping_) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
            bool activeChanged = false;
            {
                MutexLock lock(displayMutex_);
                while (XPending(x_.get()) > 0) {
                    XEvent event;
                    XNextEvent(x_.get(), &event);
                    if (event.type == PropertyNotify && event.xproperty.atom == activeWindow_) activeChanged = true;
                }
            }
            if (activeChanged) report();
            // The report's own reads may have taken later events into Xlib's queue along with
            // their replies: the socket would not show them, so they are looked at first.
            {
                MutexLock lock(displayMutex_);
                if (XQLength(x_.get()) > 0) continue;
            }
            pollfd descriptors[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(descriptors, 2, -1);
        }
    }

    void report() {
        std::optional<FrontWindowFacts> facts;
        {
            MutexLock lock(displayMutex_);
            facts = frontWindowOn(x_);
        }
        auto current = resolved(facts, resolver_);
        if (current == last_) return;
        last_ = current;
        ActivationHandler handler;
        {
            MutexLock lock(handlerMutex_);
            handler = handler_;
        }
        if (handler) handler(current);
    }

    DesktopEntryResolver resolver_;
    // Xlib takes one call at a time on a connection; the watcher's reads and the queries take turns.
    mutable Mutex displayMutex_;
    X11Display x_ GUARDED_BY(displayMutex_);
    const int fd_;
    Atom activeWindow_ = None;
    Mutex handlerMutex_;
    ActivationHandler handler_ GUARDED_BY(handlerMutex_);
    // Touched by the watcher thread only, once it runs.
    std::optional<ActiveApplication> last_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
};

X11ActiveApplicationProbe::X11ActiveApplicationProbe(DesktopEntryResolver resolver, const char* displayName)
    : impl_(std::make_unique<Impl>(std::move(resolver), displayName)) {}

X11ActiveApplicationProbe::~X11ActiveApplicationProbe() = default;

std::optional<ActiveApplication> X11ActiveApplicationProbe::frontmostApplication() const { return impl_->frontmost(); }

void X11ActiveApplicationProbe::setActivationHandler(ActivationHandler handler) { impl_->setHandler(std::move(handler)); }

} // namespace velmora
