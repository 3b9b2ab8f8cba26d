#pragma once

// The shared model fixture with accounts in the states the device, code and deletion flows start
// from: unlocked through this computer's stored copy, with or without a master password.

#include "tests/app/account_support/AccountModelFixture.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/SessionReauthRecords.hpp"

namespace velmora::testing {

class AccountFlowsOverService : public AccountViewModelOverService {
protected:
    using Step = AccountCodeStep;
    using Action = ReauthAction;

    // An account without a master password, signed in by e-mailed code, opened on this computer.
    std::string codeOnlyAccount(const std::string& email) {
        const std::string accountID = service->createUser(email, std::nullopt, true);
        syncWait(manager->requestEmailCode(email));
        syncWait(manager->verifyEmailCode(email, service->lastCode(email, "signin").value()));
        const AccountProfile profile(std::nullopt, std::nullopt,
                                     AccountCrypto::wrapVaultKey(key, AccountCrypto::generateRecoveryKey(), accountID, 1),
                                     std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        openHere(accountID);
        AccountViewModelArrangement(*model).setConfirmedPasswordless(true);
        return accountID;
    }
    // A password account opened on this computer; the master password is the fixture's `hash`.
    std::string openPasswordAccount(const std::string& email) {
        const std::string accountID = passwordAccount(email);
        openHere(accountID);
        model->screen().setHasMasterPassword(true);
        return accountID;
    }
    void openHere(const std::string& accountID) {
        keepStoredCopy(accountID);
        run(model->checkForRestoredSession());
        ASSERT_TRUE(model->phase.get().is(Kind::unlocked));
    }
    // A sessions window, as a confirmed master password would open it.
    void openSessionsWindow(const std::string& accountID) {
        syncWait(manager->proveSessionReauth(SessionReauthPurpose::sessions, hash, accountID, std::nullopt));
        ASSERT_TRUE(syncWait(facade->reauth().holdsReauthWindow(SessionReauthPurpose::sessions)));
    }
    std::size_t requestsTo(const std::string& route) const { return service->requests(route).size(); }

    static constexpr const char* wrongCode = "That code is incorrect or expired. Request a new code and try again.";
    static constexpr const char* unlockFirst =
        "Unlock your vault first, then request a verification code to delete your account.";
};

} // namespace velmora::testing
