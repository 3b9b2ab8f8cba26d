#pragma once

#include "app/security/auth/AuthBoundary.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;
class RevealAuthenticating;
class UserDefaults;

// Stands in front of an action that shows hidden clip contents. While the
// setting "requireBiometricUnlock" is on, run() asks the authenticator first
// and runs `present` only on success; at most one check per gate is in
// flight, and a check unanswered after `authTimeout` counts as denied. Each
// run ends in exactly one of `present`, `onDenied` (when given) or nothing.
// Main executor only.
class BiometricRevealGate {
public:
    static constexpr std::chrono::seconds standardTimeout{120};

    BiometricRevealGate(UserDefaults& defaults, Executor& main, std::chrono::nanoseconds authTimeout = standardTimeout);
    ~BiometricRevealGate();
    BiometricRevealGate(const BiometricRevealGate&) = delete;
    BiometricRevealGate& operator=(const BiometricRevealGate&) = delete;

    // The task waiting for the check, or none when no check was started (the
    // setting is off and `present` already ran, or a check is in flight).
    std::optional<JoinHandle<void>> run(AuthBoundary boundary, std::shared_ptr<RevealAuthenticating> authenticator,
                                        std::function<void()> onDenied, std::function<void()> present);

    bool authInFlight() const;
    int attempt() const;

    // How many gates of the process have a check in flight.
    static int inFlightCount();
    // Called on the main executor each time that count falls back to 0.
    static void setOnAllAuthenticationsCleared(std::function<void()> callback);

    // A gate's flight state, shared with its running check.
    struct State;

private:
    UserDefaults& defaults_;
    Executor& main_;
    std::chrono::nanoseconds authTimeout_;
    std::shared_ptr<State> state_;
};

// The launch migration of the gate's settings.
namespace BiometricGatePolicy {

inline constexpr const char* requireBiometricUnlockKey = "requireBiometricUnlock";
inline constexpr const char* migrationVersionKey = "biometricGateMigrationVersion";
inline constexpr const char* legacyRequireAuthenticationKey = "RequireAuthentication";
inline constexpr int currentMigrationVersion = 2;

// Removes the legacy key once (version below 2) and the retired keys
// ("lockAfterInactivityEnabled", "idleRelockMinutes", "sessionTimeoutMinutes")
// at every launch. The owner's own "requireBiometricUnlock" choice is kept.
// True when this call performed the versioned migration.
bool migrateLegacyKeys(UserDefaults& defaults);

} // namespace BiometricGatePolicy

} // namespace velmora
