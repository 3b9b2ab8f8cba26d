#pragma once

#include "app/model/SecurityAuditEvent.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the audit log's exports and the audit exporter share: the CSV form of
// events and the writing of an export file under a name no other export has.
class AuditLogExportFiles {
public:
    // The header line "Timestamp,Event Type,Severity,User ID,Session ID,Details"
    // and one line per event. Every field of an event line is quoted, with its
    // double quotes doubled; the details are key + separator + value, joined by "; ".
    static std::string csvText(const std::vector<SecurityAuditEvent>& events, std::string_view detailSeparator);

    // Writes the text atomically (0600) into `directory` (created private when
    // missing) as stem + extension, or, when that name is taken, as stem + "_2",
    // "_3", ... + extension; an existing export is never replaced. Returns the
    // file's location. Throws FileError.
    static std::filesystem::path writeUnique(const std::filesystem::path& directory, const std::string& stem,
                                             const std::string& extension, std::string_view text);
};

} // namespace velmora
