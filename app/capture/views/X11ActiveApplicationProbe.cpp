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

std::optional<ActiveApplication> frontmostOn(const X11Display& x, const DesktopEntryResolver& resolver) {
    const auto active = cardinalProperty(x, x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    if (!active || *active == None) return std::nullopt;
    const auto window = static_cast<Window>(*active);
    std::optional<int> pid;
    if (auto value = cardinalProperty(x, window, x.atom("_NET_WM_PID")); value && *value > 0 && *value < 1u << 22) {
        pid = static_cast<int>(*value);
    }
    std::string instance;
    std::string windowClass;
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) != 0) {
        if (hint.res_name) instance = hint.res_name;
        if (hint.res_class) windowClass = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (!pid && instance.empty() && windowClass.empty()) return std::nullopt;
    return resolver.resolve(pid, instance, windowClass);
}

} // namespace

class X11ActiveApplicationProbe::Impl {
public:
    Impl(DesktopEntryResolver resolver, const char* displayName)
        : resolver_(std::move(resolver)), queries_(displayName), watcher_(displayName) {
        XSelectInput(watcher_.get(), watcher_.root(), PropertyChangeMask);
        activeWindow_ = watcher_.atom("_NET_ACTIVE_WINDOW");
        XSync(watcher_.get(), False);
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot create a wake pipe");
        last_ = frontmostOn(watcher_, resolver_);
        thread_ = std::thread([this] { watch(); });
    }

    ~Impl() {
        stopping_ = true;
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
        thread_.join();
        close(wake_[0]);
        close(wake_[1]);
    }

    std::optional<ActiveApplication> frontmost() const {
        MutexLock lock(queryMutex_);
        return frontmostOn(queries_, resolver_);
    }

    void setHandler(ActivationHandler handler) {
        MutexLock lock(handlerMutex_);
        handler_ = std::move(handler);
    }

private:
    void watch() {
        while (!stopping_) {
            bool activeChanged = false;
            while (XPending(watcher_.get()) > 0) {
                XEvent event;
                XNextEvent(watcher_.get(), &event);
                if (event.type == PropertyNotify && event.xproperty.atom == activeWindow_) activeChanged = true;
            }
            if (activeChanged) report();
            pollfd descriptors[2] = {{watcher_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            poll(descriptors, 2, -1);
        }
    }

    void report() {
        auto current = frontmostOn(watcher_, resolver_);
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
    X11Display queries_ GUARDED_BY(queryMutex_);
    X11Display watcher_;
    Atom activeWindow_ = None;
    // Serialises the queries on queries_'s connection, which Xlib does not share between threads.
    mutable Mutex queryMutex_;
    Mutex handlerMutex_;
    ActivationHandler handler_ GUARDED_BY(handlerMutex_);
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
