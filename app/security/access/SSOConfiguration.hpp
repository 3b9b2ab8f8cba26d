#pragma once

#include "app/model/json/RawValue.hpp"
#include "platform/foundation/Dates.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// An organisation's single sign-on set-up: the identity provider and this
// program as the service provider. Kept and shown only: nothing here signs
// anyone on or enforces any field. Every key of the JSON form is required;
// dates are ISO 8601 text, the provider its exact raw value.
struct SSOConfiguration {
    enum class SSOProvider { okta, azureAD, googleWorkspace, oneLogin, custom };

    SSOProvider provider = SSOProvider::custom;
    std::string idpEntityId;
    std::string idpSSOURL;
    std::string idpCertificateFingerprint;
    std::string spEntityId = "com.velmora.sp";
    std::string spACSURL = "velmora://sso/callback";
    bool enforceSSO = false;
    std::vector<std::string> allowedDomains;
    std::int64_t sessionTimeoutMinutes = 480;
    Date createdAt{};
    Date lastModified{};

    // The defaults, made at `now`.
    static SSOConfiguration makeDefault(Date now);

    nlohmann::json toJSON() const;
    static std::optional<SSOConfiguration> fromJSON(const nlohmann::json& value);

    bool operator==(const SSOConfiguration&) const = default;
};

inline constexpr std::array<SSOConfiguration::SSOProvider, 5> allSSOProviders{
    SSOConfiguration::SSOProvider::okta, SSOConfiguration::SSOProvider::azureAD,
    SSOConfiguration::SSOProvider::googleWorkspace, SSOConfiguration::SSOProvider::oneLogin,
    SSOConfiguration::SSOProvider::custom};

// "Okta", "Azure AD", "Google Workspace", "OneLogin", "Custom SAML 2.0".
std::string_view rawValue(SSOConfiguration::SSOProvider provider);
template <>
std::optional<SSOConfiguration::SSOProvider> fromRawValue<SSOConfiguration::SSOProvider>(std::string_view raw);

} // namespace velmora
