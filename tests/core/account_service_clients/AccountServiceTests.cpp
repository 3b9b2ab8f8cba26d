/*
 * Builds account service stacks with makeStack and checks how their parts are wired, without any
 * network. A recording executor answers each request with 401 and notes its URL and whether it
 * came through the guarding wrapper, so the calls are expected to fail and the evidence is in the
 * record. The fixture hands out dependencies that point at its own members, and a test may change
 * them before building its stack. The cases cover a caller's own wrapper, the stack's built-in
 * guard, a service without an identity provider and absent collaborators.
 */
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountAuthing.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/account/identity/CognitoAuthClient.hpp"
#include "core/account/profile/AccountAPIDeviceStore.hpp"
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/profile/PendingAccountDeletionStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/account/service/AccountService.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// Records where each request went and whether it passed the guard; answers 401 to all, with
// `body`.
struct RecordingExecutor {
    struct Sent {
        std::string url;
        bool guarded = false;
    };
    // Filled in the order the requests run, so the tests can take an index as the number of the
    // call.
    std::vector<Sent> sent;
    std::string body;

    // The flag is fixed when the function is made, while the record and the body are shared
    // through `this`. The recorder must therefore outlive each function it hands out.
    NetworkEgress::ExecuteFunction execute(bool guarded) {
        // The captures live in the function object and not in the coroutine's frame, so the
        // function must outlive the task it returns. `request` is a parameter by value and is kept
        // in the frame.
        return [this, guarded](HTTPRequest request) -> Task<HTTPExchange> {
            sent.push_back({request.url, guarded});
            HTTPExchange exchange;
            exchange.response.statusCode = 401;
            exchange.body = Bytes(body.begin(), body.end());
            co_return exchange;
        };
    }
};

// Runs the task to its end and turns a thrown AccountAuthError into a value. Success gives
// nullopt; an exception of another type passes through and fails the test.
template <typename T>
std::optional<AccountAuthError> authFailure(Task<T> task) {
    try {
        syncWait(std::move(task));
    } catch (const AccountAuthError& error) {
        return error;
    }
    return std::nullopt;
}

class AccountServiceTest : public ::testing::Test {
protected:
    // Each call makes a new set, but the pointers lead to the fixture's members. The stacks are
    // locals of the tests and so are gone before those members.
    AccountService::Dependencies dependencies() {
        AccountService::Dependencies d;
        d.execute = recorder.execute(false);
        d.timers = &timers;
        d.defaults = defaults.get();
        d.notificationCenter = &center;
        // Ignores the executor it is given and returns one that records `guarded` as true. The
        // flag thus shows whether a request took the wrapped path.
        d.sessionEndGuarding = [this](NetworkEgress::ExecuteFunction) { return recorder.execute(true); };
        return d;
    }

    const AccountServiceConfig enabled{"https://api.velmora.test", {"us-east-1", "abcdefghijklmnopqrstu1234"},
                                       "https://auth.velmora.test"};
    RecordingExecutor recorder;
    ManualExecutor timers;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter center;
};

TEST_F(AccountServiceTest, AConfiguredServiceGetsTheIdentityClientAndStoresOverOneExecutor) {
    const auto stack = AccountService::makeStack(enabled, dependencies());
    EXPECT_EQ(stack.config, enabled);
    ASSERT_NE(dynamic_cast<CognitoAuthClient*>(stack.auth.get()), nullptr);
    ASSERT_NE(dynamic_cast<AccountAPIProfileStore*>(stack.profiles.get()), nullptr);
    ASSERT_NE(dynamic_cast<AccountAPIDeviceStore*>(stack.devices.get()), nullptr);
    ASSERT_NE(stack.pendingDeletions, nullptr);
    ASSERT_NE(stack.terms, nullptr);

    // The user pool's calls go out unguarded, the bearer calls of the client and the stores
    // through the guard.
    EXPECT_TRUE(authFailure(stack.auth->signIn("kim@velmora.test", std::string(64, 'a'))));
    EXPECT_TRUE(authFailure(stack.auth->signOut("token")));
    EXPECT_THROW(syncWait(stack.profiles->fetch("user", "token")), std::exception);
    EXPECT_THROW(syncWait(stack.devices->list("token")), std::exception);
    // Four calls, four requests: a 401 led to no second attempt, and sent[n] belongs to the call
    // numbered n, counting from 0.
    ASSERT_EQ(recorder.sent.size(), 4u);
    // The host is built from the configured region, here us-east-1.
    EXPECT_EQ(recorder.sent[0].url, "https://cognito-idp.us-east-1.amazonaws.com/");
    EXPECT_FALSE(recorder.sent[0].guarded);
    EXPECT_EQ(recorder.sent[1].url, "https://api.velmora.test/session");
    EXPECT_TRUE(recorder.sent[1].guarded);
    // Only the path up to the question mark is fixed; the query is left open.
    EXPECT_TRUE(recorder.sent[2].url.starts_with("https://api.velmora.test/rest/v1/profiles?"));
    EXPECT_TRUE(recorder.sent[2].guarded);
    EXPECT_TRUE(recorder.sent[3].url.starts_with("https://api.velmora.test/rest/v1/devices?"));
    EXPECT_TRUE(recorder.sent[3].guarded);

    // The stores of the settings write where the rest of the program reads.
    stack.terms->recordAccepted(TermsAcceptance::currentTermsDate);
    EXPECT_TRUE(TermsAcceptance::hasAccepted(*defaults));
}

TEST_F(AccountServiceTest, WithoutAWrapperOfItsOwnTheStacksGuardWatchesTheBearerCalls) {
    auto d = dependencies();
    // Without a wrapper, makeStack puts its own sessionEndGuard around the bearer calls. The
    // recorder is then reached through the plain executor alone.
    d.sessionEndGuarding = nullptr;
    // Can be set after dependencies() because the executor reads the body when a request runs, not
    // when the function is made.
    recorder.body = R"({"error":"session ended","message":"JWT session ended"})";
    const auto stack = AccountService::makeStack(enabled, std::move(d));
    ASSERT_NE(stack.sessionEndGuard, nullptr);
    std::vector<std::string> endedTokens;
    stack.sessionEndGuard->setSink([&endedTokens](std::string token) -> Task<bool> {
        endedTokens.push_back(token);
        co_return true;
    });

    // The user pool's answer is no signal of the account API; the client maps the 401 itself.
    const auto signIn = authFailure(stack.auth->signIn("kim@velmora.test", std::string(64, 'a')));
    ASSERT_TRUE(signIn);
    // The sign-in got the same status and body as the bearer calls below. It still must not count
    // as an ended session, and the sink must not hear of it.
    EXPECT_NE(signIn->code(), AccountAuthError::Code::sessionRevoked);
    EXPECT_TRUE(endedTokens.empty());

    const auto signOut = authFailure(stack.auth->signOut("token-a"));
    ASSERT_TRUE(signOut);
    EXPECT_EQ(signOut->code(), AccountAuthError::Code::sessionRevoked);
    const auto fetch = authFailure(stack.profiles->fetch("user", "token-b"));
    ASSERT_TRUE(fetch);
    EXPECT_EQ(fetch->code(), AccountAuthError::Code::sessionRevoked);
    const auto list = authFailure(stack.devices->list("token-c"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->code(), AccountAuthError::Code::sessionRevoked);
    // Each bearer call reports its own token exactly once, in call order.
    EXPECT_EQ(endedTokens, (std::vector<std::string>{"token-a", "token-b", "token-c"}));
    ASSERT_EQ(recorder.sent.size(), 4u);
}

// The stack still has a guard object that accepts a sink, but the calls do not pass through it.
// The sink's count stays 0 and the one request is recorded as guarded by the caller's wrapper.
TEST_F(AccountServiceTest, AWrapperOfTheCallersOwnReplacesTheStacksGuard) {
    recorder.body = R"({"error":"session ended"})";
    const auto stack = AccountService::makeStack(enabled, dependencies());
    ASSERT_NE(stack.sessionEndGuard, nullptr);
    int asked = 0;
    stack.sessionEndGuard->setSink([&asked](std::string) -> Task<bool> {
        ++asked;
        co_return true;
    });
    const auto signOut = authFailure(stack.auth->signOut("token-a"));
    ASSERT_TRUE(signOut);
    EXPECT_NE(signOut->code(), AccountAuthError::Code::sessionRevoked);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_TRUE(recorder.sent[0].guarded);
}

TEST_F(AccountServiceTest, WithoutAnIdentityProviderEverySignInSaysItIsUnavailable) {
    const AccountServiceConfig apiOnly{"https://api.velmora.test"};
    ASSERT_FALSE(apiOnly.hasIdentity());
    const auto stack = AccountService::makeStack(apiOnly, dependencies());
    ASSERT_NE(dynamic_cast<UnavailableAuthClient*>(stack.auth.get()), nullptr);
    // Sign-in, refresh and sign-out must all fail with the same error. Its status is 0, and the
    // empty record below confirms that no HTTP answer was involved.
    for (auto failure : {authFailure(stack.auth->signIn("kim@velmora.test", std::string(64, 'a'))),
                         authFailure(stack.auth->refresh("refresh")), authFailure(stack.auth->signOut("token"))}) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, AccountAuthError::server(0, std::string(UnavailableAuthClient::unavailableText)));
        EXPECT_STREQ(failure->what(), "Sign-in is unavailable in this build.");
    }
    EXPECT_TRUE(recorder.sent.empty()) << "nothing leaves for an identity provider that is not there";
}

// Each round removes one of the four required collaborators and leaves the other three in place.
// `sessionEndGuarding` is not among them, since a stack may be built without it.
TEST_F(AccountServiceTest, AStackWithoutItsCollaboratorsIsRefused) {
    for (int missing = 0; missing < 4; ++missing) {
        auto d = dependencies();
        if (missing == 0) d.execute = nullptr;
        if (missing == 1) d.timers = nullptr;
        if (missing == 2) d.defaults = nullptr;
        if (missing == 3) d.notificationCenter = nullptr;
        EXPECT_THROW(AccountService::makeStack(enabled, std::move(d)), std::invalid_argument) << missing;
    }
}

} // namespace
} // namespace velmora
