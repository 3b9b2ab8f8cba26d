/*
 * Runs whole sign-ins through the authenticator in one thread: it asks for an authorize URL, opens
 * it, waits in the inbox and answers with a code and verifier or an error. The bench replaces the
 * account service and the browser with lambdas, and the tests play the rest by delivering
 * callbacks, reporting failures by ticket or advancing virtual time. Resumed work runs on the
 * manual executor, so a test has to run it after each event before looking at the handle. The
 * tests also check that a finished sign-in leaves no waiting ticket or time-out behind.
 */
#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/SystemProviderAuthenticator.hpp"
#include "core/account/AccountAuthError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Takes the address by value so that the coroutine frame owns it; the lambda that built it has
// returned by the time the task is awaited.
Task<std::string> readyAddress(std::string address) { co_return address; }

// The co_return is never reached, but it makes this a coroutine. Without it the error would leave
// the call itself instead of coming out of the awaited task, as a failed request's does.
Task<std::string> refusedAddress(AccountAuthError error) {
    throw error;
    co_return std::string();
}

// The authenticator over a main executor in virtual time, a scripted authorize URL and a
// browser that only records what it was asked to open.
struct SignInBench {
    // One request for an authorize URL, recorded as the authenticator made it. The verifier in it
    // is what a successful answer must carry.
    struct Asked {
        AccountOAuthProvider provider;
        std::string redirect;
        PKCEChallenge pkce;
    };

    // The executor and the inbox are declared before the authenticator because its initialiser
    // uses them, and members are destroyed in reverse order. The lambdas below capture this, so a
    // bench must stay where it was built and not be copied or moved.
    ManualExecutor main;
    AuthCallbackInbox inbox;
    std::vector<Asked> asked;
    std::vector<std::string> opened;
    // What the opener answers. With false the sign-in ends at once with "could not open the
    // browser".
    bool browserStarts = true;
    std::optional<AccountAuthError> authorizeFailure;
    // The state the next authorize URL carries (none: the URL has no state).
    std::optional<std::string> nextState = "state-1";

    SystemProviderAuthenticator authenticator{
        [this](AccountOAuthProvider provider, std::string redirect, PKCEChallenge pkce) {
            // Recorded before the failure is considered, so a refused request counts as asked too.
            asked.push_back({provider, redirect, pkce});
            if (authorizeFailure) return refusedAddress(*authorizeFailure);
            std::vector<UrlComponents::QueryItem> items{{"response_type", "code"},
                                                        {"redirect_uri", redirect},
                                                        {"code_challenge", pkce.challenge},
                                                        {"code_challenge_method", "S256"}};
            // An absent state leaves the item out, while an empty string adds "state=" with no
            // value; the tests use both.
            if (nextState) items.push_back({"state", *nextState});
            auto url = *UrlComponents::parse("https://auth.example.com/oauth2/authorize");
            url.setQueryItems(items);
            return readyAddress(url.absoluteString());
        },
        main, inbox,
        [this](const std::string& url) {
            // Recorded whatever the answer is, so an attempt that fails to start still counts as
            // one opened address.
            opened.push_back(url);
            return browserStarts;
        }};

    // Runs the executor until nothing is due, so on return the sign-in is either waiting for its
    // callback or already over. Virtual time does not move, and the time-out stays pending. Set
    // nextState and the failure switches before calling this, as the lambdas read them during the
    // run.
    JoinHandle<ProviderAuthentication> start(AccountOAuthProvider provider = AccountOAuthProvider::github) {
        auto handle = spawn(main, authenticator.authenticate(provider));
        main.runUntilIdle();
        return handle;
    }

    // The query goes into the link as written, so callers do their own escaping. The answer says
    // whether a waiting sign-in took the link, not whether it succeeded: a foreign state is taken
    // and then fails.
    bool deliver(const std::string& query) {
        const bool taken = inbox.deliver(std::string(SystemProviderAuthenticator::callbackURL) + "?" + query);
        main.runUntilIdle();
        return taken;
    }
};

// For a finished sign-in. If it succeeded, the failure is recorded and a placeholder error is
// returned that matches none the tests expect. Errors of other types pass through, which is why
// the AccountAuthError case below has its own try block.
OAuthSignInError failureOf(JoinHandle<ProviderAuthentication>& handle) {
    try {
        handle.result();
    } catch (const OAuthSignInError& error) {
        return error;
    }
    ADD_FAILURE() << "the sign-in did not fail with OAuthSignInError";
    return OAuthSignInError::provider("(succeeded)");
}

std::string base64URLOfSha256(const std::string& text) {
    const auto digest = Sha256::hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return PKCEChallenge::base64URL(Bytes(digest.begin(), digest.end()));
}

TEST(SystemProviderAuthenticatorTest, OpensTheHostedPageAndAnswersTheCallbacksCodeWithTheVerifier) {
    SignInBench bench;
    auto handle = bench.start(AccountOAuthProvider::google);
    ASSERT_EQ(bench.asked.size(), 1u);
    EXPECT_EQ(bench.asked[0].provider, AccountOAuthProvider::google);
    EXPECT_EQ(bench.asked[0].redirect, "velmora://auth/callback");
    // A copy: the list of requests grows below.
    const PKCEChallenge pkce = bench.asked[0].pkce;
    // 43 characters is the shortest verifier PKCE allows, and the length of 32 bytes in unpadded
    // base64url: 256 bits at 6 bits a character, rounded up.
    EXPECT_EQ(pkce.verifier.size(), 43u);
    EXPECT_EQ(pkce.challenge, base64URLOfSha256(pkce.verifier));
    ASSERT_EQ(bench.opened.size(), 1u);
    EXPECT_NE(bench.opened[0].find("code_challenge=" + pkce.challenge), std::string::npos);
    EXPECT_FALSE(handle.isDone());
    EXPECT_TRUE(bench.inbox.waitingTicket());

    // Decoding turns the plus sign into a space and %2B into a plus sign, so "the+code%2B" is
    // answered as "the code+".
    EXPECT_TRUE(bench.deliver("code=the+code%2B&state=state-1"));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), (ProviderAuthentication{"the code+", pkce.verifier}));
    EXPECT_FALSE(bench.inbox.waitingTicket());
    EXPECT_EQ(bench.main.pendingCount(), 0u) << "the time-out must be cancelled once the sign-in is over";

    // Every sign-in has a pair of its own.
    bench.nextState = "state-2";
    auto second = bench.start();
    ASSERT_EQ(bench.asked.size(), 2u);
    EXPECT_NE(bench.asked[1].pkce.verifier, pkce.verifier);
    EXPECT_TRUE(bench.deliver("state=state-2&code=c2"));
    EXPECT_EQ(second.result(), (ProviderAuthentication{"c2", bench.asked[1].pkce.verifier}));
}

TEST(SystemProviderAuthenticatorTest, FailuresBeforeTheBrowserOpensLeaveNothingWaiting) {
    {
        SCOPED_TRACE("the authorize URL cannot be had: its failure, unchanged");
        SignInBench bench;
        // An error of the account service keeps its type and content; it is not turned into an
        // OAuthSignInError.
        const auto refusal = AccountAuthError::server(501, "Provider sign-in isn't set up for this account service.");
        bench.authorizeFailure = refusal;
        auto handle = bench.start();
        ASSERT_TRUE(handle.isDone());
        try {
            handle.result();
            ADD_FAILURE() << "the sign-in succeeded";
        } catch (const AccountAuthError& error) {
            EXPECT_EQ(error, refusal);
        }
        EXPECT_TRUE(bench.opened.empty());
        EXPECT_FALSE(bench.inbox.waitingTicket());
    }
    // A URL without a usable state must be refused before the browser opens, since no callback
    // could be matched to it later.
    for (const auto& state : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(state ? "an empty state" : "no state");
        SignInBench bench;
        bench.nextState = state;
        auto handle = bench.start();
        ASSERT_TRUE(handle.isDone());
        EXPECT_EQ(failureOf(handle), OAuthSignInError::stateMismatch());
        EXPECT_TRUE(bench.opened.empty());
        EXPECT_FALSE(bench.inbox.waitingTicket());
    }
    {
        SCOPED_TRACE("the browser does not start");
        SignInBench bench;
        bench.browserStarts = false;
        auto handle = bench.start();
        ASSERT_TRUE(handle.isDone());
        EXPECT_EQ(failureOf(handle), OAuthSignInError::provider("could not open the browser"));
        EXPECT_EQ(bench.opened.size(), 1u);
        EXPECT_FALSE(bench.inbox.waitingTicket());
        // Nothing may stay scheduled: a time-out left over from this attempt would still be
        // pending on the executor.
        EXPECT_EQ(bench.main.pendingCount(), 0u);
        EXPECT_FALSE(bench.deliver("code=c&state=state-1")) << "a callback after the failure reaches no sign-in";
    }
}

TEST(SystemProviderAuthenticatorTest, ASignInWithoutACallbackEndsCancelledAfterTenMinutes) {
    SignInBench bench;
    auto handle = bench.start();
    // The two steps bracket the limit: still waiting at 9 min 59 s, over at exactly 10 min.
    bench.main.advance(10min - 1s);
    EXPECT_FALSE(handle.isDone());
    bench.main.advance(1s);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureOf(handle), OAuthSignInError::cancelled());
    EXPECT_FALSE(bench.inbox.waitingTicket());
    EXPECT_FALSE(bench.deliver("code=late&state=state-1")) << "a callback after the time-out reaches no sign-in";
}

TEST(SystemProviderAuthenticatorTest, TheSignInFinishesOnceWhateverComesAfter) {
    SignInBench bench;
    auto handle = bench.start();
    // Must be read while the sign-in waits. Once the callback is delivered the inbox has no
    // ticket, and there would be nothing to dereference.
    const auto ticket = *bench.inbox.waitingTicket();
    EXPECT_TRUE(bench.deliver("code=first&state=state-1"));
    // A second callback, the opener's late failure report and the time-out all come too late.
    EXPECT_FALSE(bench.deliver("code=second&state=state-1"));
    EXPECT_FALSE(bench.inbox.fail(ticket, OAuthSignInError::provider("could not open the browser")));
    // Goes past the ten-minute limit, so a time-out that was still armed would have fired before
    // the result is read.
    bench.main.advance(11min);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result().code, "first");
}

// A mismatch uses up the wait: the link is taken, the sign-in fails, and the right callback that
// follows finds nobody waiting. The user has to start again.
TEST(SystemProviderAuthenticatorTest, TheFirstCallbackEndsTheWaitEvenWhenItIsForeign) {
    SignInBench bench;
    auto handle = bench.start();
    EXPECT_TRUE(bench.deliver("code=stale&state=from-an-old-tab"));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureOf(handle), OAuthSignInError::stateMismatch());
    EXPECT_FALSE(bench.deliver("code=right&state=state-1"));
}

TEST(SystemProviderAuthenticatorTest, ANewerSignInTakesOverAndTheOlderEndsCancelled) {
    SignInBench bench;
    auto older = bench.start(AccountOAuthProvider::github);
    // Kept from before the second start, which replaces the waiting entry. Failure reports name a
    // ticket so that a late one from the older browser is dropped here instead of ending the newer
    // sign-in.
    const auto olderTicket = *bench.inbox.waitingTicket();
    bench.nextState = "state-2";
    // Starting runs the executor, so the older sign-in has already resumed and ended when this
    // returns.
    auto newer = bench.start(AccountOAuthProvider::google);
    ASSERT_TRUE(older.isDone());
    EXPECT_EQ(failureOf(older), OAuthSignInError::cancelled());
    EXPECT_FALSE(bench.inbox.fail(olderTicket, OAuthSignInError::provider("could not open the browser")))
        << "a failure report about the older sign-in must not reach the newer one";
    EXPECT_FALSE(newer.isDone());
    EXPECT_TRUE(bench.deliver("code=c&state=state-2"));
    EXPECT_EQ(newer.result().code, "c");
}

TEST(SystemProviderAuthenticatorTest, ABrowserThatFailsAfterStartingEndsTheSignIn) {
    SignInBench bench;
    auto handle = bench.start();
    // The opener had answered true, so this failure arrives through the inbox, as from a browser
    // command that exits with an error later. Failing the ticket is not enough to finish the
    // handle: the call goes straight to the inbox, and the executor has to run before the sign-in
    // is checked.
    EXPECT_TRUE(bench.inbox.fail(*bench.inbox.waitingTicket(), OAuthSignInError::provider("could not open the browser")));
    bench.main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureOf(handle), OAuthSignInError::provider("could not open the browser"));
    EXPECT_EQ(bench.main.pendingCount(), 0u);
}

} // namespace
} // namespace velmora
