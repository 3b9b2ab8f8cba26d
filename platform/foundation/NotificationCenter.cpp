/*
 * Hands each post to a keyed observer list with the notification's name as the key; both post
 * overloads end in the same notify call.
 */
#include "platform/foundation/NotificationCenter.hpp"

namespace velmora {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Built on the first call, and only once even when threads race to it.
    static NotificationCenter center;
    return center;
}

ObservationToken NotificationCenter::addObserver(std::string name, Observer observer) {
    return observers_.add(std::move(name), std::move(observer));
}

void NotificationCenter::post(const Notification& notification) const {
    observers_.notify(notification.name, notification);
}

void NotificationCenter::post(std::string name, nlohmann::json userInfo, std::optional<std::string> sender) const {
    post(Notification{std::move(name), std::move(userInfo), std::move(sender)});
}

} // namespace velmora
