/*
 * Converts one integrity report to JSON and back, under the same seven keys in both directions.
 */
#include "app/security/audit/AuditIntegrityReport.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

nlohmann::json AuditIntegrityReport::toJSON() const {
    return nlohmann::json{
        {"logFile", logFile},
        {"verificationDate", verificationDate.iso8601String()},
        {"isValid", isValid},
        {"errors", errors},
        {"totalEntries", totalEntries},
        {"validEntries", validEntries},
        {"legacyUnverifiableEntries", legacyUnverifiableEntries},
    };
}

// Gives nothing when a key is missing or holds the wrong type, so a caller never sees default
// counts standing in for absent ones.
std::optional<AuditIntegrityReport> AuditIntegrityReport::fromJSON(const nlohmann::json& value) {
    try {
        AuditIntegrityReport report;
        report.logFile = value.at("logFile").get<std::string>();
        // A text that is no date gives an empty optional, not an exception, so it needs its own
        // check.
        const auto date = Date::parseISO8601(value.at("verificationDate").get<std::string>());
        if (!date) return std::nullopt;
        report.verificationDate = *date;
        report.isValid = value.at("isValid").get<bool>();
        report.errors = value.at("errors").get<std::vector<std::string>>();
        report.totalEntries = value.at("totalEntries").get<std::int64_t>();
        report.validEntries = value.at("validEntries").get<std::int64_t>();
        report.legacyUnverifiableEntries = value.at("legacyUnverifiableEntries").get<std::int64_t>();
        return report;
    } catch (const nlohmann::json::exception&) {
        // Only JSON errors end here; others, such as a failed allocation, reach the caller.
        return std::nullopt;
    }
}

} // namespace velmora
