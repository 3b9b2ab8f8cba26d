#pragma once

// The account window's state over the real view model on a manual main executor, against the
// test account service; shared by the model tests and the widget tests.

#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/AccountOnboardingModel.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "tests/support/PasswordAccountSeed.hpp"

#include <string>

namespace velmora::testing {

class AccountWindowOverService : public AccountViewModelOverService {
protected:
    static constexpr const char* signInPassword = "a long and memorable passphrase";

    // An account on the service that `signInPassword` and `secretKey` sign in to, as account
    // creation writes it; nothing of it is held on this computer.
    std::string serviceAccount(const std::string& address) {
        const SeededPasswordAccount account = seedPasswordAccount(*service, *stack, address, signInPassword, key, false);
        secretKey = account.secretKey;
        return account.accountID;
    }
    // Signed in on the website, confirmed, no vault yet: what master-password setup starts from.
    std::string newAccount(const std::string& address) {
        const std::string accountID = service->createUser(address, std::nullopt, false);
        syncWait(manager->resendConfirmationEmail(address));
        syncWait(manager->verifyEmailCode(address, service->lastCode(address, "signup").value_or("")));
        return accountID;
    }
    void arrange(AccountViewModel::Phase phase) { AccountViewModelArrangement(*model).setPhase(std::move(phase)); }
    void showError(std::string text) { AccountViewModelArrangement(*model).setErrorMessage(std::move(text)); }

    std::string secretKey;
};

} // namespace velmora::testing
