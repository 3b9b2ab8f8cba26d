#pragma once

#include "app/security/threats/SecurityLockdownRoad.hpp"

#include <string>

namespace velmora {

class NotificationCenter;

// The popup's model and its quick look take a security lockdown from the application's
// notification centre: this listener of the lockdown road posts "securityLockdownActivated" (user
// info "reason") there, in the road's call, on the locking thread.
class SecurityLockdownNotices final : public SecurityLockdownListener {
public:
    explicit SecurityLockdownNotices(NotificationCenter& center) : center_(center) {}

    void securityLockdownActivated(const std::string& reason) override;

private:
    NotificationCenter& center_;
};

} // namespace velmora
