/*
 * Exercises the row routes for profiles and devices, along with the calls that record terms, sign
 * devices out and switch the backup on. SetUp creates a user and signs in but inserts no profile,
 * so each test posts the row it needs, and some first check the answers given without one.
 * Requests go through rows(), which sends the fixture's access token. Changes to keys and devices
 * first need openWindow, which proves the password and the vault key for one purpose. Results are
 * checked in the reply and, where it matters, again in the service's stored profile.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/foundation/Hex.hpp"

namespace velmora::testing::account_service_tests {
namespace {

class RowAPITests : public AccountServiceHarness {
protected:
    // The base SetUp runs first because the lines after it already use the service. The password
    // hash is the one openWindow later sends, so the two have to stay the same.
    void SetUp() override {
        AccountServiceHarness::SetUp();
        service->createUser("kim@velmora.test", authHashOf('a'), true);
        tokens = service->signInDirectly("kim@velmora.test");
        accountID = service->accountID("kim@velmora.test").value();
    }

    // Sends as the fixture's own sign-in. A test that acts as a second sign-in calls bearer with
    // that token instead.
    Reply rows(const std::string& method, const std::string& path, const Json& body = Json(),
               httplib::Headers headers = {}) {
        return bearer(method, path, tokens.accessToken, body, std::move(headers));
    }

    // Selects the caller's own row. The extra text is appended as it is, so it must begin with
    // '&'.
    std::string profilePath(const std::string& extra = "") const {
        return "/rest/v1/profiles?id=eq." + accountID + extra;
    }

    // Opens a window of the purpose with the password proof.
    void openWindow(const std::string& purpose) {
        // Asks for a challenge, signs its message and posts the signature with the password hash.
        // The callers insert a profile with the vault's commitment beforehand, because that is the
        // key this signature is made with.
        const Json issued = rows("POST", "/session/reauth/challenge", {{"purpose", purpose}}).json();
        Bytes nonce;
        const std::string hex = issued["nonce"];
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            nonce.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        // The purpose is part of the signed bytes, so a proof made for "keys" does not fit a
        // challenge for "sessions".
        const Bytes message = AccountCrypto::sessionReauthMessage(accountID, tokens.originJTI, purpose,
                                                                  issued["challenge_id"].get<std::string>(), nonce,
                                                                  issued["expires_at"].get<std::int64_t>())
                                  .value();
        const Reply proved = rows("POST", "/session/reauth",
                                  {{"challenge_id", issued["challenge_id"]},
                                   {"auth_hash", authHashOf('a')},
                                   {"signature", vault.sign(accountID, message)}});
        // On failure this returns to the calling test, which goes on without a window; its next
        // "reauth_required" then has its cause here.
        ASSERT_EQ(proved.status, 200) << proved.body;
    }

    // Decodes the challenge's nonce two digits at a time, 64 digits to 32 bytes, because the
    // message is signed over the raw bytes and not their text.
    static Bytes nonceOf(const Json& issued) {
        Bytes nonce;
        const std::string hex = issued["nonce"];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            nonce.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        return nonce;
    }

    // Gives the row API's error text. The object check comes first because looking up a key in an
    // array would throw; an array or a message that is not text yields an empty string, which the
    // callers' checks then report.
    static std::string message(const Reply& reply) {
        const Json parsed = reply.json();
        return parsed.is_object() && parsed["message"].is_string() ? parsed["message"].get<std::string>() : "";
    }

    // The sign-in made in SetUp. Its originJTI serves as the session id in signed messages and as
    // the handle for ending the session.
    TestAccountService::IssuedTokens tokens;
    std::string accountID;
    // The key committed in the profile; tests build another VaultKeyFixture when they need a
    // foreign one.
    VaultKeyFixture vault;
};

TEST_F(RowAPITests, ProfileInsertIsOncePerAccountAndOnlyForTheCallersOwnRow) {
    // Before the insert, reading one's own profile is an empty list and not an error.
    EXPECT_EQ(rows("GET", profilePath("&select=*")).json(), Json::array());
    const Json row = profileInsertRow(accountID, vault.commitment(accountID), true);

    // Every case copies the valid row and changes one column, so the status belongs to that
    // change. Values the caller may not write answer 403, and rows that are malformed or
    // contradict themselves answer 400.
    struct Case {
        const char* name;
        Json body;
        int status;
    } refusals[] = {
        {"another account's id", [&] { Json r = row; r["id"] = "00000000-0000-4000-8000-000000000000"; return r; }(),
         403},
        {"a column the service keeps", [&] { Json r = row; r["never_had_password"] = true; return r; }(), 403},
        {"an unknown column", [&] { Json r = row; r["favourite_colour"] = "teal"; return r; }(), 400},
        {"kdf disagreeing with the password wrap", [&] { Json r = row; r["kdf"] = "none"; return r; }(), 400},
        {"a commitment that is not 64 lower-case digits",
         [&] { Json r = row; r["vault_key_commitment"] = std::string(64, 'A'); return r; }(), 400},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const Reply reply = rows("POST", "/rest/v1/profiles", c.body, {{"Prefer", "return=minimal"}});
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_FALSE(message(reply).empty());
    }
    // None of the refused inserts may leave a row behind, or the valid insert below would meet a
    // conflict.
    EXPECT_FALSE(service->profileJSON(accountID).has_value());

    const Reply inserted = rows("POST", "/rest/v1/profiles", row, {{"Prefer", "return=minimal"}});
    EXPECT_EQ(inserted.status, 201);
    EXPECT_TRUE(inserted.body.empty());
    // Sends the identical row again: a repeat is a conflict even when nothing in it differs.
    const Reply again = rows("POST", "/rest/v1/profiles", row, {{"Prefer", "return=minimal"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_FALSE(message(again).empty());

    const Json fetched = rows("GET", profilePath("&select=*")).json();
    ASSERT_EQ(fetched.size(), 1u);
    // These columns are filled by the service. The origin records that the commitment came with
    // the insert, which TheCommitmentIsSetOnce contrasts with "patch".
    EXPECT_EQ(fetched[0]["vault_key_commitment_origin"], "insert");
    EXPECT_EQ(fetched[0]["never_had_password"], false);
    EXPECT_EQ(fetched[0]["icloud_key_backup_off"], false);
    EXPECT_TRUE(fetched[0]["protected_vault_key_prf"].is_null());
    EXPECT_EQ(fetched[0]["protected_vault_key"], row["protected_vault_key"]);
    // Another account's row is not visible, whatever the filter says.
    EXPECT_EQ(rows("GET", "/rest/v1/profiles?id=eq.00000000-0000-4000-8000-000000000000&select=*").json(),
              Json::array());
    // Filtering by an unsupported column is an error, unlike a filter for a foreign row, which
    // just finds nothing.
    EXPECT_EQ(rows("GET", "/rest/v1/profiles?name=eq.kim").status, 400);
}

TEST_F(RowAPITests, KeyChangingPatchesNeedAKeysWindowAndAnswerTheChangedRow) {
    const Json row = profileInsertRow(accountID, vault.commitment(accountID), true);
    ASSERT_EQ(rows("POST", "/rest/v1/profiles", row, {{"Prefer", "return=minimal"}}).status, 201);
    // Reuses the password wrap as the recovery wrap: the test needs a value of valid form, not one
    // that opens anything.
    const Json patch = {{"protected_vault_key_recovery", row["protected_vault_key"]}};
    const Reply refused = rows("PATCH", profilePath(), patch, {{"Prefer", "return=representation"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.word(), "reauth_required");

    // The backup switch-off is no key change; switching on takes a proof, not a patch.
    const Reply off = rows("PATCH", profilePath(), {{"icloud_key_backup_off", true}},
                           {{"Prefer", "return=representation"}});
    ASSERT_EQ(off.status, 200) << off.body;
    EXPECT_EQ(off.json()[0]["icloud_key_backup_off"], true);
    // The flag is true by now, so this patch really would switch the backup on, and it is refused
    // although switching off was allowed.
    EXPECT_EQ(rows("PATCH", profilePath(), {{"icloud_key_backup_off", false}}).status, 403);

    // One window serves all the remaining patches of this test; it is not used up by the first
    // change.
    openWindow("keys");
    const Reply changed = rows("PATCH", profilePath(), patch, {{"Prefer", "return=representation"}});
    ASSERT_EQ(changed.status, 200) << changed.body;
    ASSERT_TRUE(changed.json().is_array());
    EXPECT_EQ(changed.json()[0]["protected_vault_key_recovery"], row["protected_vault_key"]);
    // The patch succeeds as before, but without the Prefer header the reply is 204 and carries no
    // row.
    EXPECT_EQ(rows("PATCH", profilePath(), patch).status, 204) << "without return=representation";

    // The method, its parameters and the wrap change in one patch, since a kdf of "none" beside a
    // password wrap is a combination the insert refuses.
    const Json passwordless = {{"kdf", "none"}, {"kdf_params", nullptr}, {"protected_vault_key", nullptr},
                               {"key_epoch", 2}};
    const Reply turned = rows("PATCH", profilePath(), passwordless, {{"Prefer", "return=representation"}});
    ASSERT_EQ(turned.status, 200) << turned.body;
    EXPECT_TRUE(turned.json()[0]["protected_vault_key"].is_null());
    EXPECT_EQ(turned.json()[0]["key_epoch"], 2);
    // The wrap was set to null just above, so this patch alone would leave argon2id with nothing
    // to unwrap. The check therefore looks at the resulting row and not only at the columns sent.
    EXPECT_EQ(rows("PATCH", profilePath(), {{"kdf", "argon2id"}}).status, 400) << "argon2id needs a password wrap";
}

TEST_F(RowAPITests, TheCommitmentIsSetOnce) {
    // Starts from a profile without a commitment, the one state in which it can still be added.
    ASSERT_EQ(rows("POST", "/rest/v1/profiles", profileInsertRow(accountID, std::nullopt, true),
                   {{"Prefer", "return=minimal"}})
                  .status,
              201);
    const std::string commitment = vault.commitment(accountID);
    // The filter makes the patch conditional: it matches while the commitment is null and stops
    // matching once it is set.
    const std::string path = profilePath("&vault_key_commitment=is.null");
    // No window is opened in this test, so setting the first commitment works without
    // re-authentication.
    const Reply set = rows("PATCH", path, {{"vault_key_commitment", commitment}}, {{"Prefer", "return=representation"}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.json()[0]["vault_key_commitment"], commitment);
    EXPECT_EQ(set.json()[0]["vault_key_commitment_origin"], "patch") << "only an inserted commitment is \"insert\"";

    const std::string other = VaultKeyFixture().commitment(accountID);
    // The commitment is no longer null, so the filter selects no row: the reply is a success with
    // an empty list, and nothing changes.
    const Reply unmatched = rows("PATCH", path, {{"vault_key_commitment", other}},
                                 {{"Prefer", "return=representation"}});
    EXPECT_EQ(unmatched.status, 200);
    EXPECT_EQ(unmatched.json(), Json::array());
    // Without the null filter the row does match, and the attempt to replace its commitment is
    // refused as a conflict.
    const Reply replaced = rows("PATCH", profilePath(), {{"vault_key_commitment", other}},
                                {{"Prefer", "return=representation"}});
    EXPECT_EQ(replaced.status, 409);
    EXPECT_EQ(Json::parse(service->profileJSON(accountID).value())["vault_key_commitment"], commitment);
}

TEST_F(RowAPITests, TermsAcceptanceRecordsTheDateAsGiven) {
    EXPECT_EQ(rows("POST", "/rest/v1/rpc/record_terms_acceptance", {{"p_terms_date", "2026-01-05"}}).status, 200);
    EXPECT_EQ(service->termsAcceptedDate(accountID), "2026-01-05");
    // The date is valid but sent under another name, so the missing p_terms_date is what gets
    // refused.
    EXPECT_EQ(rows("POST", "/rest/v1/rpc/record_terms_acceptance", {{"terms", "2026-01-05"}}).status, 400);
}

TEST_F(RowAPITests, AnEndedSessionIsRefusedWithTheRowAPIsWords) {
    // The access token itself is unchanged; it is refused because the session behind it has ended.
    service->endSession(tokens.originJTI);
    const Reply reply = rows("GET", profilePath("&select=*"));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(message(reply), "JWT session ended");
}

TEST_F(RowAPITests, DevicesUpsertListNewestFirstAndSignOutInsideASessionsWindow) {
    ASSERT_EQ(rows("POST", "/rest/v1/profiles", profileInsertRow(accountID, vault.commitment(accountID), true),
                   {{"Prefer", "return=minimal"}})
                  .status,
              201);
    // Takes the token as a parameter because a device row belongs to the sign-in that registered
    // it, which is what revoking later ends. The Prefer header turns a repeated id into an update.
    const auto registerDevice = [&](const std::string& token, const std::string& id, const std::string& name,
                                    const std::string& seen) {
        return bearer("POST", "/rest/v1/devices", token,
                      {{"id", id}, {"name", name}, {"platform", "macOS"}, {"last_seen", seen}},
                      {{"Prefer", "resolution=merge-duplicates,return=minimal"}});
    };
    // A second sign-in of the same user, so that one device can sign the other out while the
    // fixture's own session stays usable.
    const TestAccountService::IssuedTokens laptop = service->signInDirectly("kim@velmora.test");
    EXPECT_EQ(registerDevice(tokens.accessToken, "AAAA-1", "Desk", "2026-01-05T10:00:00Z").status, 201);
    EXPECT_EQ(registerDevice(laptop.accessToken, "bbbb-2", "Laptop", "2026-01-05T11:00:00Z").status, 201);
    // The same device in other capitals is the same row.
    EXPECT_EQ(registerDevice(tokens.accessToken, "aaaa-1", "Desk renamed", "2026-01-05T12:00:00Z").status, 200);
    // Without the merge header an id that is already listed is a conflict and not an update.
    EXPECT_EQ(bearer("POST", "/rest/v1/devices", tokens.accessToken,
                     {{"id", "aaaa-1"}, {"name", "Desk"}, {"platform", "macOS"}})
                  .status,
              409)
        << "without merge-duplicates";
    // A day without a time is refused, and the two rows counted below show that it left no device
    // behind.
    EXPECT_EQ(registerDevice(tokens.accessToken, "cccc-3", "Bad date", "2026-01-05").status, 400);

    const Json listed = rows("GET", "/rest/v1/devices?select=*&order=last_seen.desc").json();
    ASSERT_EQ(listed.size(), 2u);
    // Registered first but seen last: the update moved it to 12:00, ahead of the laptop's 11:00.
    // It was first sent as "AAAA-1" and is listed in lower case.
    EXPECT_EQ(listed[0]["id"], "aaaa-1");
    EXPECT_EQ(listed[0]["name"], "Desk renamed");
    EXPECT_EQ(listed[0]["last_seen"], "2026-01-05T12:00:00Z");
    EXPECT_EQ(listed[1]["id"], "bbbb-2");

    const auto revoke = [&](const std::string& id) {
        return rows("POST", "/rest/v1/rpc/revoke_device", {{"p_device_id", id}});
    };
    const Reply refused = revoke("bbbb-2");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.word(), "reauth_required");
    // Signing a device out needs the "sessions" purpose, while the profile's key changes use
    // "keys".
    openWindow("sessions");
    // The capitals check that revoking matches ids regardless of case, as registering does.
    EXPECT_EQ(revoke("BBBB-2").json(), "signed_out");
    EXPECT_TRUE(service->isSessionEnded(laptop.originJTI));
    // The row is gone from the list with the sign-in.
    const Json left = rows("GET", "/rest/v1/devices?select=*&order=last_seen.desc").json();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], "aaaa-1");
    // A device already signed out and one that was never registered get the same answer.
    EXPECT_EQ(revoke("bbbb-2").json(), "not_found");
    EXPECT_EQ(revoke("dddd-4").json(), "not_found");
}

TEST_F(RowAPITests, TheBackupIsSwitchedOnOnlyWithTheCommittedKeysSignature) {
    EXPECT_EQ(rows("POST", "/rest/v1/rpc/icloud_backup_on_challenge", Json::object()).json()["status"], "no_profile");
    ASSERT_EQ(rows("POST", "/rest/v1/profiles", profileInsertRow(accountID, vault.commitment(accountID), true),
                   {{"Prefer", "return=minimal"}})
                  .status,
              201);
    // Switches the backup off first, which needs no window, so that the signed request below has
    // something to change.
    ASSERT_EQ(rows("PATCH", profilePath(), {{"icloud_key_backup_off", true}}).status, 204);
    // Fetches a new challenge on every call, so a refused attempt does not affect the next one.
    // The reply names the vault's key even when another signer is about to answer.
    const auto switchOn = [&](const VaultKeyFixture& signer) {
        const Json issued = rows("POST", "/rest/v1/rpc/icloud_backup_on_challenge", Json::object()).json();
        EXPECT_EQ(issued["status"], "issued");
        EXPECT_EQ(issued["public_key"], vault.commitment(accountID));
        const Bytes message =
            AccountCrypto::iCloudBackupOnMessage(accountID, tokens.originJTI, issued["challenge_id"].get<std::string>(),
                                                 nonceOf(issued), issued["expires_at"].get<std::int64_t>())
                .value();
        return rows("POST", "/functions/v1/icloud-backup-on",
                    {{"challenge_id", issued["challenge_id"]}, {"signature", signer.sign(accountID, message)}});
    };
    const Reply refused = switchOn(VaultKeyFixture());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json()["result"], "proof_refused");
    // The stored flag is read again because a refusal in the reply does not by itself show that
    // nothing was changed.
    EXPECT_EQ(Json::parse(service->profileJSON(accountID).value())["icloud_key_backup_off"], true);
    EXPECT_EQ(switchOn(vault).json()["result"], "turned_on");
    EXPECT_EQ(Json::parse(service->profileJSON(accountID).value())["icloud_key_backup_off"], false);
    // With the backup already on, a challenge is still issued and signed; only the result word
    // differs.
    EXPECT_EQ(switchOn(vault).json()["result"], "already_on");
}

} // namespace
} // namespace velmora::testing::account_service_tests
