#include "app/desktop/hotkeys/GlobalHotkeys.hpp"

#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

constexpr unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;

} // namespace

std::vector<std::string> GlobalHotkeys::allRegisteredNames() {
    std::vector<std::string> names{showClipboard, pauseResume, pasteFromStack, togglePasteStackRecording};
    for (int slot = 1; slot <= 9; ++slot) names.push_back(pasteSlotName(slot));
    return names;
}

std::optional<KeyCombination> GlobalHotkeys::defaultShortcut(const std::string& name) {
    if (name == showClipboard) return KeyCombination{"v", ctrlAlt};
    if (name == pasteFromStack) return KeyCombination{"v", ctrlAlt | KeyCombination::shift};
    for (int slot = 1; slot <= 9; ++slot) {
        if (name == pasteSlotName(slot)) return KeyCombination{std::to_string(slot), ctrlAlt};
    }
    return std::nullopt;
}

std::string GlobalHotkeys::actionWords(const std::string& name) {
    if (name == showClipboard) return "show the clipboard history";
    if (name == pauseResume) return "pause or resume saving";
    if (name == pasteFromStack) return "paste from the stack";
    if (name == togglePasteStackRecording) return "start or stop stack recording";
    for (int slot = 1; slot <= 9; ++slot) {
        if (name == pasteSlotName(slot)) return "paste slot " + std::to_string(slot);
    }
    return name;
}

std::string GlobalHotkeys::conflictLine(const std::string& name, const KeyCombination& combination,
                                        HotkeyGrabber::GrabResult why) {
    const std::string what = combination.displayText() + " (" + actionWords(name) + ")";
    if (why == HotkeyGrabber::GrabResult::unknownKey) return what + " uses a key this keyboard doesn't have";
    return what + " is already used by another program";
}

std::string GlobalHotkeys::conflictMessage(const std::vector<std::string>& lines) {
    std::string message;
    for (const auto& line : lines) message += line + ".\n";
    return message + "Choose other shortcuts in Settings › Hotkeys, or free them in the other program.";
}

void GlobalHotkeys::registerAll(UserDefaults& settings, Handlers handlers) {
    if (registered_) return;
    registered_ = true;
    for (const auto& name : allRegisteredNames()) shortcuts_.registerName(name, defaultShortcut(name));

    clearFormerDefaultOnce(settings, pauseResume, {"p", KeyCombination::control | KeyCombination::shift},
                           pauseResumeDefaultClearedKey);
    clearFormerDefaultOnce(settings, togglePasteStackRecording, {"r", KeyCombination::control | KeyCombination::shift},
                           pasteStackRecordingDefaultClearedKey);

    shortcuts_.onKeyUp(showClipboard, handlers.showClipboard);
    shortcuts_.onKeyUp(pauseResume, handlers.pauseResume);
    for (int slot = 1; slot <= 9; ++slot) {
        shortcuts_.onKeyUp(pasteSlotName(slot), [pasteSlot = handlers.pasteSlot, slot] {
            if (pasteSlot) pasteSlot(slot);
        });
    }
    shortcuts_.onKeyUp(pasteFromStack, handlers.pasteFromStack);
    shortcuts_.onKeyUp(togglePasteStackRecording, handlers.togglePasteStackRecording);
}

void GlobalHotkeys::clearFormerDefaultOnce(UserDefaults& settings, const std::string& name,
                                           const KeyCombination& former, const char* oneShotKey) {
    if (settings.boolForKey(oneShotKey)) return;
    // Written first: the step runs at most once, whatever it finds.
    settings.set(oneShotKey, DefaultsValue(true));
    const auto current = shortcuts_.shortcut(name);
    if (current && *current == former) shortcuts_.setShortcut(name, std::nullopt);
}

} // namespace velmora
