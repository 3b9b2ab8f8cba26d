#pragma once

#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

class Executor;

// The keyboard from the press of the show-history shortcut until the popup holds it. The window
// manager gives the popup the keyboard some milliseconds after it is mapped; until then every key
// would go to the window the person came from. So the shortcut's press takes the whole keyboard
// for the application, the keys typed meanwhile are kept in order, and once the popup holds the
// keyboard they are handed to it and the keyboard is let go. It is always let go: when the popup
// takes it, when the popup is refused or hidden (`end`: the keys kept go where the keyboard is
// then, as they would have gone without the hold), at Esc, after `limit`, and with this object.
// Main thread only.
class ShortcutKeyboardHold {
public:
    // One key event as the X server reported it.
    struct Key {
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
        std::uint32_t time = 0;
        bool press = true;
        bool escape = false;

        bool operator==(const Key&) const = default;
    };

    // The display's side: taking and letting go of the keyboard, and handing keys to a window.
    class Keyboard {
    public:
        virtual ~Keyboard() = default;
        // Whether the keyboard is now the application's (the press at `time` started it).
        virtual bool take(std::uint32_t time) = 0;
        virtual void letGo() = 0;
        virtual void hand(const std::vector<Key>& keys, std::uint64_t window) = 0;
        // Stops the keyboard where it is (the keys typed from now on wait in the server) and asks
        // for a mark that arrives after every key the server reported before it: `marked` then.
        virtual void pauseAndMark() = 0;
        // The window that has the keyboard when the application does not hold it; none when
        // no window has it.
        virtual std::optional<std::uint64_t> focusWindow() = 0;
    };

    static constexpr std::chrono::milliseconds defaultLimit{1000};

    ShortcutKeyboardHold(Executor& main, Keyboard& keyboard, std::chrono::milliseconds limit = defaultLimit);
    ~ShortcutKeyboardHold();
    ShortcutKeyboardHold(const ShortcutKeyboardHold&) = delete;
    ShortcutKeyboardHold& operator=(const ShortcutKeyboardHold&) = delete;

    // The shortcut was pressed at `time`: the keyboard is taken, and keys are kept from now on.
    void begin(std::uint32_t time);
    // A key reported to the application while it holds the keyboard, or one the X server sent
    // before the keyboard was let go. True when it is kept (or handed on): it is nobody else's.
    bool take(const Key& key);
    // The popup `window` holds the keyboard: the keys kept go to it in order, as do any still on
    // their way, and the keyboard is let go. Nothing happens without a `begin` first.
    void handTo(std::uint64_t window);
    // The popup went away or will not come: the keyboard is let go, and the keys kept (and any
    // still on their way) go to the window that has it then, or nowhere when none has.
    void end();
    // The mark asked for once the keys were handed on: every key reported before the keyboard
    // stopped has been handed after the others, so the keyboard is let go, and the keys that
    // waited in the server go where the keyboard is, after them.
    void marked();

    bool holdsKeyboard() const { return held_; }
    bool isKeeping() const { return keeping_; }
    std::size_t keptCount() const { return kept_.size(); }

private:
    void letGo();
    void stopKeeping();
    // The keys kept are handed on: the keyboard is let go once every key still on its way here
    // has followed them (a key sent on arrives after one the server gives the window itself).
    void letGoAfterKeysOnTheirWay();

    Executor& main_;
    Keyboard& keyboard_;
    std::chrono::milliseconds limit_;
    bool held_ = false;
    bool keeping_ = false;
    bool awaitingMark_ = false;
    std::vector<Key> kept_;
    // Keys whose press was kept: their release is kept too, a release alone is not.
    std::set<std::uint8_t> down_;
    std::optional<std::uint64_t> target_;
    TimerHandle limitTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
