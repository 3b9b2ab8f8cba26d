// Signing in with an e-mailed code against the test account service: an account made on the
// website (confirmed, no password, no vault) goes on to its master password, one with a vault to
// its unlock; the failures of asking for and of checking a code each say what happened; only the
// newest code works; a code that does not fit is never sent; the address and code stay out of the log.
#include "tests/app/account_support/AccountModelFixture.hpp"

#include "core/account/keys/AccountSecretKey.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/PasswordAccountSeed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

namespace velmora {
namespace {

// The log check searches for the part before the @ sign, so changing this address means changing
// that search too.
constexpr const char* websiteAddress = "made-on-the-web@velmora.test";
// The messages are compared in full with the model's error, so a change of wording in the app
// shows up here.
constexpr const char* wrongOrExpired =
    "That code is wrong or has expired. Check it, or choose Send Again for a new one.";
constexpr const char* noLongerUsable = "That code can no longer be used. Choose Send Again for a new one.";
constexpr const char* cannotReach = "Can't reach the account service. Check your connection and try again.";

// Drives the two steps of the sign-in through the model's own properties, as a form would: set the
// address and ask for a code, then set the code and submit it. The mailed code is read from the
// test service, which stands in for the user's inbox.
class EmailCodeSignIn : public testing::AccountViewModelOverService {
protected:
    // Confirmed on the website: no sign-in password, no vault.
    std::string websiteAccount(const std::string& address) { return service->createUser(address, std::nullopt, true); }

    // The result tells whether a code was sent. Tests that go on to the code step assert it, and
    // the failure test expects false.
    bool request(const std::string& address) {
        model->email.set(address);
        return run(model->signIn().requestSignInCode());
    }
    // Goes through the model's own submit, so a code the model finds unfit results in no request
    // at all.
    void submit(const std::string& code) {
        model->signIn().signInCode.set(code);
        run(model->signIn().submitSignInCode());
    }
    // Gives an empty string when no code was mailed, so a caller that depends on one should check
    // for that first.
    std::string mailedCode(const std::string& address) { return service->lastCode(address, "signin").value_or(""); }

    // Every phase the model passes through from now on.
    void recordPhases() {
        // Changes are delivered on the main executor, so it has to be run until idle before the
        // list is read.
        phaseWatch =
            model->phase.subscribe(main, [this](const AccountViewModel::Phase& p) { phases.push_back(p.kind); });
    }

    // Kept as a member so that the subscription outlives the helper that makes it.
    Subscription phaseWatch;
    std::vector<Kind> phases;
};

TEST_F(EmailCodeSignIn, AnAccountMadeOnTheWebsiteGoesOnToItsMasterPasswordWithoutTheUnlockForm) {
    websiteAccount(websiteAddress);
    // Starts before the code is asked for, so the lines checked at the end cover both the request
    // and the submit.
    const testing::LogCapture log;
    ASSERT_TRUE(request(websiteAddress));
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::optional<std::string>(websiteAddress));
    EXPECT_FALSE(model->signIn().signInCodeResent.get());
    EXPECT_EQ(model->phase.get(), Phase::signedOut()) << "asking for a code signs nobody in";
    const std::string code = mailedCode(websiteAddress);
    ASSERT_FALSE(code.empty());

    recordPhases();
    // The space and the line break imitate a pasted code. The model has to trim them instead of
    // refusing the code.
    submit(" " + code + "\n");
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword(websiteAddress));
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
    EXPECT_TRUE(syncWait(facade->isSignedIn()));
    // Delivers phase changes still queued for the subscription. Without it a passing locked phase
    // could be missed by the count.
    main.runUntilIdle();
    EXPECT_EQ(std::count(phases.begin(), phases.end(), Kind::locked), 0) << "never the unlock form on the way";
    // The code's state is gone once the session is held.
    EXPECT_EQ(model->signIn().signInCode.get(), "");
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);
    EXPECT_FALSE(model->signIn().signInCodeBusy.get());
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("made-on-the-web"), std::string::npos) << line;
        EXPECT_EQ(line.find(code), std::string::npos) << line;
    }
}

TEST_F(EmailCodeSignIn, AnAccountWithAPasswordVaultGoesToItsUnlock) {
    const std::string address = "has-a-vault@velmora.test";
    // Gives the account a password and a vault, the one difference from the test above that sends
    // it to the unlock.
    seedPasswordAccount(*service, *stack, address, "a long and memorable passphrase", key, false);
    ASSERT_TRUE(request(address));
    submit(mailedCode(address));
    EXPECT_EQ(model->phase.get(), Phase::locked(address));
}

TEST_F(EmailCodeSignIn, RefusedCodesSayWhyAndTheStepStaysForAnotherTry) {
    struct Case {
        const char* name;
        // Arranges the failure and returns the code to type. It runs after the code was mailed, so
        // the request for the code itself always succeeds.
        std::function<std::string(testing::TestAccountService&, const std::string& mailed)> typed;
        const char* message;
        bool codeCleared;
    } cases[] = {
        {"a wrong code", [](auto&, const std::string& mailed) { return mailed == "000000" ? "111111" : "000000"; },
         wrongOrExpired, true},
        {"a code whose sign-in expired",
         [](testing::TestAccountService& s, const std::string& mailed) {
             // The clock moves between mailing and typing, so the right code arrives too late.
             s.advanceClock(std::chrono::seconds(181));
             return mailed;
         },
         noLongerUsable, true},
        {"too many tries",
         [](testing::TestAccountService& s, const std::string& mailed) {
             // Only the next answer is replaced, and the code typed is the right one. The refusal
             // therefore says nothing about the code, and the field keeps it.
             s.failNext("RespondToAuthChallenge", 1, 400,
                        R"({"__type":"TooManyFailedAttemptsException","message":"slow down"})",
                        {{"x-amzn-ErrorType", "TooManyFailedAttemptsException:"}});
             return mailed;
         },
         "Too many tries. Wait a few minutes, then choose Send Again for a new code.", false},
        {"the service out of reach",
         [](testing::TestAccountService& s, const std::string& mailed) {
             // Stopped after the mail went out, so only the check of the code fails to reach the
             // service.
             s.stop();
             return mailed;
         },
         cannotReach, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own account, refused-0 to refused-3, so the failures of one cannot
        // count against the next.
        const std::string address = "refused-" + std::to_string(n++) + "@velmora.test";
        websiteAccount(address);
        ASSERT_TRUE(request(address));
        // Noted before the case may stop the service, because it must come back on the same port
        // for the model to reach it again.
        const std::uint16_t port = service->port();
        // The mailed code is read before the case's function is called, so it is known even when
        // that function stops the service.
        const std::string typed = c.typed(*service, mailedCode(address));
        submit(typed);
        // Restarted before the checks, so that they and the next case have a running service.
        if (!service->isRunning()) service->start(port);
        EXPECT_EQ(model->phase.get(), Phase::signedOut());
        EXPECT_FALSE(syncWait(facade->isSignedIn()));
        EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(c.message));
        // A code that was judged and refused is cleared. One the service never judged stays, so
        // the user need not type it again.
        EXPECT_EQ(model->signIn().signInCode.get(), c.codeCleared ? "" : typed);
        EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::optional<std::string>(address)) << "the code step stays";
        EXPECT_FALSE(model->signIn().signInCodeBusy.get());
        // Leaves the code step, so the next case starts again from the address.
        model->signIn().cancelSignInCode();
    }
}

TEST_F(EmailCodeSignIn, AfterAWrongCodeTheRightOneStillSignsIn) {
    websiteAccount(websiteAddress);
    ASSERT_TRUE(request(websiteAddress));
    const std::string code = mailedCode(websiteAddress);
    // Always a wrong code: should the mailed one happen to be 000000, 111111 is sent instead.
    submit(code == "000000" ? "111111" : "000000");
    ASSERT_EQ(model->errorMessage.get(), std::optional<std::string>(wrongOrExpired));
    // The same code as first mailed, with no new request: one wrong try must not use it up.
    submit(code);
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword(websiteAddress));
}

TEST_F(EmailCodeSignIn, OnlyTheNewestCodeWorks) {
    websiteAccount(websiteAddress);
    ASSERT_TRUE(request(websiteAddress));
    const std::string first = mailedCode(websiteAddress);
    // Sends a second code for the same address, so the next lookup of the last code gives the new
    // one.
    run(model->signIn().resendSignInCode());
    EXPECT_TRUE(model->signIn().signInCodeResent.get());
    ASSERT_EQ(service->outbox(websiteAddress).size(), 2u);
    const std::string second = mailedCode(websiteAddress);
    // Two codes can be equal by chance. The old digits would then be valid and sign in, so the
    // refusal is checked only when they differ.
    if (first != second) {
        submit(first);
        EXPECT_EQ(model->phase.get(), Phase::signedOut());
        EXPECT_TRUE(model->errorMessage.get().has_value());
    }
    // Also shows that trying the old code did not spoil the new one.
    submit(second);
    EXPECT_EQ(model->phase.get(), Phase::needsMasterPassword(websiteAddress));
}

TEST_F(EmailCodeSignIn, AskingForACodeFailsVisiblyAndShowsNoCodeStep) {
    // The last argument leaves the address unconfirmed. The case using it expects the same message
    // as an unknown address, so the two cannot be told apart.
    service->createUser("unconfirmed@velmora.test", std::nullopt, false);
    struct Case {
        const char* name;
        std::string address;
        // Runs before the code is asked for, unlike in the refused-code test, so here the request
        // itself fails.
        std::function<void(testing::TestAccountService&)> arrange;
        const char* message;
    } cases[] = {
        {"no account", "nobody@velmora.test", [](auto&) {},
         "No confirmed account uses this address. Check it, or finish creating your account on the website first."},
        {"an account whose address was never confirmed", "unconfirmed@velmora.test", [](auto&) {},
         "No confirmed account uses this address. Check it, or finish creating your account on the website first."},
        {"the service out of reach", websiteAddress, [](testing::TestAccountService& s) { s.stop(); }, cannotReach},
        {"too many codes asked for", websiteAddress,
         [](testing::TestAccountService& s) {
             s.failNext("InitiateAuth", 1, 400, R"({"__type":"LimitExceededException","message":"limit"})",
                        {{"x-amzn-ErrorType", "LimitExceededException:"}});
         },
         "Too many codes were asked for. Wait a few minutes, then try again."},
    };
    // Makes the account for the last two cases, so that their failure comes from the arranged
    // trouble and not from an unknown address.
    websiteAccount(websiteAddress);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t port = service->port();
        c.arrange(*service);
        EXPECT_FALSE(request(c.address));
        if (!service->isRunning()) service->start(port);
        EXPECT_EQ(model->errorMessage.get(), std::optional<std::string>(c.message));
        // With no address recorded as sent to, there is no code step to show.
        EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);
        EXPECT_FALSE(model->signIn().signInCodeBusy.get());
    }
}

TEST_F(EmailCodeSignIn, ACodeThatArrivesAfterAnotherSignInStartedIsNotOffered) {
    websiteAccount(websiteAddress);
    model->email.set(websiteAddress);
    // The facade's queue is held while the request is out, and a sign-in takes the screen meanwhile.
    std::promise<void> gate;
    // A shared future can be copied, which lets the queued function hold its own copy.
    std::shared_future<void> released = gate.get_future().share();
    facade->executor().post([released] { released.wait(); });
    // Started without waiting, since it cannot finish before the gate opens.
    JoinHandle<bool> asking = spawn(main, model->signIn().requestSignInCode());
    // Runs the request as far as it can go on the main executor, so it is already waiting on the
    // facade when the phase changes.
    main.runUntilIdle();
    AccountViewModelArrangement(*model).setPhase(Phase::working());
    // Has to happen before the wait below: the facade's queue stands still until the gate opens.
    gate.set_value();
    ASSERT_TRUE(runUntil([&] { return asking.isDone(); }));
    // The request reports false although the service itself did not fail, because the screen had
    // moved on in the meantime.
    EXPECT_FALSE(asking.result());
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);
    EXPECT_FALSE(model->signIn().signInCodeBusy.get());
}

TEST_F(EmailCodeSignIn, ACodeThatDoesNotFitTheStepIsNeverSent) {
    websiteAccount(websiteAddress);
    // The second account really exists, so the last case is refused for the changed address and
    // not for an unknown one.
    websiteAccount("someone-else@velmora.test");
    ASSERT_TRUE(request(websiteAddress));
    const std::string code = mailedCode(websiteAddress);
    struct Case {
        const char* name;
        std::string address;
        std::string code;
    } cases[] = {
        {"five digits", websiteAddress, "12345"},
        {"nine digits", websiteAddress, "123456789"},
        {"letters", websiteAddress, "12a456"},
        {"the address changed to another account", "someone-else@velmora.test", code},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, because the last one changes the address after the code was
        // sent.
        model->email.set(c.address);
        model->signIn().signInCode.set(c.code);
        EXPECT_FALSE(model->signIn().canSubmitSignInCode());
        // Submitted even though the check above says no: the submit must refuse by itself and not
        // rely on a disabled button.
        run(model->signIn().submitSignInCode());
        EXPECT_EQ(model->phase.get(), Phase::signedOut());
    }
    // Counted over all four cases: a code that does not fit must be stopped in the model before
    // the service hears of it.
    EXPECT_TRUE(service->requests("RespondToAuthChallenge").empty());

    // The same account in other letter case still fits.
    model->email.set("Made-On-The-Web@velmora.test");
    model->signIn().signInCode.set(code);
    EXPECT_TRUE(model->signIn().canSubmitSignInCode());

    // Back forgets the code: nothing is left to submit.
    model->signIn().cancelSignInCode();
    EXPECT_EQ(model->signIn().signInCodeSentTo.get(), std::nullopt);
    EXPECT_EQ(model->signIn().signInCode.get(), "");
    // The address is still set, so it is the forgotten code step that rules out another submit.
    EXPECT_FALSE(model->signIn().canSubmitSignInCode());
}

} // namespace
} // namespace velmora
