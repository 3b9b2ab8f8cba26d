#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The outcome of verifying one audit file (or the rotated-file inventory):
// findings in plain words plus counts. isValid is false exactly when errors
// is not empty.
struct AuditIntegrityReport {
    std::string logFile;
    Date verificationDate;
    bool isValid = true;
    std::vector<std::string> errors;
    std::int64_t totalEntries = 0;
    std::int64_t validEntries = 0;
    std::int64_t legacyUnverifiableEntries = 0;

    void addFinding(std::string finding) {
        errors.push_back(std::move(finding));
        isValid = false;
    }

    // Keys are the field names; the date in ISO 8601 form.
    nlohmann::json toJSON() const;
    // All seven keys are required.
    static std::optional<AuditIntegrityReport> fromJSON(const nlohmann::json& value);

    friend bool operator==(const AuditIntegrityReport&, const AuditIntegrityReport&) = default;
};

} // namespace velmora
