/*
 * Supplies the texts, rows and actions behind the hotkey settings. The constructor builds two
 * fixed lists of recorder rows, and the other methods find a row by its shortcut name. Each row
 * keeps a copy of its shortcut, updated through shortcutReported, while reset, the notices and the
 * paste texts ask KeyboardShortcuts directly. Several texts depend on canGrab(), switching to
 * command-line advice where global shortcuts can't be taken. The paste stack is read afresh on
 * each call, and watchStack tells the caller when to ask again.
 */
#include "app/settings/HotkeySettingsModel.hpp"

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/settings/ShortcutRecorderModel.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

namespace {

// Opens the help of two rows. It is wrapped in std::string where text is appended, since two
// character pointers can't be joined with +.
const char* const hotkeysNoDefaultHelp = "No default \u2014 click, then press the key combination you want.";

} // namespace

std::string HotkeySettingsModel::stackFooter() {
    return "Add clips from the popup's actions panel \u2014 select a row and press Ctrl+K \u2014 or turn on recording "
           "and copy in order. Then press the stack shortcut in each field of a form to paste the clips one by one. "
           "Ctrl+Alt+1\u20139 still paste your pinned clips first, then your latest copies.";
}

// Without grabbing, the stack shortcut could never fire, so the text points to the --paste-stack
// command, which the desktop itself can bind.
std::string HotkeySettingsModel::stackFooterHere() const {
    if (shortcuts_.canGrab()) return stackFooter();
    return "Add clips from the popup's actions panel \u2014 select a row and press Ctrl+K \u2014 or turn on recording "
           "and copy in order. Then, in each field of a form, run velmora --paste-stack (bound in your desktop's "
           "keyboard shortcut settings) to paste the clips one by one. The stack's own shortcuts are not available "
           "here.";
}

std::string HotkeySettingsModel::noGlobalShortcutsFooter() {
    return "This desktop doesn't let programs take global shortcuts (Wayland). Bind the commands velmora --show, "
           "velmora --paste-slot 1 \u2026 9 and velmora --paste-stack in your desktop's keyboard shortcut settings "
           "instead (GNOME: Settings \u203a Keyboard \u203a Custom Shortcuts; KDE: System Settings \u203a Shortcuts).";
}

// None means that no footer is needed because shortcuts can be grabbed. This follows the same
// canGrab() test as stackFooterHere, so the two footers agree.
std::optional<std::string> HotkeySettingsModel::globalFooter() const {
    if (shortcuts_.canGrab()) return std::nullopt;
    return noGlobalShortcutsFooter();
}

// Gives none unless the named shortcut is held elsewhere. The sentence opens with the shortcut's
// display text, so the user sees which keys are in conflict.
std::optional<std::string> HotkeySettingsModel::takenNotice(const std::string& name) const {
    if (!shortcuts_.isTakenByAnotherProgram(name)) return std::nullopt;
    return shortcuts_.displayText(name) +
           " is held by another program, so this shortcut does nothing now. Velmora takes it as soon as that "
           "program lets it go; or choose another shortcut.";
}

// The taken and reset identifiers differ only in their ending: a row named "x" gives
// "hotkeys.x-taken" and "hotkeys.x-reset". Renaming a shortcut therefore changes both.
std::string HotkeySettingsModel::takenIdentifier(const std::string& name) { return "hotkeys." + name + "-taken"; }

std::string HotkeySettingsModel::resetIdentifier(const std::string& name) { return "hotkeys." + name + "-reset"; }

HotkeySettingsModel::HotkeySettingsModel(KeyboardShortcuts& shortcuts, UserDefaults& defaults,
                                         PasteStackManager& pasteStack)
    : shortcuts_(shortcuts), defaults_(defaults), pasteStack_(pasteStack) {
    // The rows start without the shortcuts now in force; those arrive later through
    // shortcutReported.
    globalRows_ = {
        {"Show clipboard history", GlobalHotkeys::showClipboard, "Click, then press the key combination you want",
         std::nullopt, std::nullopt},
        {"Save clipboard history on/off", GlobalHotkeys::pauseResume,
         std::string(hotkeysNoDefaultHelp) + " You can also turn saving off by right-clicking the tray icon.",
         std::nullopt, std::nullopt},
    };
    stackRows_ = {
        {"Paste next from stack", GlobalHotkeys::pasteFromStack,
         "Default Ctrl+Alt+Shift+V. Queues clips, then pastes them in order without reopening the popup. Not Ctrl+V "
         "(avoids hijacking system paste) and not Ctrl+Alt+1\u20139 (pin slots).",
         std::string("hotkeys.paste-from-stack-recorder"), std::nullopt},
        {"Toggle stack recording", GlobalHotkeys::togglePasteStackRecording,
         std::string(hotkeysNoDefaultHelp) +
             " While recording, every new copy is appended to the paste stack (cap " +
             std::to_string(PasteStackManager::maxEntries) + ").",
         std::string("hotkeys.toggle-paste-stack-recording-recorder"), std::nullopt},
    };
}

// Searches the global rows first, then the stack rows, and returns null for an unknown name. The
// pointer leads into the list itself, so it would dangle if the list were rebuilt or resized.
HotkeySettingsModel::RecorderRow* HotkeySettingsModel::findRow(const std::string& name) {
    for (auto* rows : {&globalRows_, &stackRows_}) {
        for (auto& row : *rows) {
            if (row.name == name) return &row;
        }
    }
    return nullptr;
}

const HotkeySettingsModel::RecorderRow* HotkeySettingsModel::row(const std::string& name) const {
    // Shares one search between the const and non-const lookups. The cast only reaches findRow,
    // which changes nothing, and the result is handed out as const again.
    return const_cast<HotkeySettingsModel*>(this)->findRow(name);
}

void HotkeySettingsModel::shortcutReported(const std::string& name, const std::optional<KeyCombination>& shortcut) {
    // A report for a name without a row here is ignored.
    if (auto* found = findRow(name)) found->currentShortcut = shortcut;
}

bool HotkeySettingsModel::canReset(const std::string& name) const {
    const auto* found = row(name);
    if (!found) return false;
    // Compares the row's copy, not the live setting, so the answer is only as fresh as the last
    // report. If neither the row nor the default has a shortcut, they are equal and there is
    // nothing to reset.
    return found->currentShortcut != shortcuts_.defaultShortcut(name);
}

std::optional<std::string> HotkeySettingsModel::reset(const std::string& name) {
    // Read before the reset, which may replace it; the message below needs the shortcut that was
    // there before.
    const auto previous = shortcuts_.shortcut(name);
    const auto results = shortcuts_.resetToDefaults({name});
    // The shortcut is read back rather than assumed to be the default, so the row matches what is
    // really set, whatever the reset achieved.
    shortcutReported(name, shortcuts_.shortcut(name));
    // Only one name was passed, so the first result is the one to report. The empty check must
    // come first, since front() on an empty list is undefined.
    return results.empty() ? std::nullopt : shortcutRecordingMessage(results.front(), previous);
}

std::string HotkeySettingsModel::pasteItemText() const {
    if (!shortcuts_.canGrab()) return "Ctrl+1\u20139 in the open popup; from any app, not available here";
    const auto shown = shortcuts_.shortcut(GlobalHotkeys::showClipboard);
    // In the open popup, Ctrl+1…9 pastes the clip at that position; from any app, the slot
    // shortcuts paste the pinned clips first, then the latest copies.
    std::string text = (shown ? shown->displayText() : std::string("None")) + ", then Ctrl+1\u20139";
    const std::string firstSlot = shortcuts_.displayText(GlobalHotkeys::pasteSlotName(1));
    // The range is written by adding "–9" to the first slot's text, so "Ctrl+Alt+1" becomes
    // "Ctrl+Alt+1–9". If that text doesn't end in 1, or is empty, no such range can be formed and
    // this part is left out. The empty check also guards back().
    if (!firstSlot.empty() && firstSlot.back() == '1') text += "; from any app, " + firstSlot + "\u20139";
    return text;
}

// With three clips and recording on, this gives "Recording · 3 queued"; with an empty stack and
// recording off, "0 queued".
std::string HotkeySettingsModel::stackText() const {
    const auto count = static_cast<long long>(pasteStack_.entries.get().size());
    return (pasteStack_.recording.get() ? std::string("Recording \u00b7 ") : std::string()) + std::to_string(count) +
           " queued";
}

bool HotkeySettingsModel::showsClearButton() const { return !pasteStack_.entries.get().empty(); }

void HotkeySettingsModel::clearStack() { pasteStack_.setEntries({}); }

SettingsToggleBinding HotkeySettingsModel::newestFirstBinding() const {
    // The callbacks capture this pointer instead of the model, so they don't depend on the model's
    // lifetime. Each call goes to the stored setting, and no copy is kept that could fall behind.
    UserDefaults* defaults = &defaults_;
    return SettingsToggleBinding([defaults] { return defaults->boolForKey(PasteStackManager::newestFirstKey); },
                                 [defaults](bool on) { defaults->set(PasteStackManager::newestFirstKey, DefaultsValue(on)); });
}

// Covers both values that stackText() shows. The new values are ignored, so the callback has to
// ask the model again. Each subscription holds its own copy of changed, which must not be empty
// because it is called without a check. The caller receives the subscriptions to keep; the model
// stores none.
std::vector<Subscription> HotkeySettingsModel::watchStack(Executor& main, std::function<void()> changed) {
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(pasteStack_.entries.subscribe(main, [changed](const auto&) { changed(); }));
    subscriptions.push_back(pasteStack_.recording.subscribe(main, [changed](const bool&) { changed(); }));
    return subscriptions;
}

} // namespace velmora
