#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;
struct xcb_connection_t;

namespace velmora {

// Global shortcuts on X11: passive grabs of the key on the root window, one
// for each combination of the lock modifiers (Caps Lock, Num Lock) so a lit
// lock key does not stop the shortcut. A grab the X server refuses because
// another client holds it (BadAccess) is reported as taken. Key events arrive
// through the application's own X connection, always reported on the root
// window (also while one of our own windows has the focus); the release of a key whose
// press matched a grab calls the handler on the next turn of the event loop.
class X11HotkeyGrabber final : public HotkeyGrabber, public QAbstractNativeEventFilter {
public:
    // None when the application does not run on X11 (on Wayland the desktop
    // binds its own shortcuts to `velmora --show`).
    static std::unique_ptr<X11HotkeyGrabber> forApplication();
    ~X11HotkeyGrabber() override;

    GrabResult grab(const KeyCombination& combination) override;
    void ungrab(const KeyCombination& combination) override;
    void setReleaseHandler(std::function<void(const KeyCombination&)> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        KeyCombination combination;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };

    X11HotkeyGrabber(xcb_connection_t* connection, Display* display);
    std::optional<Grab> resolve(const KeyCombination& combination) const;
    std::vector<std::uint16_t> lockVariants() const;

    xcb_connection_t* connection_;
    Display* display_;
    std::uint32_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::vector<Grab> grabs_;
    std::optional<Grab> pressed_;
    std::function<void(const KeyCombination&)> handler_;
    // Owns the deferred handler calls: they go with this object.
    std::unique_ptr<QObject> context_;
};

} // namespace velmora
