#pragma once

#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/PollUntil.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

// Where a top-level window stands on the screen.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline std::optional<ScreenArea> windowArea(Display* display, unsigned long window) {
    if (window == 0) return std::nullopt;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return ScreenArea{x, y, attributes.width, attributes.height};
}

// A window's title, or empty when it has none or is gone.
inline std::string windowTitle(Display* display, unsigned long window) {
    XTextProperty property{};
    if (window == 0 || XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
    std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return name;
}

// A window can close between asking which one is active and reading its title; Xlib's default
// handler would end the test program over that. Set with XSetErrorHandler while windows come and go.
inline int ignoreVanishedWindowErrors(Display*, XErrorEvent*) { return 0; }

// While it lives, X errors about a window that went away as the test looked at it are ignored; the
// handler before it is put back after.
class VanishedWindowErrorsIgnored {
public:
    VanishedWindowErrorsIgnored() : previous_(XSetErrorHandler(ignoreVanishedWindowErrors)) {}
    ~VanishedWindowErrorsIgnored() { XSetErrorHandler(previous_); }
    VanishedWindowErrorsIgnored(const VanishedWindowErrorsIgnored&) = delete;
    VanishedWindowErrorsIgnored& operator=(const VanishedWindowErrorsIgnored&) = delete;

private:
    XErrorHandler previous_;
};

// A display of the test's own, with a window manager that keeps the active
// window as desktops do (openbox): what the application remembers and
// re-activates before pasting is real here, and nothing else on the test
// session's display is disturbed.
class PrivateDesktop {
public:
    static bool available() {
        return std::system("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") == 0;
    }

    PrivateDesktop() {
        using namespace std::chrono_literals;
        // Xvfb writes the display's number on a line of its own once it takes connections. A
        // server that has said nothing after 20 s is stopped and another started in its place, up to
        // three in all: what each said, and whether it ended, goes into the failure.
        std::string attempts;
        for (int attempt = 1; attempt <= 3 && name_.empty(); ++attempt) {
            server_ = std::make_unique<VelmoraProcess>(
                "/usr/bin/Xvfb", std::map<std::string, std::string>{},
                std::vector<std::string>{"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1600x1000x24"});
            pollUntil(
                [&] {
                    std::istringstream lines(server_->output());
                    for (std::string line; std::getline(lines, line);) {
                        if (!line.empty() &&
                            std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); })) {
                            name_ = ":" + line;
                        }
                    }
                    return !name_.empty();
                },
                20s, 20ms);
            if (name_.empty()) {
                const auto ended = server_->waitForExit(0ms);
                attempts += "attempt " + std::to_string(attempt) +
                            (ended ? " ended with status " + std::to_string(*ended) : std::string(" still running")) +
                            ", saying: " + server_->output() + "\n";
                server_.reset();
            }
        }
        if (name_.empty()) throw std::runtime_error("Xvfb did not start:\n" + attempts);
        windowManager_ = std::make_unique<VelmoraProcess>("/usr/bin/openbox",
                                                          std::map<std::string, std::string>{{"DISPLAY", name_}},
                                                          std::vector<std::string>{"--sm-disable"});
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) throw std::runtime_error("cannot open " + name_);
        if (!pollUntil([&] { return hasWindowManager(); }, 30s, 20ms)) {
            throw std::runtime_error("openbox did not start: " + windowManager_->output());
        }
    }

    ~PrivateDesktop() {
        if (display_) XCloseDisplay(display_);
        windowManager_.reset();
        server_.reset();
    }

    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    const std::string& name() const { return name_; }
    Display* display() const { return display_; }

    // The window the window manager says is active, or 0.
    unsigned long activeWindow() const {
        return windowProperty(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    }

    // The window in front may close while its title is read: that reads as no title.
    std::string activeWindowTitle() const {
        const XErrorHandler previous = XSetErrorHandler(ignoreVanishedWindowErrors);
        std::string title = windowTitle(display_, activeWindow());
        XSync(display_, False);
        XSetErrorHandler(previous);
        return title;
    }

    // Whether another client holds the keyboard grab, as an open menu does: the test's own grab
    // is refused then (and, when it is granted, let go of at once).
    bool keyboardGrabbed() const {
        const int result =
            XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (result == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
        XSync(display_, False);
        return result == AlreadyGrabbed;
    }

    // What the screen shows in `area` (the whole screen when it has no size): its pixels, row by
    // row, to tell when what is drawn there has come to rest. Empty when the area cannot be read.
    struct Picture {
        std::vector<char> pixels;
        int width = 0;
        int height = 0;
        int bytesPerLine = 0;
        int bytesPerPixel = 0;

        bool empty() const { return pixels.empty(); }
        bool operator==(const Picture&) const = default;
    };

    Picture picture(ScreenArea area = {}) const {
        const int screenWidth = DisplayWidth(display_, DefaultScreen(display_));
        const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
        if (area.width <= 0 || area.height <= 0) area = {0, 0, screenWidth, screenHeight};
        const int left = std::max(0, area.x), top = std::max(0, area.y);
        const int right = std::min(screenWidth, area.x + area.width),
                  bottom = std::min(screenHeight, area.y + area.height);
        if (right <= left || bottom <= top) return {};
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        Picture picture{std::vector<char>(image->data,
                                          image->data + static_cast<std::size_t>(image->bytes_per_line) * image->height),
                        image->width, image->height, image->bytes_per_line, std::max(1, image->bits_per_pixel / 8)};
        XDestroyImage(image);
        return picture;
    }

    // Whether `later` shows what `earlier` does but for a text caret's blink: every pixel that
    // differs lies in one upright stroke no wider than a caret and no taller than a line of text
    // (at the scale factors the tests use). A focused field's caret goes on and off every half
    // second however long the window has been drawn; anything else that moves (content coming
    // in, a busy indicator turning, a caret that moved with typing) spans more than that.
    static bool sameButForACaret(const Picture& earlier, const Picture& later) {
        if (earlier.empty() || earlier.width != later.width || earlier.height != later.height ||
            earlier.bytesPerLine != later.bytesPerLine || earlier.bytesPerPixel != later.bytesPerPixel) {
            return false;
        }
        if (earlier == later) return true;
        constexpr int caretWidth = 4;
        constexpr int lineHeight = 64;
        int minX = later.width, maxX = -1, minY = later.height, maxY = -1;
        for (int y = 0; y < later.height; ++y) {
            const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(later.bytesPerLine);
            const auto rowBytes = static_cast<std::size_t>(later.width) * static_cast<std::size_t>(later.bytesPerPixel);
            if (std::memcmp(&earlier.pixels[row], &later.pixels[row], rowBytes) == 0) continue;
            for (int x = 0; x < later.width; ++x) {
                const auto at = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(later.bytesPerPixel);
                if (std::memcmp(&earlier.pixels[at], &later.pixels[at], static_cast<std::size_t>(later.bytesPerPixel)) == 0) {
                    continue;
                }
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                if (maxX - minX >= caretWidth || maxY - minY >= lineHeight) return false;
            }
        }
        return true;
    }

    // Until what the screen shows in `area` (the whole screen when it has no size; best within a
    // window, since what the root shows where no window is need not hold still) stays the same,
    // but for a text caret's blink, over three looks `every` apart: the windows there have drawn
    // what they were given, and a busy indicator still turning keeps it from settling. On a loaded
    // machine three looks take longer than the caret stays on or off, so its blink cannot count.
    bool screenSettles(ScreenArea area = {}, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                       std::chrono::milliseconds every = std::chrono::milliseconds(50)) const {
        Picture last;
        int same = 0;
        return pollUntil(
            [&] {
                auto now = picture(area);
                same = sameButForACaret(last, now) ? same + 1 : 0;
                last = std::move(now);
                return same >= 2;
            },
            timeout, every);
    }

    // Until the window in front has come to rest (see screenSettles), the window manager's active
    // window read afresh at each look: while a window comes up the active one may be a window
    // that is going away, or none, for a moment. Only looks at the same window, where it stands,
    // count as the same.
    bool activeWindowSettles(std::chrono::milliseconds timeout = std::chrono::seconds(15),
                             std::chrono::milliseconds every = std::chrono::milliseconds(50)) const {
        unsigned long lastWindow = 0;
        std::optional<ScreenArea> lastArea;
        Picture last;
        int same = 0;
        return pollUntil(
            [&] {
                const unsigned long window = activeWindow();
                std::optional<ScreenArea> area;
                {
                    const VanishedWindowErrorsIgnored vanished;
                    area = windowArea(display_, window);
                    XSync(display_, False);
                }
                Picture now = area ? picture(*area) : Picture{};
                const bool sameWindow = area && lastArea && window == lastWindow && area->x == lastArea->x &&
                                        area->y == lastArea->y && area->width == lastArea->width &&
                                        area->height == lastArea->height;
                same = sameWindow && sameButForACaret(last, now) ? same + 1 : 0;
                lastWindow = window;
                lastArea = area;
                last = std::move(now);
                return same >= 2;
            },
            timeout, every);
    }

private:
    bool hasWindowManager() const { return windowProperty(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK") != 0; }

    unsigned long windowProperty(Window window, const char* name) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long value = 0;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return value;
    }

    std::string name_;
    std::unique_ptr<VelmoraProcess> server_;
    std::unique_ptr<VelmoraProcess> windowManager_;
    Display* display_ = nullptr;
};

} // namespace velmora::testing
