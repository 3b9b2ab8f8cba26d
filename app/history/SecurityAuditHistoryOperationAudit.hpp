/*
 * Declares the adapter through which the history's audit interface writes to the security audit
 * log, with one borrowed logger behind all its calls.
 */
#pragma once

#include "app/history/HistoryOperationSeams.hpp"

namespace velmora {

// A forward declaration is enough because only a reference is held here; the .cpp includes the
// full type.
class SecurityAuditLogger;

// The history's audit entries written to the security audit log.
class SecurityAuditHistoryOperationAudit final : public HistoryOperationAudit {
public:
    explicit SecurityAuditHistoryOperationAudit(SecurityAuditLogger& logger) : logger_(logger) {}

    void systemEvent(const std::string& action, const Details& details) override;
    void complianceEvent(const std::string& userId, const Details& details) override;
    void retentionSweep(const std::string& sweep, std::int64_t itemCount, std::int64_t bytesFreed,
                        const std::string& policyValue) override;
    void contentReplacement(const std::string& itemId, std::optional<std::int64_t> revision,
                            std::int64_t sizeBytes) override;
    // sync edit merge
    void peerContentReplacement(const std::string& itemId, std::int64_t revision, std::int64_t sizeBytes) override;

private:
    // Not owned: the logger must outlive this object.
    SecurityAuditLogger& logger_;
};

} // namespace velmora
