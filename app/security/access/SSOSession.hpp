#pragma once

#include "app/security/access/SSOConfiguration.hpp"

#include <map>

namespace velmora {

// The last single sign-on session, as placed in the settings from outside. It
// names the session and the person; it carries no credential. Every key of
// the JSON form is required.
struct SSOSession {
    std::string sessionId;
    std::string userId;
    std::string email;
    SSOConfiguration::SSOProvider provider = SSOConfiguration::SSOProvider::custom;
    Date authenticatedAt{};
    Date expiresAt{};
    std::map<std::string, std::string> attributes;

    nlohmann::json toJSON() const;
    static std::optional<SSOSession> fromJSON(const nlohmann::json& value);

    bool operator==(const SSOSession&) const = default;
};

} // namespace velmora
