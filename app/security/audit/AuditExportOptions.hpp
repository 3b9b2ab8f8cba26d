#pragma once

namespace velmora {

// Switches of the audit log's own JSON export.
struct AuditExportOptions {
    // Attach the full integrity report.
    bool includeIntegrityReport = false;
    // Attach the full integrity report and state whether every report in it is valid.
    bool validateSignatures = false;
};

} // namespace velmora
