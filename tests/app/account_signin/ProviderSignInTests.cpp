// Sign-in with an identity provider against the test account service's hosted page: the new
// passwordless vault with its Emergency Kit, the locked vault found by the next sign-in, a failed
// exchange, the provider sheet's own failures, and the messages of every failure.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/OAuthSignInError.hpp"
#include "app/account/ProviderAuthenticating.hpp"
#include "core/account/identity/PKCEChallenge.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>

namespace velmora {
namespace {

// The provider sheet: answers what the test put in, or fails with the test's error; with `sheet`
// set it first waits there until the test runs that executor.
class ScriptedProviderSheet final : public ProviderAuthenticating {
public:
    // The call is counted before any wait, so a press still parked at the sheet is already in
    // `calls`. `failure` and `answer` are read after the wait, so a test may change them while the
    // sheet is open, and a set `failure` wins over any answer.
    Task<ProviderAuthentication> authenticate(AccountOAuthProvider) override {
        ++calls;
        if (sheet) co_await resumeOn(*sheet);
        if (failure) std::rethrow_exception(failure);
        co_return answer;
    }
    ProviderAuthentication answer{};
    std::exception_ptr failure{};
    // Borrowed, not owned: the executor has to outlive every call that waits on it. Null means the
    // sheet answers without waiting.
    Executor* sheet = nullptr;
    int calls = 0;
};

class ProviderSignIn : public testing::AccountViewModelOverService {
protected:
    // Replaces the fixture's model, which has no provider sheet, with one that has. The old model
    // goes first, so that two models never stand over the same facade and notification center. The
    // test keeps its own handle on `sheet`, so the answer can be set before or after this call.
    void useSheet() {
        model.reset();
        AccountViewModel::Dependencies v;
        v.enrollment = facade;
        v.main = &main;
        v.notificationCenter = center.get();
        v.lockBoundaries = &lockBoundaries;
        v.providerAuth = sheet;
        v.availableProviders = {AccountOAuthProvider::github, AccountOAuthProvider::google};
        model = AccountViewModel::make(std::move(v));
    }
    // What the browser brings back from the service's hosted sign-in page.
    ProviderAuthentication hostedPageAnswer() {
        // The challenge travels in the authorize URL and the verifier comes back beside the code.
        // The exchange checks one against the other, so both have to come from this same object.
        const PKCEChallenge pkce(PKCEChallenge::randomVerifierBytes());
        const std::string url =
            syncWait(facade->signIn().authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback", pkce));
        const auto parsed = UrlComponents::parse(url);
        EXPECT_TRUE(parsed);
        // The service's certificate comes from its own CA file, so that file is given to the
        // client and verification stays on. The client follows no redirects by default, which is
        // what lets the callback address be read from the Location header below.
        httplib::SSLClient browser("127.0.0.1", service->port());
        browser.set_ca_cert_path(service->caFile().string());
        browser.enable_server_certificate_verification(true);
        const httplib::Result page = browser.Get((parsed->path + "?" + parsed->query.value_or("")).c_str());
        EXPECT_TRUE(page);
        const auto callback = UrlComponents::parse(page->get_header_value("Location"));
        std::map<std::string, std::string> items;
        for (const auto& item : callback->queryItems()) items[item.name] = item.value.value_or("");
        // `at` throws when the redirect carries no code, so the test fails here and not later in
        // an exchange with an empty one.
        return ProviderAuthentication{items.at("code"), pkce.verifier};
    }
    std::shared_ptr<ScriptedProviderSheet> sheet = std::make_shared<ScriptedProviderSheet>();
};

TEST_F(ProviderSignIn, ANewPasswordlessVaultOpensWithItsEmergencyKitThenTheNextSignInFindsItLocked) {
    // Has to come before the page is fetched, because the page signs in whichever address is set
    // at that time.
    service->setHostedSignInEmail("provider@velmora.test");
    useSheet();
    sheet->answer = hostedPageAnswer();
    run(model->signIn().signInWith(AccountOAuthProvider::github));
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    // The tab names the account it is signed in to.
    EXPECT_EQ(model->email.get(), "provider@velmora.test");
    ASSERT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value());
    // 64 hex digits are 32 bytes, a 256-bit key.
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get()->size(), 64u);
    EXPECT_EQ(model->recoveryKit().recoveryKitAddress.get(),
              std::optional(AccountRecoveryKitModel::RecoveryKitAddress::of(std::string("provider@velmora.test"))));
    // The kit of this account carries a recovery key but no Secret Key.
    EXPECT_EQ(model->recoveryKit().recoveryKitSecretKey.get(), std::nullopt);
    EXPECT_FALSE(model->screen().hasMasterPassword.get());
    EXPECT_TRUE(model->screen().isConfirmedPasswordless.get());
    EXPECT_FALSE(model->signIn().providerBusy.get());
    // Copied while the kit is on show; the second half of the test has to type it back in.
    const std::string recoveryKey = *model->recoveryKit().recoveryKeyHex.get();

    // Locked again and signed in once more through the provider: the Emergency Kit form.
    syncWait(facade->lock(false));
    // The facade was locked directly and not through the model, so the model is put by hand on the
    // step where a sign-in starts.
    AccountViewModelArrangement(*model).setPhase(Phase::signedOut());
    // Text from an earlier try; the sign-in has to clear it before the Emergency Kit form shows.
    model->recovery().recoveryKeyInput.set("left over");
    // An authorization code is good for one exchange, so the second sign-in needs a new code with
    // its own verifier.
    sheet->answer = hostedPageAnswer();
    run(model->signIn().signInWith(AccountOAuthProvider::github));
    EXPECT_EQ(model->phase.get(), Phase::needsVaultKey());
    EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "");
    EXPECT_TRUE(model->screen().isConfirmedPasswordless.get());
    // The kit's key is the one that opens it.
    model->recovery().recoveryKeyInput.set(recoveryKey);
    run(model->recovery().unlockWithEmergencyKit());
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
}

TEST_F(ProviderSignIn, AFailedCodeExchangeReturnsToTheAddressStep) {
    useSheet();
    // The verifier is well formed and only the code is one the service never issued, so the
    // exchange itself is what fails.
    sheet->answer = ProviderAuthentication{"not-a-code", PKCEChallenge(PKCEChallenge::randomVerifierBytes()).verifier};
    run(model->signIn().signInWith(AccountOAuthProvider::github));
    EXPECT_EQ(model->phase.get(), Phase::signedOut());
    EXPECT_EQ(model->errorMessage.get(),
              std::optional<std::string>("Couldn't finish signing in with GitHub. Please try again."));
    EXPECT_FALSE(model->signIn().providerBusy.get());
    EXPECT_FALSE(syncWait(facade->isSignedIn()));
}

TEST_F(ProviderSignIn, TheSheetsOwnFailuresKeepThePhase) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        // Null when the failure has to pass without any message, as closing the sheet does.
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"cancelled", std::make_exception_ptr(OAuthSignInError::cancelled()), std::nullopt},
        {"address has an account",
         std::make_exception_ptr(OAuthSignInError::refused(ProviderSignInRefusal::addressHasAccount)),
         "A Velmora account already uses this email address. Sign in to it the way you did before: with your "
         "email, or with the service you first used."},
        {"provider error", std::make_exception_ptr(OAuthSignInError::provider("access_denied")),
         "Google sign-in didn't complete: access_denied"},
    };
    useSheet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without a message, so what is compared below comes from this case
        // alone.
        AccountViewModelArrangement(*model).setErrorMessage(std::nullopt);
        sheet->failure = c.failure;
        // The count is compared and not the phase: a step away and back would leave the phase
        // equal but raise the count.
        const std::uint64_t transitions = model->screen().phaseTransitions();
        run(model->signIn().signInWith(AccountOAuthProvider::google));
        EXPECT_EQ(model->errorMessage.get(), c.message);
        EXPECT_EQ(model->screen().phaseTransitions(), transitions);
        EXPECT_FALSE(model->signIn().providerBusy.get());
    }
}

TEST_F(ProviderSignIn, WithoutAnAuthenticatorTheButtonSaysSo) {
    // `useSheet` is left out on purpose, so the fixture's model has no provider sheet to open. The
    // press has to end in a message and must not leave the button busy.
    run(model->signIn().signInWith(AccountOAuthProvider::google));
    EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>("Sign in with Google isn't available in this build."));
    EXPECT_FALSE(model->signIn().providerBusy.get());
}

TEST_F(ProviderSignIn, ASecondPressWhileTheSheetIsOpenDoesNothing) {
    ManualExecutor sheetQueue;
    sheet->sheet = &sheetQueue;
    // A cancelled sheet lets the first press end without a code exchange once it is let go.
    sheet->failure = std::make_exception_ptr(OAuthSignInError::cancelled());
    useSheet();
    JoinHandle<void> first = spawn(main, model->signIn().signInWith(AccountOAuthProvider::github));
    // Takes the first press as far as the sheet, where it waits on `sheetQueue`. From here on
    // nothing moves it until the test runs that queue.
    main.runUntilIdle();
    ASSERT_TRUE(model->signIn().providerBusy.get());
    // This press runs to its end while the first still waits. Without the busy guard it would open
    // the sheet too, and `calls` would be 2.
    run(model->signIn().signInWith(AccountOAuthProvider::github));
    EXPECT_EQ(sheet->calls, 1);
    sheetQueue.runUntilIdle();
    ASSERT_TRUE(runUntil([&] {
        sheetQueue.runUntilIdle();
        return first.isDone();
    }));
    EXPECT_FALSE(model->signIn().providerBusy.get());
    // `sheetQueue` is a local and is gone before the fixture's own teardown, so the model that can
    // reach it through the sheet goes first.
    model.reset();
}

TEST(ProviderMessages, EveryFailureNamesTheProviderAsWritten) {
    // The provider's own error code is shown as it came, while errors with no text of their own
    // share one general sentence, so "raw detail" never reaches the user. Cancelling has a text
    // here although the model shows none for it: that silence is the model's choice, not this
    // function's.
    const std::vector<std::pair<std::exception_ptr, std::string>> rows = {
        {std::make_exception_ptr(OAuthSignInError::provider("server_error")), "GitHub sign-in didn't complete: server_error"},
        {std::make_exception_ptr(OAuthSignInError::refused(ProviderSignInRefusal::addressUnverified)),
         "GitHub hasn't confirmed your email address. Confirm it with GitHub, then try again."},
        {std::make_exception_ptr(OAuthSignInError::refused(ProviderSignInRefusal::other)),
         "Couldn't sign in with GitHub. Try again, or sign in with your email."},
        {std::make_exception_ptr(OAuthSignInError::cancelled()), "Sign-in was canceled."},
        {std::make_exception_ptr(OAuthSignInError::noPresentationAnchor()),
         "Open Velmora's window first, then try signing in with GitHub."},
        {std::make_exception_ptr(OAuthSignInError::stateMismatch()),
         "That sign-in didn't come from the one Velmora started, so it wasn't used. Try again."},
        {std::make_exception_ptr(AccountAuthError::accountCapabilityDisabled()), "Accounts are turned off in this build."},
        {std::make_exception_ptr(AccountAuthError::notSignedIn()), "Couldn't finish signing in with GitHub. Please try again."},
        {std::make_exception_ptr(std::runtime_error("raw detail")), "Couldn't finish signing in with GitHub. Please try again."},
    };
    for (const auto& [error, message] : rows) {
        EXPECT_EQ(AccountSignInModel::providerMessage(error, AccountOAuthProvider::github), message);
    }
}

} // namespace
} // namespace velmora
