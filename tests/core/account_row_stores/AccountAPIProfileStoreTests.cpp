/*
 * Checks how account profile rows, which carry wrapped vault keys, are written, confirmed and read
 * back through a REST service, against scripted replies. Small builders produce repeatable wraps,
 * key-derivation parameters, headers and a server row, from which the tests derive both replies
 * and expected results. Usually a test queues a reply, runs one operation on the store and
 * compares the recorded request or the outcome that outcomeOf turns into text. Column updates are
 * followed into the returned row, because a status of 200 alone does not confirm them. The end
 * covers the hexadecimal readers, the store interface's default behaviour and the guard around the
 * executor.
 */
#include "core/account/profile/AccountAPIProfileStore.hpp"

#include "core/account/profile/AccountProfileError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "tests/core/account_row_stores/ScriptedRowService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>

namespace velmora {
namespace {

using testing::outcomeOf;
using testing::ScriptedRowService;

const std::string base = "https://api.velmora.test";
const std::string user = "3f2a9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b";
const std::string token = "access-token-1";

// Equal arguments give an equal wrap, so a test can call this again instead of keeping the value.
// The three parts are filled with neighbouring bytes: wrapped(7) holds 32 bytes of 7, 12 of 8 and
// 16 of 9, so parts put in the wrong place would not compare equal.
AccountCrypto::WrappedKey wrapped(std::uint8_t fill, std::uint32_t epoch = 1) {
    return {Bytes(32, fill), Bytes(12, static_cast<std::uint8_t>(fill + 1)), Bytes(16, static_cast<std::uint8_t>(fill + 2)),
            epoch};
}

// The fixed input bytes keep the encoded parameters the same from call to call; replies and
// expected bodies are built from separate calls and have to agree.
AccountKDFParams kdfParams() { return AccountKDFParams::makeDefault(Bytes(32, 0x5a)); }

// The result is compared as an ordered list, so Prefer has to come last, after the three headers
// that the requests share.
std::vector<HTTPHeaderField> rowHeaders(std::optional<std::string> prefer = std::nullopt) {
    std::vector<HTTPHeaderField> headers{{"Authorization", "Bearer " + token},
                                         {"Content-Type", "application/json"},
                                         {"Accept", "application/json"}};
    if (prefer) headers.push_back({"Prefer", *prefer});
    return headers;
}

// A row as the server returns it, holding a password wrap unless told otherwise.
nlohmann::json serverRow() {
    // kdf_params goes in as a JSON object, while a wrap is a text column. The commitment, its
    // origin, icloud_key_backup_off and never_had_password are left out on purpose of the default
    // row, so decoding it also shows what their absence means.
    return {{"id", user},
            {"kdf", "argon2id"},
            {"kdf_params", nlohmann::json::parse(kdfParams().encodedJSON())},
            {"protected_vault_key", wrapped(1).profileText()},
            {"protected_vault_key_recovery", nullptr},
            {"protected_vault_key_prf", nullptr},
            {"key_epoch", 1}};
}

// array() is spelled out because nlohmann::json may take plain braces around a single value as
// that value itself, and the reply would then not be an array.
std::string arrayOf(const nlohmann::json& row) { return nlohmann::json::array({row}).dump(); }

struct StoreFixture {
    // Declared before the store, whose initialiser calls execute() on it; members are initialised
    // in this order.
    ScriptedRowService service;
    AccountAPIProfileStore store{base, service.execute()};
};

// ---- requests -------------------------------------------------------------

TEST(AccountAPIProfileStoreRequests, EachOperationSendsItsMethodURLHeadersAndBody) {
    struct Case {
        const char* name;
        std::function<Task<void>(AccountAPIProfileStore&)> call;
        // For the PATCH operations this has to show the written columns with the written values,
        // or the call ends in writeNotConfirmed even though the request was right.
        std::string reply;
        std::string method;
        std::string url;
        std::optional<std::string> prefer;
        std::string body;
    };
    // These texts serve both as the reply's column and as the expected body, so the two cannot
    // drift apart.
    const std::string recoveryText = wrapped(7).profileText();
    const std::string passwordText = wrapped(9, 4).profileText();
    const std::string kdfJSON = kdfParams().encodedJSON();
    const std::string commitment(64, 'c');
    const std::vector<Case> cases{
        {"fetch",
         [](AccountAPIProfileStore& s) -> Task<void> {
             // fetch() yields a profile, so this small coroutine awaits it and drops the value to
             // fit Task<void>. The reference s stays valid because the fixture lives until the
             // task has been waited for.
             auto task = s.fetch(user, token);
             co_await std::move(task);
         },
         "[]", "GET", base + "/rest/v1/profiles?id=eq." + user + "&select=*", std::nullopt, ""},
        {"updateRecoveryWrap",
         [](AccountAPIProfileStore& s) { return s.updateRecoveryWrap(wrapped(7), user, token); },
         arrayOf({{"protected_vault_key_recovery", recoveryText}}), "PATCH",
         base + "/rest/v1/profiles?id=eq." + user, "return=representation",
         FoundationJSONWriter().write(nlohmann::ordered_json{{"protected_vault_key_recovery", recoveryText}})},
        {"updatePasswordColumns with a wrap",
         [](AccountAPIProfileStore& s) {
             // The wrap's own epoch and the separate argument are both 4, and the reply has to
             // show key_epoch 4 as well for the write to count.
             return s.updatePasswordColumns(wrapped(9, 4), kdfParams(), 4, user, token);
         },
         arrayOf({{"protected_vault_key", passwordText}, {"key_epoch", 4}}), "PATCH",
         base + "/rest/v1/profiles?id=eq." + user, "return=representation",
         "{\"kdf\":\"argon2id\",\"kdf_params\":" + FoundationJSONWriter().write(nlohmann::ordered_json::parse(kdfJSON)) +
             ",\"protected_vault_key\":" + FoundationJSONWriter().write(nlohmann::ordered_json(passwordText)) +
             ",\"key_epoch\":4}"},
        {"updatePasswordColumns turning passwordless",
         [](AccountAPIProfileStore& s) { return s.updatePasswordColumns(std::nullopt, std::nullopt, 5, user, token); },
         arrayOf({{"protected_vault_key", nullptr}, {"key_epoch", 5}}), "PATCH",
         base + "/rest/v1/profiles?id=eq." + user, "return=representation",
         "{\"kdf\":\"none\",\"kdf_params\":null,\"protected_vault_key\":null,\"key_epoch\":5}"},
        {"setVaultKeyCommitment filters on a null commitment",
         [commitment](AccountAPIProfileStore& s) { return s.setVaultKeyCommitment(commitment, user, token); },
         arrayOf({{"vault_key_commitment", commitment}}), "PATCH",
         base + "/rest/v1/profiles?id=eq." + user + "&vault_key_commitment=is.null", "return=representation",
         "{\"vault_key_commitment\":\"" + commitment + "\"}"},
        {"recordTermsAcceptance",
         [](AccountAPIProfileStore& s) { return s.recordTermsAcceptance("2025-06-01", token); }, "", "POST",
         base + "/rest/v1/rpc/record_terms_acceptance", std::nullopt, "{\"p_terms_date\":\"2025-06-01\"}"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the recorded requests down to the one made here.
        StoreFixture fixture;
        fixture.service.answer(200, c.reply);
        EXPECT_EQ(outcomeOf(c.call(fixture.store)), "ok") << c.name;
        const HTTPRequest request = fixture.service.onlyRequest();
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.url, c.url) << c.name;
        EXPECT_EQ(request.headers, rowHeaders(c.prefer)) << c.name;
        // Compared as text, so the order of the members and the explicit nulls are part of the
        // expectation, not just the values.
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.timeout, std::chrono::milliseconds(60'000)) << c.name;
    }
}

TEST(AccountAPIProfileStoreRequests, PathsJoinTheBaseURLsOwnPathAndQueryValuesAreEncoded) {
    struct Case {
        std::string baseURL;
        std::string userID;
        std::string expected;
    };
    // A path in the base URL is kept and a trailing slash is not doubled. In the last case the "&"
    // and "=" of the user id become %26 and %3D, so they cannot start a second select parameter,
    // and "+" becomes %2B because a query may read a plain plus as a space.
    const std::vector<Case> cases{
        {"https://api.velmora.test/", user, "https://api.velmora.test/rest/v1/profiles?id=eq." + user + "&select=*"},
        {"https://api.velmora.test/account", user,
         "https://api.velmora.test/account/rest/v1/profiles?id=eq." + user + "&select=*"},
        {"https://api.velmora.test/account/", user,
         "https://api.velmora.test/account/rest/v1/profiles?id=eq." + user + "&select=*"},
        // A user id never changes the query's shape: separators and spaces are encoded.
        {base, "a b&select=x+y=z", base + "/rest/v1/profiles?id=eq.a%20b%26select%3Dx%2By%3Dz&select=*"},
    };
    for (const auto& c : cases) {
        ScriptedRowService service;
        AccountAPIProfileStore store(c.baseURL, service.execute());
        // An empty array is a valid reply meaning no profile, so the call succeeds and the test
        // can look at the URL alone.
        service.answer(200, "[]");
        EXPECT_EQ(syncWait(store.fetch(c.userID, token)), std::nullopt);
        EXPECT_EQ(service.onlyRequest().url, c.expected) << c.baseURL << " " << c.userID;
    }
}

TEST(AccountAPIProfileStoreRequests, ABaseURLThatIsNoURLFailsBeforeAnythingIsSent) {
    // The bases fail in different ways: plain text, nothing at all, a path without a scheme or
    // host, a space inside the host, and a scheme with an empty host.
    for (const std::string bad : {"not a url", "", "/relative/only", "https://exa mple.test", "https:///rest"}) {
        ScriptedRowService service;
        // The constructor accepts a bad base; the error appears when an operation builds its URL.
        AccountAPIProfileStore store(bad, service.execute());
        EXPECT_EQ(outcomeOf(store.fetch(user, token)), "malformed bad url") << bad;
        EXPECT_EQ(outcomeOf(store.insert(AccountProfile({}, wrapped(1), {}, {}, 1), user, token)), "malformed bad url")
            << bad;
        EXPECT_EQ(outcomeOf(store.setVaultKeyCommitment("c", user, token)), "malformed bad url") << bad;
        EXPECT_EQ(outcomeOf(store.recordTermsAcceptance("2025-06-01", token)), "malformed bad url") << bad;
        // No reply was queued for these calls, and none is needed: the error comes before the
        // executor is reached.
        EXPECT_TRUE(service.requests().empty()) << bad;
    }
}

TEST(AccountAPIProfileStoreRequests, ABodyThatCannotBeWrittenFailsWithTheWritersErrorAndSendsNothing) {
    StoreFixture fixture;
    // The byte 0xff does not occur in valid UTF-8, so the JSON writer has no way to encode this
    // text.
    const std::string notUTF8 = "\xff\xfe";
    EXPECT_THROW(syncWait(fixture.store.setVaultKeyCommitment(notUTF8, user, token)), FoundationJSONWriter::EncodingError);
    EXPECT_THROW(syncWait(fixture.store.recordTermsAcceptance(notUTF8, token)), FoundationJSONWriter::EncodingError);
    // The sixth argument is the commitment, which puts the unwritable text into the insert body.
    AccountProfile profile({}, wrapped(1), {}, {}, 1, notUTF8);
    EXPECT_THROW(syncWait(fixture.store.insert(profile, user, token)), FoundationJSONWriter::EncodingError);
    // The body is written before anything goes out, so a writer error leaves no request behind.
    EXPECT_TRUE(fixture.service.requests().empty());
}

// ---- insert ------------------------------------------------------------------

TEST(AccountAPIProfileStoreInsert, SendsTheColumnsThisClientOwnsAndNothingOfTheServers) {
    struct Case {
        const char* name;
        AccountProfile profile;
        // ordered_json keeps members in the order they were added, where plain json would sort
        // them by key; the comparison below can therefore check the order as well.
        nlohmann::ordered_json expected;
    };
    AccountProfile passwordless({}, std::nullopt, wrapped(2), wrapped(3), 1);
    // These three fields have values so that their absence from the body proves something: the
    // insert leaves their columns out whatever the profile holds. The third wrap, wrapped(3), is
    // not sent either.
    passwordless.iCloudKeyBackupOff = true;
    passwordless.vaultKeyCommitmentOrigin = "insert";
    passwordless.neverHadPassword = true;
    const AccountProfile withPassword(kdfParams(), wrapped(1, 6), wrapped(2, 6), std::nullopt, 6, std::string(64, 'e'));
    // Absence is written in two ways. Without a password, kdf is "none" and both kdf_params and
    // protected_vault_key are sent as null, but without a commitment the member is left out
    // altogether.
    const std::vector<Case> cases{
        {"passwordless, no commitment, server columns set", passwordless,
         nlohmann::ordered_json{{"id", user},
                                {"kdf", "none"},
                                {"kdf_params", nullptr},
                                {"protected_vault_key", nullptr},
                                {"protected_vault_key_recovery", wrapped(2).profileText()},
                                {"key_epoch", 1}}},
        {"with a password and a commitment", withPassword,
         nlohmann::ordered_json{{"id", user},
                                {"kdf", "argon2id"},
                                {"kdf_params", nlohmann::ordered_json::parse(kdfParams().encodedJSON())},
                                {"protected_vault_key", wrapped(1, 6).profileText()},
                                {"protected_vault_key_recovery", wrapped(2, 6).profileText()},
                                {"key_epoch", 6},
                                {"vault_key_commitment", std::string(64, 'e')}}},
    };
    for (const auto& c : cases) {
        StoreFixture fixture;
        // An empty body is enough: the request asks for return=minimal, so an insert is judged by
        // its status and not by a returned row.
        fixture.service.answer(201);
        EXPECT_EQ(outcomeOf(fixture.store.insert(c.profile, user, token)), "ok") << c.name;
        const HTTPRequest request = fixture.service.onlyRequest();
        EXPECT_EQ(request.method, "POST") << c.name;
        EXPECT_EQ(request.url, base + "/rest/v1/profiles") << c.name;
        EXPECT_EQ(request.headers, rowHeaders("return=minimal")) << c.name;
        // Member order included.
        EXPECT_EQ(nlohmann::ordered_json::parse(request.body), c.expected) << c.name << ": " << request.body;
    }
}

// ---- status and error bodies ---------------------------------------------------

TEST(AccountAPIProfileStoreErrors, StatusAndBodyGiveTheError) {
    enum class Call { insert, fetch, terms };
    struct Case {
        const char* name;
        Call call;
        long status;
        std::string body;
        // A server error reads as the status followed by the message in quotes, or by "-" when the
        // body gave no usable text.
        std::string expected;
        std::string description; // empty: not checked
    };
    // An insert succeeds with 200, 201 or 204, while fetch and recordTermsAcceptance take 200 but
    // not the other 2xx codes tried here. A 409 on insert becomes alreadyExists with or without a
    // message. "reauth_required" has no special meaning for these three operations, unlike for the
    // column updates tested further down.
    const std::vector<Case> cases{
        {"insert 201 without a body", Call::insert, 201, "", "ok", ""},
        {"insert 200 with any body", Call::insert, 200, "whatever <html>", "ok", ""},
        {"insert 204", Call::insert, 204, "", "ok", ""},
        {"insert 409 without a body", Call::insert, 409, "", "alreadyExists",
         "This account was already set up on another device."},
        {"insert 409 with a message", Call::insert, 409, R"({"message":"duplicate key"})", "alreadyExists", ""},
        {"message kept as it came, shown trimmed", Call::insert, 403, "{\"message\":\"  row level security\\n\"}",
         "server 403 '  row level security\n'", "row level security"},
        {"hint when there is no message", Call::insert, 400, R"({"hint":"check the columns"})",
         "server 400 'check the columns'", "check the columns"},
        {"a message that is a number falls back to the hint", Call::insert, 400, R"({"message":5,"hint":"h"})",
         "server 400 'h'", ""},
        {"a number and no hint: no message", Call::insert, 400, R"({"message":5})", "server 400 -",
         "Couldn't reach your Velmora account profile (HTTP 400)."},
        {"a body that is not JSON", Call::insert, 502, "<html>bad gateway</html>", "server 502 -", ""},
        {"a JSON array", Call::insert, 500, R"([{"message":"inner"}])", "server 500 -", ""},
        {"reauth_required is ordinary on insert", Call::insert, 403, R"({"error":"reauth_required"})",
         "server 403 -", ""},
        {"reauth_required is ordinary on fetch", Call::fetch, 403, R"({"error":"reauth_required"})",
         "server 403 -", ""},
        {"fetch 201 is not 200", Call::fetch, 201, "[]", "server 201 -", ""},
        {"terms 200", Call::terms, 200, "", "ok", ""},
        {"terms 204 is not accepted", Call::terms, 204, "", "server 204 -", ""},
        {"reauth_required is ordinary on terms", Call::terms, 403, R"({"error":"reauth_required","message":"m"})",
         "server 403 'm'", ""},
    };
    for (const auto& c : cases) {
        StoreFixture fixture;
        fixture.service.answer(c.status, c.body);
        // Stays null when the call succeeds, and outcomeOf turns that into "ok".
        std::exception_ptr failure;
        try {
            switch (c.call) {
            case Call::insert: syncWait(fixture.store.insert(AccountProfile({}, wrapped(1), {}, {}, 1), user, token)); break;
            case Call::fetch: syncWait(fixture.store.fetch(user, token)); break;
            case Call::terms: syncWait(fixture.store.recordTermsAcceptance("2025-06-01", token)); break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        EXPECT_EQ(outcomeOf(failure), c.expected) << c.name;
        if (!c.description.empty()) {
            // Has to stop the test here, because rethrowing a null exception_ptr is undefined
            // behaviour.
            ASSERT_TRUE(failure) << c.name;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                // what() is the text meant for display: the server's message with outer white
                // space trimmed, or a general sentence with the HTTP status when there is none.
                // The outcome line above keeps the message as it came.
                EXPECT_EQ(std::string(error.what()), c.description) << c.name;
            }
        }
    }
}

TEST(AccountAPIProfileStoreErrors, AnExecutorFailurePassesThroughUnchanged) {
    StoreFixture fixture;
    // A failure of the executor is not turned into a profile error, so a caller can still tell a
    // timeout from an answer by the server.
    fixture.service.fail(NetworkEgressError::Kind::timedOut);
    try {
        syncWait(fixture.store.updateRecoveryWrap(wrapped(1), user, token));
        FAIL() << "the timeout did not come through";
    } catch (const NetworkEgressError& error) {
        EXPECT_EQ(error.kind(), NetworkEgressError::Kind::timedOut);
    }
}

// ---- patches ---------------------------------------------------------------------

TEST(AccountAPIProfileStorePatch, TheReplyDecidesBetweenRefusalNoRowAndTheRow) {
    struct Case {
        const char* name;
        long status;
        std::string body;
        std::string expected;
    };
    // The checks narrow step by step: the status, then whether the body is an array, then whether
    // it has an element, then whether the first one is an object. An empty array is a separate
    // result, since the filter simply matched no row. Only a 403 whose JSON "error" is
    // "reauth_required" asks for a new sign-in; a message beside it changes nothing, and the same
    // words as plain text or with a 401 do not count.
    const std::vector<Case> cases{
        {"204 has no representation", 204, "", "malformed profiles patch: no representation returned"},
        {"200 with an object", 200, R"({"protected_vault_key_recovery":"x"})",
         "malformed profiles patch: no representation returned"},
        {"200 not JSON", 200, "ok", "malformed profiles patch: no representation returned"},
        {"200 with []: nothing matched", 200, "[]", "noRowMatched"},
        {"200 with [1]", 200, "[1]", "malformed profiles patch: representation is not a row"},
        {"403 reauth_required", 403, R"({"error":"reauth_required"})", "reauthRequired"},
        {"403 reauth_required with a message", 403, R"({"error":"reauth_required","message":"m"})", "reauthRequired"},
        {"403 another error", 403, R"({"error":"forbidden"})", "server 403 -"},
        {"403 another error with a message", 403, R"({"error":"forbidden","message":"no"})", "server 403 'no'"},
        {"403 not JSON", 403, "reauth_required", "server 403 -"},
        {"401 reauth_required is not a refusal", 401, R"({"error":"reauth_required"})", "server 401 -"},
        {"401 session ended", 401, R"({"message":"JWT session ended"})", "server 401 'JWT session ended'"},
    };
    using Operation = std::function<Task<void>(AccountAPIProfileStore&)>;
    // The three operations are run against the same 12 replies, 36 runs in all, because they have
    // to react alike. None of the replies holds a usable row, so the values written do not matter
    // here.
    const std::vector<std::pair<const char*, Operation>> operations{
        {"updateRecoveryWrap", [](AccountAPIProfileStore& s) { return s.updateRecoveryWrap(wrapped(1), user, token); }},
        {"updatePasswordColumns",
         [](AccountAPIProfileStore& s) { return s.updatePasswordColumns(wrapped(1), kdfParams(), 1, user, token); }},
        {"setVaultKeyCommitment",
         [](AccountAPIProfileStore& s) { return s.setVaultKeyCommitment(std::string(64, 'a'), user, token); }},
    };
    for (const auto& [operation, call] : operations) {
        for (const auto& c : cases) {
            StoreFixture fixture;
            fixture.service.answer(c.status, c.body);
            EXPECT_EQ(outcomeOf(call(fixture.store)), c.expected) << operation << ": " << c.name;
        }
    }
}

TEST(AccountAPIProfileStorePatch, ReturnsTheFirstRowAsTheServerHoldsIt) {
    StoreFixture fixture;
    // The second row is there to show that only the first is returned.
    fixture.service.answer(200, R"([{"id":"a","key_epoch":3},{"id":"b"}])");
    nlohmann::ordered_json body{{"icloud_key_backup_off", true}};
    // patch() hands back the row without comparing it to the body: the reply lacks
    // icloud_key_backup_off and the call still succeeds. Confirming a write is left to the
    // operations built on it. Extra filters follow the id filter in the query.
    const nlohmann::json row = syncWait(fixture.store.patch(body, user, token, {{"extra", "eq.1"}}));
    EXPECT_EQ(row, nlohmann::json::parse(R"({"id":"a","key_epoch":3})"));
    EXPECT_EQ(fixture.service.onlyRequest().url, base + "/rest/v1/profiles?id=eq." + user + "&extra=eq.1");
    EXPECT_EQ(fixture.service.onlyRequest().body, R"({"icloud_key_backup_off":true})");
}

TEST(AccountAPIProfileStorePatch, EachWriteIsConfirmedInTheReturnedRow) {
    const std::string recovery = wrapped(7).profileText();
    const std::string password = wrapped(9, 4).profileText();
    const std::string commitment(64, 'b');
    using Operation = std::function<Task<void>(AccountAPIProfileStore&)>;
    const Operation recoveryWrite = [](AccountAPIProfileStore& s) { return s.updateRecoveryWrap(wrapped(7), user, token); };
    const Operation passwordWrite = [](AccountAPIProfileStore& s) {
        return s.updatePasswordColumns(wrapped(9, 4), kdfParams(), 4, user, token);
    };
    // Parameters are passed without a wrap here. The missing wrap alone makes the confirmation
    // expect an empty password column.
    const Operation passwordlessWrite = [](AccountAPIProfileStore& s) {
        return s.updatePasswordColumns(std::nullopt, kdfParams(), 4, user, token);
    };
    // The request filters on a null commitment, yet the returned value is still compared, so a row
    // showing another commitment is not accepted.
    const Operation commitmentWrite = [commitment](AccountAPIProfileStore& s) {
        return s.setVaultKeyCommitment(commitment, user, token);
    };
    struct Case {
        const char* name;
        Operation call;
        // The row the server claims to hold after the write; each case changes what the
        // confirmation gets to see.
        nlohmann::json row;
        std::string expected;
    };
    // A write counts only when the returned column equals what was sent. For the password both
    // wrap and epoch have to match, and the text "4" is not the number 4. When turning
    // passwordless, a null wrap and an absent one are equally good, but the epoch is still
    // required: 5 in place of 4 fails.
    const std::vector<Case> cases{
        {"recovery shown", recoveryWrite, {{"protected_vault_key_recovery", recovery}}, "ok"},
        {"recovery missing", recoveryWrite, {{"id", user}}, "writeNotConfirmed"},
        {"recovery null", recoveryWrite, {{"protected_vault_key_recovery", nullptr}}, "writeNotConfirmed"},
        {"recovery another wrap", recoveryWrite, {{"protected_vault_key_recovery", wrapped(8).profileText()}},
         "writeNotConfirmed"},
        {"password and epoch shown", passwordWrite, {{"protected_vault_key", password}, {"key_epoch", 4}}, "ok"},
        {"password shown, epoch differs", passwordWrite, {{"protected_vault_key", password}, {"key_epoch", 3}},
         "writeNotConfirmed"},
        {"password shown, epoch as text", passwordWrite, {{"protected_vault_key", password}, {"key_epoch", "4"}},
         "writeNotConfirmed"},
        {"password shown, epoch missing", passwordWrite, {{"protected_vault_key", password}}, "writeNotConfirmed"},
        {"another password wrap", passwordWrite, {{"protected_vault_key", recovery}, {"key_epoch", 4}},
         "writeNotConfirmed"},
        {"passwordless: null wrap", passwordlessWrite, {{"protected_vault_key", nullptr}, {"key_epoch", 4}}, "ok"},
        {"passwordless: wrap member absent", passwordlessWrite, {{"key_epoch", 4}}, "ok"},
        {"passwordless: the row still holds a wrap", passwordlessWrite,
         {{"protected_vault_key", password}, {"key_epoch", 4}}, "writeNotConfirmed"},
        {"passwordless: epoch differs", passwordlessWrite, {{"protected_vault_key", nullptr}, {"key_epoch", 5}},
         "writeNotConfirmed"},
        {"commitment shown", commitmentWrite, {{"vault_key_commitment", commitment}}, "ok"},
        {"another commitment", commitmentWrite, {{"vault_key_commitment", std::string(64, 'c')}}, "writeNotConfirmed"},
    };
    for (const auto& c : cases) {
        StoreFixture fixture;
        fixture.service.answer(200, arrayOf(c.row));
        EXPECT_EQ(outcomeOf(c.call(fixture.store)), c.expected) << c.name;
    }
}

// ---- fetch and row decoding ------------------------------------------------------

TEST(AccountAPIProfileStoreFetch, AFullRowBecomesTheProfile) {
    StoreFixture fixture;
    nlohmann::json row = serverRow();
    row["protected_vault_key_recovery"] = wrapped(2).profileText();
    row["protected_vault_key_prf"] = wrapped(3).profileText();
    // The largest value of 32 bits, which has to come through unchanged. The wraps in this row
    // keep their own epoch of 1, so decoding does not demand that the two agree.
    row["key_epoch"] = 4294967295U;
    row["vault_key_commitment"] = std::string(64, 'd');
    row["icloud_key_backup_off"] = false;
    row["vault_key_commitment_origin"] = "insert";
    row["never_had_password"] = true;
    // A column the decoder does not know is passed over, so the server can return more than is
    // read here.
    row["unlisted_member"] = {{"ignored", 1}};
    // A valid second row with another epoch would show up in the comparison if the wrong row were
    // taken.
    nlohmann::json second = serverRow();
    second["key_epoch"] = 2;
    fixture.service.answer(200, nlohmann::json::array({row, second}).dump());
    const std::optional<AccountProfile> profile = syncWait(fixture.store.fetch(user, token));
    const AccountProfile expected(kdfParams(), wrapped(1), wrapped(2), wrapped(3), 4294967295U, std::string(64, 'd'),
                                  false, "insert", true);
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile, expected);
}

TEST(AccountAPIProfileStoreFetch, RowsDecodeOrFailAsTheyShould) {
    struct Case {
        const char* name;
        // Applied to a new serverRow() in each case, so an edit does not carry over to the next
        // one.
        std::function<void(nlohmann::json&)> edit;
        std::string expected; // "ok" or the outcome line; a detail ending in "*" is a prefix
        // The empty default lets the failing cases leave this out; the loop calls it only when it
        // is set.
        std::function<void(const AccountProfile&)> check{};
    };
    const std::string wrapText = wrapped(1).profileText();
    // The wraps, kdf_params and the later columns may be null or absent, but id, kdf and key_epoch
    // are required with the right type, and at least one wrap has to be present. Epochs fail in
    // two ways: 4294967296 (2^32) and -1 are read as integers and then refused as out of range,
    // while 18446744073709551615 (2^64 - 1) does not fit a signed 64-bit integer and already fails
    // in decoding.
    const std::vector<Case> cases{
        {"never_had_password absent reads false", [](nlohmann::json&) {}, "ok",
         [](const AccountProfile& p) {
             EXPECT_FALSE(p.neverHadPassword);
             // Absence differs between the two flags: this one stays unset and is not turned into
             // false, whereas never_had_password falls back to false.
             EXPECT_EQ(p.iCloudKeyBackupOff, std::nullopt);
         }},
        {"icloud_key_backup_off null stays absent",
         [](nlohmann::json& r) {
             r["icloud_key_backup_off"] = nullptr;
             r["never_had_password"] = nullptr;
             r["kdf_params"] = nullptr;
         },
         "ok",
         [](const AccountProfile& p) {
             EXPECT_EQ(p.iCloudKeyBackupOff, std::nullopt);
             EXPECT_FALSE(p.neverHadPassword);
             EXPECT_EQ(p.kdfParams, std::nullopt);
         }},
        {"only the third wrap",
         [&](nlohmann::json& r) {
             // One wrap in any of the three columns is enough for a valid row. Being passwordless
             // depends on the password column, so the wrap in the third does not change that.
             r["protected_vault_key"] = nullptr;
             r["protected_vault_key_prf"] = wrapText;
         },
         "ok",
         [](const AccountProfile& p) {
             EXPECT_TRUE(p.isPasswordless());
             EXPECT_EQ(p.protectedVaultKeyPRF, wrapped(1));
         }},
        {"wrap columns missing altogether",
         [&](nlohmann::json& r) {
             // Removing a column has to read the same as a null in it.
             r.erase("protected_vault_key");
             r.erase("protected_vault_key_prf");
             r["protected_vault_key_recovery"] = wrapText;
         },
         "ok", [](const AccountProfile& p) { EXPECT_EQ(p.protectedVaultKeyRecovery, wrapped(1)); }},
        {"no wrap at all", [](nlohmann::json& r) { r["protected_vault_key"] = nullptr; },
         "malformed profile carries no vault-key wrap"},
        {"kdf null", [](nlohmann::json& r) { r["kdf"] = nullptr; }, "malformed profiles decode: *"},
        {"kdf missing", [](nlohmann::json& r) { r.erase("kdf"); }, "malformed profiles decode: *"},
        {"id missing", [](nlohmann::json& r) { r.erase("id"); }, "malformed profiles decode: *"},
        {"id a number", [](nlohmann::json& r) { r["id"] = 7; }, "malformed profiles decode: *"},
        {"key_epoch missing", [](nlohmann::json& r) { r.erase("key_epoch"); }, "malformed profiles decode: *"},
        {"key_epoch text", [](nlohmann::json& r) { r["key_epoch"] = "1"; }, "malformed profiles decode: *"},
        {"key_epoch a fraction", [](nlohmann::json& r) { r["key_epoch"] = 1.5; }, "malformed profiles decode: *"},
        {"key_epoch past 32 bits", [](nlohmann::json& r) { r["key_epoch"] = 4294967296LL; },
         "malformed key_epoch out of range"},
        {"key_epoch negative", [](nlohmann::json& r) { r["key_epoch"] = -1; }, "malformed key_epoch out of range"},
        {"key_epoch past 64 bits", [](nlohmann::json& r) { r["key_epoch"] = 18446744073709551615ULL; },
         "malformed profiles decode: *"},
        {"a wrap column holding a number", [](nlohmann::json& r) { r["protected_vault_key_recovery"] = 3; },
         "malformed profiles decode: *"},
        {"icloud_key_backup_off as text", [](nlohmann::json& r) { r["icloud_key_backup_off"] = "false"; },
         "malformed profiles decode: *"},
        {"kdf_params not an object", [](nlohmann::json& r) { r["kdf_params"] = "argon2id"; },
         "malformed profiles decode: *"},
        {"kdf_params without argon2", [](nlohmann::json& r) { r["kdf_params"].erase("argon2"); },
         "malformed profiles decode: *"},
        {"a line break inside the password wrap decides before the recovery column",
         [&](nlohmann::json& r) {
             // The break comes after 8 characters, on a border between Base64 groups of four, so
             // the line break itself is what makes the text invalid. The decoder does not skip
             // white space.
             r["protected_vault_key"] = wrapText.substr(0, 8) + "\n" + wrapText.substr(8);
             r["protected_vault_key_recovery"] = "{{{ not base64";
         },
         "malformed wrapped-key base64"},
        {"a recovery wrap that is Base64 of something else",
         [](nlohmann::json& r) { r["protected_vault_key_recovery"] = Base64::encode(std::string_view(R"({"nonce":"AA=="})")); },
         "malformed wrapped-key decode: *"},
    };
    for (const auto& c : cases) {
        StoreFixture fixture;
        nlohmann::json row = serverRow();
        c.edit(row);
        fixture.service.answer(200, arrayOf(row));
        std::optional<AccountProfile> profile;
        std::exception_ptr failure;
        try {
            profile = syncWait(fixture.store.fetch(user, token));
        } catch (...) {
            failure = std::current_exception();
        }
        const std::string outcome = outcomeOf(failure);
        // The star marks a prefix and is cut off before the comparison; the rest of such a line is
        // the decoder's own wording, which is only required to be there.
        if (!c.expected.empty() && c.expected.back() == '*') {
            const std::string prefix = c.expected.substr(0, c.expected.size() - 1);
            EXPECT_EQ(outcome.substr(0, prefix.size()), prefix) << c.name << ": " << outcome;
            EXPECT_GT(outcome.size(), prefix.size()) << c.name << ": the decoder says why";
        } else {
            EXPECT_EQ(outcome, c.expected) << c.name;
        }
        if (c.check) {
            // Stops before the dereference below if the fetch gave no profile.
            ASSERT_TRUE(profile) << c.name;
            c.check(*profile);
        }
    }
}

TEST(AccountAPIProfileStoreFetch, TheReplyMustBeAnArrayOfRowsThroughout) {
    // Lacks a required column. Placed second in the array, it still fails the fetch, because the
    // whole reply is decoded before the first row is used.
    nlohmann::json broken = serverRow();
    broken.erase("kdf");
    // An empty array means there is no profile and is not an error, whereas an empty body is one.
    // A single row outside an array is refused as well.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[]", "none"},
        {nlohmann::json::array({serverRow(), broken}).dump(), "malformed profiles decode"},
        {serverRow().dump(), "malformed profiles decode"},
        {"[1]", "malformed profiles decode"},
        {"not json", "malformed profiles decode"},
        {"", "malformed profiles decode"},
    };
    for (const auto& [body, expected] : cases) {
        StoreFixture fixture;
        fixture.service.answer(200, body);
        std::string outcome;
        try {
            // Tests whether the optional holds a profile, not what is in it.
            outcome = syncWait(fixture.store.fetch(user, token)) ? "profile" : "none";
        } catch (...) {
            outcome = outcomeOf(std::current_exception());
        }
        EXPECT_EQ(outcome.substr(0, expected.size()), expected) << body;
    }
}

// ---- hexadecimal ----------------------------------------------------------------

TEST(AccountAPIProfileStoreHex, BothReadersTakeExactly64DigitsAndDifferOnCase) {
    // The 64 digits spell 32 bytes, the run 00, 11 up to ff twice over.
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::string upper = lower;
    // The cast to unsigned char is needed because toupper is undefined for the negative values a
    // plain char can have.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string oneUpper = lower;
    // Position 20 already holds an "a", so only the case changes and the byte stays 0xaa.
    oneUpper[20] = 'A';
    struct Case {
        std::string text;
        bool hex;
        bool lowercase;
    };
    // The length has to be exactly 64, and nothing is trimmed: a leading space fails even when the
    // total length is right. A single capital is enough for the lower-case reader to refuse.
    const std::vector<Case> cases{
        {lower, true, true},
        {upper, true, false},
        {oneUpper, true, false},
        {lower.substr(0, 63), false, false},
        {lower + "0", false, false},
        {lower.substr(0, 63) + "g", false, false},
        {" " + lower.substr(1), false, false},
        {"", false, false},
    };
    Bytes expected;
    // Repeats every 16 bytes: i = 10 and i = 26 both give 10 * 0x11 = 0xaa.
    for (int i = 0; i < 32; ++i) expected.push_back(static_cast<std::uint8_t>((i % 16) * 0x11));
    for (const auto& c : cases) {
        const auto hex = AccountAPIProfileStore::hexBytes(c.text);
        const auto lowercase = AccountAPIProfileStore::lowercaseHexBytes(c.text);
        EXPECT_EQ(hex.has_value(), c.hex) << c.text;
        EXPECT_EQ(lowercase.has_value(), c.lowercase) << c.text;
        // Both readers have to give the same bytes wherever they accept, since case has no effect
        // on a digit's value.
        if (hex) {
            EXPECT_EQ(*hex, expected) << c.text;
        }
        if (lowercase) {
            EXPECT_EQ(*lowercase, expected) << c.text;
        }
    }
}

// ---- the contract and the guard ---------------------------------------------------

class FetchOnlyProfileStore final : public AccountProfileStore {
public:
    // This is the only operation overridden, and the class can still be created, so the others
    // have a body in the interface itself; the next test calls those.
    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override { co_return std::nullopt; }
};

TEST(AccountProfileStoreContract, WhatAnImplementationLeavesOutRefusesWithNotImplemented) {
    FetchOnlyProfileStore store;
    struct Case {
        std::string name;
        Task<void> task;
    };
    std::vector<Case> cases;
    // The calls stand outside the try block below, so the refusal has to come out of the task when
    // it is waited for, not from the call that creates it. Adding the cases one at a time moves
    // the tasks in, where an initialiser list would copy them.
    cases.push_back({"insert", store.insert(AccountProfile(), user, token)});
    cases.push_back({"updateRecoveryWrap", store.updateRecoveryWrap(wrapped(1), user, token)});
    cases.push_back({"updatePasswordColumns", store.updatePasswordColumns(std::nullopt, std::nullopt, 1, user, token)});
    cases.push_back({"setVaultKeyCommitment", store.setVaultKeyCommitment("c", user, token)});
    cases.push_back({"recordTermsAcceptance", store.recordTermsAcceptance("2025-06-01", token)});
    // Not const, because the task is moved out of the case to be run.
    for (auto& c : cases) {
        try {
            syncWait(std::move(c.task));
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const AccountProfileError& error) {
            // The refusal reuses the server code with 501, the HTTP status for "Not Implemented",
            // so a caller handles it like an answer from the server.
            EXPECT_EQ(error.code(), AccountProfileError::Code::server) << c.name;
            EXPECT_EQ(error.status(), 501) << c.name;
            EXPECT_EQ(error.message(), c.name + " not implemented");
            EXPECT_EQ(std::string(error.what()), c.name + " not implemented");
        }
    }
    EXPECT_EQ(syncWait(store.fetch(user, token)), std::nullopt);
}

TEST(AccountAPIProfileStoreGuard, EveryRequestPassesThroughTheGuardsExecutor) {
    ScriptedRowService service;
    // Shared between the test and the copies of the guard and its executor, so they all count in
    // one place.
    auto seen = std::make_shared<std::atomic<int>>(0);
    // A guard that counts and, like the session end guard, turns a 401 "JWT
    // session ended" into a failure of its own.
    const AccountAPIProfileStore::SessionEndGuarding guard = [seen](NetworkEgress::ExecuteFunction inner) {
        return NetworkEgress::ExecuteFunction([seen, inner](HTTPRequest request) -> Task<HTTPExchange> {
            // The coroutine gets its state as parameters and not as captures. Parameters are
            // copied into the coroutine's frame, while captures stay in the lambda object, which
            // is a temporary here and may be gone when the coroutine resumes.
            return [](std::shared_ptr<std::atomic<int>> seen, NetworkEgress::ExecuteFunction inner,
                      HTTPRequest request) -> Task<HTTPExchange> {
                // Counted before the request is passed on, so one that ends in an error is
                // included.
                ++*seen;
                auto pending = inner(std::move(request));
                HTTPExchange exchange = co_await std::move(pending);
                if (exchange.response.statusCode == 401) throw AccountAuthError::make(AccountAuthError::Code::sessionEnded);
                co_return exchange;
            }(seen, inner, std::move(request));
        });
    };
    AccountAPIProfileStore store(base, service.execute(), guard);
    service.answer(200, "[]");
    // The replies are used in order: this one answers the recovery wrap, the second of the three
    // calls.
    service.answer(401, R"({"message":"JWT session ended"})");
    service.answer(200);
    EXPECT_EQ(syncWait(store.fetch(user, token)), std::nullopt);
    // Without the guard the same reply would come out as a server error with status 401. The
    // guard's own exception passes through the store unchanged.
    EXPECT_THROW(syncWait(store.updateRecoveryWrap(wrapped(1), user, token)), AccountAuthError);
    syncWait(store.recordTermsAcceptance("2025-06-01", token));
    // Three calls and three passes: the one that failed went through the guard's executor like the
    // others.
    EXPECT_EQ(*seen, 3);
    EXPECT_EQ(service.requests().size(), 3U);
}

TEST(AccountAPIProfileStoreGuard, AStoreWithoutAnExecutorIsRefusedAtOnce) {
    EXPECT_THROW({ AccountAPIProfileStore store(base, nullptr); }, std::invalid_argument);
    // A guard may also return an empty function, so the check for an executor has to apply to what
    // the guard gives back and not only to the argument.
    const AccountAPIProfileStore::SessionEndGuarding givesNothing = [](NetworkEgress::ExecuteFunction) {
        return NetworkEgress::ExecuteFunction();
    };
    // The scripted service is a temporary that ends with this statement; the executor is not used,
    // as the constructor throws.
    EXPECT_THROW({ AccountAPIProfileStore store(base, ScriptedRowService().execute(), givesNothing); },
                 std::invalid_argument);
}

} // namespace
} // namespace velmora
