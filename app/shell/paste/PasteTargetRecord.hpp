#pragma once

#include "app/shell/paste/PasteTargetWindows.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// Where a paste from the popup goes, noted each time the popup is asked for: the window that had
// the keyboard at that moment, or that nothing which takes a paste had it (the desktop, a panel or
// the tray, no window at all, a window put away). A request made from one of this application's
// own windows (its settings, the popup itself) leaves the record as it was. Main thread only.
class PasteTargetRecord {
public:
    // What had the keyboard when the popup was last asked for, when it was nothing to paste into.
    enum class NoWindow { desktop, dock, hidden, none };

    // Notes `front`, the window in front as the popup is asked for (none: the window manager
    // names no window).
    void note(const std::optional<PasteTargetWindow>& front);

    // The window a paste goes to; none before the first request and while nothing to paste
    // into had the keyboard.
    const std::optional<PasteTargetWindow>& window() const { return window_; }
    // Set while the last request found nothing to paste into: the popup's paste only copies.
    const std::optional<NoWindow>& noWindow() const { return noWindow_; }

    // In words for the log: "the desktop", "a panel", "a minimised window", "no window".
    static std::string_view describe(NoWindow noWindow);

private:
    std::optional<PasteTargetWindow> window_;
    std::optional<NoWindow> noWindow_;
};

} // namespace velmora
