/*
 * Drives password reset and account deletion through the service's HTTP routes and checks both the
 * replies and the state left behind. Each test first calls makeAccount, which fills the tokens and
 * account id that the later helpers sign and send with. The usual path is to ask for a challenge,
 * rebuild its message with AccountCrypto, sign it with the vault key and post the signature back.
 * Because the message comes from the client's code and the check from the service, a passing
 * signature also shows that the two agree on the layout.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/foundation/Hex.hpp"

namespace velmora::testing::account_service_tests {
namespace {

// Turns two digits into one byte, so "00ff" gives 0x00, 0xFF. Comparing i + 1 with the size keeps
// an empty string from underflowing and drops an odd last digit. std::stoi throws when a pair does
// not start with a hexadecimal digit.
Bytes bytesOfHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

class ResetAndDeletionTests : public AccountServiceHarness {
protected:
    // A user with a committed profile; `authHash` none makes it passwordless.
    void makeAccount(const std::optional<std::string>& authHash) {
        // The order matters: the sign-in needs the user, and the profile insert needs both the
        // access token and the account id. The inserted row carries the vault's commitment, which
        // is what later signatures are checked against.
        service->createUser("kim@velmora.test", authHash, true);
        tokens = service->signInDirectly("kim@velmora.test");
        accountID = service->accountID("kim@velmora.test").value();
        // A failed ASSERT leaves this helper but not the test that called it, so later failures in
        // that test may stem from here.
        ASSERT_EQ(bearer("POST", "/rest/v1/profiles", tokens.accessToken,
                         profileInsertRow(accountID, vault.commitment(accountID), authHash.has_value()),
                         {{"Prefer", "return=minimal"}})
                      .status,
                  201);
    }

    // Runs the first two steps of a reset, start and challenge, and returns the issued challenge.
    // Every call starts a new reset, so lastCode afterwards refers to the code of the latest call.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    Json resetChallenge() {
        // The capital K is deliberate: the code is then looked up and redeemed under the
        // lower-case address, so the service has to treat both as one account.
        EXPECT_EQ(send("POST", "/password-reset/start", Json{{"email", "Kim@velmora.test"}}.dump()).json(),
                  (Json{{"sent", true}}));
        const std::string code = service->lastCode("kim@velmora.test", "password-reset").value();
        const Reply reply = send("POST", "/password-reset/challenge",
                                 Json{{"email", "kim@velmora.test"}, {"code", code}}.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    // Takes the new hash apart from the request, so that a test can sign one hash and send
    // another. The reset replies use camel-case keys such as "challengeId", unlike the snake-case
    // ones of the signed-in routes.
    std::string resetSignature(const Json& issued, const std::string& newAuthHash) {
        const Bytes message =
            AccountCrypto::passwordResetMessage(accountID, issued["challengeId"].get<std::string>(), newAuthHash,
                                                bytesOfHex(issued["nonce"]), issued["expiresAt"].get<std::int64_t>())
                .value();
        return vault.sign(accountID, message);
    }

    Json reauthChallenge(const std::string& purpose) {
        return bearer("POST", "/session/reauth/challenge", tokens.accessToken, {{"purpose", purpose}}).json();
    }

    // Binds the signature to the session through originJTI and to the purpose. The purpose must
    // match the one the challenge was issued for, or the signed bytes differ.
    std::string reauthSignature(const Json& issued, const std::string& purpose) {
        const Bytes message =
            AccountCrypto::sessionReauthMessage(accountID, tokens.originJTI, purpose,
                                                issued["challenge_id"].get<std::string>(),
                                                bytesOfHex(issued["nonce"]), issued["expires_at"].get<std::int64_t>())
                .value();
        return vault.sign(accountID, message);
    }

    TestAccountService::IssuedTokens tokens;
    std::string accountID;
    // Holds the key whose commitment goes into the profile. A second VaultKeyFixture stands for a
    // foreign key.
    VaultKeyFixture vault;
};

TEST_F(ResetAndDeletionTests, PasswordResetTakesTheMailedCodeAndASignatureAndEndsEverySignIn) {
    makeAccount(authHashOf('a'));
    EXPECT_EQ(send("POST", "/password-reset/start", Json{{"email", "nobody@velmora.test"}}.dump()).json(),
              (Json{{"sent", true}}))
        << "the answer does not tell whether an address has an account";
    // This test has not yet started a reset for the address, so the refusal covers a code that was
    // not mailed.
    const Reply wrongCode = send("POST", "/password-reset/challenge",
                                 Json{{"email", "kim@velmora.test"}, {"code", "not-it"}}.dump());
    EXPECT_EQ(wrongCode.status, 400);
    EXPECT_EQ(wrongCode.word(), "invalid_code");

    const Json issued = resetChallenge();
    EXPECT_EQ(issued["accountId"], accountID);
    // 64 hexadecimal digits are the 32 nonce bytes that go into the signed message.
    EXPECT_EQ(issued["nonce"].get<std::string>().size(), 64u);
    const Json profile = Json::parse(service->profileJSON(accountID).value());
    EXPECT_EQ(issued["protectedVaultKeyRecovery"], profile["protected_vault_key_recovery"]);

    // A signature over another new hash does not confirm this one, and spends the challenge.
    const Reply forged = send("POST", "/password-reset/confirm",
                              Json{{"challengeId", issued["challengeId"]}, {"newAuthHash", authHashOf('b')},
                                   {"signature", resetSignature(issued, authHashOf('c'))}}
                                  .dump());
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forged.word(), "reset_failed");
    EXPECT_EQ(service->authHash(accountID), authHashOf('a'));
    // The refused reset left the mailed code good: it hands out another challenge.
    const auto challengeFor = [&](const std::string& code) {
        return send("POST", "/password-reset/challenge", Json{{"email", "kim@velmora.test"}, {"code", code}}.dump());
    };
    // Has to be read before resetChallenge runs again, since that starts another reset. The code
    // was already redeemed once for the challenge above, so the 200 shows that redeeming does not
    // use it up.
    const std::string firstCode = service->lastCode("kim@velmora.test", "password-reset").value();
    EXPECT_EQ(challengeFor(firstCode).status, 200);

    const Json second = resetChallenge();
    const std::string secondCode = service->lastCode("kim@velmora.test", "password-reset").value();
    const Reply confirmed = send("POST", "/password-reset/confirm",
                                 Json{{"challengeId", second["challengeId"]}, {"newAuthHash", authHashOf('b')},
                                      {"signature", resetSignature(second, authHashOf('b'))}}
                                     .dump());
    ASSERT_EQ(confirmed.status, 200) << confirmed.body;
    EXPECT_EQ(confirmed.json(), (Json{{"ok", true}}));
    EXPECT_EQ(service->authHash(accountID), authHashOf('b'));
    // The sign-in from makeAccount predates the reset, and a successful reset ends it.
    EXPECT_TRUE(service->isSessionEnded(tokens.originJTI));
    // Repeats the confirmed request with a valid signature, so the refusal can come only from the
    // challenge having been used.
    EXPECT_EQ(send("POST", "/password-reset/confirm",
                   Json{{"challengeId", second["challengeId"]}, {"newAuthHash", authHashOf('b')},
                        {"signature", resetSignature(second, authHashOf('b'))}}
                       .dump())
                  .word(),
              "reset_failed")
        << "a challenge confirms once";
    const Reply spent = challengeFor(secondCode);
    EXPECT_EQ(spent.status, 400);
    EXPECT_EQ(spent.word(), "invalid_code") << "the reset that succeeded spent its code";
}

TEST_F(ResetAndDeletionTests, AResetChallengeExpires) {
    makeAccount(authHashOf('a'));
    const Json issued = resetChallenge();
    // Moves the service's clock instead of waiting. The signature is still made over the expiry
    // that was issued, so the request is correct in all but its time.
    service->advanceClock(std::chrono::seconds(301));
    EXPECT_EQ(send("POST", "/password-reset/confirm",
                   Json{{"challengeId", issued["challengeId"]}, {"newAuthHash", authHashOf('b')},
                        {"signature", resetSignature(issued, authHashOf('b'))}}
                       .dump())
                  .word(),
              "reset_failed");
}

TEST_F(ResetAndDeletionTests, DeletionIsScheduledAndRepliesThenCarryItsDate) {
    makeAccount(authHashOf('a'));
    const Reply before = bearer("POST", "/session", tokens.accessToken);
    EXPECT_EQ(before.header("Velmora-Pending-Deletion"), "none");
    // The access token alone is not enough: without a re-authentication window the deletion is
    // refused.
    const Reply refused = bearer("POST", "/functions/v1/account-delete", tokens.accessToken, Json::object());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.word(), "reauth_required");

    // An account with a password opens the window under the purpose "sessions", proving both the
    // password hash and the key. The deletion request that follows then needs an empty body only.
    const Json issued = reauthChallenge("sessions");
    ASSERT_EQ(bearer("POST", "/session/reauth", tokens.accessToken,
                     {{"challenge_id", issued["challenge_id"]}, {"auth_hash", authHashOf('a')},
                      {"signature", reauthSignature(issued, "sessions")}})
                  .status,
              200);
    const Reply deleted = bearer("POST", "/functions/v1/account-delete", tokens.accessToken, Json::object());
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    const std::int64_t at = service->scheduledDeletion(accountID).value();
    // The date lies 30 days ahead, 2,592,000 seconds. The two seconds of tolerance cover the time
    // between scheduling and this second reading of the clock.
    EXPECT_NEAR(static_cast<double>(at), static_cast<double>(service->now() + 30 * 24 * 3600), 2.0);
    // An unrelated listing of devices is used to show that the header is not tied to the deletion
    // route. A UTC time such as 2026-01-05T12:00:00Z has 20 characters.
    const std::string header = bearer("GET", "/rest/v1/devices?select=*", tokens.accessToken)
                                   .header("Velmora-Pending-Deletion");
    EXPECT_EQ(header.size(), 20u) << header;
    EXPECT_EQ(header.back(), 'Z');
}

TEST_F(ResetAndDeletionTests, PasswordlessDeletionGoesThroughASignedChallengeAndAMailedCode) {
    makeAccount(std::nullopt);
    // A "sessions" challenge does not start a deletion code.
    const Json wrongPurpose = reauthChallenge("sessions");
    EXPECT_EQ(bearer("POST", "/functions/v1/account-delete", tokens.accessToken,
                     {{"challenge_id", wrongPurpose["challenge_id"]},
                      {"signature", reauthSignature(wrongPurpose, "sessions")}})
                  .word(),
              "invalid_purpose");

    // Needs a challenge of its own, issued for "delete". The signature is the first step and is
    // answered with 202, because the mailed code is still to come.
    const Json issued = reauthChallenge("delete");
    const Reply started = bearer("POST", "/functions/v1/account-delete", tokens.accessToken,
                                 {{"challenge_id", issued["challenge_id"]},
                                  {"signature", reauthSignature(issued, "delete")}});
    ASSERT_EQ(started.status, 202) << started.body;
    const std::string code = service->lastCode("kim@velmora.test", "delete").value();
    // The wrong code is picked to differ from the mailed one even if that happens to be "000000".
    EXPECT_EQ(bearer("POST", "/functions/v1/account-delete", tokens.accessToken,
                     {{"challenge_id", issued["challenge_id"]}, {"code", code == "000000" ? "111111" : "000000"}})
                  .word(),
              "invalid_code");
    EXPECT_FALSE(service->scheduledDeletion(accountID));
    // The same challenge id is sent again with the right code, so one wrong code does not spend
    // the challenge.
    EXPECT_EQ(bearer("POST", "/functions/v1/account-delete", tokens.accessToken,
                     {{"challenge_id", issued["challenge_id"]}, {"code", code}})
                  .status,
              200);
    EXPECT_TRUE(service->scheduledDeletion(accountID));
}

TEST_F(ResetAndDeletionTests, AScheduledDeletionIsCancelledOnlyWithTheCommittedKeysSignature) {
    makeAccount(authHashOf('a'));
    EXPECT_EQ(bearer("POST", "/rest/v1/rpc/deletion_cancel_challenge", tokens.accessToken, Json::object())
                  .json()["status"],
              "not_scheduled");
    // Schedules directly in the service, one day ahead, which skips the re-authentication that the
    // deletion route asks for.
    service->scheduleDeletion(accountID, service->now() + 86400);
    // Each call issues a fresh challenge. The reply names the key that has to sign, which must be
    // the one committed in the profile.
    const auto challenge = [&] {
        const Json issued =
            bearer("POST", "/rest/v1/rpc/deletion_cancel_challenge", tokens.accessToken, Json::object()).json();
        EXPECT_EQ(issued["status"], "issued");
        EXPECT_EQ(issued["public_key"], vault.commitment(accountID));
        return issued;
    };
    // Signs with whichever fixture it is given, so the foreign key and the right key go through
    // the same request.
    const auto cancel = [&](const Json& issued, const VaultKeyFixture& signer) {
        const Bytes message =
            AccountCrypto::deletionCancelMessage(accountID, tokens.originJTI, issued["challenge_id"].get<std::string>(),
                                                 bytesOfHex(issued["nonce"]), issued["expires_at"].get<std::int64_t>())
                .value();
        return bearer("POST", "/functions/v1/scheduled-deletion-cancel", tokens.accessToken,
                      {{"challenge_id", issued["challenge_id"]}, {"signature", signer.sign(accountID, message)}});
    };
    const Json first = challenge();
    const Reply foreign = cancel(first, VaultKeyFixture());
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(foreign.json()["result"], "proof_refused");
    // The right key answers the challenge that the foreign key failed, so this refusal is about
    // the challenge and not the signature. Cancelling therefore takes a new one below.
    EXPECT_EQ(cancel(first, vault).json()["result"], "challenge_invalid") << "the refused challenge is spent";
    const Reply cancelled = cancel(challenge(), vault);
    EXPECT_EQ(cancelled.status, 200);
    EXPECT_EQ(cancelled.json()["result"], "cancelled");
    // The reply that cancels already carries the new state in its header.
    EXPECT_EQ(cancelled.header("Velmora-Pending-Deletion"), "none");
    EXPECT_FALSE(service->scheduledDeletion(accountID));
}

} // namespace
} // namespace velmora::testing::account_service_tests
