#pragma once

#include "app/model/SecurityAuditEvent.hpp"

#include <map>
#include <string>

namespace velmora {

// A threat event of the capture pipeline as the audit log keeps it: stamped
// `detected`, by the login name, with "threatType" and "detected" (ISO 8601)
// in its details unless `details` gives them. Without a time an entry would be
// dated at the reference date, outside every range the audit viewer reads.
SecurityAuditEvent captureThreatEvent(const std::string& threatType, SecurityAuditEvent::Severity severity,
                                      std::map<std::string, std::string> details, Date detected);

} // namespace velmora
