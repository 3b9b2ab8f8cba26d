#pragma once

#include "platform/foundation/ListenerRoad.hpp"

#include <functional>
#include <string>
#include <utility>

namespace velmora {

// The authentication service locked: too many failed device-owner checks, or a lock asked for.
// `reason` says which, for the log. Called on the thread that locked (the main executor), at once.
class SecurityLockdownListener {
public:
    virtual ~SecurityLockdownListener() = default;
    virtual void securityLockdownActivated(const std::string& reason) = 0;
};

// The road a security lockdown travels: the assembly builds it first and hands it, as the
// authentication service's SecurityLockdownListener, to the security manager, and to each part that
// hides what it shows at a lockdown, which connects to it. Thread-safe.
class SecurityLockdownRoad final : public SecurityLockdownListener, public ListenerRoad<SecurityLockdownListener> {
public:
    void securityLockdownActivated(const std::string& reason) override {
        deliver([reason](SecurityLockdownListener& listener) { listener.securityLockdownActivated(reason); });
    }
};

// A listener made of a function, for a part that guards its own lifetime in it.
class SecurityLockdownCallback final : public SecurityLockdownListener {
public:
    explicit SecurityLockdownCallback(std::function<void(const std::string& reason)> activated)
        : activated_(std::move(activated)) {}
    void securityLockdownActivated(const std::string& reason) override {
        if (activated_) activated_(reason);
    }

private:
    std::function<void(const std::string&)> activated_;
};

} // namespace velmora
