#include "app/shell/paste/PasteTargetRecord.hpp"

#include <string>

namespace velmora {

void PasteTargetRecord::note(const std::optional<PasteTargetWindow>& front) {
    if (front && front->bundleID == std::optional<std::string>(ownApplicationBundleID)) return;
    if (front && front->takesPastes()) {
        window_ = front;
        noWindow_.reset();
        return;
    }
    // Nothing that takes a paste had the keyboard: no window remembered from an earlier request
    // may take this one's paste.
    window_.reset();
    if (!front) {
        noWindow_ = NoWindow::none;
    } else if (front->role == PasteWindowRole::desktop) {
        noWindow_ = NoWindow::desktop;
    } else if (front->role == PasteWindowRole::dock) {
        noWindow_ = NoWindow::dock;
    } else {
        noWindow_ = NoWindow::hidden;
    }
}

std::string_view PasteTargetRecord::describe(NoWindow noWindow) {
    switch (noWindow) {
    case NoWindow::desktop: return "the desktop";
    case NoWindow::dock: return "a panel";
    case NoWindow::hidden: return "a minimised window";
    case NoWindow::none: return "no window";
    }
    return "no window";
}

} // namespace velmora
