/*
 * Chooses the authentication context that keychain queries carry. A lent context that still exists
 * wins; otherwise the held one is reused until it is older than contextReuseInterval, and an
 * authentication failure replaces it at once.
 */
#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/crypto/keychain/KeychainManagerState.hpp"

namespace velmora {

void KeychainManager::setSharedAuthenticationContext(const std::shared_ptr<AuthenticationContext>& context) {
    onKeychainQueue(*queue_, [&] {
        state_->sharedAuthContext = context;
        if (context) {
            keychainLog().debug("Shared authentication context registered from AuthenticationService");
        }
    });
}

void KeychainManager::refreshAuthenticationContextIfNeeded() {
    KeychainManagerState& state = *state_;
    if (auto lent = state.sharedAuthContext.lock()) {
        state.authenticationContext = std::move(lent);
        state.lastContextRefresh = now_();
        return;
    }
    const TimePoint now = now_();
    // A missing timestamp counts as expired, so the first use without a lent context starts a new
    // one.
    if (!state.lastContextRefresh || now - *state.lastContextRefresh > contextReuseInterval) {
        state.authenticationContext->invalidate();
        state.authenticationContext = std::make_shared<AuthenticationContext>();
        state.lastContextRefresh = now;
    }
}

void KeychainManager::configureAuthenticationContext(KeychainDictionary& query) {
    refreshAuthenticationContextIfNeeded();
    KeychainManagerState& state = *state_;
    // Without a lent context the query may not prompt, so it fails instead of showing a dialog.
    // This is set after the refresh because the refresh may swap the context object.
    state.authenticationContext->setInteractionNotAllowed(state.sharedAuthContext.expired());
    query[keychainAttr::useAuthenticationContext] = state.authenticationContext;
}

void KeychainManager::markAuthFailure() {
    KeychainManagerState& state = *state_;
    state.lastAuthFailure = now_();
    state.authenticationContext->invalidate();
    state.authenticationContext = std::make_shared<AuthenticationContext>();
    // Clearing the time makes the next refresh act immediately instead of waiting out the
    // interval.
    state.lastContextRefresh.reset();
}

} // namespace velmora
