/*
 * Forwards each lockdown as one notification, with the reason text passed on unchanged, even when
 * it is empty.
 */
#include "app/shell/assembly/SecurityLockdownNotices.hpp"

#include "app/security/threats/SecurityNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

void SecurityLockdownNotices::securityLockdownActivated(const std::string& reason) {
    center_.post(SecurityNotifications::securityLockdownActivated, {{"reason", reason}});
}

} // namespace velmora
