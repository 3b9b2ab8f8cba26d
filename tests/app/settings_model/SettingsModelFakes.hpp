#pragma once

#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/security/access/AccessControlManagerProtocol.hpp"
#include "app/settings/AppAppearanceChoice.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace velmora::settings_test {

struct RecordingDock final : ClipboardManagerProtocol {
    bool value = false;
    std::vector<bool> writes;
    bool showInDock() const override { return value; }
    void setShowInDock(bool v) override {
        value = v;
        writes.push_back(v);
    }
};

struct RecordingAccessControl final : AccessControlManagerProtocol {
    bool requiresAuth = false;
    AuthenticationFrequency frequency = AuthenticationFrequency::never;
    std::vector<bool> requiresWrites;
    std::vector<AuthenticationFrequency> frequencyWrites;
    bool requiresAuthenticationSetting() const override { return requiresAuth; }
    void setRequiresAuthentication(bool v) override {
        requiresAuth = v;
        requiresWrites.push_back(v);
    }
    AuthenticationFrequency authenticationFrequencySetting() const override { return frequency; }
    void setAuthenticationFrequency(AuthenticationFrequency v) override {
        frequency = v;
        frequencyWrites.push_back(v);
    }
};

// Launch at login whose status the test sets and whose calls it counts; `refuse` makes the next
// calls fail as a read-only autostart folder makes them fail.
struct ScriptedLoginItems final : LaunchAtLoginManaging {
    static constexpr const char* folder = "/home/u/.config/autostart";
    static constexpr const char* reason = "Read-only file system";
    Status current = Status::notRegistered;
    bool refuse = false;
    int enableCalls = 0;
    int disableCalls = 0;
    int statusReads = 0;
    int systemSettingsOpens = 0;
    Status status() const override {
        ++const_cast<ScriptedLoginItems*>(this)->statusReads;
        return current;
    }
    void enable() override {
        ++enableCalls;
        if (refuse) throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotWritten, folder, reason);
        current = Status::enabled;
    }
    void disable() override {
        ++disableCalls;
        if (refuse) throw LaunchAtLoginError(LaunchAtLoginError::Code::entryNotRemoved, folder, reason);
        current = Status::notRegistered;
    }
    void openSystemSettingsLoginItems() override { ++systemSettingsOpens; }
};

struct RecordingAppearance final : AppAppearanceTarget {
    std::vector<std::optional<ColorScheme>> applied;
    void setAppearance(std::optional<ColorScheme> appearance) override { applied.push_back(appearance); }
};

// One settings model over an in-memory store, a manual main executor and recording services.
struct SettingsModelFixture {
    explicit SettingsModelFixture(DefaultsValue::Dictionary stored = {})
        : defaults(UserDefaults::makeInMemory(std::move(stored))) {}

    SettingsViewModel& make() {
        model = std::make_unique<SettingsViewModel>(ViewModelDependencies{&dock, &access}, *defaults, main, loginItems);
        return *model;
    }

    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults;
    RecordingDock dock;
    RecordingAccessControl access;
    ScriptedLoginItems loginItems;
    std::unique_ptr<SettingsViewModel> model;
};

} // namespace velmora::settings_test
