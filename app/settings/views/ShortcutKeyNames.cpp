/*
 * Turns a key press into a chord of modifier flags and a key name. The name is looked up through
 * the X11 display first and from Qt's key code if that fails, and a press that yields no name
 * yields no chord.
 */
#include "app/settings/views/ShortcutKeyNames.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cctype>
#include <string>

namespace velmora {

namespace {

// Qt::Key_unknown is counted here too, so a key Qt cannot identify is refused before any name is
// looked up.
bool recorderKeyIsModifier(int key) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> recorderX11KeyName(const QKeyEvent& event) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || event.nativeScanCode() == 0) return std::nullopt;
    // Group 0 and level 0 ignore the layout group and Shift in force: with Shift held, the 1 key
    // on a US layout still gives "1" and not "exclam".
    const KeySym keysym = XkbKeycodeToKeysym(x11->display(), static_cast<KeyCode>(event.nativeScanCode()), 0, 0);
    if (keysym == NoSymbol) return std::nullopt;
    const char* name = XKeysymToString(keysym);
    if (!name) return std::nullopt;
    std::string text(name);
    // Lower case turns "F5" into "f5" and "Prior" into "prior", the spellings recorderQtKeyName
    // uses. The unsigned char cast is needed because tolower is undefined for negative values.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> recorderQtKeyName(int key) {
    // Qt numbers these keys in sequence, so the offset gives the name: Key_C is 2 past Key_A and
    // becomes "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "f" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Space: return std::string("space");
    case Qt::Key_Return: return std::string("return");
    case Qt::Key_Tab: return std::string("tab");
    case Qt::Key_Home: return std::string("home");
    case Qt::Key_End: return std::string("end");
    // X11 calls Page Up and Page Down Prior and Next, so the fallback does the same.
    case Qt::Key_PageUp: return std::string("prior");
    case Qt::Key_PageDown: return std::string("next");
    case Qt::Key_Left: return std::string("left");
    case Qt::Key_Right: return std::string("right");
    case Qt::Key_Up: return std::string("up");
    case Qt::Key_Down: return std::string("down");
    case Qt::Key_Insert: return std::string("insert");
    default: return std::nullopt;
    }
}

} // namespace

std::optional<KeyCombination> shortcutChordFromKeyEvent(const QKeyEvent& event) {
    if (recorderKeyIsModifier(event.key())) return std::nullopt;
    KeyCombination chord;
    const auto modifiers = event.modifiers();
    if (modifiers & Qt::ControlModifier) chord.modifiers |= KeyCombination::control;
    if (modifiers & Qt::AltModifier) chord.modifiers |= KeyCombination::alt;
    if (modifiers & Qt::ShiftModifier) chord.modifiers |= KeyCombination::shift;
    if (modifiers & Qt::MetaModifier) chord.modifiers |= KeyCombination::super;
    auto name = recorderX11KeyName(event);
    if (!name) name = recorderQtKeyName(event.key());
    if (!name) return std::nullopt;
    chord.key = *name;
    return chord;
}

} // namespace velmora
