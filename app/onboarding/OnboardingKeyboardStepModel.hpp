#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ChordKeySource;
class ChordMonitor;
class KeyboardShortcuts;

// The first-run window's keyboard step: the popup shortcut caught on the keyboard (by the chord
// monitor, or confirmed with the primary button), and the shortcut picker beside it (a recording,
// "Clear", "Use <default>"). The flow owns it, runs its monitor while the step is on screen and
// reads whether the chord was caught; the step's screen reads and acts on it. Main executor only.
class OnboardingKeyboardStepModel {
public:
    static constexpr const char* chordAnnouncement = "You opened your clipboard history.";

    // What the step asks of the flow around it.
    struct Flow {
        // Whether the onboarding was completed: a detection then changes nothing.
        std::function<bool()> isCompleted;
        // An accessibility announcement (screen readers).
        std::function<void(const std::string& text)> announce;
        // Told after every change of what the window shows.
        std::function<void()> changed;
    };

    // `shortcuts` null: none can be read or changed here; `chordKeys` null: the shortcut can only
    // be confirmed with the primary button.
    OnboardingKeyboardStepModel(KeyboardShortcuts* shortcuts, ChordKeySource* chordKeys, Flow flow);
    ~OnboardingKeyboardStepModel();
    OnboardingKeyboardStepModel(const OnboardingKeyboardStepModel&) = delete;
    OnboardingKeyboardStepModel& operator=(const OnboardingKeyboardStepModel&) = delete;

    bool chordDetected() const { return chordDetected_; }
    bool isChordMonitorRunning() const;
    int shortcutRevision() const { return shortcutRevision_; }
    // Why the last change made with the shortcut picker did not go as asked.
    const std::optional<std::string>& shortcutNotice() const { return shortcutNotice_; }
    // The popup shortcut's store for the step's recorder; null when the window has none.
    KeyboardShortcuts* shortcuts() const { return shortcuts_; }
    // The popup shortcut's display text; none when no shortcut is set.
    std::optional<std::string> shortcutGlyphs() const;
    std::vector<std::string> keycaps() const;
    std::string keyboardHeadline() const;
    std::string keyboardSubhead() const;

    // The detection, by the primary or by the monitor; once only.
    void triggerChordDetected();
    // The shortcut picker: a recording reported by the recorder, "Clear", "Use <default>".
    void shortcutRecorded();
    void clearShortcut();
    void resetShortcutToDefault();

    // The step came on screen / left it: the monitor listens only in between.
    void startChordMonitor();
    void stopChordMonitor();

private:
    void changed();

    KeyboardShortcuts* shortcuts_ = nullptr;
    ChordKeySource* chordKeys_ = nullptr;
    Flow flow_;
    bool chordDetected_ = false;
    int shortcutRevision_ = 0;
    std::optional<std::string> shortcutNotice_;
    std::unique_ptr<ChordMonitor> chordMonitor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
