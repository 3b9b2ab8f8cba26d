#pragma once

#include "app/model/SecurityAuditEvent.hpp"

namespace velmora {

// Where audit events are written (the security audit log). Returns at once;
// the entry is written asynchronously and failures stay with the log.
class SecurityAuditSink {
public:
    virtual ~SecurityAuditSink() = default;
    virtual void logSecurityEvent(const SecurityAuditEvent& event) = 0;
};

} // namespace velmora
