/*
 * Lets the authentication service report its outcomes through an interface, with one adapter that
 * passes each call on unchanged to the shared security audit logger.
 */
#pragma once

#include "app/security/audit/SecurityAuditLogger.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// Where the authentication service records each outcome.
class AuthenticationAuditing {
public:
    virtual ~AuthenticationAuditing() = default;
    virtual void logAuthentication(bool success, const std::string& method, const std::optional<std::string>& userId,
                                   const SecurityAuditLogger::Details& details) = 0;
};

// The audit log as the authentication service's sink.
class AuditLoggerAuthenticationAuditing final : public AuthenticationAuditing {
public:
    // The logger must not be null, because it is used without a test. A service that has no audit
    // log holds a null AuthenticationAuditing instead of an adapter around a null logger.
    explicit AuditLoggerAuthenticationAuditing(std::shared_ptr<SecurityAuditLogger> logger)
        : logger_(std::move(logger)) {}
    void logAuthentication(bool success, const std::string& method, const std::optional<std::string>& userId,
                           const SecurityAuditLogger::Details& details) override {
        logger_->logAuthentication(success, method, userId, details);
    }

private:
    std::shared_ptr<SecurityAuditLogger> logger_;
};

} // namespace velmora
