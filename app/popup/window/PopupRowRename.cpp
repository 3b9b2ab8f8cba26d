/*
 * Reports the end of an inline rename once, whichever of a key command or the end of editing
 * arrives first, and decides when the field may give up the keyboard.
 */
#include "app/popup/window/PopupRowRename.hpp"

namespace velmora {

bool PopupInlineNameCoordinator::perform(Command command, const std::string& text) {
    switch (command) {
    case Command::commit:
        if (!finished_) {
            // Set before the callback, so that an end of editing triggered from inside it is not
            // reported a second time.
            finished_ = true;
            if (rename_.onCommit) rename_.onCommit(text);
        }
        // A repeated key after the finish still counts as handled.
        return true;
    case Command::cancel:
        if (!finished_) {
            finished_ = true;
            if (rename_.onCancel) rename_.onCancel();
        }
        return true;
    case Command::other: return false;
    }
    return false;
}

void PopupInlineNameCoordinator::editingEnded(const std::string& text) {
    if (finished_) return;
    finished_ = true;
    if (rename_.onCommit) rename_.onCommit(text);
}

bool PopupInlineNameCoordinator::isRenameCurrent() const {
    return !finished_ && rename_.isCurrent && rename_.isCurrent();
}

bool PopupNameFieldKeyboardGuard::allowsKeyboardToLeave(bool isRenameCurrent, bool isLeavingWindow,
                                                        std::optional<PointerPress> currentPress, double now) {
    if (!isRenameCurrent || isLeavingWindow) return true;
    // A press at 10.0 lets the keyboard go until 11.0 inclusive; no press refuses.
    return currentPress && now - currentPress->uptime <= maximumAge;
}

} // namespace velmora
