/*
 * Describes the viewable windows of an X11 desktop by owner and title, and lists the user's
 * processes from /proc. The window side collects candidate ids, drops those that are gone or not
 * viewable, and asks each remaining one for its class and name, all under one lock on one
 * connection. The process side is static and needs neither display nor lock. Both face things that
 * can vanish between two calls, so an entry that fails is skipped and the pass goes on.
 */
#include "app/security/views/X11WindowList.hpp"

// Qt's headers before Xlib's, whose macros (None, Bool) they would trip over.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/qt/X11Display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// A client list or a title is far below these; more is not a desktop we can describe.
constexpr std::size_t windowListMaxClientListBytes = 1u << 20;
constexpr std::size_t windowListMaxTitleBytes = 4096;

// The property is accepted only in format 8, that is as bytes; otherwise the older WM_NAME is
// tried. Clients may store any bytes, so both ways repair the UTF-8.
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
    // A negative result is an error, while a positive one counts characters that could not be
    // converted and still comes with a list, hence the comparison with Success instead of
    // equality.
    if (Xutf8TextPropertyToTextList(x.get(), &property, &list, &count) >= Success && list != nullptr) {
        if (count > 0 && list[0] != nullptr) title = Text::repairedUtf8(list[0]);
        XFreeStringList(list);
    }
    // The value and the string list are separate allocations of Xlib, each with its own release
    // call; the value is released even when the conversion fails.
    XFree(property.value);
    return title;
}

std::optional<std::string> windowListOwner(const X11Display& x, Window window) {
    XClassHint hint{};
    if (XGetClassHint(x.get(), window, &hint) == 0) return std::nullopt;
    std::optional<std::string> owner;
    if (hint.res_class) owner = Text::repairedUtf8(hint.res_class);
    // XGetClassHint allocates both strings, so the instance name is freed too although only the
    // class is used.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return owner;
}

std::vector<Window> windowListCandidates(const X11Display& x) {
    std::vector<Window> windows;
    // An empty client list is still an answer and is returned as it is; the tree is asked only
    // when the property is missing or not in format 32.
    if (auto clients = x.readProperty(x.root(), x.atom("_NET_CLIENT_LIST"), false, windowListMaxClientListBytes);
        clients && clients->format == 32) {
        for (const auto id : clients->longs) windows.push_back(static_cast<Window>(id));
        return windows;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // This gives the root's direct children, mapped or not; `windows` sorts out the ones that are
    // not viewable.
    if (XQueryTree(x.get(), x.root(), &rootReturn, &parent, &children, &count) != 0 && children != nullptr) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

} // namespace

std::unique_ptr<X11WindowList> X11WindowList::open(const char* displayName) {
    try {
        // Plain `new`, since make_unique cannot reach the private constructor.
        return std::unique_ptr<X11WindowList>(new X11WindowList(std::make_unique<X11Display>(displayName)));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

std::unique_ptr<X11WindowList> X11WindowList::forApplication() {
    // The interface is null when Qt runs on another platform than X11, and there is no application
    // object before one is created.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->display() == nullptr) return nullptr;
    return std::unique_ptr<X11WindowList>(
        new X11WindowList(std::make_unique<X11Display>(x11->display(), X11Display::Borrowed{})));
}

X11WindowList::X11WindowList(std::unique_ptr<X11Display> display) : display_(std::move(display)) {}

X11WindowList::~X11WindowList() = default;

std::optional<std::vector<WindowDescription>> X11WindowList::windows() const {
    // Held for the whole pass, so the requests of two callers do not mix on the connection.
    MutexLock lock(mutex_);
    const X11Display& x = *display_;
    std::vector<WindowDescription> described;
    for (const auto window : windowListCandidates(x)) {
        XWindowAttributes attributes{};
        // A window closed since the list was read fails here and is left out; viewable means that
        // it and all its ancestors are mapped.
        if (XGetWindowAttributes(x.get(), window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
        described.push_back({windowListOwner(x, window), windowListTitle(x, window)});
    }
    return described;
}

std::vector<RunningApplication> X11WindowList::runningApplications() {
    // Asked at every showing of the popup: read with the plain calls, relative to the
    // folder's own descriptor, without building a path or a stream for each process.
    std::vector<RunningApplication> applications;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return applications;
    // On success the stream owns the descriptor, so closedir closes it at the end; only on failure
    // is it closed by hand.
    DIR* proc = ::fdopendir(procFd);
    if (proc == nullptr) {
        ::close(procFd);
        return applications;
    }
    const auto user = ::getuid();
    while (const dirent* entry = ::readdir(proc)) {
        const std::string_view name(entry->d_name);
        // Folders named by digits alone are processes; entries such as "self" or "meminfo" are
        // passed over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        struct stat info {};
        if (::fstatat(procFd, entry->d_name, &info, 0) != 0 || info.st_uid != user) continue;
        char commPath[32];
        // snprintf returns the length it needed, so a result of 32 or more means the path was cut
        // short and would name something else.
        if (std::snprintf(commPath, sizeof commPath, "%s/comm", entry->d_name) >= static_cast<int>(sizeof commPath)) {
            continue;
        }
        const int comm = ::openat(procFd, commPath, O_RDONLY | O_CLOEXEC);
        if (comm < 0) continue;
        // A process name is at most 15 bytes and a newline.
        char buffer[64];
        const ssize_t length = ::read(comm, buffer, sizeof buffer);
        ::close(comm);
        // The process can end between the open and the read, which then gives an error or nothing.
        if (length <= 0) continue;
        std::string_view processName(buffer, static_cast<std::size_t>(length));
        // "bash\n" becomes "bash"; without a newline the find gives npos and everything read is
        // kept. Two processes of one name give two entries.
        processName = processName.substr(0, processName.find('\n'));
        if (processName.empty()) continue;
        applications.push_back({std::string(processName)});
    }
    ::closedir(proc);
    return applications;
}

ScreenWindowList X11WindowList::seams() const {
    return {[this] { return windows(); }, [] { return runningApplications(); }};
}

} // namespace velmora
