#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace velmora {

class X11Display;

// The desktop events that can put the popup away, read on a connection of
// our own: every button press anywhere on the display (XInput2 raw presses on
// the root window, which other programs' grabs do not hide), and the window
// manager naming another active window (_NET_ACTIVE_WINDOW on the root), and
// a switch of workspace (_NET_CURRENT_DESKTOP on the root).
// Reports come on the thread of this object's event loop, only while started.
class X11PointerPressMonitor final : public QObject {
public:
    // None without a display, without XInput2 2.2 or without libXi (`library`,
    // opened here, not when the program starts): the caller then falls back.
    static std::unique_ptr<X11PointerPressMonitor> open(const char* displayName = nullptr,
                                                        const char* library = "libXi.so.6");
    ~X11PointerPressMonitor() override;

    // Buttons 1 (left), 2 (middle), 3 (right) and 8, 9 (back, forward);
    // wheel turns (4 to 7) are not presses.
    std::function<void(int button)> pressed;
    // The id of the window that became active: never 0, never the window
    // that was already active (a rewrite of the same value).
    std::function<void(std::uint64_t window)> activeWindowChanged;
    std::function<void()> workspaceChanged;

    void start();
    void stop();
    bool isStarted() const { return started_; }

    // Whether the left button is down now.
    bool leftButtonHeld() const;
    // Since the last left press seen while started; none before one.
    std::optional<double> secondsSinceLeftPress() const;

private:
    X11PointerPressMonitor(std::unique_ptr<X11Display> display, int opcode);
    void drain();

    std::unique_ptr<X11Display> display_;
    int opcode_ = 0;
    unsigned long activeWindowAtom_ = 0;
    unsigned long currentDesktopAtom_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastLeftPress_;
    std::uint64_t activeWindow_ = 0;
    std::uint64_t readActiveWindow() const;
};

} // namespace velmora
