#pragma once

namespace velmora {

// What the administrator policy in force says about audit exports: the three
// fields the export's authorisation reads.
struct AdminAuditExportPolicy {
    // The administrator policy is switched on; when off, the two below do not apply.
    bool isEnabled = false;
    bool allowAuditExport = true;
    bool requireBiometricForExport = true;

    bool operator==(const AdminAuditExportPolicy&) const = default;
};

} // namespace velmora
