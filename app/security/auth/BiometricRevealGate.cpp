/*
 * Holds back an action until the device owner is confirmed, and settles each run once although an
 * answer and a timeout compete for it. run() marks the gate in flight, arms a timer and spawns a
 * coroutine that awaits the authenticator. Whichever finishes first settles the shared state and
 * calls its callback; the other finds the run settled and does nothing. A process-wide count
 * follows the gates in flight and triggers one shared callback when it falls to zero.
 */
#include "app/security/auth/BiometricRevealGate.hpp"

#include "app/security/auth/RevealAuthenticating.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// Process-wide: touched on the main executor only.
int gateInFlightCount = 0;
std::function<void()> gateOnAllCleared;

} // namespace

struct BiometricRevealGate::State {
    bool authInFlight = false;
    int attempt = 0;

    void setAuthInFlight(bool value) {
        if (authInFlight == value) return;
        authInFlight = value;
        gateInFlightCount += value ? 1 : -1;
        if (!value && gateInFlightCount == 0 && gateOnAllCleared) {
            // The callback may replace itself; call a copy.
            auto callback = gateOnAllCleared;
            callback();
        }
    }
    // Ends the run `runAttempt` when it is still the current one; false when something else ended it.
    bool settle(int runAttempt) {
        // If run 1 times out and run 2 starts, a late answer to run 1 finds attempt at 2 and
        // cannot end the newer run. The flag stops a late answer when no newer run has started.
        if (attempt != runAttempt || !authInFlight) return false;
        // This may call the all-cleared callback, which therefore runs before the run's own
        // `present` or `onDenied`.
        setAuthInFlight(false);
        return true;
    }
};

namespace {

Task<void> awaitGateAuthentication(std::shared_ptr<BiometricRevealGate::State> state, int runAttempt,
                                   std::shared_ptr<RevealAuthenticating> authenticator, AuthBoundary boundary,
                                   Executor& main, std::shared_ptr<TimerHandle> timeout, std::function<void()> onDenied,
                                   std::function<void()> present) {
    bool granted = false;
    bool answered = false;
    try {
        auto asked = authenticator->authenticateForReveal(boundary);
        granted = co_await std::move(asked);
        answered = true;
    } catch (const std::exception&) {
        // A refusal thrown by the authenticator, such as an active lock-out or a closed prompt,
        // ends as a denial just like a false answer.
        answered = false;
    }
    co_await resumeOn(main);
    timeout->cancel();
    if (!state->settle(runAttempt)) co_return;
    if (answered && granted) {
        present();
    } else if (onDenied) {
        onDenied();
    }
}

} // namespace

BiometricRevealGate::BiometricRevealGate(UserDefaults& defaults, Executor& main, std::chrono::nanoseconds authTimeout)
    : defaults_(defaults), main_(main), authTimeout_(authTimeout), state_(std::make_shared<State>()) {}

BiometricRevealGate::~BiometricRevealGate() = default;

bool BiometricRevealGate::authInFlight() const { return state_->authInFlight; }
int BiometricRevealGate::attempt() const { return state_->attempt; }
int BiometricRevealGate::inFlightCount() { return gateInFlightCount; }
void BiometricRevealGate::setOnAllAuthenticationsCleared(std::function<void()> callback) {
    gateOnAllCleared = std::move(callback);
}

std::optional<JoinHandle<void>> BiometricRevealGate::run(AuthBoundary boundary,
                                                         std::shared_ptr<RevealAuthenticating> authenticator,
                                                         std::function<void()> onDenied,
                                                         std::function<void()> present) {
    if (!defaults_.boolForKey(BiometricGatePolicy::requireBiometricUnlockKey)) {
        present();
        return std::nullopt;
    }
    // Neither callback runs here, and the empty result looks the same to the caller as the one for
    // a setting that is off.
    if (state_->authInFlight) return std::nullopt;
    state_->setAuthInFlight(true);
    const int runAttempt = ++state_->attempt;

    // The timer holds the state weakly, so a pending timeout does not keep it alive. The running
    // check holds it strongly and can still settle after the gate is gone.
    std::weak_ptr<State> weakState = state_;
    auto timeout = std::make_shared<TimerHandle>(main_.postAfter(authTimeout_, [weakState, runAttempt, onDenied] {
        const auto state = weakState.lock();
        if (!state || !state->settle(runAttempt)) return;
        if (onDenied) onDenied();
    }));
    if (!authenticator) {
        // Nothing can confirm the owner: the run is denied, never presented.
        auto noAuthenticator = [](std::shared_ptr<State> state, int runAttempt, std::shared_ptr<TimerHandle> timer,
                                  std::function<void()> denied) -> Task<void> {
            timer->cancel();
            if (state->settle(runAttempt) && denied) denied();
            co_return;
        };
        // The lambda captures nothing and takes what it needs as parameters: those live in the
        // coroutine frame, while the closure is gone once run() returns.
        return spawn(main_, noAuthenticator(state_, runAttempt, timeout, std::move(onDenied)));
    }
    return spawn(main_, awaitGateAuthentication(state_, runAttempt, std::move(authenticator), boundary, main_, timeout,
                                                std::move(onDenied), std::move(present)));
}

bool BiometricGatePolicy::migrateLegacyKeys(UserDefaults& defaults) {
    const auto version = defaults.integerForKey(migrationVersionKey);
    const bool migrating = version < currentMigrationVersion;
    if (migrating) {
        // A stored 0 removes the legacy key and writes 2; a stored 1 leaves that key alone and
        // writes 2; a stored 2 or more does neither.
        if (version != 1) defaults.removeObject(legacyRequireAuthenticationKey);
        defaults.set(migrationVersionKey, DefaultsValue(static_cast<std::int64_t>(currentMigrationVersion)));
    }
    for (const char* retired : {"lockAfterInactivityEnabled", "idleRelockMinutes", "sessionTimeoutMinutes"}) {
        defaults.removeObject(retired);
    }
    return migrating;
}

} // namespace velmora
