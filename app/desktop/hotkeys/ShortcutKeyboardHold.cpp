#include "app/desktop/hotkeys/ShortcutKeyboardHold.hpp"

#include "platform/runtime/Executor.hpp"

namespace velmora {

ShortcutKeyboardHold::ShortcutKeyboardHold(Executor& main, Keyboard& keyboard, std::chrono::milliseconds limit)
    : main_(main), keyboard_(keyboard), limit_(limit) {}

ShortcutKeyboardHold::~ShortcutKeyboardHold() {
    *alive_ = false;
    limitTimer_.cancel();
    if (held_) keyboard_.letGo();
}

void ShortcutKeyboardHold::begin(std::uint32_t time) {
    // A new showing: keys handed to the popup of the last one stay there, later ones are kept.
    target_.reset();
    keeping_ = true;
    awaitingMark_ = false;
    if (!held_) held_ = keyboard_.take(time);
    limitTimer_.cancel();
    if (!held_) return;
    std::weak_ptr<bool> alive = alive_;
    limitTimer_ = main_.postAfter(limit_, [this, alive] {
        // The keys kept so far still go to the popup if it takes the keyboard later.
        if (alive.lock()) letGo();
    });
}

bool ShortcutKeyboardHold::take(const Key& key) {
    if (!keeping_) return false;
    if (key.press) {
        down_.insert(key.keycode);
    } else if (down_.erase(key.keycode) == 0) {
        // The release of a key pressed before: a modifier of the shortcut.
        return true;
    }
    if (target_) {
        keyboard_.hand({key}, *target_);
    } else {
        kept_.push_back(key);
    }
    // Esc is the way out: the keyboard is given back at once.
    if (key.press && key.escape) letGo();
    return true;
}

void ShortcutKeyboardHold::handTo(std::uint64_t window) {
    if (!keeping_ || target_) return;
    target_ = window;
    if (!kept_.empty()) keyboard_.hand(kept_, window);
    kept_.clear();
    letGoAfterKeysOnTheirWay();
}

void ShortcutKeyboardHold::end() {
    if (!keeping_ || target_) {
        // A popup that had the keys had them long before it went: none can still be on their way.
        letGo();
        stopKeeping();
        return;
    }
    // Handed on before the keyboard is let go, so that they come before what is typed next.
    target_ = keyboard_.focusWindow();
    if (target_ && !kept_.empty()) keyboard_.hand(kept_, *target_);
    kept_.clear();
    if (!target_) {
        // With no window to take them the keys are nobody's.
        letGo();
        stopKeeping();
        return;
    }
    letGoAfterKeysOnTheirWay();
}

void ShortcutKeyboardHold::letGoAfterKeysOnTheirWay() {
    if (!held_) return;
    awaitingMark_ = true;
    keyboard_.pauseAndMark();
}

void ShortcutKeyboardHold::marked() {
    if (awaitingMark_) letGo();
}

void ShortcutKeyboardHold::stopKeeping() {
    keeping_ = false;
    kept_.clear();
    down_.clear();
    target_.reset();
}

void ShortcutKeyboardHold::letGo() {
    awaitingMark_ = false;
    limitTimer_.cancel();
    if (!held_) return;
    held_ = false;
    keyboard_.letGo();
}

} // namespace velmora
