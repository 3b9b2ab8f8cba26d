/*
 * Starts a service for each test and builds the client side against it, one layer on the next: the
 * egress from the service's port and authority file, the stack from the egress, the manager from
 * the stack's parts. The fixture owns what the layers share, such as the queues, defaults and
 * notification center. Teardown takes the layers down from the top, so the service stops last.
 */
#pragma once

// A signed-out account session over the test account service, composed as the program composes
// it: the account stack over the program's own egress (its TLS test route, trusting only the
// service's authority), and a session manager watching the stack's session end guard.

#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "core/account/identity/SessionEndedNotice.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmora::testing {

class AccountSessionOverServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        // Started before the egress is built, which takes the port the service listens on.
        service->start();
        const auto& s = service->settings();
        const AccountServiceConfig config{"https://" + s.apiHost, {s.region, s.clientID}, "https://" + s.authHost};
        egress = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{service->port(),
                                                                                      service->caFile().string()});
        AccountService::Dependencies d;
        d.execute = accountEgressExecute(*egress, lookup);
        // These three are plain pointers: the fixture keeps the objects, and they have to outlive
        // the stack.
        d.timers = &timers;
        d.defaults = defaults.get();
        d.notificationCenter = center.get();
        stack.emplace(AccountService::makeStack(config, std::move(d)));

        AccountSessionManager::Dependencies m;
        m.auth = stack->auth;
        m.store = store;
        m.sessionEndedNotices = notices;
        m.sessionEndGuard = stack->sessionEndGuard;
        m.pendingDeletionStore = stack->pendingDeletions;
        // The same center the stack was given, so both sides post to and listen on one object.
        m.notificationCenter = center;
        manager = AccountSessionManager::make(std::move(m));
    }
    void TearDown() override {
        // Dropped before the stack whose parts it was built from.
        manager.reset();
        stack.reset();
        // GoogleTest runs TearDown even when SetUp failed, so the egress or the service may still
        // be null here.
        if (egress) egress->shutdown();
        if (service) service->stop();
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the service
    // that keeps its state in it.
    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
    SerialQueue lookup{"AccountSessionOverService.lookup"};
    SerialQueue timers{"AccountSessionOverService.timers"};
    std::unique_ptr<NetworkEgress> egress;
    // Declared before the notices, whose initializer dereferences it.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::optional<AccountServiceStack> stack;
    std::shared_ptr<InMemoryAccountSessionStore> store = std::make_shared<InMemoryAccountSessionStore>();
    std::shared_ptr<UserDefaultsSessionEndedNoticeStore> notices =
        std::make_shared<UserDefaultsSessionEndedNoticeStore>(*defaults);
    std::shared_ptr<AccountSessionManager> manager;
};

} // namespace velmora::testing
