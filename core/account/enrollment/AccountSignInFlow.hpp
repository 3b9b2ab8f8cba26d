#pragma once

#include "core/account/enrollment/AccountUnlockFlow.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "core/account/identity/ProviderSignInOutcome.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

class AccountCreationFlow;
class AccountDevicesFlow;
class EnrollmentContext;

// Signing in, as the account facade runs it: with the e-mail, the master password and the Secret
// Key, or through an identity provider on the account service's hosted page. Owned by the facade
// and run on its queue; it keeps no state of its own.
class AccountSignInFlow {
public:
    // The end of a sign-in attempt: no error means unlocked. usedSavedICloudKey is the Secret Key
    // text taken from the synchronised copy when the attempt used it, with failures too.
    struct SignInAttempt {
        std::exception_ptr error{};
        std::optional<std::string> usedSavedICloudKey{};
        bool unlocked() const { return !error; }
    };

    AccountSignInFlow(EnrollmentContext& context, AccountDevicesFlow& devices, AccountCreationFlow& creation,
                      std::function<Task<void>()> signOut)
        : context_(context), devices_(devices), creation_(creation), signOut_(std::move(signOut)) {}
    AccountSignInFlow(const AccountSignInFlow&) = delete;
    AccountSignInFlow& operator=(const AccountSignInFlow&) = delete;

    // Signs in with the e-mail, the master password and the Secret Key (typed, else this
    // computer's, else the synchronised copy), opens the vault, records the key's commitment,
    // keeps the Secret Key and registers this computer in the background. Any held key is dropped
    // first, with this computer's stored copy, before the credentials are checked. Never throws:
    // the error is handed back unchanged. Cancelling the token before the service call leaves the
    // session as it was; after the new session was stored it signs out again. Either way the
    // error is CancelledError.
    Task<SignInAttempt> signInWithICloudSource(std::string email, std::string masterPassword,
                                               std::optional<std::string> secretKey,
                                               CancellationToken cancellation = {});
    // The same flow; throws its error.
    Task<AccountUnlockOutcome> signIn(std::string email, std::string masterPassword,
                                      std::optional<std::string> secretKey, CancellationToken cancellation = {});

    // --- through an identity provider ---
    // The hosted sign-in page's address for the provider (the verifier of `pkce` goes to the
    // exchange). Nothing is stored.
    Task<std::string> authorizeURL(AccountOAuthProvider provider, std::string redirectTo, PKCEChallenge pkce);
    // Trades the code for a session, keeps it, and settles the vault: a new account gets a vault
    // without a master password at once; an existing one is left locked with what opens it.
    // Any held key is dropped first.
    Task<ProviderSignInOutcome> signInWithAuthorizationCode(std::string code, std::string codeVerifier);

private:
    Task<SignInAttempt> performSignInWithICloudSource(std::string email, std::string masterPassword,
                                                      std::optional<std::string> secretKey,
                                                      CancellationToken cancellation);
    Task<ProviderSignInOutcome> reconcileVaultAfterProviderAuth();

    EnrollmentContext& context_;
    AccountDevicesFlow& devices_;
    AccountCreationFlow& creation_;
    // The facade's sign-out, run when a cancelled sign-in had already stored its session.
    std::function<Task<void>()> signOut_;
};

} // namespace velmora
