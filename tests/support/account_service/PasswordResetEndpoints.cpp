// The password reset, without a session: a code by e-mail, a challenge for it that hands out the
// recovery wrap, and the confirmation signed with the possession key. The code holds until a reset
// with it succeeds; a reset ends every sign-in.
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace password_reset_endpoints {

// The reset routes answer errors as a status and one word, such as {"error": "invalid_code"}, and
// not in the user pool's form.
void refuse(httplib::Response& response, int status, std::string_view word) {
    replyJSON(response, status, {{"error", word}});
}

// One handle for each account, in the same pending_codes table that holds the sign-up codes; the
// prefix keeps a reset from overwriting a pending sign-up of the same account.
std::string resetHandle(const std::string& accountID) { return "reset:" + accountID; }

// First step of the reset: stores a code for the account and mails it. Asking again replaces the
// row, so the last mailed code is the one that counts, with its misses back at 0.
void start(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<std::string> email = stringMember(body, "email");
    // A blank address is the one input refused here; an address with no account falls through to
    // the common answer.
    if (!email || trimmedSpaces(*email).empty()) return refuse(response, 400, "invalid_email");
    // The answer is the same whether or not the address has an account.
    if (const std::optional<std::string> account = ctx.accountForEmail(*email)) {
        const std::string code = randomCode();
        Statement write = ctx.database.prepare(
            "INSERT OR REPLACE INTO pending_codes (handle, kind, account_id, code, expires_at, attempts) "
            "VALUES (?, 'reset', ?, ?, ?, 0)");
        write.bind(1, resetHandle(*account)).bind(2, std::string_view(*account)).bind(3, std::string_view(code))
            .bind(4, ctx.now() + ctx.settings.codeSeconds);
        write.step();
        // The mail goes to the address stored for the account; the address as typed is used when
        // none is stored.
        ctx.mail(ctx.emailOfAccount(*account).value_or(*email), "password-reset", code);
    }
    replyJSON(response, 200, {{"sent", true}});
}

// Second step: trades the mailed code for a signing challenge and the recovery wrap. The code is
// judged first and the profile after it, so the state of the profile is told only to a caller with
// the right code.
void challenge(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<std::string> email = stringMember(body, "email");
    const std::optional<std::string> code = stringMember(body, "code");
    if (!email || !code) return refuse(response, 400, "invalid_request");
    const std::optional<std::string> account = ctx.accountForEmail(*email);
    // The same word answers an unknown account, no pending code, an expired one and a wrong one,
    // so the reply does not tell them apart.
    if (!account) return refuse(response, 400, "invalid_code");
    const std::string handle = resetHandle(*account);
    Statement read = ctx.database.prepare("SELECT code, expires_at, attempts FROM pending_codes WHERE handle = ?");
    read.bind(1, std::string_view(handle));
    if (!read.step()) return refuse(response, 400, "invalid_code");
    const std::string stored = read.text(0);
    const std::int64_t expiresAt = read.integer(1);
    const std::int64_t attempts = read.integer(2);
    // Shared by the expired and the last-miss case. Clang's thread safety analysis looks at a
    // lambda's body on its own and does not see the function's REQUIRES, so the lock is asserted
    // again inside.
    const auto drop = [&] {
        ctx.mutex.assertHeld();
        Statement remove = ctx.database.prepare("DELETE FROM pending_codes WHERE handle = ?");
        remove.bind(1, std::string_view(handle));
        remove.step();
    };
    // Expiry comes before the comparison, so a late code is removed whether it is right or wrong.
    if (expiresAt <= ctx.now()) {
        drop();
        return refuse(response, 400, "invalid_code");
    }
    // The typed code is trimmed before it is compared, so spaces picked up when pasting do not
    // cost an attempt.
    if (!sameSecret(stored, trimmedSpaces(*code))) {
        // The present miss is added before the limit is tested: with codeAttempts at 5 and 4
        // misses stored, 4 + 1 >= 5 deletes the row, and a new code has to be requested.
        if (attempts + 1 >= ctx.settings.codeAttempts) {
            drop();
        } else {
            Statement count = ctx.database.prepare("UPDATE pending_codes SET attempts = attempts + 1 WHERE handle = ?");
            count.bind(1, std::string_view(handle));
            count.step();
        }
        return refuse(response, 400, "invalid_code");
    }
    Statement profile = ctx.database.prepare("SELECT row_json FROM profiles WHERE account_id = ?");
    profile.bind(1, std::string_view(*account));
    // Parsing with exceptions off turns unreadable text into a discarded value instead of a throw,
    // and an account without a profile row gives a JSON null.
    const Json row = profile.step() ? Json::parse(profile.text(0), nullptr, false) : Json();
    const std::optional<std::string> recoveryWrap = stringMember(row, "protected_vault_key_recovery");
    // Both values are needed to finish: the client opens the recovery wrap to reach its key, and
    // confirm checks the signature against the commitment. Refusing here spares the user a
    // challenge that could not succeed.
    if (!recoveryWrap || !stringMember(row, "vault_key_commitment")) {
        return refuse(response, 409, "recovery_unavailable");
    }
    // The code stays good until a reset with it succeeds (or it expires): a challenge that goes
    // unconfirmed, as when the Recovery Key is checked or turns out wrong, does not spend it.
    const ServiceContext::Challenge issued = ctx.issueChallenge("password_reset", *account, "", "password_reset");
    // The ID, account, nonce and expiry are exactly what the client needs, with its new hash, to
    // build the message that passwordResetSigningMessage lays out.
    replyJSON(response, 200,
              {{"challengeId", issued.challengeID},
               {"accountId", issued.accountID},
               {"nonce", issued.nonceHex},
               {"expiresAt", issued.expiresAt},
               {"protectedVaultKeyRecovery", *recoveryWrap}});
}

// Last step: sets the new password hash if the signature proves possession of the account's key.
// The mailed code is not sent again; a stored challenge of kind "password_reset" shows that it was
// accepted.
void confirm(ServiceContext& ctx, const Json& body, httplib::Response& response) REQUIRES(ctx.mutex) {
    const std::optional<std::string> id = stringMember(body, "challengeId");
    // An absent hash or signature is turned into an empty string and not refused at once; the form
    // checks in the signing message and in verifiesPossession then reject it.
    const std::string newAuthHash = stringMember(body, "newAuthHash").value_or("");
    const std::string signature = stringMember(body, "signature").value_or("");
    const std::optional<ServiceContext::Challenge> found = id ? ctx.challenge(*id) : std::nullopt;
    // The kind test keeps a challenge issued for another purpose from resetting a password. The
    // reply is the same for all failures of this step.
    if (!found || found->kind != "password_reset" || found->used || found->expiresAt <= ctx.now()) {
        return refuse(response, 403, "reset_failed");
    }
    // Marked before the signature is checked, so a challenge allows one try. After a wrong
    // signature the client has to ask for a new challenge, which the same code still grants.
    ctx.markChallengeUsed(found->challengeID);
    const std::optional<std::string> commitment = ctx.commitmentOf(found->accountID);
    const std::optional<std::vector<std::uint8_t>> nonce = lowerHexBytes(found->nonceHex);
    // The account, challenge ID, nonce and expiry come from the stored challenge and not from the
    // request. The new hash is part of the signed bytes, so a signature made for one hash does not
    // fit another.
    const std::optional<std::vector<std::uint8_t>> message =
        nonce ? passwordResetSigningMessage(found->accountID, found->challengeID, newAuthHash, *nonce,
                                            found->expiresAt)
              : std::nullopt;
    // The commitment serves as the public key; an account without one cannot be reset this way.
    if (!commitment || !message || !verifiesPossession(*commitment, signature, *message)) {
        return refuse(response, 403, "reset_failed");
    }
    // From here the reset is granted. Only the hash is changed; the confirmed flag stays as it
    // was.
    Statement write = ctx.database.prepare("UPDATE users SET auth_hash = ? WHERE account_id = ?");
    write.bind(1, std::string_view(newAuthHash)).bind(2, std::string_view(found->accountID));
    write.step();
    // Ends the sign-ins made before the reset, so a refresh token handed out under the old
    // password no longer works.
    ctx.endSessionsWhere("account_id = ?", found->accountID);
    // The code is spent here and not in challenge, so a failed signature leaves it in place.
    Statement spent = ctx.database.prepare("DELETE FROM pending_codes WHERE handle = ?");
    spent.bind(1, resetHandle(found->accountID));
    spent.step();
    replyJSON(response, 200, {{"ok", true}});
}

// Wraps a step as a route handler that asks for no bearer token: it parses the body, takes the
// lock and calls the step. The step is copied into the handler, while ctx is held by reference and
// must outlive the server.
template <typename Step>
auto unauthenticated(ServiceContext& ctx, Step step) {
    return [&ctx, step](const httplib::Request& request, httplib::Response& response) {
        const std::optional<Json> body = jsonObjectBody(request);
        if (!body) return refuse(response, 400, "invalid_request");
        // Taken after parsing and held until the step has written its reply, which is what the
        // REQUIRES on the three steps asks for.
        MutexLock lock(ctx.mutex);
        step(ctx, *body, response);
    };
}

} // namespace password_reset_endpoints

// Registers the three steps in the order a client calls them. No state is kept between the
// requests but what the database and the stored challenge hold.
void installPasswordResetEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace password_reset_endpoints;
    server.Post("/password-reset/start", unauthenticated(ctx, [](ServiceContext& c, const Json& b,
                                                                   httplib::Response& r) {
                    // The wrapper holds the lock, but the analysis cannot see that through a plain
                    // lambda; the assertion states it so that the call to start is accepted.
                    c.mutex.assertHeld();
                    start(c, b, r);
                }));
    server.Post("/password-reset/challenge", unauthenticated(ctx, [](ServiceContext& c, const Json& b,
                                                                       httplib::Response& r) {
                    c.mutex.assertHeld();
                    challenge(c, b, r);
                }));
    // The client comes here with the challenge ID from the route above; a request without one is
    // refused by confirm.
    server.Post("/password-reset/confirm", unauthenticated(ctx, [](ServiceContext& c, const Json& b,
                                                                     httplib::Response& r) {
                    c.mutex.assertHeld();
                    confirm(c, b, r);
                }));
}

} // namespace velmora::testing::account_service
