#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class KeyboardShortcuts;
class UserDefaults;

// Binds the application's global shortcuts to their actions: the history,
// pause or resume, the nine paste slots, paste from the stack and stack
// recording. Defaults: Ctrl+Alt+V, none, Ctrl+Alt+1…9, Ctrl+Alt+Shift+V, none.
class GlobalHotkeys {
public:
    static constexpr const char* showClipboard = "showClipboard";
    static constexpr const char* pauseResume = "pauseResume";
    static constexpr const char* pasteFromStack = "pasteFromStack";
    static constexpr const char* togglePasteStackRecording = "togglePasteStackRecording";
    static constexpr const char* pauseResumeDefaultClearedKey = "CLIP264PauseResumeDefaultCleared";
    static constexpr const char* pasteStackRecordingDefaultClearedKey = "CLIP362PasteStackRecordingDefaultCleared";

    // What each shortcut does on key-up (main thread).
    struct Handlers {
        std::function<void()> showClipboard;
        std::function<void()> pauseResume;
        std::function<void(int slot)> pasteSlot;
        std::function<void()> pasteFromStack;
        std::function<void()> togglePasteStackRecording;
    };

    // "pasteSlot1" … "pasteSlot9".
    static std::string pasteSlotName(int slot) { return "pasteSlot" + std::to_string(slot); }
    // The 13 names: the four named shortcuts, then the nine paste slots in order.
    static std::vector<std::string> allRegisteredNames();
    static std::optional<KeyCombination> defaultShortcut(const std::string& name);
    // What the shortcut does, in words: "show the clipboard history".
    static std::string actionWords(const std::string& name);
    // One line of the notice about shortcuts that could not be taken.
    static std::string conflictLine(const std::string& name, const KeyCombination& combination,
                                    HotkeyGrabber::GrabResult why);
    static std::string conflictMessage(const std::vector<std::string>& lines);

    explicit GlobalHotkeys(KeyboardShortcuts& shortcuts) : shortcuts_(shortcuts) {}

    // Declares the names with their defaults, clears the two former defaults
    // once per installation and installs the handlers. Later calls do nothing.
    void registerAll(UserDefaults& settings, Handlers handlers);
    bool isRegistered() const { return registered_; }

private:
    void clearFormerDefaultOnce(UserDefaults& settings, const std::string& name, const KeyCombination& former,
                                const char* oneShotKey);

    KeyboardShortcuts& shortcuts_;
    bool registered_ = false;
};

} // namespace velmora
