// The switch-on of the account's key backup: a challenge on the row API and the signed switch on
// the functions API (switching off is a plain profile patch).
#include "tests/support/account_service/ServiceContext.hpp"

namespace velmora::testing::account_service {

namespace backup_switch_endpoints {

// Answers 200 even when no challenge can be issued: the status word tells the cases apart, so a
// caller has to read it before it looks for challenge_id. The profile is looked up first so that a
// missing profile and a profile without a commitment get different words.
void issueChallenge(ServiceContext& ctx, const BearerIdentity& identity, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    Statement profile = ctx.database.prepare("SELECT 1 FROM profiles WHERE account_id = ?");
    profile.bind(1, std::string_view(identity.accountID));
    if (!profile.step()) return replyJSON(response, 200, {{"status", "no_profile"}});
    const std::optional<std::string> commitment = ctx.commitmentOf(identity.accountID);
    if (!commitment) return replyJSON(response, 200, {{"status", "no_commitment"}});
    // The challenge carries the account and the sign-in's originJTI. switchOn compares both, so a
    // challenge fetched in one sign-in is refused in another sign-in of the same account.
    const ServiceContext::Challenge issued =
        ctx.issueChallenge("backup_on", identity.accountID, identity.originJTI, "backup_on");
    replyJSON(response, 200,
              {{"status", "issued"},
               {"challenge_id", issued.challengeID},
               {"nonce", issued.nonceHex},
               {"expires_at", issued.expiresAt},
               {"public_key", *commitment}});
}

void switchOn(ServiceContext& ctx, const BearerIdentity& identity, const Json& body, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const auto result = [&](int status, std::string_view word) { replyJSON(response, status, {{"result", word}}); };
    const std::optional<std::string> id = stringMember(body, "challenge_id");
    const std::optional<ServiceContext::Challenge> challenge = id ? ctx.challenge(*id) : std::nullopt;
    // An absent id, an unknown id, a spent challenge and a foreign one all get the same word. The
    // expiry is exclusive: with expiresAt 1000 the challenge still works at 999 and is refused at
    // 1000.
    if (!challenge || challenge->kind != "backup_on" || challenge->used || challenge->expiresAt <= ctx.now() ||
        challenge->accountID != identity.accountID || challenge->sessionID != identity.originJTI) {
        return result(409, "challenge_invalid");
    }
    // Spent before the profile and the signature are looked at, so a failed proof also costs the
    // challenge and a retry has to fetch a new one.
    ctx.markChallengeUsed(challenge->challengeID);
    Statement read = ctx.database.prepare("SELECT row_json FROM profiles WHERE account_id = ?");
    read.bind(1, std::string_view(identity.accountID));
    if (!read.step()) return result(409, "no_profile");
    // The last argument turns parse exceptions off: unreadable text gives a discarded value
    // instead of a throw. The whole row is read here, not just the commitment, because it is
    // changed and written back below.
    Json row = Json::parse(read.text(0), nullptr, false);
    const std::optional<std::string> commitment = stringMember(row, "vault_key_commitment");
    if (!commitment) return result(409, "commitment_missing");
    const std::optional<std::vector<std::uint8_t>> nonce = lowerHexBytes(challenge->nonceHex);
    // Built from the stored challenge and not from the body, so the signature has to cover the
    // account, session, id, nonce and expiry that were issued.
    const std::optional<std::vector<std::uint8_t>> message =
        nonce ? iCloudBackupOnSigningMessage(challenge->accountID, challenge->sessionID, challenge->challengeID,
                                             *nonce, challenge->expiresAt)
              : std::nullopt;
    if (!message || !verifiesPossession(*commitment, stringMember(body, "signature").value_or(""), *message)) {
        return result(403, "proof_refused");
    }
    // Only a flag that is exactly true counts as off; a missing or false one answers already_on
    // without a write. The proof comes first, so that answer also takes a valid signature.
    if (row["icloud_key_backup_off"] != true) return result(200, "already_on");
    row["icloud_key_backup_off"] = false;
    Statement write = ctx.database.prepare("UPDATE profiles SET row_json = ? WHERE account_id = ?");
    write.bind(1, row.dump()).bind(2, std::string_view(identity.accountID));
    write.step();
    result(200, "turned_on");
}

} // namespace backup_switch_endpoints

void installBackupSwitchEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    using namespace backup_switch_endpoints;
    server.Post("/rest/v1/rpc/icloud_backup_on_challenge",
                withIdentity(ctx, APIFamily::rows, [&ctx](const BearerIdentity& identity, const httplib::Request&,
                                                          httplib::Response& response) {
                    // States to the thread-safety analysis that the lock is held, which it can't
                    // work out inside a lambda; the REQUIRES functions called from here need it.
                    ctx.mutex.assertHeld();
                    issueChallenge(ctx, identity, response);
                }));
    server.Post("/functions/v1/icloud-backup-on",
                withIdentity(ctx, APIFamily::functions, [&ctx](const BearerIdentity& identity,
                                                               const httplib::Request& request,
                                                               httplib::Response& response) {
                    ctx.mutex.assertHeld();
                    const std::optional<Json> body = jsonObjectBody(request);
                    if (!body) return replyJSON(response, 400, {{"result", "invalid_request"}});
                    switchOn(ctx, identity, *body, response);
                }));
}

} // namespace velmora::testing::account_service
