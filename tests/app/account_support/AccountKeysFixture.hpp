#pragma once

// The account view model with a device-owner check, a screen monitor and the setup-link builder,
// over the facade and the test account service of the shared fixture.

#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/SetupCodeLink.hpp"
#include "app/security/SecurityError.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace velmora::testing {

// Answers the owner check as scripted. With `holdOn`, the answer waits there until the test runs
// that executor, as a prompt the user has not answered yet.
class ScriptedOwnerCheck final : public SecretKeyRevealAuthorizing {
public:
    Task<bool> authenticateFresh(AuthBoundary boundary) override {
        ++asked;
        lastBoundary = boundary;
        if (holdOn) {
            Executor* back = Executor::current();
            co_await resumeOn(*holdOn);
            co_await resumeOn(*back);
        }
        if (failure) std::rethrow_exception(failure);
        co_return answer;
    }
    bool answer = true;
    std::exception_ptr failure{};
    Executor* holdOn = nullptr;
    int asked = 0;
    std::optional<AuthBoundary> lastBoundary{};
};

class AccountKeysOverService : public AccountViewModelOverService {
protected:
    void SetUp() override {
        AccountViewModelOverService::SetUp();
        monitor = std::make_unique<ScreenObservationMonitor>(ScreenObservationMonitor::Dependencies{
            main, checkQueue, nullptr, {[this] { return screenObserved; }}});
        model = makeKeysModel(true, true, true);
    }
    void TearDown() override {
        model.reset();
        AccountViewModelOverService::TearDown();
    }

    std::shared_ptr<AccountViewModel> makeKeysModel(bool withCheck, bool withMonitor, bool withLink) {
        model.reset();
        AccountViewModel::Dependencies v;
        v.enrollment = facade;
        v.main = &main;
        v.notificationCenter = center.get();
        v.lockBoundaries = &lockBoundaries;
        v.securityLockdown = &securityLockdown;
        if (withCheck) v.secretKeyAuthorizer = ownerCheck;
        if (withMonitor) v.screenObservationMonitor = monitor.get();
        if (withLink) v.setupLink = [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
        return AccountViewModel::make(std::move(v));
    }

    // An account with no password at the identity service either, signed in by an e-mailed code.
    std::string codeOnlyAccount(const std::string& address) {
        const std::string accountID = service->createUser(address, std::nullopt, true);
        syncWait(manager->requestEmailCode(address));
        const std::vector<TestAccountServiceMail> mails = service->outbox(address);
        EXPECT_FALSE(mails.empty());
        syncWait(manager->verifyEmailCode(address, mails.back().code));
        const AccountCrypto::WrappedKey recovery =
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateRecoveryKey(), accountID, 1);
        const AccountProfile profile(std::nullopt, std::nullopt, recovery, std::nullopt, 1,
                                     AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        return accountID;
    }
    // A passwordless account, unlocked on this computer through its stored copy.
    void unlockedPasswordless(const std::string& address) {
        keepStoredCopy(codeOnlyAccount(address));
        run(model->checkForRestoredSession());
        ASSERT_EQ(model->phase.get(), AccountViewModel::Phase::unlocked());
    }
    // Opens a "keys" window through the e-mailed code the model asked for.
    void answerKeysCode(const std::string& address) {
        const AccountCodeStep step = model->masterPassword().keysCodeStep.get();
        ASSERT_EQ(step.kind, AccountCodeStep::Kind::awaitingCode);
        const std::vector<TestAccountServiceMail> mails = service->outbox(address);
        ASSERT_FALSE(mails.empty());
        syncWait(facade->reauth().verifyKeysEmailCode(step.challengeID, mails.back().code));
    }
    // A passwordless account given a master password (and so a Secret Key) through the model.
    void unlockedWithMasterPassword(const std::string& address, const std::string& masterPassword) {
        unlockedPasswordless(address);
        EXPECT_FALSE(run(model->masterPassword().addMasterPassword(masterPassword)));
        answerKeysCode(address);
        ASSERT_TRUE(run(model->masterPassword().addMasterPassword(masterPassword)));
    }

    bool screenObserved = false;
    std::shared_ptr<ScriptedOwnerCheck> ownerCheck = std::make_shared<ScriptedOwnerCheck>();
    ManualExecutor checkQueue;
    ManualExecutor prompt; // where a held owner check waits
    std::unique_ptr<ScreenObservationMonitor> monitor;
};

} // namespace velmora::testing
