/*
 * Grabs shortcut keys on the X root window and turns the key events that Qt's native event filter
 * sees into handler calls. A successful grab is listed in grabs_; a press is matched against that
 * list and remembered in pressed_, and the release of the same key queues the handler. For
 * combinations that holds_ accepts, the press also starts hold_, which sends its X requests
 * through this object's private Keyboard methods. The predicate has to be set before grab() for
 * the press to stop the keyboard, as the grab mode is chosen there.
 */
#include "app/desktop/views/X11HotkeyGrabber.hpp"

#include "platform/foundation/Logger.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <strings.h>

namespace velmora {

namespace {

// The bits compared at a press. Caps Lock, Num Lock and mouse button bits in the event's state are
// left out, so they cannot spoil a match.
constexpr std::uint16_t relevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Alt is taken as Mod1 and Super as Mod4. Control with Shift gives 4 | 1 = 5.
std::uint16_t modifierMask(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & KeyCombination::control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyCombination::alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & KeyCombination::shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyCombination::super) mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2).
std::uint16_t findNumLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    std::uint16_t mask = 0;
    // The map holds eight rows of max_keypermod keycodes, one row per modifier; Num Lock found in
    // row 4 (Mod2) gives 1 << 4 = 16. Unused slots hold 0, so a keyboard without Num Lock (keycode
    // 0) must not be searched for, or it would match them.
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = static_cast<std::uint16_t>(1u << modifier);
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// Shortcuts name keys by their keysym in lower case ("f5", "return", "prior"), while the
// server's names are mixed case ("F5", "Return", "Prior"): the keyboard's own keysyms are
// searched for the name, ignoring case.
KeySym keysymOnKeyboardNamed(Display* display, const std::string& name) {
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        // Looks at the first four shift levels of the first layout group; the lowest keycode with
        // a matching name wins.
        for (unsigned level = 0; level < 4; ++level) {
            const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, level);
            if (keysym == NoSymbol) continue;
            const char* text = XKeysymToString(keysym);
            if (text && strcasecmp(text, name.c_str()) == 0) return keysym;
        }
    }
    return NoSymbol;
}

} // namespace

std::unique_ptr<X11HotkeyGrabber> X11HotkeyGrabber::forApplication(Executor& main) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !x11->display()) return nullptr;
    return std::unique_ptr<X11HotkeyGrabber>(new X11HotkeyGrabber(x11->connection(), x11->display(), main));
}

X11HotkeyGrabber::X11HotkeyGrabber(xcb_connection_t* connection, Display* display, Executor& main)
    : connection_(connection), display_(display), hold_(std::make_unique<ShortcutKeyboardHold>(main, static_cast<ShortcutKeyboardHold::Keyboard&>(*this))),
      context_(std::make_unique<QObject>()) {
    root_ = static_cast<std::uint32_t>(DefaultRootWindow(display_));
    numLockMask_ = findNumLockMask(display_);
    // An unmapped input-only window, one pixel in size: it serves purely as the address of the
    // mark message.
    markWindow_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, 0, markWindow_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    static constexpr char markName[] = "_VELMORA_KEYS_ON_THEIR_WAY_HANDED";
    // The name's closing null is not counted. When the request fails markAtom_ stays 0, which
    // pauseAndMark() and the event filter both take as "no marks".
    if (auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof markName - 1, markName),
                                           nullptr)) {
        markAtom_ = atom->atom;
        std::free(atom);
    }
    // A held key then repeats its press only: one release per key-up.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotkeyGrabber::~X11HotkeyGrabber() {
    // The filter goes first so that no event arrives while the object is taken apart. The hold
    // follows while the connection and the methods it calls back into are still there.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    // Never left holding the keyboard.
    hold_.reset();
    for (const auto& grab : grabs_) {
        for (const auto variant : lockVariants()) {
            xcb_ungrab_key(connection_, grab.keycode, root_, static_cast<std::uint16_t>(grab.modifiers | variant));
        }
    }
    xcb_destroy_window(connection_, markWindow_);
    xcb_flush(connection_);
}

// The server matches a passive grab's modifiers exactly, so each lock state needs its own grab.
// With Num Lock on Mod2 the variants are 0, 2, 16 and 18, and a Control shortcut (4) is grabbed as
// 4, 6, 20 and 22. numLockMask_ is set once in the constructor, so grabbing and ungrabbing go
// through the same list.
std::vector<std::uint16_t> X11HotkeyGrabber::lockVariants() const {
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ != 0) {
        variants.push_back(numLockMask_);
        variants.push_back(static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

// The name is tried as written first, which serves "a"; "f5" is no X name and is found by the
// search as F5. A keysym that no key produces has keycode 0 and counts as unknown.
std::optional<X11HotkeyGrabber::Grab> X11HotkeyGrabber::resolve(const KeyCombination& combination) const {
    KeySym keysym = XStringToKeysym(combination.key.c_str());
    if (keysym == NoSymbol) keysym = keysymOnKeyboardNamed(display_, combination.key);
    if (keysym == NoSymbol) return std::nullopt;
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0) return std::nullopt;
    return Grab{combination, static_cast<std::uint8_t>(keycode), modifierMask(combination.modifiers)};
}

HotkeyGrabber::GrabResult X11HotkeyGrabber::grab(const KeyCombination& combination) {
    auto resolved = resolve(combination);
    if (!resolved) return GrabResult::unknownKey;
    // The answer is fixed here for the grab's lifetime. In synchronous mode the server stops the
    // keyboard when the shortcut is pressed, until it is told to go on.
    resolved->stopsKeyboard = holds_ && holds_(combination);
    const std::uint8_t keyboardMode = resolved->stopsKeyboard ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto variant : lockVariants()) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, static_cast<std::uint16_t>(resolved->modifiers | variant),
                                               resolved->keycode, XCB_GRAB_MODE_ASYNC, keyboardMode));
    }
    bool taken = false;
    // The requests went out together and are checked afterwards. The loop goes on after a failure,
    // because the error of a checked request waits in xcb until it is fetched.
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        // Whatever variants were ours are given back: a half-held shortcut works only sometimes.
        for (const auto variant : lockVariants()) {
            // Ungrabbing has no effect on another client's grabs, so the refused variants can be
            // included.
            xcb_ungrab_key(connection_, resolved->keycode, root_, static_cast<std::uint16_t>(resolved->modifiers | variant));
        }
        xcb_flush(connection_);
        return GrabResult::takenByAnotherProgram;
    }
    if (resolved->stopsKeyboard) watchForStalls();
    grabs_.push_back(*resolved);
    return GrabResult::grabbed;
}

// Made at the first shortcut that stops the keyboard and kept for the object's lifetime. The beat
// is posted to context_ and so runs on the main thread; the callback that frees the keyboard runs
// on the watch's thread and therefore captures the bare connection, not this object.
void X11HotkeyGrabber::watchForStalls() {
    if (stallWatch_) return;
    using namespace std::chrono_literals;
    xcb_connection_t* connection = connection_;
    QObject* context = context_.get();
    stallWatch_ = std::make_unique<MainThreadStallWatch>(
        [context](std::function<void()> beat) { QMetaObject::invokeMethod(context, std::move(beat), Qt::QueuedConnection); },
        [connection] {
            // From the watch's thread (the X connection takes requests from any thread): a
            // keyboard stopped at the shortcut's press flows again, and a keyboard held since is
            // given back. Neither does anything when the keyboard is not ours.
            xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            xcb_flush(connection);
            Logger("GlobalHotkeys").error("The main thread stopped answering: the keyboard is given back to the desktop");
        },
        1s, 2s);
}

// A combination that is not in grabs_ is ignored. pressed_ is a copy and stays set, so a release
// still reported for that key calls the handler.
void X11HotkeyGrabber::ungrab(const KeyCombination& combination) {
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
        if (it->combination != combination) continue;
        for (const auto variant : lockVariants()) {
            xcb_ungrab_key(connection_, it->keycode, root_, static_cast<std::uint16_t>(it->modifiers | variant));
        }
        xcb_flush(connection_);
        grabs_.erase(it);
        return;
    }
}

void X11HotkeyGrabber::setReleaseHandler(std::function<void(const KeyCombination&)> handler) {
    handler_ = std::move(handler);
}

// Returning true keeps the event from Qt; false lets Qt handle it as usual.
bool X11HotkeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client. Our own mark arrives with it (33 + 128 = 161) and
    // would not compare equal to XCB_CLIENT_MESSAGE (33) unmasked.
    const auto type = event->response_type & ~0x80;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* sent = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (sent->window != markWindow_ || markAtom_ == 0 || sent->type != markAtom_) return false;
        hold_->marked();
        return true;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release events have the same layout.
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Keys typed into one of our windows name that window here and go on to Qt.
    if (key->event != root_) return false;
    if (type == XCB_KEY_PRESS) {
        for (const auto& grab : grabs_) {
            // Control with Num Lock lit reports state 4 | 16 = 20; masked, that is 4 and equals
            // the grab's modifiers.
            if (grab.keycode == key->detail && (key->state & relevantModifiers) == grab.modifiers) {
                pressed_ = grab;
                // Asked again at the press, so the answer may differ from the one at grab time.
                // The press's server time goes along for the keyboard grab.
                if (holds_ && holds_(grab.combination)) hold_->begin(key->time);
                // The keyboard flows again: to us when the hold took it, else as before.
                if (grab.stopsKeyboard && !hold_->holdsKeyboard()) {
                    // Needed when no hold began or the server refused it: the keyboard would
                    // otherwise stay stopped for the whole desktop. A successful grab in take() is
                    // asynchronous and has already set it going.
                    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, key->time);
                    xcb_flush(connection_);
                }
                return true;
            }
        }
    } else if (pressed_ && key->detail == pressed_->keycode) {
        // Just the keycode is compared, as Control or another modifier may have been let go first.
        // The combination is copied out before pressed_ is cleared, which keeps a second release
        // from calling the handler again.
        const KeyCombination combination = pressed_->combination;
        pressed_.reset();
        // Runs outside the event filter, and reads handler_ at that time: a handler replaced in
        // between is the one called.
        QTimer::singleShot(0, context_.get(), [this, combination] {
            if (handler_) handler_(combination);
        });
        return true;
    }
    // Any other key reported on the root window is one the keyboard grab brought.
    ShortcutKeyboardHold::Key held;
    held.keycode = key->detail;
    held.state = key->state;
    held.time = key->time;
    held.press = type == XCB_KEY_PRESS;
    // Looked up without modifiers, so Escape is recognised with Shift held too; its release never
    // counts.
    held.escape = held.press && XkbKeycodeToKeysym(display_, key->detail, 0, 0) == XK_Escape;
    return hold_->take(held);
}

// A shortcut grabbed before this is set does not stop the keyboard at its press, though the press
// can still start a hold.
void X11HotkeyGrabber::setKeyboardHold(std::function<bool(const KeyCombination&)> holds) { holds_ = std::move(holds); }

void X11HotkeyGrabber::handHeldKeysTo(std::uint64_t window) { hold_->handTo(window); }

void X11HotkeyGrabber::releaseHeldKeyboard() { hold_->end(); }

bool X11HotkeyGrabber::take(std::uint32_t time) {
    // The press's own passive grab is ours until the key goes up; a grab of the keyboard at
    // that press's time keeps it past the release.
    const auto cookie =
        xcb_grab_keyboard(connection_, 0, root_, time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = nullptr;
    // Waits for the server's answer. A failed request gives no reply and is logged as status -1.
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection_, cookie, &error);
    const bool taken = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    if (!taken) {
        Logger("GlobalHotkeys").notice("The keyboard could not be held after the shortcut (status {})",
                                       {pub(reply != nullptr ? static_cast<int>(reply->status) : -1)});
    }
    std::free(reply);
    std::free(error);
    return taken;
}

void X11HotkeyGrabber::letGo() {
    // The current time is used because the server ignores an ungrab dated before the last grab. If
    // pauseAndMark() had stopped the keyboard, the keys waiting in the server now flow to the
    // focused window.
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    Logger("GlobalHotkeys").debug("The keyboard held since the shortcut is let go");
}

void X11HotkeyGrabber::pauseAndMark() {
    if (markAtom_ == 0) {
        // No mark to wait for: let go now, as before there was one.
        hold_->marked();
        return;
    }
    // Grabbed again with the keyboard stopped: what is typed from now on waits in the server
    // and goes, once the keyboard is let go, to the window that has it, behind the keys sent on.
    xcb_discard_reply(connection_,
                      xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)
                          .sequence);
    // Sent after the grab request, so the mark lines up behind the key events the server had
    // already sent here. When the filter sees it, those keys have been through hold_.
    xcb_client_message_event_t mark{};
    mark.response_type = XCB_CLIENT_MESSAGE;
    mark.format = 32;
    mark.window = markWindow_;
    mark.type = markAtom_;
    // With an empty event mask the server delivers to the client that created the window, which is
    // this connection.
    xcb_send_event(connection_, 0, markWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
    xcb_flush(connection_);
}

std::optional<std::uint64_t> X11HotkeyGrabber::focusWindow() {
    // A round trip to the server; a failed request gives no window either.
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    std::optional<std::uint64_t> window;
    // None and PointerRoot name no window.
    if (reply != nullptr && reply->focus != XCB_NONE && reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        window = reply->focus;
    }
    std::free(reply);
    return window;
}

// Sends the keys in the order given, each with its original time and modifier state, so capitals
// and shortcuts come out as typed. The window id is cut to 32 bits, the size of X ids.
void X11HotkeyGrabber::hand(const std::vector<ShortcutKeyboardHold::Key>& keys, std::uint64_t window) {
    for (const auto& key : keys) {
        xcb_key_press_event_t event{};
        event.response_type = key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = key.keycode;
        event.time = key.time;
        event.root = root_;
        event.event = static_cast<xcb_window_t>(window);
        event.child = XCB_NONE;
        event.state = key.state;
        event.same_screen = 1;
        // Propagation is off: the event reaches clients that selected key events on this very
        // window and does not climb to its parents.
        xcb_send_event(connection_, 0, static_cast<xcb_window_t>(window),
                       key.press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&event));
    }
    // The events are only queued in the loop; this one flush sends them off together.
    xcb_flush(connection_);
    Logger("GlobalHotkeys").debug("{} key events typed after the shortcut handed on", {pub(keys.size())});
}

} // namespace velmora
