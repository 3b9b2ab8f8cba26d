#pragma once

#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velmora::testing {

// A login item kept in memory: its status, what each call did, and calls that fail on demand.
class MemoryLaunchAtLogin final : public LaunchAtLoginManaging {
public:
    Status current = Status::notRegistered;
    // What enable() leaves when it succeeds (a system may want approval first).
    Status afterEnable = Status::enabled;
    bool enableFails = false;
    bool disableFails = false;
    // When enable() fails, the status it leaves behind.
    Status afterFailedEnable = Status::notRegistered;
    std::vector<std::string> calls;

    Status status() const override { return current; }
    void enable() override {
        calls.push_back("enable");
        if (enableFails) {
            current = afterFailedEnable;
            throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotWritten, "/autostart", "read-only");
        }
        if (current == Status::enabled) return;
        calls.push_back("register");
        current = afterEnable;
    }
    void disable() override {
        calls.push_back("disable");
        if (disableFails) throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotRemoved, "/autostart", "busy");
        if (current != Status::enabled && current != Status::requiresApproval) return;
        calls.push_back("unregister");
        current = Status::notRegistered;
    }
    void openSystemSettingsLoginItems() override { calls.push_back("openLoginItems"); }
};

// Grabs what it is asked to unless a combination is held elsewhere.
class OnboardingTestGrabber final : public HotkeyGrabber {
public:
    std::vector<KeyCombination> takenElsewhere;
    std::vector<KeyCombination> grabbed;

    GrabResult grab(const KeyCombination& combination) override {
        if (std::find(takenElsewhere.begin(), takenElsewhere.end(), combination) != takenElsewhere.end()) {
            return GrabResult::takenByAnotherProgram;
        }
        grabbed.push_back(combination);
        return GrabResult::grabbed;
    }
    void ungrab(const KeyCombination& combination) override { std::erase(grabbed, combination); }
    void setReleaseHandler(std::function<void(const KeyCombination&)> handler) override { released = std::move(handler); }

    std::function<void(const KeyCombination&)> released;
};

} // namespace velmora::testing
