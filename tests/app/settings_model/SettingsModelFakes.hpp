#pragma once

#include "app/security/access/AccessControlManagerProtocol.hpp"
#include "app/settings/AppAppearanceChoice.hpp"
#include "app/settings/AutostartLoginItem.hpp"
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

// A login-item service whose status the test sets and whose calls it counts; `refuse` makes the
// next calls throw with `refusal` as their description.
struct ScriptedLoginItems final : LoginItemService {
    LoginItemStatus current = LoginItemStatus::notRegistered;
    bool refuse = false;
    std::string refusal = "The autostart folder is read-only.";
    int enableCalls = 0;
    int disableCalls = 0;
    int statusReads = 0;
    LoginItemStatus status() const override {
        ++const_cast<ScriptedLoginItems*>(this)->statusReads;
        return current;
    }
    void enable() override {
        ++enableCalls;
        if (refuse) throw LoginItemRefusal(refusal);
        current = LoginItemStatus::enabled;
    }
    void disable() override {
        ++disableCalls;
        if (refuse) throw LoginItemRefusal(refusal);
        current = LoginItemStatus::notRegistered;
    }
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
