#pragma once

#include "app/crypto/EncryptionManager.hpp"

namespace velmora::SecurityNotifications {

// Posted by the threat detection service; the threat as object, user info "threat" and "level".
inline constexpr const char* securityThreatDetected = "securityThreatDetected";
// Posted when the security level changes; the object is the new level.
inline constexpr const char* securityLevelChanged = "securityLevelChanged";
// The encryption manager's own name for it, declared once there.
inline constexpr const char* encryptionKeyRotated = EncryptionManager::keyRotatedNotification;

} // namespace velmora::SecurityNotifications
