// The functions API's session calls: registration and end of a session, the re-authentication
// challenge and its proofs (password, e-mailed code), and the password change.
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace session_endpoints {

// Returns void, so handlers can write the refusal and leave in one `return refuse(...)` statement.
void refuse(httplib::Response& response, int status, std::string_view word) {
    replyJSON(response, status, {{"error", word}});
}

// A "sessions" window lets a sign-in end the others, and a "keys" window lets it change the
// password without the current one. A "delete" challenge can be issued here too, but
// reauthenticate() opens no window for it.
bool isPurpose(std::string_view purpose) {
    return purpose == "sessions" || purpose == "delete" || purpose == "keys";
}

// The challenge named in the body, when it was issued for this sign-in, is unused and unexpired.
std::optional<ServiceContext::Challenge> liveChallenge(ServiceContext& ctx, const BearerIdentity& identity,
                                                       const Json& body) REQUIRES(ctx.mutex) {
    const std::optional<std::string> id = stringMember(body, "challenge_id");
    if (!id) return std::nullopt;
    std::optional<ServiceContext::Challenge> found = ctx.challenge(*id);
    // The expiry second itself is too late: a challenge with expiresAt 1000 is live at 999 and
    // dead at 1000. Matching both account and sign-in keeps one session from redeeming a challenge
    // issued to another session of the same account. Every mismatch gives the same empty result,
    // and nothing is marked used here; spending the challenge is up to the caller.
    if (!found || found->kind != "reauth" || found->used || found->expiresAt <= ctx.now() ||
        found->accountID != identity.accountID || found->sessionID != identity.originJTI) {
        return std::nullopt;
    }
    return found;
}

// The message is rebuilt from the stored challenge and only the signature comes from the body, so
// a client that signed another purpose, nonce or expiry fails. An account without a commitment, a
// missing signature or an undecodable nonce counts as a failed check.
bool signatureHolds(ServiceContext& ctx, const ServiceContext::Challenge& challenge, const Json& body)
    REQUIRES(ctx.mutex) {
    const std::optional<std::string> commitment = ctx.commitmentOf(challenge.accountID);
    const std::optional<std::string> signature = stringMember(body, "signature");
    const std::optional<std::vector<std::uint8_t>> nonce = lowerHexBytes(challenge.nonceHex);
    if (!commitment || !signature || !nonce) return false;
    const std::optional<std::vector<std::uint8_t>> message = sessionReauthSigningMessage(
        challenge.accountID, challenge.sessionID, challenge.purpose, challenge.challengeID, *nonce,
        challenge.expiresAt);
    return message && verifiesPossession(*commitment, *signature, *message);
}

// Setting the flag again changes nothing, so a repeated registration gets the same 204.
void registerSession(ServiceContext& ctx, const BearerIdentity& identity, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    Statement update = ctx.database.prepare("UPDATE sessions SET registered = 1 WHERE origin_jti = ?");
    update.bind(1, std::string_view(identity.originJTI));
    update.step();
    response.status = 204;
}

void endSessions(ServiceContext& ctx, const BearerIdentity& identity, const httplib::Request& request,
                 httplib::Response& response) REQUIRES(ctx.mutex) {
    // Without a scope the caller ends its own sign-in, which needs no re-authentication window.
    if (!request.has_param("scope")) {
        ctx.endSessionsWhere("origin_jti = ?", identity.originJTI);
        response.status = 204;
        return;
    }
    if (request.get_param_value("scope") != "others") return refuse(response, 400, "invalid_scope");
    // Ending the other sign-ins needs a "sessions" window opened by this same sign-in through
    // reauthenticate().
    if (!ctx.holdsWindow(identity.accountID, identity.originJTI, "sessions")) {
        return refuse(response, 403, "reauth_required");
    }
    // The `<>` condition spares the caller's own session, so its tokens go on working after the
    // call.
    Statement update = ctx.database.prepare(
        "UPDATE sessions SET ended = 1 WHERE account_id = ? AND origin_jti <> ?");
    update.bind(1, std::string_view(identity.accountID)).bind(2, std::string_view(identity.originJTI));
    update.step();
    response.status = 204;
}

void issueReauthChallenge(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                          httplib::Response& response) REQUIRES(ctx.mutex) {
    // A missing or non-string purpose becomes empty text, which isPurpose() refuses like any
    // unknown word.
    const std::string purpose = stringMember(body, "purpose").value_or("");
    if (!isPurpose(purpose)) return refuse(response, 400, "invalid_purpose");
    // Each proof needs a possession signature checked against the commitment, so a challenge for
    // an account without one could not be met.
    if (!ctx.commitmentOf(identity.accountID)) return refuse(response, 409, "commitment_missing");
    const ServiceContext::Challenge issued = ctx.issueChallenge("reauth", identity.accountID, identity.originJTI,
                                                                purpose);
    // These are the values that signatureHolds() later puts into the signed message, so the client
    // needs them exactly as issued.
    replyJSON(response, 200,
              {{"challenge_id", issued.challengeID},
               {"account_id", issued.accountID},
               {"session_id", issued.sessionID},
               {"purpose", issued.purpose},
               {"nonce", issued.nonceHex},
               {"expires_at", issued.expiresAt}});
}

// "session/reauth": a password proof, a code start or a code verify, told apart by the body.
void reauthenticate(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                    httplib::Response& response) REQUIRES(ctx.mutex) {
    // A "code" member decides first, so a body holding both "code" and "auth_hash" is handled as a
    // code verify.
    if (body.contains("code")) {
        const std::optional<ServiceContext::Challenge> redeemed = acceptCodeVerify(ctx, identity, body, response);
        if (!redeemed) return;
        // acceptCodeVerify() has already spent the challenge at this point, so a "delete"
        // challenge refused here cannot be used again.
        if (redeemed->purpose == "delete") return refuse(response, 400, "invalid_purpose");
        // The window counts from the proof, not from the challenge's issue: with
        // reauthWindowSeconds at 300, a proof at 1000 opens it until 1300. The client is told the
        // same end time.
        const std::int64_t endsAt = ctx.now() + ctx.settings.reauthWindowSeconds;
        ctx.openWindow(identity.accountID, identity.originJTI, redeemed->purpose, endsAt);
        return replyJSON(response, 200, {{"expires_at", endsAt}});
    }
    // With neither member present the body is a code start. Its success is 202, because a code has
    // been mailed but no window is open yet.
    if (!body.contains("auth_hash")) {
        if (!acceptCodeStart(ctx, identity, body, "reauth", response)) return;
        return replyJSON(response, 202, Json::object());
    }
    const std::optional<ServiceContext::Challenge> challenge = liveChallenge(ctx, identity, body);
    if (!challenge) return refuse(response, 403, "reauth_failed");
    // One proof per challenge, whatever its outcome.
    ctx.markChallengeUsed(challenge->challengeID);
    // From here on every refusal leaves the challenge spent, so the client must ask for a new one
    // before it tries again.
    if (challenge->purpose == "delete") return refuse(response, 400, "invalid_purpose");
    if (!ctx.hasPassword(identity.accountID)) return refuse(response, 400, "reauth_unavailable");
    if (!ctx.commitmentOf(identity.accountID)) return refuse(response, 409, "commitment_missing");
    Statement read = ctx.database.prepare("SELECT auth_hash FROM users WHERE account_id = ?");
    read.bind(1, std::string_view(identity.accountID));
    // No user row and a NULL hash both end as none, which the comparison below refuses.
    const std::optional<std::string> stored = read.step() ? read.optionalText(0) : std::nullopt;
    const std::string given = stringMember(body, "auth_hash").value_or("");
    // A wrong password and a bad signature get the same answer, so the reply does not tell which
    // part failed.
    if (!stored || !sameSecret(*stored, given) || !signatureHolds(ctx, *challenge, body)) {
        return refuse(response, 403, "reauth_failed");
    }
    const std::int64_t endsAt = ctx.now() + ctx.settings.reauthWindowSeconds;
    ctx.openWindow(identity.accountID, identity.originJTI, challenge->purpose, endsAt);
    replyJSON(response, 200, {{"expires_at", endsAt}});
}

bool hasProfileRow(ServiceContext& ctx, const std::string& accountID) REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT 1 FROM profiles WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    return read.step();
}

// "session/password": the new auth hash becomes the sign-in password. The current one, when sent,
// must match. Without it: setting the password it already has answers "unchanged"; the first
// password of an account that has neither a password nor a vault yet (just signed up by e-mailed
// code, before account creation stores its vault) is taken as it is; any other change needs an
// open "keys" window.
void changePassword(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                    httplib::Response& response) REQUIRES(ctx.mutex) {
    // The new value must be an auth hash of 64 lower-case hexadecimal digits; this is checked
    // before anything is read from the database.
    const std::optional<std::string> password = stringMember(body, "password");
    if (!password || !isLowerHex64(*password)) return refuse(response, 400, "invalid_password");
    Statement read = ctx.database.prepare("SELECT auth_hash FROM users WHERE account_id = ?");
    read.bind(1, std::string_view(identity.accountID));
    const std::optional<std::string> stored = read.step() ? read.optionalText(0) : std::nullopt;
    // The presence of the member picks the branch. A wrong current password is refused even when a
    // "keys" window is open, and so is any value sent for an account that has no password.
    if (body.contains("current_password")) {
        const std::optional<std::string> current = stringMember(body, "current_password");
        if (!current || !stored || !sameSecret(*stored, *current)) {
            return refuse(response, 400, "invalid_credentials");
        }
    } else if (stored && sameSecret(*stored, *password)) {
        return replyJSON(response, 200, {{"unchanged", true}});
    } else if ((stored || hasProfileRow(ctx, identity.accountID)) &&
               !ctx.holdsWindow(identity.accountID, identity.originJTI, "keys")) {
        return refuse(response, 403, "reauth_required");
    }
    // Only a request that proved its current password can match here; the same case without one
    // was answered above.
    if (stored && sameSecret(*stored, *password)) return replyJSON(response, 200, {{"unchanged", true}});
    // Only the hash changes: this call ends no session and closes no window.
    Statement write = ctx.database.prepare("UPDATE users SET auth_hash = ? WHERE account_id = ?");
    write.bind(1, std::string_view(*password)).bind(2, std::string_view(identity.accountID));
    write.step();
    replyJSON(response, 200, {{"unchanged", false}});
}

// Holds the service's lock for the whole request, from the token check to the end of the handler,
// so the handler sees one consistent state and must not lock the mutex again. A rejected token has
// its 401 reply written by authenticate(). The returned lambda keeps a reference to `ctx`, which
// must outlive the server's routes.
template <typename Handler>
auto authenticated(ServiceContext& ctx, Handler handler) {
    return [&ctx, handler](const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(ctx.mutex);
        const std::optional<BearerIdentity> identity = ctx.authenticate(request, response, APIFamily::functions);
        if (!identity) return;
        handler(*identity, request, response);
    };
}

template <typename Handler>
auto withJSONBody(ServiceContext& ctx, Handler handler) {
    return authenticated(ctx, [&ctx, handler](const BearerIdentity& identity, const httplib::Request& request,
                                              httplib::Response& response) {
        // The lock was taken one lambda further out, in authenticated(); the assertion states that
        // at the place where it is relied on.
        ctx.mutex.assertHeld();
        // The body is parsed after the token check, so a bad token with a malformed body gets the
        // 401 and not this 400.
        const std::optional<Json> body = jsonObjectBody(request);
        if (!body) return refuse(response, 400, "invalid_request");
        handler(identity, *body, response);
    });
}

} // namespace session_endpoints

// The checks run from the challenge to the signature, and their order decides which refusal a
// client sees. Refusals for purpose, password or commitment leave the challenge unspent; a
// repeated start or a bad signature spends it.
bool acceptCodeStart(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                     std::string_view mailPurpose, httplib::Response& response) {
    using namespace session_endpoints;
    const std::optional<ServiceContext::Challenge> challenge = liveChallenge(ctx, identity, body);
    if (!challenge) {
        refuse(response, 403, "reauth_failed");
        return false;
    }
    // Both sides must agree on whether this is a deletion. Mail purpose "reauth" with a "keys"
    // challenge passes (false and false), while "delete" with "keys" or "reauth" with "delete" is
    // refused.
    if ((mailPurpose == "delete") != (challenge->purpose == "delete")) {
        refuse(response, 400, "invalid_purpose");
        return false;
    }
    // The mailed code is the way for accounts without a password; one that has a password must
    // prove it instead.
    if (ctx.hasPassword(identity.accountID)) {
        refuse(response, 400, "password_required");
        return false;
    }
    if (!ctx.commitmentOf(identity.accountID)) {
        refuse(response, 409, "commitment_missing");
        return false;
    }
    if (challenge->code || !signatureHolds(ctx, *challenge, body)) {
        // A challenge mails one code; a second start or a bad signature spends it.
        ctx.markChallengeUsed(challenge->challengeID);
        refuse(response, 403, "reauth_failed");
        return false;
    }
    const std::string code = randomCode();
    // The code gets its own expiry, but the challenge's still applies: if the challenge ends at
    // 1600 and the code at 1900, liveChallenge() refuses the verify from 1600 on.
    Statement write = ctx.database.prepare(
        "UPDATE challenges SET code = ?, code_expires_at = ?, attempts = 0 WHERE challenge_id = ?");
    write.bind(1, std::string_view(code)).bind(2, ctx.now() + ctx.settings.codeSeconds)
        .bind(3, std::string_view(challenge->challengeID));
    write.step();
    ctx.mail(ctx.emailOfAccount(identity.accountID).value_or(""), std::string(mailPurpose), code);
    return true;
}

// No signature is asked for here, because a code exists only after acceptCodeStart() has checked
// one. The challenge's purpose is not checked either, so the caller has to look at it in the
// result.
std::optional<ServiceContext::Challenge> acceptCodeVerify(ServiceContext& ctx, const BearerIdentity& identity,
                                                          const Json& body, httplib::Response& response) {
    using namespace session_endpoints;
    const std::optional<ServiceContext::Challenge> challenge = liveChallenge(ctx, identity, body);
    const std::string code = stringMember(body, "code").value_or("");
    // A verify before any code was mailed, or after the code expired, spends a live challenge.
    // When no live challenge was found there is nothing to mark.
    if (!challenge || !challenge->code || challenge->codeExpiresAt <= ctx.now()) {
        if (challenge) ctx.markChallengeUsed(challenge->challengeID);
        refuse(response, 403, "invalid_code");
        return std::nullopt;
    }
    if (!sameSecret(*challenge->code, code)) {
        // `attempts` is the count before this try. With codeAttempts at 3, the first two wrong
        // codes store 1 and 2, and the third (2 + 1 >= 3) spends the challenge, so even the right
        // code is refused afterwards.
        if (challenge->attempts + 1 >= ctx.settings.codeAttempts) {
            ctx.markChallengeUsed(challenge->challengeID);
        } else {
            Statement count = ctx.database.prepare(
                "UPDATE challenges SET attempts = attempts + 1 WHERE challenge_id = ?");
            count.bind(1, std::string_view(challenge->challengeID));
            count.step();
        }
        refuse(response, 403, "invalid_code");
        return std::nullopt;
    }
    // Spending the challenge before returning makes a code work once. The returned copy was read
    // earlier, so its `used` field still says false.
    ctx.markChallengeUsed(challenge->challengeID);
    return challenge;
}

// Each route goes through authenticated(), directly or by way of withJSONBody(), so a handler runs
// with a checked identity and the lock held. The two "/session" routes take no JSON body; the end
// of a session reads its scope from the request's parameters.
void installSessionEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace session_endpoints;
    server.Post("/session", authenticated(ctx, [&ctx](const BearerIdentity& identity, const httplib::Request&,
                                                       httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    registerSession(ctx, identity, response);
                }));
    server.Delete("/session", authenticated(ctx, [&ctx](const BearerIdentity& identity,
                                                         const httplib::Request& request,
                                                         httplib::Response& response) {
                      ctx.mutex.assertHeld();
                      endSessions(ctx, identity, request, response);
                  }));
    server.Post("/session/reauth/challenge",
                withJSONBody(ctx, [&ctx](const BearerIdentity& identity, const Json& body,
                                         httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    issueReauthChallenge(ctx, identity, body, response);
                }));
    server.Post("/session/reauth", withJSONBody(ctx, [&ctx](const BearerIdentity& identity, const Json& body,
                                                             httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    reauthenticate(ctx, identity, body, response);
                }));
    server.Put("/session/password", withJSONBody(ctx, [&ctx](const BearerIdentity& identity, const Json& body,
                                                              httplib::Response& response) {
                   ctx.mutex.assertHeld();
                   changePassword(ctx, identity, body, response);
               }));
}

} // namespace velmora::testing::account_service
