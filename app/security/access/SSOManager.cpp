/*
 * Loads the sign-on configuration and the last session from the settings during construction, then
 * derives the two flags from them. The configuration starts as the default made at the current
 * time, so it holds a usable value even when no record is found. The flags are computed once and
 * do not follow later changes.
 */
#include "app/security/access/SSOManager.hpp"

#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

std::optional<nlohmann::json> ssoRecordJSON(const UserDefaults& defaults, const char* key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return JSONReading::parseIfValid(std::span<const std::uint8_t>(data->data(), data->size()));
}

} // namespace

SSOManager::SSOManager(const UserDefaults& defaults, const Clock& clock)
    : configuration(SSOConfiguration::makeDefault(Date::fromTimePoint(clock.wallNow()))) {
    loadConfiguration(defaults);
    loadSession(defaults);
    // Must come after loadSession, since it reads currentSession.
    updateAuthState(Date::fromTimePoint(clock.wallNow()));
}

void SSOManager::loadConfiguration(const UserDefaults& defaults) {
    const auto json = ssoRecordJSON(defaults, storageKey);
    if (!json) return;
    auto decoded = SSOConfiguration::fromJSON(*json);
    if (!decoded) return;
    // Worked out before the move below empties decoded. A record with an empty idpSSOURL still
    // replaces the default configuration, but isConfigured stays false.
    const bool configured = !decoded->idpSSOURL.empty() && !decoded->idpEntityId.empty();
    configuration.set(std::move(*decoded));
    isConfigured.set(configured);
}

void SSOManager::loadSession(const UserDefaults& defaults) {
    const auto json = ssoRecordJSON(defaults, sessionKey);
    if (!json) return;
    if (auto decoded = SSOSession::fromJSON(*json)) currentSession.set(std::move(decoded));
}

void SSOManager::updateAuthState(Date now) {
    const auto session = currentSession.get();
    // The comparison is strict, so a session expiring exactly at now does not count as
    // authenticated.
    isAuthenticated.set(session.has_value() && session->expiresAt > now);
}

} // namespace velmora
