/*
 * Hands the program's key-downs to installed handlers and watches them for the popup shortcut.
 * Starting a monitor installs its handler and keeps the token that removes it; a press delivered
 * to the relay then passes through handle and matches to the detection callback. The routing
 * function at the end feeds presses heard by the global shortcut layer into the same relay and
 * falls back to the normal action when no handler consumes them.
 */
#include "app/onboarding/ChordMonitor.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "platform/foundation/Logger.hpp"

#include <algorithm>

namespace velmora {

ObservationToken ChordKeyRelay::installKeyDownHandler(Handler handler) {
    // Numbers are not reused, so a token can remove only its own entry.
    const std::size_t id = nextID_++;
    handlers_->push_back(Entry{id, std::move(handler)});
    // The token holds the list weakly, so it may outlive the relay and then does nothing.
    std::weak_ptr<std::vector<Entry>> weak = handlers_;
    return ObservationToken([weak, id] {
        if (auto handlers = weak.lock()) {
            std::erase_if(*handlers, [id](const Entry& entry) { return entry.id == id; });
        }
    });
}

bool ChordKeyRelay::deliver(const ChordKeyPress& press) {
    // A handler may remove itself or others while it runs: offer to a copy, newest first.
    const std::vector<Entry> snapshot = *handlers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // The copy may be out of date: a handler removed by an earlier one during this press is
        // not called, and one added meanwhile waits for the next press.
        const bool stillInstalled = std::any_of(handlers_->begin(), handlers_->end(),
                                                [&](const Entry& entry) { return entry.id == it->id; });
        if (stillInstalled && it->handler && it->handler(press)) return true;
    }
    return false;
}

ChordMonitor::ChordMonitor(ChordKeySource& source, ShortcutReader currentShortcut, std::function<void()> onDetect)
    : source_(source), currentShortcut_(std::move(currentShortcut)), onDetect_(std::move(onDetect)) {
    if (!currentShortcut_) {
        Logger("ChordMonitor").error("The chord monitor cannot read the popup shortcut; it watches for {} instead",
                                     {pub(fallbackChord().displayText())});
    }
}

ChordMonitor::~ChordMonitor() { stop(); }

void ChordMonitor::start() {
    stop();
    // A copy of the handler may outlast its removal while a press is being delivered; the flag
    // expires with the monitor, so `this` is not used after that.
    std::weak_ptr<bool> alive = alive_;
    token_ = source_.installKeyDownHandler([this, alive](const ChordKeyPress& press) {
        if (!alive.lock()) return false;
        return handle(press);
    });
    running_ = true;
}

void ChordMonitor::stop() {
    token_.cancel();
    running_ = false;
}

KeyCombination ChordMonitor::fallbackChord() {
    if (auto chord = GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard)) return *chord;
    return KeyCombination{"v", KeyCombination::control | KeyCombination::alt};
}

bool ChordMonitor::matches(const ChordKeyPress& press, const std::optional<KeyCombination>& stored) {
    // A press without a key matches nothing, not even a stored chord whose key is empty.
    if (press.chord.key.empty()) return false;
    if (stored) return press.chord == *stored;
    return !press.capsLock && press.chord == fallbackChord();
}

bool ChordMonitor::handle(const ChordKeyPress& press) {
    // A missing reader gives the same result as a cleared shortcut: the fallback chord is
    // compared.
    const std::optional<KeyCombination> stored = currentShortcut_ ? currentShortcut_() : std::nullopt;
    if (!matches(press, stored)) return false;
    if (onDetect_) onDetect_();
    return true;
}

// The relay and the shortcuts are captured by reference and must outlive the returned function.
std::function<void()> routePopupShortcutThroughRelay(ChordKeyRelay& relay, const KeyboardShortcuts& shortcuts,
                                                     std::function<bool()> isApplicationActive,
                                                     std::function<void()> action) {
    return [&relay, &shortcuts, isApplicationActive = std::move(isApplicationActive), action = std::move(action)] {
        if (isApplicationActive && isApplicationActive()) {
            // With no shortcut stored there is no chord to offer, so the action runs directly.
            if (const auto chord = shortcuts.shortcut(GlobalHotkeys::showClipboard)) {
                if (relay.deliver(ChordKeyPress{*chord, false})) return;
            }
        }
        if (action) action();
    };
}

} // namespace velmora
