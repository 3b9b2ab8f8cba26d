#pragma once

#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// What the user reads after a recording or a reset that did not go as asked; none when
// it did. `previous` is the shortcut the name had before.
std::optional<std::string> shortcutRecordingMessage(const KeyboardShortcuts::RecordResult& result,
                                                    const std::optional<KeyCombination>& previous);
// When a global shortcut is also one of the popup's own keys (Ctrl+K opens its actions
// panel), which the global one takes over while the popup is open: a warning that says
// so. None for a chord the popup does not use.
std::optional<std::string> shortcutPopupKeyWarning(const KeyCombination& chord);

// The recorder of one global shortcut: it shows the name's shortcut, records a new one
// from the keyboard or removes it through the keyboard-shortcut component, and tells its
// owner the current shortcut each time it comes on screen and after every change. A
// chord the component refuses leaves the old shortcut and a message saying why.
// Main thread only.
class ShortcutRecorderModel {
public:
    enum class State { idle, recording };
    using ChangeHandler = std::function<void(const std::optional<KeyCombination>&)>;

    static constexpr const char* recordPrompt = "Record Shortcut";
    static constexpr const char* recordingPrompt = "Press a shortcut\u2026";
    static constexpr const char* recordingHint = "Esc cancels \u00b7 Backspace removes the shortcut";
    // Where the session lets no program take global shortcuts: what the recorder shows, and what
    // a click on it says.
    static constexpr const char* unavailableText = "Not available here";
    static constexpr const char* unavailableMessage =
        "This desktop doesn't let programs take global shortcuts: bind the command in your desktop's keyboard "
        "shortcut settings (see below).";

    // "hotkeys.<name>-recorder" unless an identifier is given.
    static std::string identifierFor(const std::string& name, const std::optional<std::string>& accessibilityID);

    ShortcutRecorderModel(KeyboardShortcuts& shortcuts, std::string name,
                          std::optional<std::string> accessibilityID = std::nullopt, ChangeHandler onChange = {});

    const std::string& name() const { return name_; }
    const std::string& accessibilityIdentifier() const { return identifier_; }
    State state() const { return state_; }
    const std::optional<KeyCombination>& currentShortcut() const { return current_; }
    // The shortcut ("Ctrl+Alt+V"), "Record Shortcut" without one, the prompt while recording;
    // "Not available here" where no global shortcut can be taken.
    std::string displayText() const;
    // The last refusal or warning, or the recording hint while recording; none otherwise.
    std::optional<std::string> message() const;
    // The message says the shortcut was not changed.
    bool messageIsRefusal() const { return notice_.has_value() && noticeIsRefusal_; }

    // Called whenever the state, the shortcut or the message changed.
    void setStateObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // Each time the control comes on screen: reads the stored shortcut and reports it.
    void appeared();
    // Where no global shortcut can be taken, says so instead of recording.
    void beginRecording();
    void cancelRecording();
    // A chord while recording (ignored otherwise): records it through the component.
    void chordPressed(const KeyCombination& chord);
    // Backspace or Delete while recording: removes the shortcut.
    void clearPressed();
    // After someone else changed the name's shortcut (a reset): reads and reports it,
    // and shows `refusal` when there is one.
    void reload(std::optional<std::string> refusal = std::nullopt);

private:
    void finish(const KeyboardShortcuts::RecordResult& result, const std::optional<KeyCombination>& previous);
    void report();
    void changed();

    KeyboardShortcuts& shortcuts_;
    std::string name_;
    std::string identifier_;
    ChangeHandler onChange_;
    std::function<void()> observer_;
    State state_ = State::idle;
    std::optional<KeyCombination> current_;
    // What the last recording or reload left to say.
    std::optional<std::string> notice_;
    bool noticeIsRefusal_ = false;
};

} // namespace velmora
