#pragma once

#include "app/settings/ViewModelDependencies.hpp"

namespace velmora {

class UserDefaults;

// The clipboard manager's Dock-icon setting over its settings store: reading goes through
// AppLifecyclePolicy::shouldShowInDock (which carries a legacy "ShowInDock" over), writing stores
// the Boolean under "showInDock" at once.
class StoredDockSetting final : public ClipboardManagerProtocol {
public:
    explicit StoredDockSetting(UserDefaults& settings) : settings_(settings) {}

    bool showInDock() const override;
    void setShowInDock(bool value) override;

private:
    UserDefaults& settings_;
};

} // namespace velmora
