#include "app/security/views/X11WindowList.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/qt/X11Display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// A client list or a title is far below these; more is not a desktop we can describe.
constexpr std::size_t windowListMaxClientListBytes = 1u << 20;
constexpr std::size_t windowListMaxTitleBytes = 4096;

std::optional<std::string> windowListTitle(const X11Display& x, Window window) {
    if (auto name = x.readProperty(window, x.atom("_NET_WM_NAME"), false, windowListMaxTitleBytes);
        name && name->format == 8) {
        return Text::repairedUtf8(std::string(name->bytes.begin(), name->bytes.end()));
    }
    XTextProperty property{};
    if (XGetWMName(x.get(), window, &property) == 0 || property.value == nullptr) return std::nullopt;
    std::optional<std::string> title;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(x.get(), &property, &list, &count) >= Success && list != nullptr) {
        if (count > 0 && list[0] != nullptr) title = Text::repairedUtf8(list[0]);
        XFreeStringList(list);
    }
    XFree(property.value);
    return title;
}

std::optional<std::string> windowListOwner(const X11Display& x, Window window) {
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) == 0) return std::nullopt;
    std::optional<std::string> owner;
    if (hint.res_class) owner = Text::repairedUtf8(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return owner;
}

std::vector<Window> windowListCandidates(const X11Display& x) {
    std::vector<Window> windows;
    if (auto clients = x.readProperty(x.root(), x.atom("_NET_CLIENT_LIST"), false, windowListMaxClientListBytes);
        clients && clients->format == 32) {
        for (const auto id : clients->longs) windows.push_back(static_cast<Window>(id));
        return windows;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x.get(), x.root(), &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

} // namespace

std::unique_ptr<X11WindowList> X11WindowList::open(const char* displayName) {
    try {
        return std::unique_ptr<X11WindowList>(new X11WindowList(std::make_unique<X11Display>(displayName)));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

X11WindowList::X11WindowList(std::unique_ptr<X11Display> display) : display_(std::move(display)) {}

X11WindowList::~X11WindowList() = default;

std::optional<std::vector<WindowDescription>> X11WindowList::windows() const {
    MutexLock lock(mutex_);
    const X11Display& x = *display_;
    std::vector<WindowDescription> described;
    for (const auto window : windowListCandidates(x)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.get(), window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
        described.push_back({windowListOwner(x, window), windowListTitle(x, window)});
    }
    return described;
}

std::vector<RunningApplication> X11WindowList::runningApplications() {
    std::vector<RunningApplication> applications;
    const auto user = ::getuid();
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != user) continue;
        std::ifstream comm(it->path() / "comm");
        std::string processName;
        if (!std::getline(comm, processName) || processName.empty()) continue;
        applications.push_back({std::move(processName)});
    }
    return applications;
}

ScreenWindowList X11WindowList::seams() const {
    return {[this] { return windows(); }, [] { return runningApplications(); }};
}

} // namespace velmora
