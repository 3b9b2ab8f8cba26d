// Account deletion on the functions API (scheduled, not immediate), and the one-click cancel of a
// scheduled deletion: its challenge on the row API and the signed cancel on the functions API.
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace deletion_endpoints {

// Refusals of account-delete go under "error", while cancelDeletion puts its words under "result",
// for refusals and success alike. Keep the two shapes apart, as a client of each route reads a
// different member.
void refuse(httplib::Response& response, int status, std::string_view word) {
    replyJSON(response, status, {{"error", word}});
}

void schedule(ServiceContext& ctx, const std::string& accountID, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    // With the clock at 1000 and a grace of 600 seconds the stored date is 1600. A repeated
    // request computes its date afresh from the current clock, so asking again later gives a later
    // date.
    const std::int64_t at = ctx.now() + ctx.settings.deletionGraceSeconds;
    Statement write = ctx.database.prepare(
        "INSERT OR REPLACE INTO scheduled_deletions (account_id, delete_at) VALUES (?, ?)");
    write.bind(1, std::string_view(accountID)).bind(2, at);
    write.step();
    // Called once the row is written, as cancelDeletion calls it once the row is gone, so the note
    // can reflect the new state. It gets the response, so it has to run before the handler
    // returns.
    ctx.notePendingDeletion(accountID, response);
    replyJSON(response, 200, {{"scheduled_for", iso8601(at)}});
}

// {} deletes with the sign-in's open "sessions" window; {"challenge_id","signature"} asks for a
// deletion code (passwordless accounts); {"challenge_id","code"} deletes with that code.
void deleteAccount(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                   httplib::Response& response) REQUIRES(ctx.mutex) {
    // Tested before challenge_id because the redeeming body holds both members; the other way
    // round it would be taken for a request for a new code.
    if (body.contains("code")) {
        const std::optional<ServiceContext::Challenge> redeemed = acceptCodeVerify(ctx, identity, body, response);
        // Nothing is answered here, so acceptCodeVerify has to have written the refusal into
        // response itself. The same holds for acceptCodeStart below.
        if (!redeemed) return;
        // A code can be right and still have been asked for something else; only one requested for
        // a deletion may schedule one.
        if (redeemed->purpose != "delete") return refuse(response, 400, "invalid_purpose");
        return schedule(ctx, identity.accountID, response);
    }
    if (body.contains("challenge_id")) {
        if (!acceptCodeStart(ctx, identity, body, "delete", response)) return;
        // Nothing is scheduled yet. The 202 only says that the code step has begun, and the client
        // comes back with {"challenge_id","code"}.
        return replyJSON(response, 202, Json::object());
    }
    // Only an exactly empty object goes on to the direct deletion. A body with an unexpected or
    // misspelt member, such as {"challengeid":"x"}, is refused and doesn't delete by accident.
    if (!body.empty()) return refuse(response, 400, "invalid_request");
    // The window is looked up for this account and this sign-in together, so one opened under
    // another originJTI is not asked about.
    if (!ctx.holdsWindow(identity.accountID, identity.originJTI, "sessions")) {
        return refuse(response, 403, "reauth_required");
    }
    schedule(ctx, identity.accountID, response);
}

// Checks in the order schedule, profile, commitment, and answers 200 with a different status word
// for each one that is missing. No challenge is created unless all three are there.
void issueCancelChallenge(ServiceContext& ctx, const BearerIdentity& identity, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    Statement read = ctx.database.prepare("SELECT delete_at FROM scheduled_deletions WHERE account_id = ?");
    read.bind(1, std::string_view(identity.accountID));
    if (!read.step()) return replyJSON(response, 200, {{"status", "not_scheduled"}});
    // Kept for the answer: the client gets the pending date together with the challenge and needs
    // no second request to show it.
    const std::int64_t deleteAt = read.integer(0);
    Statement profile = ctx.database.prepare("SELECT 1 FROM profiles WHERE account_id = ?");
    profile.bind(1, std::string_view(identity.accountID));
    if (!profile.step()) return replyJSON(response, 200, {{"status", "no_profile"}});
    const std::optional<std::string> commitment = ctx.commitmentOf(identity.accountID);
    if (!commitment) return replyJSON(response, 200, {{"status", "no_commitment"}});
    // The kind keeps these challenges apart from those of other signed actions: cancelDeletion
    // refuses one issued as "backup_on", even for the same account and sign-in.
    const ServiceContext::Challenge issued = ctx.issueChallenge("deletion_cancel", identity.accountID,
                                                                identity.originJTI, "deletion_cancel");
    replyJSON(response, 200,
              {{"status", "issued"},
               {"challenge_id", issued.challengeID},
               {"nonce", issued.nonceHex},
               {"expires_at", issued.expiresAt},
               {"public_key", *commitment},
               {"pending_deletion_at", iso8601(deleteAt)}});
}

void cancelDeletion(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                    httplib::Response& response) REQUIRES(ctx.mutex) {
    const auto result = [&](int status, std::string_view word) { replyJSON(response, status, {{"result", word}}); };
    const std::optional<std::string> id = stringMember(body, "challenge_id");
    const std::optional<ServiceContext::Challenge> challenge = id ? ctx.challenge(*id) : std::nullopt;
    // The challenge must be of this kind, unspent, unexpired and issued to this account and
    // sign-in. At the very second of expiresAt it already counts as expired.
    if (!challenge || challenge->kind != "deletion_cancel" || challenge->used || challenge->expiresAt <= ctx.now() ||
        challenge->accountID != identity.accountID || challenge->sessionID != identity.originJTI) {
        return result(409, "challenge_invalid");
    }
    // From here on the challenge is gone, whether or not the cancel succeeds, so one challenge
    // allows one attempt at a signature.
    ctx.markChallengeUsed(challenge->challengeID);
    // Looked up again although the challenge was issued against a schedule: the deletion may have
    // been cancelled in the meantime, for instance from another sign-in.
    Statement scheduled = ctx.database.prepare("SELECT 1 FROM scheduled_deletions WHERE account_id = ?");
    scheduled.bind(1, std::string_view(identity.accountID));
    if (!scheduled.step()) return result(409, "not_scheduled");
    const std::optional<std::string> commitment = ctx.commitmentOf(identity.accountID);
    if (!commitment) return result(409, "commitment_missing");
    const std::optional<std::vector<std::uint8_t>> nonce = lowerHexBytes(challenge->nonceHex);
    // The stored challenge supplies the signed values, so the client has to sign exactly what
    // issueCancelChallenge returned, expires_at included. A nonce that can't be decoded leaves no
    // message and ends in proof_refused.
    const std::optional<std::vector<std::uint8_t>> message =
        nonce ? deletionCancelSigningMessage(challenge->accountID, challenge->sessionID, challenge->challengeID,
                                             *nonce, challenge->expiresAt)
              : std::nullopt;
    if (!message || !verifiesPossession(*commitment, stringMember(body, "signature").value_or(""), *message)) {
        return result(403, "proof_refused");
    }
    // The row goes only after the proof has held; each refusal above leaves the deletion
    // scheduled.
    Statement remove = ctx.database.prepare("DELETE FROM scheduled_deletions WHERE account_id = ?");
    remove.bind(1, std::string_view(identity.accountID));
    remove.step();
    ctx.notePendingDeletion(identity.accountID, response);
    result(200, "cancelled");
}

} // namespace deletion_endpoints

void installDeletionEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace deletion_endpoints;
    server.Post("/functions/v1/account-delete",
                withIdentity(ctx, APIFamily::functions,
                             [&ctx](const BearerIdentity& identity, const httplib::Request& request,
                                    httplib::Response& response) {
                                 // The handlers rely on withIdentity to enter them with ctx.mutex
                                 // held. It stays held from the first read to the last write, so
                                 // no other holder can change the schedule in between.
                                 ctx.mutex.assertHeld();
                                 const std::optional<Json> body = jsonObjectBody(request);
                                 if (!body) return refuse(response, 400, "invalid_request");
                                 deleteAccount(ctx, identity, *body, response);
                             }));
    server.Post("/rest/v1/rpc/deletion_cancel_challenge",
                withIdentity(ctx, APIFamily::rows,
                             [&ctx](const BearerIdentity& identity, const httplib::Request&,
                                    httplib::Response& response) {
                                 ctx.mutex.assertHeld();
                                 issueCancelChallenge(ctx, identity, response);
                             }));
    server.Post("/functions/v1/scheduled-deletion-cancel",
                withIdentity(ctx, APIFamily::functions,
                             [&ctx](const BearerIdentity& identity, const httplib::Request& request,
                                    httplib::Response& response) {
                                 ctx.mutex.assertHeld();
                                 const std::optional<Json> body = jsonObjectBody(request);
                                 if (!body) return replyJSON(response, 400, {{"result", "invalid_request"}});
                                 cancelDeletion(ctx, identity, *body, response);
                             }));
}

} // namespace velmora::testing::account_service
