#pragma once

#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class KeyboardShortcuts;

// One key-down that reached this program: the key with the modifiers held, and Caps Lock.
struct ChordKeyPress {
    KeyCombination chord;
    bool capsLock = false;
};

// Where the chord monitor hears key-downs: only those delivered to this program, never those of
// other applications. Main thread only.
class ChordKeySource {
public:
    // Answers true when it consumed the key-down: it then goes no further in the program.
    using Handler = std::function<bool(const ChordKeyPress&)>;

    virtual ~ChordKeySource() = default;
    // Installs a key-down handler until the token is destroyed or cancelled.
    [[nodiscard]] virtual ObservationToken installKeyDownHandler(Handler handler) = 0;
};

// A key source fed by those who receive the program's key-downs: the onboarding window's key
// events, and the global shortcut layer, which hears the popup shortcut itself while it holds
// the desktop-wide grab. Each offers a key-down with deliver() before acting on it.
class ChordKeyRelay final : public ChordKeySource {
public:
    ChordKeyRelay() = default;
    ChordKeyRelay(const ChordKeyRelay&) = delete;
    ChordKeyRelay& operator=(const ChordKeyRelay&) = delete;

    [[nodiscard]] ObservationToken installKeyDownHandler(Handler handler) override;
    // Offers the key-down to the handlers, the latest first, until one consumes it; true when one
    // did (the caller then drops the key-down).
    bool deliver(const ChordKeyPress& press);
    std::size_t handlerCount() const { return handlers_->size(); }

private:
    struct Entry {
        std::size_t id;
        Handler handler;
    };
    std::shared_ptr<std::vector<Entry>> handlers_ = std::make_shared<std::vector<Entry>>();
    std::size_t nextID_ = 0;
};

// Watches, while started, for the popup shortcut pressed in this program and reports each press
// through its callback; the press is consumed. The shortcut is read afresh for every key-down, so
// one changed on the same screen counts at once; with none set, the shipped default counts, held
// with exactly its modifiers and without Caps Lock. No debounce: every matching key-down, repeats
// included, reports again. Stopping, or destroying the monitor, removes its handler. Main thread.
class ChordMonitor {
public:
    using ShortcutReader = std::function<std::optional<KeyCombination>()>;

    // `currentShortcut` reads the popup shortcut (none when the user cleared it); when missing,
    // that is logged and the shipped default is watched for.
    ChordMonitor(ChordKeySource& source, ShortcutReader currentShortcut, std::function<void()> onDetect);
    ~ChordMonitor();
    ChordMonitor(const ChordMonitor&) = delete;
    ChordMonitor& operator=(const ChordMonitor&) = delete;

    // Stops first, so a second start never leaves two handlers installed.
    void start();
    void stop();
    bool isRunning() const { return running_; }

    // The chord watched for when no shortcut is set: the popup's default, Ctrl+Alt+V.
    static KeyCombination fallbackChord();
    // Whether the key-down is the shortcut: the stored one's key and modifiers (Caps Lock does not
    // matter, as for the desktop-wide grab), or with none stored the fallback exactly, Caps Lock off.
    static bool matches(const ChordKeyPress& press, const std::optional<KeyCombination>& stored);

private:
    bool handle(const ChordKeyPress& press);

    ChordKeySource& source_;
    ShortcutReader currentShortcut_;
    std::function<void()> onDetect_;
    ObservationToken token_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The popup shortcut's action as the global shortcut layer runs it. While the desktop-wide grab holds
// the shortcut, its key presses reach the layer and no window: while this application is the active
// one, the press is first offered to the relay (as the stored shortcut, pressed), and the action runs
// only when no chord monitor consumed it. A press made in another application is never offered.
// Without an activity check nothing is offered.
std::function<void()> routePopupShortcutThroughRelay(ChordKeyRelay& relay, const KeyboardShortcuts& shortcuts,
                                                     std::function<bool()> isApplicationActive,
                                                     std::function<void()> action);

} // namespace velmora
