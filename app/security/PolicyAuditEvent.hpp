#pragma once

#include "app/model/SecurityAuditEvent.hpp"

#include <map>
#include <string>

namespace velmora {

// An audit event of the policy and access-control services: a new id, the
// given time and type, severity info, the login user, a session id unique to
// the event and the local address.
SecurityAuditEvent makePolicyAuditEvent(SecurityAuditEvent::EventType type, Date timestamp,
                                        std::map<std::string, std::string> details);

} // namespace velmora
