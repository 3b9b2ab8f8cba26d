#pragma once

#include "app/popup/window/PopupKeyboardOwnership.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The input rules of the detail pane's two text views, the inline editor and the read-only
// text: which keys are editor commands, what a paste from a clipboard inserts, and when each
// view lets the keyboard go. Plain values, so they are tested without a screen.
namespace PaneTextInputRules {

// --- the editor's key commands -------------------------------------------------------------------

enum class KeyCommand { save, saveAndPaste, undo, redo, cut, copy, paste, selectAll };

// A key press as far as the commands care.
struct KeyPress {
    enum class Key { returnKey, enter, character, other };
    Key key = Key::other;
    // Key::character: the key's character, lower case (the key, not what the modifiers make of it).
    char character = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// Ctrl+Enter (either Enter key) save-and-paste, Ctrl+S save, Ctrl+Z undo, Ctrl+Shift+Z redo,
// Ctrl+X/C/V/A cut, copy, paste, select all. Any other combination, Alt or Meta among the
// modifiers, is no command.
std::optional<KeyCommand> keyCommand(const KeyPress& press);

// --- pasting ---------------------------------------------------------------------------------------

// What a clipboard offers, read by the widget once per paste.
struct ClipboardFormats {
    // The MIME types on offer.
    std::vector<std::string> formats;
    // The "text/plain" text, when there is one.
    std::optional<std::string> plainText;
    // The text of the rich text ("text/html"), with every embedded picture as one object
    // replacement character (U+FFFC); none without rich text or when it did not read.
    std::optional<std::string> richText;
    // The "text/uri-list" entries.
    std::vector<std::string> urls;
};

struct PasteClassification {
    enum class Kind { text, textWithMedia, mediaOnly };
    Kind kind = Kind::text;
    // The text to insert (empty for mediaOnly).
    std::string text;
    bool operator==(const PasteClassification&) const = default;
};

// Media are pictures ("image/…") and files ("file:" entries of the URI list). Non-empty plain
// text wins, then the rich text's words (pictures removed). Text beside media is
// `textWithMedia`; media without text `mediaOnly`; a clipboard with nothing usable has no
// classification. Empty strings never count as text.
std::optional<PasteClassification> classify(const ClipboardFormats& clipboard);

// --- letting the keyboard go -----------------------------------------------------------------------

// The inline editor, while its edit is the open one, gives the keyboard up only for a click
// made within the last second.
bool editorAllowsKeyboardToLeave(bool isEditCurrent, const std::optional<PopupUserEvent>& event, double now);

// What the read-only text knows when the keyboard is about to move away from it.
struct PaneTextTransition {
    PopupResponderKind to = PopupResponderKind::nothing;
    // The panel itself is sending the keyboard home.
    bool intentionalSearchTakeover = false;
    // The view is sending the keyboard home itself, with a typed key.
    bool isHandingKeyboardHome = false;
    // Holding: the view holds the keyboard, is selectable, visible and not leaving its window.
    bool isHolding = false;
    // The user's last press hit this view.
    bool eventHitsSelf = false;
    std::optional<PopupUserEvent> event;
    double now = 0;
};

// Lets go to the panel's own move home, its own hand-off, another text target, Tab or
// Back-Tab, and a click elsewhere at most 1 s old; a view that does not hold always lets go.
bool paneTextAllowsTransition(const PaneTextTransition& transition);

} // namespace PaneTextInputRules

} // namespace velmora
