#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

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
    // The stored choice, else the default (unless the user cleared it).
    std::optional<KeyCombination> shortcut(const std::string& name) const;
    // Stores the choice (none clears it) and grabs it when the name is enabled.
    void setShortcut(const std::string& name, std::optional<KeyCombination> combination);
    // "Ctrl+Alt+V"; empty when the name has no combination.
    std::string displayText(const std::string& name) const;
    void onKeyUp(const std::string& name, std::function<void()> handler);
    void enable(const std::vector<std::string>& names);
    void disable(const std::vector<std::string>& names);
    bool isEnabled(const std::string& name) const { return enabled_.count(name) > 0; }
    // Whether the name's combination is grabbed right now.
    bool isGrabbed(const std::string& name) const { return grabbed_.count(name) > 0; }

private:
    void regrab(const std::string& name);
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
};

} // namespace velmora
