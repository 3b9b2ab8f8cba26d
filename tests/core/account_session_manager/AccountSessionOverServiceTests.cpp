// The session manager over the real identity client and the test account service: sign-in, one
// refresh for two callers held on the network, the service ending the session (the row API's
// answer reaches the guard, which ends it here), and sign-out ending it on the service.
#include "core/account/identity/AccountTokenClaims.hpp"
#include "tests/support/AccountSessionOverService.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/identity/AccountSessionStores.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/QueuedWork.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace velmora {
namespace {

using velmora::testing::AccountSessionOverServiceTest;
using velmora::testing::TestAccountService;

class SessionOverService : public AccountSessionOverServiceTest {};

TEST_F(SessionOverService, SignInRefreshTheServiceEndingTheSessionAndSignOut) {
    const std::string email = "kim@velmora.test";
    const std::string hash(64, 'a');
    const std::string accountID = service->createUser(email, hash, true);

    syncWait(manager->signIn(email, hash));
    EXPECT_EQ(syncWait(manager->currentUserID()), accountID);
    ASSERT_TRUE(store->load());
    const std::string first = syncWait(manager->currentAccessToken(false));
    const auto originJTI = AccountTokenClaims::string(first, "origin_jti");
    ASSERT_TRUE(originJTI);

    // Two callers want a fresh token while the identity service holds its answer: one request.
    service->advanceClock(std::chrono::seconds(2));
    const auto refreshesBefore = service->requests("GetTokensFromRefreshToken").size();
    service->holdAnswers("GetTokensFromRefreshToken");
    SerialQueue callers("SessionOverService.callers");
    JoinHandle<std::string> one = spawn(callers, manager->currentAccessToken(true));
    JoinHandle<std::string> two = spawn(callers, manager->currentAccessToken(true));
    testing::pollUntil([&] { return service->heldRequests("GetTokensFromRefreshToken") > 0; }, std::chrono::seconds(5));
    // Each caller starts on the callers' queue and decides on the manager's whether to join the
    // refresh in flight: once work posted after theirs has run on both, in that order, both have
    // decided before the answer comes. A caller that did not join starts a refresh of its own,
    // which the count of requests below sees.
    testing::waitForWorkPostedEarlier(callers);
    testing::waitForWorkPostedEarlier(manager->executor());
    EXPECT_EQ(service->heldRequests("GetTokensFromRefreshToken"), 1);
    service->releaseAnswers("GetTokensFromRefreshToken");
    one.wait();
    two.wait();
    const std::string refreshed = one.result();
    EXPECT_EQ(two.result(), refreshed);
    EXPECT_NE(refreshed, first);
    EXPECT_EQ(AccountTokenClaims::string(refreshed, "origin_jti"), originJTI);
    EXPECT_EQ(service->requests("GetTokensFromRefreshToken").size(), refreshesBefore + 1);
    EXPECT_EQ(store->load()->accessToken, refreshed);

    // The service ends the sign-in; the next row request with its token says so, and the guard
    // hands that to the manager, which ends the session here.
    service->endSession(*originJTI);
    try {
        syncWait(stack->profiles->fetch(accountID, refreshed));
        ADD_FAILURE() << "the ended session's request went through";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    EXPECT_FALSE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(store->load());
    const auto notice = syncWait(manager->sessionEndedNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, SessionEndedNotice::Kind::accountAPI);

    // A new sign-in, then signing out ends it on the service as well.
    syncWait(manager->signIn(email, hash));
    const std::string second = syncWait(manager->currentAccessToken(false));
    const auto secondJTI = AccountTokenClaims::string(second, "origin_jti");
    ASSERT_TRUE(secondJTI);
    EXPECT_EQ(syncWait(manager->sessionEndedNotice()), std::nullopt);
    syncWait(manager->signOut());
    EXPECT_FALSE(syncWait(manager->isSignedIn()));
    EXPECT_TRUE(service->isSessionEnded(*secondJTI));
    EXPECT_FALSE(store->load());
}

// The service ends the sign-in while a refresh waits on the network: the row API's answer ends the
// session here first, and the refresh the service then refuses ends nothing a second time.
TEST_F(SessionOverService, TheServiceEndingTheSessionDuringARefresh) {
    const std::string email = "lee@velmora.test";
    const std::string hash(64, 'b');
    const std::string accountID = service->createUser(email, hash, true);
    syncWait(manager->signIn(email, hash));
    const std::string token = syncWait(manager->currentAccessToken(false));
    const auto originJTI = AccountTokenClaims::string(token, "origin_jti");
    ASSERT_TRUE(originJTI);
    int ends = 0;
    ObservationToken endWatch = manager->observeSessionEnds([&] { ++ends; });

    service->holdAnswers("GetTokensFromRefreshToken");
    SerialQueue callers("SessionOverService.refresher");
    JoinHandle<std::string> refresh = spawn(callers, manager->currentAccessToken(true));
    testing::pollUntil([&] { return service->heldRequests("GetTokensFromRefreshToken") > 0; }, std::chrono::seconds(5));
    ASSERT_EQ(service->heldRequests("GetTokensFromRefreshToken"), 1);

    service->endSession(*originJTI);
    try {
        syncWait(stack->profiles->fetch(accountID, token));
        ADD_FAILURE() << "the ended session's request went through";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    EXPECT_FALSE(syncWait(manager->isSignedIn()));

    service->releaseAnswers("GetTokensFromRefreshToken");
    refresh.wait();
    try {
        refresh.result();
        ADD_FAILURE() << "an ended sign-in was refreshed";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked) << error.debugDescription();
    }
    EXPECT_FALSE(syncWait(manager->isSignedIn()));
    EXPECT_FALSE(store->load());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(syncWait(manager->sessionEndedNotice())->kind, SessionEndedNotice::Kind::accountAPI);
}

} // namespace
} // namespace velmora
