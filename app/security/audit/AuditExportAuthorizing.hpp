#pragma once

#include "platform/runtime/Task.hpp"

#include <string>

namespace velmora {

// Decides whether an audit export may run. The administrator policy and the
// device-owner check live behind it; the audit log and the exporter only ask.
class AuditExportAuthorizing {
public:
    virtual ~AuditExportAuthorizing() = default;
    // Returns when the export named by `source` may run; throws AuditError
    // when it may not (the refusal is recorded by the authoriser itself).
    virtual Task<void> authorize(std::string source) = 0;
};

} // namespace velmora
