#pragma once

namespace velmora {

// What the administrator policy in force says about audit exports.
struct AuditExportPolicy {
    // The administrator policy is switched on; when off, the two below do not apply.
    bool isEnabled{false};
    bool allowAuditExport{false};
    bool requireBiometricForExport{false};
};

} // namespace velmora
