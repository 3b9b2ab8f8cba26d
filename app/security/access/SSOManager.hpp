#pragma once

#include "app/security/access/SSOSession.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

namespace velmora {

class Clock;
class UserDefaults;

// Publishes the single sign-on configuration ("ssoConfiguration") and the last
// session ("ssoSession"), data values holding JSON placed in the settings from
// outside. Both are read once, at construction; a record that is missing or
// does not decode leaves the defaults, silently. Nothing here writes them,
// signs anyone on or ends a session.
class SSOManager {
public:
    static constexpr const char* storageKey = "ssoConfiguration";
    static constexpr const char* sessionKey = "ssoSession";

    SSOManager(const UserDefaults& defaults, const Clock& clock);
    SSOManager(const SSOManager&) = delete;
    SSOManager& operator=(const SSOManager&) = delete;

    // Setting these only publishes: nothing is stored, the flags stay.
    Published<SSOConfiguration> configuration;
    Published<std::optional<SSOSession>> currentSession{std::nullopt};
    // Set at construction: a configuration was read with both an identity
    // provider address and entity identifier.
    Published<bool> isConfigured{false};
    // Set at construction: a session was read that expires after that moment.
    Published<bool> isAuthenticated{false};

private:
    void loadConfiguration(const UserDefaults& defaults);
    void loadSession(const UserDefaults& defaults);
    void updateAuthState(Date now);

    const Logger logger_{"SSO"};
};

} // namespace velmora
