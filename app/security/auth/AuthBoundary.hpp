#pragma once

#include <array>
#include <string_view>

namespace velmora {

// The action an authentication is for: named in audit records ("boundary") and
// shown as the reason of the authentication prompt.
enum class AuthBoundary { openHistory, pasteItem, revealSecret, exportAuditLog, exportHistory, showAccountSecretKey };

inline constexpr std::array<AuthBoundary, 6> allAuthBoundaries{
    AuthBoundary::openHistory,    AuthBoundary::pasteItem,     AuthBoundary::revealSecret,
    AuthBoundary::exportAuditLog, AuthBoundary::exportHistory, AuthBoundary::showAccountSecretKey};

// The name written into audit records (the case name).
std::string_view auditName(AuthBoundary boundary);
std::string_view prompt(AuthBoundary boundary);

} // namespace velmora
