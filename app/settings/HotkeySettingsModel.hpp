#pragma once

#include "app/design/SettingsKitModel.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "platform/runtime/Subscription.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class KeyboardShortcuts;
class PasteStackManager;
class UserDefaults;

// The Hotkeys pane's rules: its four shortcut rows with their tooltips, when each row's
// "Reset" is enabled and what it does, the numbered-paste reminder, and the paste
// stack's order, count and clearing. The pane keeps nothing of its own: shortcuts live
// in the keyboard-shortcut component, the order in the settings store, the queue in the
// paste stack. Main thread only.
class HotkeySettingsModel {
public:
    static constexpr const char* globalSectionTitle = "Global Shortcuts";
    static constexpr const char* stackSectionTitle = "Paste Stack";
    static constexpr const char* pasteItemTitle = "Paste item 1\u20139";
    static constexpr const char* newestFirstTitle = "Paste newest first";
    static constexpr const char* newestFirstSubtitle = "Off = oldest first (FIFO). On = newest first (LIFO).";
    static constexpr const char* newestFirstIdentifier = "hotkeys.paste-stack-newest-first";
    static constexpr const char* stackTitle = "Stack";
    static constexpr const char* clearStackTitle = "Clear paste stack";
    static constexpr const char* clearStackIdentifier = "hotkeys.clear-paste-stack";
    static constexpr const char* resetTitle = "Reset";
    static constexpr const char* resetTooltip = "Restore the default shortcut";

    // One recorder row: what it edits and what the row believes is stored.
    struct RecorderRow {
        std::string title;
        std::string name;
        std::string help;
        std::optional<std::string> accessibilityID;
        // None until the recorder first reports; then every reported value.
        std::optional<KeyCombination> currentShortcut;
    };

    static std::string stackFooter();
    // The paste stack's note for this session: where no global shortcut can be taken, the stack is
    // pasted through the command bound in the desktop's settings.
    std::string stackFooterHere() const;
    // Below the global shortcuts while the session lets no program take them (Wayland): where
    // to bind them instead. None while Velmora takes them itself.
    std::optional<std::string> globalFooter() const;
    static std::string noGlobalShortcutsFooter();
    // Under a row whose shortcut another program holds: that it does nothing now, and that
    // Velmora takes it once it is free. None while Velmora has it (or it has none).
    std::optional<std::string> takenNotice(const std::string& name) const;
    // "hotkeys.<name>-taken".
    static std::string takenIdentifier(const std::string& name);
    // "hotkeys.<name>-reset".
    static std::string resetIdentifier(const std::string& name);

    HotkeySettingsModel(KeyboardShortcuts& shortcuts, UserDefaults& defaults, PasteStackManager& pasteStack);

    // The rows of "Global Shortcuts" (show history, saving on/off), then those of "Paste Stack".
    const std::vector<RecorderRow>& globalRows() const { return globalRows_; }
    const std::vector<RecorderRow>& stackRows() const { return stackRows_; }
    const RecorderRow* row(const std::string& name) const;

    // The recorder's report for a row.
    void shortcutReported(const std::string& name, const std::optional<KeyCombination>& shortcut);
    // Disabled exactly when the row's shortcut is the name's default (none counts as
    // equal to no default).
    bool canReset(const std::string& name) const;
    // Puts the name back on its default and reads it back into the row. Returns what to
    // tell the user when that could not be done (the old shortcut then stays).
    std::optional<std::string> reset(const std::string& name);

    // The show-history shortcut (or "None") and how the popup pastes by number; where no global
    // shortcut can be taken, only the popup's own keys, with the shortcuts not available here.
    std::string pasteItemText() const;
    // "Recording · 2 queued" / "0 queued".
    std::string stackText() const;
    bool showsClearButton() const;
    void clearStack();
    SettingsToggleBinding newestFirstBinding() const;

    // Calls `changed` on `main` after each change of the stack's entries or recording.
    [[nodiscard]] std::vector<Subscription> watchStack(Executor& main, std::function<void()> changed);

private:
    RecorderRow* findRow(const std::string& name);

    KeyboardShortcuts& shortcuts_;
    UserDefaults& defaults_;
    PasteStackManager& pasteStack_;
    std::vector<RecorderRow> globalRows_;
    std::vector<RecorderRow> stackRows_;
};

} // namespace velmora
