/*
 * Drives the test account service over HTTP and checks its session, re-authentication, password
 * and support-contact endpoints. Most tests begin with accountWithProfile, which yields a
 * signed-in user, then take a challenge, sign it with the shared vault key and post the proof to
 * /session/reauth. A successful proof opens a time-limited window for one purpose, and later calls
 * such as ending other sessions or changing the password depend on that window. Challenges and
 * codes are spent by use, so the order of calls inside a test matters. Time moves through the
 * service's own clock, so expiry is tested without waiting.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/foundation/Hex.hpp"

namespace velmora::testing::account_service_tests {
namespace {

class FunctionsAPITests : public AccountServiceHarness {
protected:
    // The values of one sign-in. Two sign-ins of the same user share accountID but differ in
    // originJTI, which is the key the service uses to register and end sessions.
    struct Account {
        std::string token;
        std::string accountID;
        std::string originJTI;
    };

    // A signed-in user whose profile commits to `vault`'s key (with a password wrap when it has one).
    Account accountWithProfile(const std::string& email, const std::optional<std::string>& authHash,
                               bool commit = true) {
        // The final true creates the user already confirmed. Without an authHash the account has
        // no password, which later decides between a password proof and a code proof.
        service->createUser(email, authHash, true);
        const TestAccountService::IssuedTokens tokens = service->signInDirectly(email);
        const std::string accountID = service->accountID(email).value();
        // The row is posted with the user's own access token. With commit false it carries no
        // commitment, and a later challenge request for that account is answered with
        // commitment_missing.
        const Reply inserted =
            bearer("POST", "/rest/v1/profiles", tokens.accessToken,
                   profileInsertRow(accountID, commit ? std::optional(vault.commitment(accountID)) : std::nullopt,
                                    authHash.has_value()),
                   {{"Prefer", "return=minimal"}});
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that
        // returns void. After a failure the account is still returned and the test carries on.
        EXPECT_EQ(inserted.status, 201) << inserted.body;
        return {tokens.accessToken, accountID, tokens.originJTI};
    }

    // Returns the parsed challenge, whose fields signature() and prove() read back. Each call
    // issues a new challenge, so a test can hold several at once and spend them separately.
    Json challenge(const Account& account, const std::string& purpose) {
        const Reply reply = bearer("POST", "/session/reauth/challenge", account.token, {{"purpose", purpose}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    // The possession signature over the challenge's re-authentication message.
    std::string signature(const Json& issued, const std::string& purpose) {
        // The nonce travels as hex text but is signed as raw bytes, so it has to be decoded before
        // the message is built.
        const Bytes nonce = hexBytes(issued["nonce"]);
        // The purpose comes from the caller and the other fields from the challenge. That lets a
        // test sign a purpose the challenge was not issued for while the rest stays right.
        const std::optional<Bytes> message = AccountCrypto::sessionReauthMessage(
            issued["account_id"].get<std::string>(), issued["session_id"].get<std::string>(), purpose,
            issued["challenge_id"].get<std::string>(), nonce, issued["expires_at"].get<std::int64_t>());
        // value() throws when no message could be built, which fails the test here instead of
        // sending a meaningless signature.
        return vault.sign(issued["account_id"], message.value());
    }

    // Reads two digits at a time, so "0aff" gives the bytes 10 and 255. An odd last digit is
    // dropped and an empty string gives no bytes. std::stoi throws when a pair does not start with
    // a hex digit.
    static Bytes hexBytes(const std::string& hex) {
        Bytes bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    // Sends the password form of the proof, with auth_hash present. The code form leaves auth_hash
    // out, so tests for it build their bodies by hand.
    Reply prove(const Account& account, const Json& issued, const std::string& authHash, const std::string& signed_) {
        return bearer("POST", "/session/reauth", account.token,
                      {{"challenge_id", issued["challenge_id"]}, {"auth_hash", authHash}, {"signature", signed_}});
    }

    // Signs for whichever accounts a test creates. The commitment is made per account ID, so one
    // fixture can serve several users in the same test.
    VaultKeyFixture vault;
};

TEST_F(FunctionsAPITests, SessionsRegisterAndEndAndAnEndedSessionIsRefused) {
    const Account account = accountWithProfile("kim@velmora.test", authHashOf('a'));
    // A second sign-in of the same user, there to be ended from the first.
    const TestAccountService::IssuedTokens other = service->signInDirectly("kim@velmora.test");
    // Signing in does not register the session. It becomes registered only once its token is
    // posted to /session.
    EXPECT_FALSE(service->isSessionRegistered(account.originJTI));
    EXPECT_EQ(bearer("POST", "/session", account.token).status, 204);
    EXPECT_TRUE(service->isSessionRegistered(account.originJTI));
    EXPECT_EQ(bearer("POST", "/session", "not.a.token").status, 401);
    // The extra character lands in the last part of the token, so the claims are intact but the
    // token no longer verifies.
    EXPECT_EQ(bearer("POST", "/session", account.token + "x").word(), "invalid token");

    // Ending the other sessions needs a "sessions" window of this sign-in.
    const Reply refused = send("DELETE", "/session?scope=others", "", {{"Authorization", "Bearer " + account.token}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.word(), "reauth_required");
    // The window belongs to the sign-in that proved it, so the challenge is requested with the
    // same token that will end the others.
    const Json issued = challenge(account, "sessions");
    // ASSERT because the DELETE below can only succeed once this window is open.
    ASSERT_EQ(prove(account, issued, authHashOf('a'), signature(issued, "sessions")).status, 200);
    EXPECT_EQ(send("DELETE", "/session?scope=others", "", {{"Authorization", "Bearer " + account.token}}).status, 204);
    // scope=others ends the sibling sign-in and spares the caller's own, which is still used
    // below.
    EXPECT_TRUE(service->isSessionEnded(other.originJTI));
    EXPECT_FALSE(service->isSessionEnded(account.originJTI));
    // This sign-in was never posted to /session before, yet its token is refused. Ending therefore
    // reaches sign-ins that were not registered.
    EXPECT_EQ(bearer("POST", "/session", other.accessToken).word(), "session ended");

    EXPECT_EQ(bearer("DELETE", "/session", account.token).status, 204);
    // The token itself has not expired here. The refusal comes from the ended session, and the
    // word differs from the "token expired" of a stale token.
    const Reply ended = bearer("POST", "/session", account.token);
    EXPECT_EQ(ended.status, 401);
    EXPECT_EQ(ended.word(), "session ended");
}

TEST_F(FunctionsAPITests, AnExpiredAccessTokenIsRefused) {
    const Account account = accountWithProfile("kim@velmora.test", authHashOf('a'));
    // One second past the 3600 seconds an access token lives.
    service->advanceClock(std::chrono::seconds(3601));
    const Reply reply = bearer("POST", "/session", account.token);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.word(), "token expired");
}

TEST_F(FunctionsAPITests, PasswordProofOpensAWindowOnlyWithTheRightHashAndSignature) {
    const Account account = accountWithProfile("kim@velmora.test", authHashOf('a'));
    // Taken first and redeemed last. The three refused proofs in between use their own challenges
    // and must leave this one usable.
    const Json issued = challenge(account, "keys");
    EXPECT_EQ(issued["account_id"], account.accountID);
    EXPECT_EQ(issued["session_id"], account.originJTI);
    // 64 hex digits are 32 random-length-independent bytes once hexBytes has decoded them.
    EXPECT_EQ(issued["nonce"].get<std::string>().size(), 64u);

    // Each row breaks one part of the proof. The replies are the same for all three, so a caller
    // cannot tell from them which part was wrong.
    struct Case {
        const char* name;
        std::string authHash;
        bool signOtherPurpose;
        bool tamperSignature;
        int status;
        std::string word;
    } cases[] = {
        {"wrong auth hash", authHashOf('b'), false, false, 403, "reauth_failed"},
        {"signature over another purpose", authHashOf('a'), true, false, 403, "reauth_failed"},
        {"signature with one bit changed", authHashOf('a'), false, true, 403, "reauth_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs its own challenge, because a refused proof spends the one it names.
        const Json fresh = challenge(account, "keys");
        std::string signed_ = signature(fresh, c.signOtherPurpose ? "sessions" : "keys");
        // The first character is sure to change: '0' becomes '1' and anything else becomes '0'.
        // Writing a fixed character could leave the signature as it was.
        if (c.tamperSignature) signed_[0] = signed_[0] == '0' ? '1' : '0';
        const Reply reply = prove(account, fresh, c.authHash, signed_);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.word(), c.word);
        // The second attempt has the right hash and signature, so the only thing left to refuse it
        // is that the challenge was used.
        EXPECT_EQ(prove(account, fresh, authHashOf('a'), signature(fresh, "keys")).word(), "reauth_failed")
            << "a refused challenge is spent";
    }

    const Reply proved = prove(account, issued, authHashOf('a'), signature(issued, "keys"));
    ASSERT_EQ(proved.status, 200) << proved.body;
    // The window lasts 300 seconds from the proof. The tolerance of 2 covers time passing between
    // the reply and the call to now().
    EXPECT_NEAR(proved.json()["expires_at"].get<double>(), static_cast<double>(service->now() + 300), 2.0);
    EXPECT_EQ(prove(account, issued, authHashOf('a'), signature(issued, "keys")).word(), "reauth_failed")
        << "each challenge proves once";
}

TEST_F(FunctionsAPITests, ChallengesRefuseWhatARealServiceRefuses) {
    const Account account = accountWithProfile("kim@velmora.test", authHashOf('a'));
    // Signed in with a password and a profile, but the profile row holds no commitment to the
    // vault key.
    const Account uncommitted = accountWithProfile("lee@velmora.test", authHashOf('c'), false);
    const Account passwordless = accountWithProfile("pat@velmora.test", std::nullopt);

    // Purposes are matched by exact case, so "Keys" is refused before a challenge is issued.
    EXPECT_EQ(bearer("POST", "/session/reauth/challenge", account.token, {{"purpose", "Keys"}}).word(),
              "invalid_purpose");
    const Reply missing = bearer("POST", "/session/reauth/challenge", uncommitted.token, {{"purpose", "keys"}});
    EXPECT_EQ(missing.status, 409);
    EXPECT_EQ(missing.word(), "commitment_missing");

    // A challenge expires; one of another sign-in does not count for this one.
    const Json late = challenge(account, "keys");
    // 301 seconds outlives the challenge but not the access token, so the refusal can only come
    // from the challenge's age.
    service->advanceClock(std::chrono::seconds(301));
    EXPECT_EQ(prove(account, late, authHashOf('a'), signature(late, "keys")).word(), "reauth_failed");
    const TestAccountService::IssuedTokens second = service->signInDirectly("kim@velmora.test");
    const Json foreign = challenge(account, "keys");
    // User, hash and signature are right here. Only the bearer token is from another sign-in than
    // the one that asked for the challenge.
    const Reply crossed = bearer("POST", "/session/reauth", second.accessToken,
                                 {{"challenge_id", foreign["challenge_id"]}, {"auth_hash", authHashOf('a')},
                                  {"signature", signature(foreign, "keys")}});
    EXPECT_EQ(crossed.word(), "reauth_failed");

    // A password proof needs a password; a code proof needs the account to have none.
    const Json noPassword = challenge(passwordless, "sessions");
    const Reply unavailable = prove(passwordless, noPassword, authHashOf('a'), signature(noPassword, "sessions"));
    EXPECT_EQ(unavailable.status, 400);
    EXPECT_EQ(unavailable.word(), "reauth_unavailable");
    const Json withPassword = challenge(account, "sessions");
    // Leaving out auth_hash makes this the start of a code proof, which an account with a password
    // may not use.
    const Reply required = bearer("POST", "/session/reauth", account.token,
                                  {{"challenge_id", withPassword["challenge_id"]},
                                   {"signature", signature(withPassword, "sessions")}});
    EXPECT_EQ(required.status, 400);
    EXPECT_EQ(required.word(), "password_required");
    // "delete" opens no window.
    const Json deletion = challenge(account, "delete");
    EXPECT_EQ(prove(account, deletion, authHashOf('a'), signature(deletion, "delete")).word(), "invalid_purpose");
}

// A code proof takes two posts to the same endpoint. The first sends the challenge and signature
// and gets 202 while a code is mailed; the second sends the challenge and the code and gets 200
// with the window's end.
TEST_F(FunctionsAPITests, CodeProofMailsACodeForASignedChallengeAndRedeemsItOnce) {
    const Account account = accountWithProfile("pat@velmora.test", std::nullopt);
    const Json issued = challenge(account, "sessions");
    const Json start = {{"challenge_id", issued["challenge_id"]}, {"signature", signature(issued, "sessions")}};
    const Reply started = bearer("POST", "/session/reauth", account.token, start);
    ASSERT_EQ(started.status, 202) << started.body;
    const std::string code = service->lastCode("pat@velmora.test", "reauth").value();
    const auto verify = [&](const std::string& typed) {
        return bearer("POST", "/session/reauth", account.token,
                      {{"challenge_id", issued["challenge_id"]}, {"code", typed}});
    };
    // Picks a code that is certain to be wrong: "000000", or "111111" when the mailed code happens
    // to be "000000".
    const Reply wrong = verify(code == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.word(), "invalid_code");
    // Succeeds after the miss above, so one wrong code does not spend the challenge.
    const Reply verified = verify(code);
    ASSERT_EQ(verified.status, 200) << verified.body;
    EXPECT_GT(verified.json()["expires_at"].get<std::int64_t>(), service->now());
    EXPECT_EQ(verify(code).word(), "invalid_code") << "a code redeems once";

    // A start whose signature does not verify mails nothing.
    const Json other = challenge(account, "sessions");
    std::string forged = signature(other, "sessions");
    // Changes the sixth character whatever it was: 'a' becomes 'b' and anything else becomes 'a'.
    forged[5] = forged[5] == 'a' ? 'b' : 'a';
    EXPECT_EQ(bearer("POST", "/session/reauth", account.token,
                     {{"challenge_id", other["challenge_id"]}, {"signature", forged}})
                  .word(),
              "reauth_failed");
    // The one message is from the first start. A second would mean the forged signature had
    // triggered a mail.
    EXPECT_EQ(service->outbox("pat@velmora.test").size(), 1u);

    // A code past its time is refused.
    const Json third = challenge(account, "keys");
    ASSERT_EQ(bearer("POST", "/session/reauth", account.token,
                     {{"challenge_id", third["challenge_id"]}, {"signature", signature(third, "keys")}})
                  .status,
              202);
    // 601 seconds is past the code's life but well inside the token's 3600, so the request still
    // gets as far as the code check.
    service->advanceClock(std::chrono::seconds(601));
    EXPECT_EQ(bearer("POST", "/session/reauth", account.token,
                     {{"challenge_id", third["challenge_id"]},
                      {"code", service->lastCode("pat@velmora.test", "reauth").value()}})
                  .word(),
              "invalid_code");
}

// The rows run in order against one account. The refused ones must leave hash 'a' in place,
// because the last two rows give it as the current password.
TEST_F(FunctionsAPITests, PasswordChangeChecksTheCurrentHashOrAKeysWindow) {
    const Account account = accountWithProfile("kim@velmora.test", authHashOf('a'));
    // unchanged is empty for refused requests, whose replies are not checked for that member. On
    // success it tells a repeat of the same hash from a real change.
    struct Case {
        const char* name;
        Json body;
        int status;
        std::string word;
        std::optional<bool> unchanged;
    } cases[] = {
        {"not an auth hash", {{"password", "hunter2"}, {"current_password", authHashOf('a')}}, 400, "invalid_password",
         std::nullopt},
        {"wrong current hash", {{"password", authHashOf('b')}, {"current_password", authHashOf('c')}}, 400,
         "invalid_credentials", std::nullopt},
        {"no current hash and no window", {{"password", authHashOf('b')}}, 403, "reauth_required", std::nullopt},
        {"the same hash", {{"password", authHashOf('a')}, {"current_password", authHashOf('a')}}, 200, "", true},
        {"a new hash", {{"password", authHashOf('b')}, {"current_password", authHashOf('a')}}, 200, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = bearer("PUT", "/session/password", account.token, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.word(), c.word);
        if (c.unchanged) {
            EXPECT_EQ(reply.json()["unchanged"], *c.unchanged);
        }
    }
    // Only the last row changed anything, so 'b' is now stored and is the hash the next proof must
    // use.
    EXPECT_EQ(service->authHash(account.accountID), authHashOf('b'));

    const Json issued = challenge(account, "keys");
    ASSERT_EQ(prove(account, issued, authHashOf('b'), signature(issued, "keys")).status, 200);
    // The same form of body, with no current_password, got reauth_required in the table. The
    // "keys" window now stands in for the current hash.
    EXPECT_EQ(bearer("PUT", "/session/password", account.token, {{"password", authHashOf('d')}}).status, 200);
    EXPECT_EQ(service->authHash(account.accountID), authHashOf('d'));
}

TEST_F(FunctionsAPITests, SupportContactChecksTheLimitsAndKeepsTheMessage) {
    // Only the first row is acceptable. The others each break one limit: a message of blanks, one
    // of 10001 characters, an address without a domain and an attachment type that is not
    // accepted.
    struct Case {
        const char* name;
        Json body;
        int status;
        std::string word;
    } cases[] = {
        {"a message", {{"topic", "app"}, {"message", "It froze."}, {"elapsedMs", 10}}, 200, ""},
        {"blank message", {{"topic", "app"}, {"message", "  "}, {"elapsedMs", 10}}, 400, "empty_message"},
        {"too long", {{"topic", "app"}, {"message", std::string(10001, 'x')}, {"elapsedMs", 1}}, 400, "too_long"},
        {"bad address", {{"topic", "account"}, {"message", "Hi"}, {"email", "nobody"}, {"elapsedMs", 1}}, 400,
         "invalid_email"},
        {"a GIF", {{"topic", "app"}, {"message", "Hi"}, {"elapsedMs", 1},
                   {"attachments", {{{"fileName", "a.gif"}, {"contentType", "image/gif"}, {"data", "AAAA"}}}}},
         400, "invalid_attachment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent without an Authorization header, so a person who is not signed in can write too.
        const Reply reply = send("POST", "/functions/v1/support-contact", c.body.dump());
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.word(), c.word);
        if (c.status == 200) {
            EXPECT_EQ(reply.json()["ok"], true);
            EXPECT_TRUE(reply.json()["referenceId"].is_string());
        }
    }
    // One message from five requests shows that the refused ones were not kept.
    ASSERT_EQ(service->supportMessages().size(), 1u);
    EXPECT_NE(service->supportMessages()[0].find("It froze."), std::string::npos);
}

} // namespace
} // namespace velmora::testing::account_service_tests
