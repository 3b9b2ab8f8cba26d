#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"

#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

KeyboardShortcuts::KeyboardShortcuts(UserDefaults& settings, HotkeyGrabber* grabber, ConflictReporter conflict)
    : settings_(settings), grabber_(grabber), conflict_(std::move(conflict)) {
    if (!grabber_) return;
    std::weak_ptr<bool> alive = alive_;
    grabber_->setReleaseHandler([this, alive](const KeyCombination& combination) {
        if (alive.lock()) keyReleased(combination);
    });
}

KeyboardShortcuts::~KeyboardShortcuts() {
    *alive_ = false;
    settingObservers_.clear();
    if (!grabber_) return;
    for (const auto& [name, combination] : grabbed_) grabber_->ungrab(combination);
    grabber_->setReleaseHandler({});
}

void KeyboardShortcuts::registerName(const std::string& name, std::optional<KeyCombination> defaultValue) {
    defaults_[name] = std::move(defaultValue);
    std::weak_ptr<bool> alive = alive_;
    settingObservers_[name] = settings_.observe(storageKey(name), [this, alive, name](const auto&) {
        if (alive.lock() && isEnabled(name) && applying_ != name) regrab(name);
    });
}

std::optional<KeyCombination> KeyboardShortcuts::shortcut(const std::string& name) const {
    if (const auto stored = settings_.objectForKey(storageKey(name))) {
        const auto* text = stored->getIf<std::string>();
        if (text) return KeyCombination::parse(*text); // "" (cleared) parses to none
    }
    const auto found = defaults_.find(name);
    return found == defaults_.end() ? std::nullopt : found->second;
}

void KeyboardShortcuts::setShortcut(const std::string& name, std::optional<KeyCombination> combination) {
    // The store's observer grabs the new choice.
    settings_.set(storageKey(name), DefaultsValue(combination ? combination->storageText() : std::string()));
}

std::optional<KeyCombination> KeyboardShortcuts::defaultShortcut(const std::string& name) const {
    const auto found = defaults_.find(name);
    return found == defaults_.end() ? std::nullopt : found->second;
}

bool KeyboardShortcuts::hasRequiredModifier(const KeyCombination& combination) {
    return (combination.modifiers & (KeyCombination::control | KeyCombination::alt | KeyCombination::super)) != 0;
}

KeyboardShortcuts::RecordResult KeyboardShortcuts::record(const std::string& name,
                                                          std::optional<KeyCombination> combination) {
    return apply(name, std::move(combination), false);
}

std::vector<KeyboardShortcuts::RecordResult> KeyboardShortcuts::resetToDefaults(const std::vector<std::string>& names) {
    std::vector<RecordResult> results;
    for (const auto& name : names) {
        results.push_back(apply(name, defaultShortcut(name), true));
    }
    return results;
}

void KeyboardShortcuts::store(const std::string& name, const std::optional<KeyCombination>& combination,
                              bool asDefault) {
    applying_ = name;
    if (asDefault) {
        // Without a stored choice the name follows its default.
        settings_.removeObject(storageKey(name));
    } else {
        settings_.set(storageKey(name), DefaultsValue(combination ? combination->storageText() : std::string()));
    }
    applying_.reset();
}

KeyboardShortcuts::RecordResult KeyboardShortcuts::apply(const std::string& name,
                                                         std::optional<KeyCombination> combination, bool asDefault) {
    RecordResult result;
    result.requested = combination;
    const auto old = shortcut(name);
    result.shortcut = old;
    if (!combination) {
        store(name, std::nullopt, asDefault);
        release(name);
        if (taken_.erase(name) > 0) grabsChanged();
        result.outcome = RecordOutcome::cleared;
        result.shortcut = std::nullopt;
        return result;
    }
    if (!hasRequiredModifier(*combination)) {
        result.outcome = RecordOutcome::needsModifier;
        return result;
    }
    for (const auto& [other, ignored] : defaults_) {
        if (other != name && shortcut(other) == combination) {
            result.outcome = RecordOutcome::usedByAnotherName;
            result.otherName = other;
            return result;
        }
    }
    const bool grabs = isEnabled(name) && grabber_;
    if (grabs && !(old == combination && isGrabbed(name))) {
        // The old combination is let go first: the X server then judges the new one alone.
        const bool hadGrab = isGrabbed(name);
        release(name);
        const auto grabbed = grabber_->grab(*combination);
        if (grabbed != HotkeyGrabber::GrabResult::grabbed) {
            // Only what was held is taken back: an old shortcut that was not free stays as it was.
            if (hadGrab) regrab(name);
            result.outcome = grabbed == HotkeyGrabber::GrabResult::takenByAnotherProgram
                                 ? RecordOutcome::takenByAnotherProgram
                                 : RecordOutcome::unknownKey;
            logger_.notice("{} ({}) was not taken: {}; the old shortcut stays",
                           {pub(combination->displayText()), pub(name),
                            pub(result.outcome == RecordOutcome::unknownKey ? "no such key" : "held by another program")});
            return result;
        }
        grabbed_[name] = *combination;
        taken_.erase(name);
        grabsChanged();
    }
    store(name, combination, asDefault);
    result.shortcut = combination;
    result.outcome = grabber_ || !isEnabled(name) ? RecordOutcome::stored : RecordOutcome::storedWithoutGrab;
    if (!grabber_ && isEnabled(name)) regrab(name); // logs once that there is nothing to grab on
    return result;
}

std::string KeyboardShortcuts::displayText(const std::string& name) const {
    const auto combination = shortcut(name);
    return combination ? combination->displayText() : std::string();
}

void KeyboardShortcuts::onKeyUp(const std::string& name, std::function<void()> handler) {
    handlers_[name] = std::move(handler);
}

void KeyboardShortcuts::enable(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        enabled_.insert(name);
        regrab(name);
    }
}

void KeyboardShortcuts::disable(const std::vector<std::string>& names) {
    bool changed = false;
    for (const auto& name : names) {
        enabled_.erase(name);
        release(name);
        changed = taken_.erase(name) > 0 || changed;
    }
    if (changed) grabsChanged();
}

void KeyboardShortcuts::release(const std::string& name) {
    const auto found = grabbed_.find(name);
    if (found == grabbed_.end()) return;
    if (grabber_) grabber_->ungrab(found->second);
    grabbed_.erase(found);
}

void KeyboardShortcuts::regrab(const std::string& name) {
    release(name);
    const bool wasTaken = taken_.erase(name) > 0;
    const auto combination = shortcut(name);
    if (!combination) {
        if (wasTaken) grabsChanged();
        return;
    }
    if (!grabber_) {
        if (!saidUnavailable_) {
            saidUnavailable_ = true;
            logger_.notice("Global shortcuts can't be taken in this session (a Wayland session, XWayland or not); bind "
                           "`velmora --show` in the desktop's "
                           "keyboard settings");
        }
        return;
    }
    // Two names on one combination: the first keeps it.
    for (const auto& [other, held] : grabbed_) {
        if (held == *combination) {
            logger_.error("{} is already Velmora's shortcut for {}; {} stays without one",
                          {pub(combination->displayText()), pub(other), pub(name)});
            return;
        }
    }
    switch (grabber_->grab(*combination)) {
    case HotkeyGrabber::GrabResult::grabbed:
        grabbed_[name] = *combination;
        break;
    case HotkeyGrabber::GrabResult::takenByAnotherProgram:
        taken_.insert(name);
        logger_.error("{} ({}) is held by another program; the shortcut does nothing until it is free or changed",
                      {pub(combination->displayText()), pub(name)});
        if (conflict_) conflict_(name, *combination, HotkeyGrabber::GrabResult::takenByAnotherProgram);
        break;
    case HotkeyGrabber::GrabResult::unknownKey:
        logger_.error("{} ({}) names a key this keyboard does not have", {pub(combination->displayText()), pub(name)});
        if (conflict_) conflict_(name, *combination, HotkeyGrabber::GrabResult::unknownKey);
        break;
    }
    grabsChanged();
}

void KeyboardShortcuts::retryTaken() {
    if (!grabber_ || taken_.empty()) return;
    bool changed = false;
    for (const auto& name : std::vector<std::string>(taken_.begin(), taken_.end())) {
        const auto combination = shortcut(name);
        if (!isEnabled(name) || !combination) {
            changed = taken_.erase(name) > 0 || changed;
            continue;
        }
        bool heldByUs = false;
        for (const auto& [other, held] : grabbed_) heldByUs = heldByUs || held == *combination;
        if (heldByUs || grabber_->grab(*combination) != HotkeyGrabber::GrabResult::grabbed) continue;
        grabbed_[name] = *combination;
        taken_.erase(name);
        changed = true;
        logger_.notice("{} ({}) is free again; Velmora has taken it", {pub(combination->displayText()), pub(name)});
    }
    if (changed) grabsChanged();
}

void KeyboardShortcuts::retryTakenEvery(Executor& main, std::chrono::milliseconds period) {
    std::weak_ptr<bool> alive = alive_;
    main.postAfter(period, [this, alive, &main, period] {
        if (!alive.lock()) return;
        retryTaken();
        retryTakenEvery(main, period);
    });
}

Subscription KeyboardShortcuts::watchGrabs(std::function<void()> changed) {
    const int id = nextGrabWatcher_++;
    grabWatchers_[id] = std::move(changed);
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id] {
        if (alive.lock()) grabWatchers_.erase(id);
    });
}

void KeyboardShortcuts::grabsChanged() {
    // A watcher may unsubscribe while it is told.
    const auto watchers = grabWatchers_;
    for (const auto& [id, changed] : watchers) {
        if (changed) changed();
    }
}

void KeyboardShortcuts::keyReleased(const KeyCombination& combination) {
    for (const auto& [name, held] : grabbed_) {
        if (held != combination) continue;
        const auto handler = handlers_.find(name);
        if (handler != handlers_.end() && handler->second) {
            auto run = handler->second; // a handler may rebind shortcuts
            run();
        }
        return;
    }
}

} // namespace velmora
