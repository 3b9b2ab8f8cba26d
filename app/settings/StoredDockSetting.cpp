/*
 * Keeps no copy of the Dock-icon choice: a read asks the policy afresh, and a write goes straight
 * to the store.
 */
#include "app/settings/StoredDockSetting.hpp"

#include "app/desktop/AppLifecyclePolicy.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

bool StoredDockSetting::showInDock() const { return AppLifecyclePolicy::shouldShowInDock(settings_); }

void StoredDockSetting::setShowInDock(bool value) { settings_.set(AppLifecyclePolicy::showInDockKey, value); }

} // namespace velmora
