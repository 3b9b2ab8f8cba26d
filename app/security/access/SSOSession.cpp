/*
 * Converts a sign-on session to and from JSON, sharing the provider text with SSOConfiguration and
 * the field checks with PolicyRecordCoding. Decoding gives a complete session or nothing.
 */
#include "app/security/access/SSOSession.hpp"

#include "app/security/PolicyRecordCoding.hpp"

namespace velmora {

nlohmann::json SSOSession::toJSON() const {
    return {
        {"sessionId", sessionId},
        {"userId", userId},
        {"email", email},
        {"provider", std::string(rawValue(provider))},
        {"authenticatedAt", PolicyRecordCoding::isoText(authenticatedAt)},
        {"expiresAt", PolicyRecordCoding::isoText(expiresAt)},
        {"attributes", attributes},
    };
}

std::optional<SSOSession> SSOSession::fromJSON(const nlohmann::json& value) {
    namespace Coding = PolicyRecordCoding;
    try {
        SSOSession session;
        session.sessionId = Coding::text(Coding::required(value, "sessionId"), "sessionId");
        session.userId = Coding::text(Coding::required(value, "userId"), "userId");
        session.email = Coding::text(Coding::required(value, "email"), "email");
        session.provider =
            Coding::member<SSOConfiguration::SSOProvider>(Coding::required(value, "provider"), "provider");
        session.authenticatedAt = Coding::isoDate(Coding::required(value, "authenticatedAt"), "authenticatedAt");
        // The expiry is not compared with the clock here. An expired session still decodes and is
        // published by SSOManager, whose updateAuthState then leaves it unauthenticated.
        session.expiresAt = Coding::isoDate(Coding::required(value, "expiresAt"), "expiresAt");
        const auto& attributes = Coding::required(value, "attributes");
        // Iterating an array would offer its indexes as keys, so ["a"] would otherwise be read as
        // the attribute "0" with value "a".
        if (!attributes.is_object()) throw Coding::Malformed("attributes is not an object");
        // An empty object is accepted and gives an empty map.
        for (const auto& [key, attribute] : attributes.items())
            session.attributes[key] = Coding::text(attribute, "attributes");
        return session;
    } catch (const Coding::Malformed&) {
        return std::nullopt;
    }
}

} // namespace velmora
