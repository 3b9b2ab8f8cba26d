#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class UserDefaults;

// The application's named global shortcuts: each name has an optional
// default, the user's choice is kept in the settings store under
// "KeyboardShortcuts_<name>" ("ctrl+alt+v"; an empty text means the user
// cleared it), and an enabled name with a combination is grabbed for the
// whole desktop. A change of the stored choice (from the settings) is grabbed
// at once. A combination that another program holds is reported through
// `conflict`, never dropped silently. Main thread only.
class KeyboardShortcuts {
public:
    // How a recording ended. Only `stored`, `cleared` and `storedWithoutGrab` changed anything.
    enum class RecordOutcome {
        stored,
        cleared,
        // A chord without Ctrl, Alt or Super would take a key away from typing everywhere.
        needsModifier,
        takenByAnotherProgram,
        unknownKey,
        // Another of the application's names has the combination.
        usedByAnotherName,
        // Stored, but there is no X11 display to grab it on.
        storedWithoutGrab,
    };
    struct RecordResult {
        RecordOutcome outcome = RecordOutcome::stored;
        // What was asked for (none for a clear or a reset to no default).
        std::optional<KeyCombination> requested;
        // The name's shortcut after the attempt: the new one, or the old one kept.
        std::optional<KeyCombination> shortcut;
        // For `usedByAnotherName`: the name that has it.
        std::string otherName;

        bool changed() const {
            return outcome == RecordOutcome::stored || outcome == RecordOutcome::cleared ||
                   outcome == RecordOutcome::storedWithoutGrab;
        }
    };

    using ConflictReporter =
        std::function<void(const std::string& name, const KeyCombination& combination, HotkeyGrabber::GrabResult why)>;

    static std::string storageKey(const std::string& name) { return "KeyboardShortcuts_" + name; }

    // `grabber` may be null (no X11 display: on Wayland the desktop binds its
    // own shortcuts to `velmora --show`); that is logged once.
    KeyboardShortcuts(UserDefaults& settings, HotkeyGrabber* grabber, ConflictReporter conflict);
    ~KeyboardShortcuts();
    KeyboardShortcuts(const KeyboardShortcuts&) = delete;
    KeyboardShortcuts& operator=(const KeyboardShortcuts&) = delete;

    void registerName(const std::string& name, std::optional<KeyCombination> defaultValue);
    // The default the name was registered with (none for an unknown name).
    std::optional<KeyCombination> defaultShortcut(const std::string& name) const;
    // The stored choice, else the default (unless the user cleared it).
    std::optional<KeyCombination> shortcut(const std::string& name) const;
    // Stores the choice (none clears it) and grabs it when the name is enabled.
    void setShortcut(const std::string& name, std::optional<KeyCombination> combination);
    // The user's recording: a combination replaces the name's shortcut only when it
    // has a modifier, no other name has it and (for an enabled name) the X server lets
    // us grab it; otherwise the old shortcut stays stored and grabbed and the result
    // says why. None clears the shortcut.
    RecordResult record(const std::string& name, std::optional<KeyCombination> combination);
    // Puts each name back on its default (a name without one is left with none),
    // under the same rules as a recording; one result per name, in order.
    std::vector<RecordResult> resetToDefaults(const std::vector<std::string>& names);
    static bool hasRequiredModifier(const KeyCombination& combination);
    // "Ctrl+Alt+V"; empty when the name has no combination.
    std::string displayText(const std::string& name) const;
    void onKeyUp(const std::string& name, std::function<void()> handler);
    void enable(const std::vector<std::string>& names);
    void disable(const std::vector<std::string>& names);
    bool isEnabled(const std::string& name) const { return enabled_.count(name) > 0; }
    // Whether the name's combination is grabbed right now.
    bool isGrabbed(const std::string& name) const { return grabbed_.count(name) > 0; }
    // Whether this session lets Velmora take global keys at all (none on Wayland).
    bool canGrab() const { return grabber_ != nullptr; }
    // Whether the name's combination is held by another program right now: it does nothing
    // until that program frees it (retryTaken then takes it) or the user picks another.
    bool isTakenByAnotherProgram(const std::string& name) const { return taken_.count(name) > 0; }
    // Tries again each combination another program held; one that is free now is taken.
    void retryTaken();
    // retryTaken every `period` on `main`, for as long as this component lives.
    void retryTakenEvery(Executor& main, std::chrono::milliseconds period);
    // Calls `changed` after a combination was taken or lost (main thread).
    [[nodiscard]] Subscription watchGrabs(std::function<void()> changed);

private:
    void regrab(const std::string& name);
    RecordResult apply(const std::string& name, std::optional<KeyCombination> combination, bool asDefault);
    void store(const std::string& name, const std::optional<KeyCombination>& combination, bool asDefault);
    void release(const std::string& name);
    void keyReleased(const KeyCombination& combination);

    UserDefaults& settings_;
    HotkeyGrabber* grabber_;
    ConflictReporter conflict_;
    const Logger logger_{"GlobalHotkeys"};
    std::map<std::string, std::optional<KeyCombination>> defaults_;
    std::map<std::string, std::function<void()>> handlers_;
    std::set<std::string> enabled_;
    std::map<std::string, KeyCombination> grabbed_;
    std::map<std::string, ObservationToken> settingObservers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool saidUnavailable_ = false;
    // The name whose store write is being made by a recording, which grabs by itself.
    std::optional<std::string> applying_;
    // The names whose combination another program held at the last attempt.
    std::set<std::string> taken_;
    std::map<int, std::function<void()>> grabWatchers_;
    int nextGrabWatcher_ = 0;
    void grabsChanged();
};

} // namespace velmora
