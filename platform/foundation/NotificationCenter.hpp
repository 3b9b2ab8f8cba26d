#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/Notification.hpp"
#include "platform/foundation/ObservationToken.hpp"

namespace velmora {

// Named notifications within the process. Delivery is synchronous: post() calls
// every observer of the name on the posting thread, in the order they were added,
// before it returns; observers that need another thread hop there themselves.
// Thread-safe; observers may be added or removed during a delivery (see
// KeyedObservers for the exact guarantees).
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    // Observes notifications with exactly this name until the token is destroyed. The token is
    // not to be dropped under a lock the observer takes (see KeyedObservers).
    [[nodiscard]] ObservationToken addObserver(std::string name, Observer observer);

    void post(const Notification& notification) const;
    void post(std::string name, nlohmann::json userInfo = nlohmann::json::object(),
              std::optional<std::string> sender = std::nullopt) const;

private:
    KeyedObservers<const Notification&> observers_;
};

} // namespace velmora
