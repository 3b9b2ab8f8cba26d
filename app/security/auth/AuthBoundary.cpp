/*
 * Gives each authentication boundary its two fixed texts, the identifier written into audit
 * records and the sentence shown to the person at the prompt. Neither switch has a default, so a
 * compiler with switch warnings on can point at a boundary added without its text.
 */
#include "app/security/auth/AuthBoundary.hpp"

namespace velmora {

std::string_view auditName(AuthBoundary boundary) {
    switch (boundary) {
    case AuthBoundary::openHistory: return "openHistory";
    case AuthBoundary::pasteItem: return "pasteItem";
    case AuthBoundary::revealSecret: return "revealSecret";
    case AuthBoundary::exportAuditLog: return "exportAuditLog";
    case AuthBoundary::exportHistory: return "exportHistory";
    case AuthBoundary::showAccountSecretKey: return "showAccountSecretKey";
    }
    // Reached only by a value outside the enumeration, which gives an empty view.
    return {};
}

std::string_view prompt(AuthBoundary boundary) {
    switch (boundary) {
    case AuthBoundary::openHistory: return "Access clipboard history";
    case AuthBoundary::pasteItem: return "Paste a saved clipboard item";
    case AuthBoundary::revealSecret: return "Reveal a hidden value";
    case AuthBoundary::exportAuditLog: return "Export audit logs";
    case AuthBoundary::exportHistory: return "Export your clipboard history";
    case AuthBoundary::showAccountSecretKey: return "Show your account's Secret Key";
    }
    return {};
}

} // namespace velmora
