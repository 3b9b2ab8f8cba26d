/*
 * Hands out the manager's notification center by reference, without passing ownership.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

NotificationCenter& ClipboardManager::notificationCenter() const { return notificationCenter_; }

} // namespace velmora
