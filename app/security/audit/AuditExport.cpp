/*
 * Converts an audit export document to JSON and back, and renders its file text. Writing goes from
 * fileText through toJSON, which has each event and integrity report convert itself. Reading in
 * fromJSON yields a complete document or nothing, never a partly filled one.
 */
#include "app/security/audit/AuditExport.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

nlohmann::json AuditExport::toJSON() const {
    nlohmann::json object = nlohmann::json::object();
    object["exportDate"] = exportDate.iso8601String();
    object["startDate"] = startDate.iso8601String();
    object["endDate"] = endDate.iso8601String();
    object["events"] = nlohmann::json::array();
    for (const auto& event : events) object["events"].push_back(event.toJSON());
    // Presence decides here, not content: an empty list of reports is still written, as an empty
    // array.
    if (integrityReports) {
        object["integrityReports"] = nlohmann::json::array();
        for (const auto& report : *integrityReports) object["integrityReports"].push_back(report.toJSON());
    }
    if (validationPerformed) object["validationPerformed"] = *validationPerformed;
    if (integrityPassed) object["integrityPassed"] = *integrityPassed;
    return object;
}

std::optional<AuditExport> AuditExport::fromJSON(const nlohmann::json& value) {
    try {
        AuditExport document;
        // A missing key, a value that is not text and an unparsable date all throw, so the catch
        // below turns each into an empty result.
        const auto date = [&](const char* key) {
            auto parsed = Date::parseISO8601(value.at(key).get<std::string>());
            if (!parsed) throw std::invalid_argument(key);
            return *parsed;
        };
        document.exportDate = date("exportDate");
        document.startDate = date("startDate");
        document.endDate = date("endDate");
        for (const auto& item : value.at("events")) {
            auto event = SecurityAuditEvent::fromJSON(item);
            // One unreadable event rejects the whole document instead of being dropped from it.
            if (!event) return std::nullopt;
            document.events.push_back(std::move(*event));
        }
        // An explicit null counts as absent, here and for the two flags below.
        if (const auto found = value.find("integrityReports"); found != value.end() && !found->is_null()) {
            // Set before the loop, so an empty array reads back as an empty list and not as
            // absent.
            document.integrityReports.emplace();
            for (const auto& item : *found) {
                auto report = AuditIntegrityReport::fromJSON(item);
                if (!report) return std::nullopt;
                document.integrityReports->push_back(std::move(*report));
            }
        }
        if (const auto found = value.find("validationPerformed"); found != value.end() && !found->is_null()) {
            document.validationPerformed = found->get<bool>();
        }
        if (const auto found = value.find("integrityPassed"); found != value.end() && !found->is_null()) {
            document.integrityPassed = found->get<bool>();
        }
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string AuditExport::fileText() const {
    return FoundationJSONWriter({.sortedKeys = true, .prettyPrinted = true}).write(toJSON());
}

} // namespace velmora
