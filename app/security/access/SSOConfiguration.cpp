/*
 * Converts the single sign-on configuration to and from its JSON form and makes the default one.
 * Both directions use the same key names and the same provider text, so a key renamed in toJSON
 * must be renamed in fromJSON too, or records already stored stop decoding. Field checks go
 * through PolicyRecordCoding, and a failure it reports as Malformed ends in an empty result.
 */
#include "app/security/access/SSOConfiguration.hpp"

#include "app/security/PolicyRecordCoding.hpp"

namespace velmora {

std::string_view rawValue(SSOConfiguration::SSOProvider provider) {
    switch (provider) {
    case SSOConfiguration::SSOProvider::okta:
        return "Okta";
    case SSOConfiguration::SSOProvider::azureAD:
        return "Azure AD";
    case SSOConfiguration::SSOProvider::googleWorkspace:
        return "Google Workspace";
    case SSOConfiguration::SSOProvider::oneLogin:
        return "OneLogin";
    case SSOConfiguration::SSOProvider::custom:
        return "Custom SAML 2.0";
    }
    return {};
}

template <>
std::optional<SSOConfiguration::SSOProvider> fromRawValue<SSOConfiguration::SSOProvider>(std::string_view raw) {
    return memberWithRawValue<SSOConfiguration::SSOProvider>(allSSOProviders, raw);
}

// Both dates take the same instant, so a fresh configuration has createdAt equal to lastModified;
// the other fields keep their member initialisers.
SSOConfiguration SSOConfiguration::makeDefault(Date now) {
    SSOConfiguration configuration;
    configuration.createdAt = now;
    configuration.lastModified = now;
    return configuration;
}

nlohmann::json SSOConfiguration::toJSON() const {
    // The JSON library turns a braced list into an object when every element is a pair that starts
    // with a string; an element of another shape would make the whole value an array.
    return {
        {"provider", std::string(rawValue(provider))},
        {"idpEntityId", idpEntityId},
        {"idpSSOURL", idpSSOURL},
        {"idpCertificateFingerprint", idpCertificateFingerprint},
        {"spEntityId", spEntityId},
        {"spACSURL", spACSURL},
        {"enforceSSO", enforceSSO},
        {"allowedDomains", allowedDomains},
        {"sessionTimeoutMinutes", sessionTimeoutMinutes},
        {"createdAt", PolicyRecordCoding::isoText(createdAt)},
        {"lastModified", PolicyRecordCoding::isoText(lastModified)},
    };
}

// All or nothing: fields are filled in a local object that is returned after the last one
// succeeds, so a caller never sees a half-read configuration. The member defaults do not stand in
// for absent keys.
std::optional<SSOConfiguration> SSOConfiguration::fromJSON(const nlohmann::json& value) {
    namespace Coding = PolicyRecordCoding;
    try {
        SSOConfiguration configuration;
        configuration.provider = Coding::member<SSOProvider>(Coding::required(value, "provider"), "provider");
        configuration.idpEntityId = Coding::text(Coding::required(value, "idpEntityId"), "idpEntityId");
        configuration.idpSSOURL = Coding::text(Coding::required(value, "idpSSOURL"), "idpSSOURL");
        configuration.idpCertificateFingerprint =
            Coding::text(Coding::required(value, "idpCertificateFingerprint"), "idpCertificateFingerprint");
        configuration.spEntityId = Coding::text(Coding::required(value, "spEntityId"), "spEntityId");
        configuration.spACSURL = Coding::text(Coding::required(value, "spACSURL"), "spACSURL");
        configuration.enforceSSO = Coding::boolean(Coding::required(value, "enforceSSO"), "enforceSSO");
        const auto& domains = Coding::required(value, "allowedDomains");
        // Checked before the loop because iterating a JSON value that is not an array does not
        // fail by itself: a lone string would be visited as one element and pass as a domain.
        if (!domains.is_array()) throw Coding::Malformed("allowedDomains is not an array");
        // Order and duplicates are kept as given, and an empty array yields an empty list.
        for (const auto& domain : domains)
            configuration.allowedDomains.push_back(Coding::text(domain, "allowedDomains"));
        configuration.sessionTimeoutMinutes =
            Coding::integer(Coding::required(value, "sessionTimeoutMinutes"), "sessionTimeoutMinutes");
        configuration.createdAt = Coding::isoDate(Coding::required(value, "createdAt"), "createdAt");
        configuration.lastModified = Coding::isoDate(Coding::required(value, "lastModified"), "lastModified");
        return configuration;
    } catch (const Coding::Malformed&) {
        // Other exception types, such as a failed allocation, are not caught and reach the caller.
        return std::nullopt;
    }
}

} // namespace velmora
