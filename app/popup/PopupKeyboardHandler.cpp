#include "app/popup/PopupKeyboardHandler.hpp"

#include "app/popup/PopupDisplayListBuilder.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmora {

namespace {

using KeyCommand = PopupKeyboardHandler::Command;
using KeyRoute = PopupKeyboardHandler::Route;

KeyRoute keyRouteOf(KeyCommand command) { return KeyRoute{command, {}, 0}; }

bool keyIsDelete(const PopupKeyEvent& event) {
    return event.key == PopupKey::backspace || event.key == PopupKey::forwardDelete;
}

// Ctrl+Delete deletes clips. Ctrl+Backspace never does: on this desktop it
// deletes the word before the caret, so it always edits text.
bool keyIsClipDeleteChord(const PopupKeyEvent& event) {
    return event.key == PopupKey::forwardDelete && event.modifiers.ctrl;
}

// The produced characters lower-cased; empty when the key produced none.
std::string keyCharactersLowered(const PopupKeyEvent& event) {
    return event.characters ? Text::lowercased(*event.characters) : std::string();
}

// The produced characters or the key's own character, lower-cased, is `letter`.
bool keyNamesLetter(const PopupKeyEvent& event, std::string_view letter) {
    return keyCharactersLowered(event) == letter || Text::lowercased(event.keyCharacter) == letter;
}

// What a panel shortcut names: with Ctrl held the desktop produces a control
// character, so the key's own character when it has one, else what it produced.
std::string keyShortcutCharacters(const PopupKeyEvent& event) {
    if (!event.keyCharacter.empty()) return event.keyCharacter;
    return event.characters.value_or("");
}

} // namespace

bool PopupKeyboardHandler::isFilterText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0) return false;
        switch (u_charType(scalar)) {
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED: return false;
        default: break;
        }
        // Tabs, no-break and other spaces are refused; the plain space is typed.
        if (scalar != 0x20 && u_isUWhiteSpace(scalar)) return false;
    }
    return true;
}

KeyRoute PopupKeyboardHandler::route(const PopupKeyEvent& event, const Context& context) {
    if (context.actionPanelOpen) return routeInActionPanel(event, context);
    if (context.rowsAwaitSearch) {
        // Asked of rows that may hold a highlighted one: those still to come may, where those shown do not.
        Context rowsToCome = context;
        rowsToCome.canSelectCurrent = true;
        if (actsOnRows(routeInList(event, rowsToCome).command)) return keyRouteOf(Command::awaitSettledRows);
    }
    return routeInList(event, context);
}

bool PopupKeyboardHandler::actsOnRows(Command command) {
    switch (command) {
    case Command::navigateUp:
    case Command::navigateDown:
    case Command::submitShiftReturn:
    case Command::extendSelectionUp:
    case Command::extendSelectionDown:
    case Command::pasteStackChord:
    case Command::togglePin:
    case Command::openActionPanel:
    case Command::renameSelectedItem:
    case Command::editSelectedItem:
    case Command::deleteChord:
    case Command::pasteHighlighted:
    case Command::quickPaste:
        return true;
    default:
        return false;
    }
}

KeyRoute PopupKeyboardHandler::routeInActionPanel(const PopupKeyEvent& event, const Context& context) {
    const PopupKeyModifiers& m = event.modifiers;
    if (keyIsDelete(event)) {
        // The panel's filter has no caret: typing appends, so Ctrl+Delete has no text to take.
        if (keyIsClipDeleteChord(event)) {
            return keyRouteOf(m.shift || m.super || m.alt ? Command::consumed : Command::panelDelete);
        }
        return keyRouteOf(context.actionPanelFilterEmpty ? Command::consumed : Command::panelFilterDeleteBackward);
    }
    switch (event.key) {
    case PopupKey::upArrow: return keyRouteOf(Command::navigateUp);
    case PopupKey::downArrow: return keyRouteOf(Command::navigateDown);
    case PopupKey::returnKey:
        return keyRouteOf(m.exactlyShift() ? Command::submitShiftReturn : Command::submit);
    case PopupKey::escape: return keyRouteOf(Command::notHandled);
    default: break;
    }
    if (m.ctrl) {
        if (!m.shift && !m.super && !m.alt) return KeyRoute{Command::panelShortcut, keyShortcutCharacters(event), 0};
        if (m.exactlyCtrlShift()) return KeyRoute{Command::panelShortcutWithShift, keyShortcutCharacters(event), 0};
        return keyRouteOf(Command::consumed);
    }
    if (!event.characters || m.super || m.alt || event.characters->empty()) return keyRouteOf(Command::consumed);
    if (!isFilterText(*event.characters)) return keyRouteOf(Command::consumed);
    return KeyRoute{Command::panelFilterAppend, *event.characters, 0};
}

KeyRoute PopupKeyboardHandler::routeInList(const PopupKeyEvent& event, const Context& context) {
    const PopupKeyModifiers& m = event.modifiers;
    if (context.customCategoryPickerShown && !context.isBeingObserved) {
        return keyRouteOf(Command::customCategoryPickerKey);
    }
    if (event.key == PopupKey::upArrow && m.shift) return keyRouteOf(Command::extendSelectionUp);
    if (event.key == PopupKey::downArrow && m.shift) return keyRouteOf(Command::extendSelectionDown);
    const bool ctrlAltOnly = m.ctrl && m.alt && !m.shift && !m.super;
    if (ctrlAltOnly && keyNamesLetter(event, "p")) return keyRouteOf(Command::togglePinnedSection);
    if (ctrlAltOnly && (keyNamesLetter(event, "s") || event.characters == "\u00DF" || event.keyCharacter == "\u00DF")) {
        return keyRouteOf(Command::toggleSnippets);
    }
    if (m.exactlyCtrlShift() && keyNamesLetter(event, "s")) return keyRouteOf(Command::pasteStackChord);
    if (m.ctrl) {
        // With Ctrl held the desktop produces a control character: the key's own letter names the chord.
        const bool plainCtrl = !m.shift && !m.super && !m.alt;
        if (keyNamesLetter(event, "p") && plainCtrl) return keyRouteOf(Command::togglePin);
        if (keyNamesLetter(event, "k")) return keyRouteOf(Command::openActionPanel);
        if (keyNamesLetter(event, "r")) return keyRouteOf(Command::renameSelectedItem);
        if (keyNamesLetter(event, "e") && plainCtrl) return keyRouteOf(Command::editSelectedItem);
    }
    if (keyIsDelete(event) && m.ctrl) {
        // Text after the search field's caret is the chord's to delete; at its end the clip is.
        if (keyIsClipDeleteChord(event) && !event.textFollowsCaret) return keyRouteOf(Command::deleteChord);
        return keyRouteOf(Command::notHandled);
    }
    if (event.key == PopupKey::escape) return keyRouteOf(Command::notHandled);
    if (event.key == PopupKey::returnKey) {
        if (context.newSnippetAskingToDiscard) return keyRouteOf(Command::keepEditingNewSnippetDraft);
        if (context.isRenaming || context.isEditingInline) return keyRouteOf(Command::notHandled);
        if (m.exactlyShift()) {
            return keyRouteOf(context.multiSelectionCount > 1 || context.canSelectCurrent ? Command::submitShiftReturn
                                                                                          : Command::notHandled);
        }
        return keyRouteOf(context.canSelectCurrent ? Command::pasteHighlighted : Command::notHandled);
    }
    if (event.key == PopupKey::upArrow) return keyRouteOf(Command::navigateUp);
    if (event.key == PopupKey::downArrow) return keyRouteOf(Command::navigateDown);
    // The digit key itself: with Ctrl held, X11 turns the characters of 2 to 8 into control
    // characters (Ctrl+3 types ESC), so they cannot tell the digit.
    if (const auto position =
            PopupDisplayListBuilder::quickPastePosition(std::optional<std::string>(event.keyCharacter), m)) {
        return KeyRoute{Command::quickPaste, {}, *position};
    }
    return keyRouteOf(Command::notHandled);
}

} // namespace velmora
