#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/MainThreadStallWatch.hpp"
#include "app/desktop/hotkeys/ShortcutKeyboardHold.hpp"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;
struct xcb_connection_t;

namespace velmora {

class Executor;

// Global shortcuts on X11: passive grabs of the key on the root window, one
// for each combination of the lock modifiers (Caps Lock, Num Lock) so a lit
// lock key does not stop the shortcut. A grab the X server refuses because
// another client holds it (BadAccess) is reported as taken. Key events arrive
// through the application's own X connection, always reported on the root
// window (also while one of our own windows has the focus); the release of a key whose
// press matched a grab calls the handler on the next turn of the event loop.
//
// A combination the keyboard hold says yes to is grabbed so that its press stops the keyboard
// (the server keeps the keys that follow until the application has seen the press), and the
// press turns the grab into an active grab of the whole keyboard, which lets the keys flow to
// the application again (ShortcutKeyboardHold decides how long it lasts). The keys reported
// meanwhile are kept and handed to the window named later as the server would have sent them
// had it had the keyboard. Keys typed at once after the shortcut are thus never the window in
// front's, however fast they come.
class X11HotkeyGrabber final : public HotkeyGrabber,
                               public QAbstractNativeEventFilter,
                               private ShortcutKeyboardHold::Keyboard {
public:
    // None when the application does not run on X11 (on Wayland the desktop
    // binds its own shortcuts to `velmora --show`). `main` times the keyboard hold.
    static std::unique_ptr<X11HotkeyGrabber> forApplication(Executor& main);
    ~X11HotkeyGrabber() override;

    GrabResult grab(const KeyCombination& combination) override;
    void ungrab(const KeyCombination& combination) override;
    void setReleaseHandler(std::function<void(const KeyCombination&)> handler) override;
    void setKeyboardHold(std::function<bool(const KeyCombination&)> holds) override;
    void handHeldKeysTo(std::uint64_t window) override;
    void releaseHeldKeyboard() override;
    bool holdsKeyboard() const { return hold_->holdsKeyboard(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        KeyCombination combination;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        // The keyboard stops at this press until the application has seen it: the keys
        // typed after it wait in the server instead of going to the window in front.
        bool stopsKeyboard = false;
    };

    X11HotkeyGrabber(xcb_connection_t* connection, Display* display, Executor& main);
    bool take(std::uint32_t time) override;
    void letGo() override;
    void hand(const std::vector<ShortcutKeyboardHold::Key>& keys, std::uint64_t window) override;
    void pauseAndMark() override;
    std::optional<std::uint64_t> focusWindow() override;
    std::optional<Grab> resolve(const KeyCombination& combination) const;
    void watchForStalls();
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* connection_;
    Display* display_;
    std::uint32_t root_ = 0;
    // A window of ours no one sees, and the message sent to it as the mark after the keys on
    // their way (the server sends an event to a window's own client behind what it sent before).
    std::uint32_t markWindow_ = 0;
    std::uint32_t markAtom_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::vector<Grab> grabs_;
    std::optional<Grab> pressed_;
    std::function<void(const KeyCombination&)> handler_;
    std::function<bool(const KeyCombination&)> holds_;
    std::unique_ptr<ShortcutKeyboardHold> hold_;
    // Owns the deferred handler calls: they go with this object.
    std::unique_ptr<QObject> context_;
    // Once a shortcut stops the keyboard at its press: a main thread that stops turning gets
    // the keyboard freed from this watch's own thread (declared last: it goes first).
    std::unique_ptr<MainThreadStallWatch> stallWatch_;
};

} // namespace velmora
