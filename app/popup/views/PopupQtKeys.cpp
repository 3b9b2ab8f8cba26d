/*
 * Translates a Qt key press into the popup's own key event without keeping any state. Keys with a
 * name in the popup go through a fixed table; the rest come out as `other` and carry their own
 * character instead. The overload with a search field starts from the plain translation and adds
 * only the caret information.
 */
#include "app/popup/views/PopupQtKeys.hpp"

#include <QKeyEvent>
#include <QLineEdit>

namespace velmora {

namespace {

// Main and keypad Enter become one key, and so do Tab and Backtab; popupKeyEvent keeps the latter
// pair apart through the shift flag.
PopupKey namedPopupKey(int key) {
    switch (key) {
    case Qt::Key_Up: return PopupKey::upArrow;
    case Qt::Key_Down: return PopupKey::downArrow;
    case Qt::Key_Left: return PopupKey::leftArrow;
    case Qt::Key_Right: return PopupKey::rightArrow;
    case Qt::Key_Home: return PopupKey::home;
    case Qt::Key_End: return PopupKey::end;
    case Qt::Key_Return:
    case Qt::Key_Enter: return PopupKey::returnKey;
    case Qt::Key_Escape: return PopupKey::escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return PopupKey::tab;
    case Qt::Key_Backspace: return PopupKey::backspace;
    case Qt::Key_Delete: return PopupKey::forwardDelete;
    default: return PopupKey::other;
    }
}

// The character printed on the key, unchanged by the modifiers: Qt names
// letter and digit keys by their upper-case Latin character.
std::string ownCharacterOf(const QKeyEvent& event) {
    const int key = event.key();
    // Always lower case, whether or not Shift is held: Key_C lies 2 after Key_A, which gives "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) return std::string(1, static_cast<char>(key));
    // Qt's codes for printable ASCII equal the characters, so 0x2F gives "/".
    if (key >= 0x21 && key < 0x7F) return std::string(1, static_cast<char>(key));
    const QString text = event.text();
    // Keys outside ASCII, such as letters of other scripts, fall back to the typed text; control
    // characters are refused and leave the result empty.
    if (!text.isEmpty() && text.at(0).isPrint()) return text.toLower().toStdString();
    return {};
}

} // namespace

PopupKeyEvent popupKeyEvent(const QKeyEvent& event) {
    PopupKeyEvent key;
    key.key = namedPopupKey(event.key());
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    key.modifiers.ctrl = modifiers.testFlag(Qt::ControlModifier);
    key.modifiers.alt = modifiers.testFlag(Qt::AltModifier);
    key.modifiers.super = modifiers.testFlag(Qt::MetaModifier);
    // Qt reports Shift+Tab as Backtab, so that key counts as shifted whatever the modifiers say.
    key.modifiers.shift = modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    if (!event.text().isEmpty()) key.characters = event.text().toStdString();
    if (key.key == PopupKey::other) key.keyCharacter = ownCharacterOf(event);
    return key;
}

PopupKeyEvent popupKeyEvent(const QKeyEvent& event, const QLineEdit* searchField) {
    PopupKeyEvent key = popupKeyEvent(event);
    if (searchField != nullptr) {
        // With "abc" in the field, a caret at 1 gives true and a caret at 3 gives false unless
        // something is selected.
        key.textFollowsCaret = searchField->hasSelectedText() ||
                               searchField->cursorPosition() < static_cast<int>(searchField->text().size());
    }
    return key;
}

} // namespace velmora
