#pragma once

#include <optional>
#include <string>

namespace velmora {

// The keys the popup's key handling names; every other key is `other` and is
// told apart only by its characters. `backspace` is the key that deletes
// backwards, `forwardDelete` the Delete key.
enum class PopupKey {
    other,
    upArrow,
    downArrow,
    leftArrow,
    rightArrow,
    home,
    end,
    returnKey,
    escape,
    tab,
    backspace,
    forwardDelete,
};

// The held modifiers. Ctrl plays the role of the command key, Alt that of the
// option key and Super that of the control key; caps lock is one more flag
// that the rules asking for an exact set of modifiers do not tolerate.
struct PopupKeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    bool shift = false;
    bool capsLock = false;

    bool operator==(const PopupKeyModifiers&) const = default;

    bool onlyCtrl() const { return ctrl && !alt && !super && !shift && !capsLock; }
    bool exactlyShift() const { return shift && !ctrl && !alt && !super && !capsLock; }
    bool exactlyCtrlShift() const { return ctrl && shift && !alt && !super && !capsLock; }
    bool any() const { return ctrl || alt || super || shift || capsLock; }
};

// One key press as the popup's view hands it over: the key, the characters
// the key produced with the held modifiers (none when it produced none; Alt
// may change them, Alt+S giving "ß" on many layouts), the key's own
// character, unchanged by the modifiers ("s" for the S key; empty for keys
// without one), and whether the search field, holding the keyboard, has text
// after its caret or selected: text that Ctrl+Delete would delete there, so
// the chord is the field's edit and not the clip's delete.
struct PopupKeyEvent {
    PopupKey key = PopupKey::other;
    std::optional<std::string> characters;
    std::string keyCharacter;
    PopupKeyModifiers modifiers;
    bool textFollowsCaret = false;

    // A press of a key that types `text`, with `keyCharacter` the same text.
    static PopupKeyEvent typing(std::string text, PopupKeyModifiers modifiers = {}) {
        PopupKeyEvent event;
        event.characters = text;
        event.keyCharacter = std::move(text);
        event.modifiers = modifiers;
        return event;
    }
    static PopupKeyEvent named(PopupKey key, PopupKeyModifiers modifiers = {}) {
        PopupKeyEvent event;
        event.key = key;
        event.modifiers = modifiers;
        return event;
    }
};

} // namespace velmora
