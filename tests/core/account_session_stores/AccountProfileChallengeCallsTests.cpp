/*
 * Runs the challenge, proof and switch-off calls of the API profile store against a scripted HTTP
 * service, and checks both the request that leaves and the value or error that comes back. Each
 * table case builds its own fixture, scripts one reply, runs the call to its end and compares the
 * result as a short text line or an enum value. Two line helpers flatten a challenge reply, so
 * that parsed values and failures fit in the same table column. A reply that lacks a required
 * field must fail as a whole and never yield a half-filled challenge. The last test covers a store
 * that overrides only the fetch.
 */
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "tests/core/account_row_stores/ScriptedRowService.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::outcomeOf;
using testing::ScriptedRowService;

const std::string challengeBase = "https://api.velmora.test";
const std::string challengeUser = "3f2a9c1e-7b4d-4e21-9a0f-5c6d7e8f9a0b";
const std::string challengeToken = "access-token-1";
// 64 hex digits for 32 bytes: 31 times 0xaa, then 0x0f. The last byte differs from the rest and
// has a leading zero digit, so a decoder that reverses the bytes or drops zeros gives a different
// nonce.
const std::string lowerNonce = std::string(62, 'a') + "0f";
// Built from a letter and not a digit, so that an upper-case form exists for the case that must be
// refused.
const std::string commitmentHex(64, 'c');

// The service has to stay declared above the store: members are initialised in declaration order,
// and the store's initialiser already calls service.execute().
struct ChallengeFixture {
    ScriptedRowService service;
    AccountAPIProfileStore store{challengeBase, service.execute()};
};

// The expected headers in the exact order of sending. They are compared as a vector, so a
// reordered header fails the test just as a missing one does; Prefer comes last when it is there.
std::vector<HTTPHeaderField> challengeHeaders(std::optional<std::string> prefer = std::nullopt) {
    std::vector<HTTPHeaderField> headers{{"Authorization", "Bearer " + challengeToken},
                                         {"Content-Type", "application/json"},
                                         {"Accept", "application/json"}};
    if (prefer) headers.push_back({"Prefer", *prefer});
    return headers;
}

// What lowerNonce must decode to, written out by hand so that the expectation does not depend on a
// hex decoder.
Bytes nonceBytes() {
    // The parentheses ask for 32 copies of 0xaa; with braces this would be a list of two bytes,
    // and the write to index 31 would run past the end.
    Bytes bytes(32, 0xaa);
    bytes[31] = 0x0f;
    return bytes;
}

// Sends each of the five calls once and compares the request as a whole. The scripted reply has to
// be one the call accepts, because the outcome must be "ok" as well.
TEST(AccountProfileChallengeCalls, EachCallSendsItsMethodURLHeadersAndBody) {
    struct Case {
        const char* name;
        // Every call is reduced to Task<void> so that calls with different result types fit in one
        // table.
        std::function<Task<void>(AccountAPIProfileStore&)> call;
        std::string reply;
        std::string method;
        std::string url;
        // Absent means that no Prefer header may be sent. Only the switch-off sets it, since that
        // call needs the changed row back in order to confirm the write.
        std::optional<std::string> prefer;
        std::string body;
    };
    // The bytes 0x00 and 0x10 show that the hex text keeps its zeros, and 0xab and 0xff that it is
    // lower case: the body must hold "00abff10".
    const Bytes signature{0x00, 0xab, 0xff, 0x10};
    const std::vector<Case> cases{
        {"setICloudKeyBackupOff",
         [](AccountAPIProfileStore& s) { return s.setICloudKeyBackupOff(challengeUser, challengeToken); },
         R"([{"icloud_key_backup_off":true}])", "PATCH", challengeBase + "/rest/v1/profiles?id=eq." + challengeUser,
         "return=representation", R"({"icloud_key_backup_off":true})"},
        {"requestICloudBackupOnChallenge",
         [](AccountAPIProfileStore& s) -> Task<void> {
             // The reply is awaited and dropped, which turns the typed task into a Task<void>;
             // what the reply holds is checked by the reply tests further down.
             auto task = s.requestICloudBackupOnChallenge(challengeToken);
             (void)co_await std::move(task);
         },
         R"({"status":"no_profile"})", "POST", challengeBase + "/rest/v1/rpc/icloud_backup_on_challenge", std::nullopt,
         "{}"},
        {"submitICloudBackupOnProof",
         [signature](AccountAPIProfileStore& s) {
             // The quotes inside the id show that the body is built with JSON escaping: challenge
             // "1" must arrive as challenge \"1\". Pasting the id into the text would end the
             // string early. The store's task is already a Task<void>, so it is returned without a
             // wrapper.
             return s.submitICloudBackupOnProof("challenge \"1\"", signature, challengeToken);
         },
         R"({"result":"turned_on"})", "POST", challengeBase + "/functions/v1/icloud-backup-on", std::nullopt,
         R"({"challenge_id":"challenge \"1\"","signature":"00abff10"})"},
        {"requestDeletionCancelChallenge",
         [](AccountAPIProfileStore& s) -> Task<void> {
             auto task = s.requestDeletionCancelChallenge(challengeToken);
             (void)co_await std::move(task);
         },
         R"({"status":"not_scheduled"})", "POST", challengeBase + "/rest/v1/rpc/deletion_cancel_challenge",
         std::nullopt, "{}"},
        {"submitScheduledDeletionCancel",
         [signature](AccountAPIProfileStore& s) -> Task<void> {
             // This lambda is itself a coroutine, so it reads the captured signature through its
             // closure. The closure sits in the case table, which outlives the run of the task.
             auto task = s.submitScheduledDeletionCancel("c-2", signature, challengeToken);
             (void)co_await std::move(task);
         },
         R"({"result":"cancelled"})", "POST", challengeBase + "/functions/v1/scheduled-deletion-cancel", std::nullopt,
         R"({"challenge_id":"c-2","signature":"00abff10"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case, because onlyRequest() is about a service that has seen a single
        // request.
        ChallengeFixture fixture;
        fixture.service.answer(200, c.reply);
        EXPECT_EQ(outcomeOf(c.call(fixture.store)), "ok");
        const HTTPRequest request = fixture.service.onlyRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.headers, challengeHeaders(c.prefer));
        EXPECT_EQ(request.body, c.body);
    }
}

// A 200 alone does not prove the write. The returned row must hold the boolean true: false, the
// text "true" and a missing member all give writeNotConfirmed. An empty array is a different
// failure, noRowMatched, because the id filter hit nothing.
TEST(AccountProfileChallengeCalls, TheSwitchOffIsConfirmedOnlyByARowThatIsOff) {
    const struct {
        long status;
        std::string reply;
        std::string outcome;
    } cases[] = {
        {200, R"([{"id":"u","icloud_key_backup_off":true}])", "ok"},
        {200, R"([{"id":"u","icloud_key_backup_off":false}])", "writeNotConfirmed"},
        {200, R"([{"id":"u","icloud_key_backup_off":"true"}])", "writeNotConfirmed"},
        {200, R"([{"id":"u"}])", "writeNotConfirmed"},
        {200, "[]", "noRowMatched"},
        {403, R"({"error":"reauth_required"})", "reauthRequired"},
        {500, R"({"message":"down"})", "server 500 'down'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ChallengeFixture fixture;
        fixture.service.answer(c.status, c.reply);
        // The failures are compared as text, so the 500 case also checks that the message "down"
        // from the body reaches the error.
        EXPECT_EQ(outcomeOf(fixture.store.setICloudKeyBackupOff(challengeUser, challengeToken)), c.outcome);
    }
}

// The reply as one line: "issued <id> <expiry> <key>", "noCommitment", or the failure.
std::string iCloudReplyLine(ChallengeFixture& fixture) {
    // Filled from inside the coroutine, and still empty when the call throws.
    std::optional<ICloudBackupOnChallengeReply> reply;
    // The closure is a temporary and the coroutine uses its references, so the task has to finish
    // within this statement. Storing the task and running it later would leave it with a dead
    // closure.
    const std::string outcome = outcomeOf([&]() -> Task<void> {
        auto task = fixture.store.requestICloudBackupOnChallenge(challengeToken);
        reply = co_await std::move(task);
    }());
    // No reply means that the call threw, and the outcome text then describes the failure.
    if (!reply) return outcome;
    switch (reply->kind) {
    case ICloudBackupOnChallengeReply::Kind::noCommitment:
        return "noCommitment";
    case ICloudBackupOnChallengeReply::Kind::noProfile:
        return "noProfile";
    case ICloudBackupOnChallengeReply::Kind::issued:
        // The nonce is checked here and not printed, as it is binary. Every issued case uses the
        // same 32 bytes, the upper-case one included. The challenge is read only for this kind;
        // the other kinds return without touching it.
        EXPECT_EQ(reply->challenge->nonce, nonceBytes());
        return "issued " + reply->challenge->challengeID + " " + std::to_string(reply->challenge->expiresAt) + " " +
               reply->challenge->publicKey;
    }
    // Reached only when kind holds none of the listed values; it gives the function a result on
    // that path too.
    return "?";
}

// Each malformed case spoils one thing in an otherwise good reply, so a failure points at one
// check. This reply is read more loosely than the deletion one below: an upper-case nonce, a
// negative expiry and a public key as short as "pk" all pass.
TEST(AccountProfileChallengeCalls, TheSwitchOnChallengeReadsOnlyAWholeReply) {
    const nlohmann::json issued = {{"status", "issued"},
                                   {"challenge_id", "c-1"},
                                   {"nonce", lowerNonce},
                                   {"expires_at", 1767225600},
                                   {"public_key", "pk"}};
    // Works on a copy, so the shared base reply stays whole for the next case.
    auto without = [&](const char* key) {
        nlohmann::json copy = issued;
        copy.erase(key);
        return copy.dump();
    };
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json copy = issued;
        copy[key] = std::move(value);
        return copy.dump();
    };
    std::string upperNonce = lowerNonce;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    // Digits stay as they are, so the tail "0f" becomes "0F".
    for (char& letter : upperNonce) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const std::string malformed = "malformed icloud_backup_on_challenge reply";
    // Only a 200 is read as a reply: a 201 with a complete issued body is still a server error,
    // shown with "-" for want of a message. For no_profile the stray challenge_id of 7 is ignored.
    // Dropping two digits leaves 62, an even count that decodes cleanly to 31 bytes, so the length
    // itself must be checked; 64 times 'g' has the right length but is not hex.
    const struct {
        const char* name;
        long status;
        std::string reply;
        std::string line;
    } cases[] = {
        {"issued", 200, issued.dump(), "issued c-1 1767225600 pk"},
        {"upper-case nonce", 200, with("nonce", upperNonce), "issued c-1 1767225600 pk"},
        {"negative expiry as sent", 200, with("expires_at", -5), "issued c-1 -5 pk"},
        {"no commitment", 200, R"({"status":"no_commitment"})", "noCommitment"},
        {"no profile", 200, R"({"status":"no_profile","challenge_id":7})", "noProfile"},
        {"unknown status", 200, R"({"status":"not_scheduled"})", malformed},
        {"no status", 200, "{}", malformed},
        {"not an object", 200, R"(["issued"])", malformed},
        {"not JSON", 200, "issued", malformed},
        {"no challenge id", 200, without("challenge_id"), malformed},
        {"nonce of 62 digits", 200, with("nonce", lowerNonce.substr(2)), malformed},
        {"nonce not hex", 200, with("nonce", std::string(64, 'g')), malformed},
        {"fractional expiry", 200, with("expires_at", 1.5), malformed},
        {"expiry as text", 200, with("expires_at", "1767225600"), malformed},
        {"no public key", 200, without("public_key"), malformed},
        {"public key not text", 200, with("public_key", 1), malformed},
        {"status 201", 201, issued.dump(), "server 201 -"},
        {"status 500 with a hint", 500, R"({"hint":"later"})", "server 500 'later'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeFixture fixture;
        fixture.service.answer(c.status, c.reply);
        EXPECT_EQ(iCloudReplyLine(fixture), c.line);
    }
}

// The status is judged before the body: "turned_on" counts only with a 200, while under 409 it is
// tryAgain and under 401 serverUnavailable. With a 200 the result must be exactly turned_on or
// already_on, so "Turned_on", a boolean, bare text and an empty body all fail.
TEST(AccountProfileChallengeCalls, TheSwitchOnProofMapsTheServicesAnswer) {
    using Code = ICloudKeyBackupSettingError::Code;
    const struct {
        long status;
        std::string reply;
        // Absent means that the call must return without throwing.
        std::optional<Code> failure;
    } cases[] = {
        {200, R"({"result":"turned_on"})", std::nullopt},
        {200, R"({"result":"already_on"})", std::nullopt},
        {200, R"({"result":"Turned_on"})", Code::serverUnavailable},
        {200, R"({"result":true})", Code::serverUnavailable},
        {200, "turned_on", Code::serverUnavailable},
        {200, "", Code::serverUnavailable},
        {409, R"({"result":"turned_on"})", Code::tryAgain},
        {403, "", Code::proofRefused},
        {401, R"({"result":"turned_on"})", Code::serverUnavailable},
        {500, "", Code::serverUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.reply);
        ChallengeFixture fixture;
        fixture.service.answer(c.status, c.reply);
        std::optional<Code> failure;
        try {
            // Only the setting error is caught. Any other exception leaves the loop and fails the
            // test, so a wrong error type cannot pass for a missing one.
            syncWait(fixture.store.submitICloudBackupOnProof("c", Bytes{1}, challengeToken));
        } catch (const ICloudKeyBackupSettingError& error) {
            failure = error.code();
        }
        EXPECT_EQ(failure, c.failure);
    }
}

// A lost connection must keep its own type. Neither the setting error of the first call nor the
// serverUnavailable outcome of the second may stand in for it, or a caller could not tell an
// unreachable service from one that answered badly.
TEST(AccountProfileChallengeCalls, TransportErrorsOfTheProofsPassThrough) {
    ChallengeFixture fixture;
    fixture.service.fail(NetworkEgressError::Kind::connectionFailed);
    EXPECT_THROW(syncWait(fixture.store.submitICloudBackupOnProof("c", Bytes{1}, challengeToken)), NetworkEgressError);
    EXPECT_THROW(syncWait(fixture.store.submitScheduledDeletionCancel("c", Bytes{1}, challengeToken)),
                 NetworkEgressError);
}

// The deletion reply as one line: "issued <id> <expiry>", followed by " due <seconds>" when a
// deletion date was read, or else the kind or the failure.
std::string deletionReplyLine(ChallengeFixture& fixture) {
    std::optional<DeletionCancelChallengeReply> reply;
    const std::string outcome = outcomeOf([&]() -> Task<void> {
        auto task = fixture.store.requestDeletionCancelChallenge(challengeToken);
        reply = co_await std::move(task);
    }());
    if (!reply) return outcome;
    switch (reply->kind) {
    case DeletionCancelChallengeReply::Kind::notScheduled:
        return "notScheduled";
    case DeletionCancelChallengeReply::Kind::noProfile:
        return "noProfile";
    case DeletionCancelChallengeReply::Kind::noCommitment:
        return "noCommitment";
    case DeletionCancelChallengeReply::Kind::issued: {
        // A reference into the local reply, valid until this function returns; the line is built
        // as a copy before that.
        const DeletionCancelChallenge& challenge = *reply->challenge;
        EXPECT_EQ(challenge.nonce, nonceBytes());
        // Checked here and left out of the line, since every issued case carries the same key.
        EXPECT_EQ(challenge.publicKey, commitmentHex);
        std::string line = "issued " + challenge.challengeID + " " + std::to_string(challenge.expiresAt);
        // A missing date and an unreadable one give the same line, which is how the table shows
        // that a bad date does not spoil the challenge.
        if (challenge.pendingDeletionAt) {
            line += " due " + std::to_string(challenge.pendingDeletionAt->timeIntervalSince1970());
        }
        return line;
    }
    }
    return "?";
}

// Here the id must not be empty, the nonce and the key must be lower case, the key must have its
// full 64 digits and the expiry must be a whole number above zero. The deletion date is the one
// lenient member: "soon" or the number 5 just leaves it out.
TEST(AccountProfileChallengeCalls, TheDeletionCancelChallengeReadsOnlyAWholeReply) {
    const nlohmann::json issued = {{"status", "issued"},          {"challenge_id", "c-1"},
                                   {"nonce", lowerNonce},         {"expires_at", 1767225600},
                                   {"public_key", commitmentHex}, {"pending_deletion_at", "2026-01-01T00:00:00Z"}};
    auto without = [&](const char* key) {
        nlohmann::json copy = issued;
        copy.erase(key);
        return copy.dump();
    };
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json copy = issued;
        copy[key] = std::move(value);
        return copy.dump();
    };
    std::string upperKey = commitmentHex;
    // A single upper-case letter in the middle is enough to refuse the key, so a check of the
    // first character alone would not do.
    upperKey[10] = 'C';
    std::string upperNonce = lowerNonce;
    upperNonce[0] = 'A';
    const std::string malformed = "malformed deletion_cancel_challenge reply";
    // Formatted with the same std::to_string(double) as in the helper, which prints six decimals:
    // " due 1767225600.000000". It is the Unix time of the date text in the base reply.
    const std::string due = " due " + std::to_string(1767225600.0);
    // The expiry cases mark the edges of a signed 64-bit value: 9223372036854775807 is read
    // exactly, which a detour through double would lose, and one more is refused. 1767225600.0
    // passes because its fraction is zero, 1.5 does not, and true must not be taken for 1.
    const struct {
        const char* name;
        long status;
        std::string reply;
        std::string line;
    } cases[] = {
        {"issued with its date", 200, issued.dump(), "issued c-1 1767225600" + due},
        {"issued without a date", 200, without("pending_deletion_at"), "issued c-1 1767225600"},
        {"an unreadable date", 200, with("pending_deletion_at", "soon"), "issued c-1 1767225600"},
        {"a date that is not text", 200, with("pending_deletion_at", 5), "issued c-1 1767225600"},
        {"a whole expiry written as a fraction", 200, with("expires_at", 1767225600.0), "issued c-1 1767225600" + due},
        {"the largest expiry", 200, with("expires_at", 9223372036854775807LL), "issued c-1 9223372036854775807" + due},
        {"not scheduled", 200, R"({"status":"not_scheduled"})", "notScheduled"},
        {"no profile", 200, R"({"status":"no_profile"})", "noProfile"},
        {"no commitment", 200, R"({"status":"no_commitment"})", "noCommitment"},
        {"unknown status", 200, R"({"status":"cancelled"})", malformed},
        {"not an object", 200, "[]", malformed},
        {"empty challenge id", 200, with("challenge_id", ""), malformed},
        {"upper-case nonce", 200, with("nonce", upperNonce), malformed},
        {"upper-case public key", 200, with("public_key", upperKey), malformed},
        {"short public key", 200, with("public_key", commitmentHex.substr(1)), malformed},
        {"expiry zero", 200, with("expires_at", 0), malformed},
        {"expiry negative", 200, with("expires_at", -1), malformed},
        {"expiry past 64 bits", 200, with("expires_at", 9223372036854775808ULL), malformed},
        {"expiry fractional", 200, with("expires_at", 1.5), malformed},
        {"expiry true", 200, with("expires_at", true), malformed},
        {"status 404", 404, R"({"message":"no such function"})", "server 404 'no such function'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeFixture fixture;
        fixture.service.answer(c.status, c.reply);
        EXPECT_EQ(deletionReplyLine(fixture), c.line);
    }
}

// The same word means different things under different statuses. "cancelled" counts only with a
// 200, and "not_scheduled" only with a 409. A 401 is unauthorized unless its body says
// session_not_live, and a 403 is proofRefused even with an empty body. What fits no pair becomes
// serverUnavailable.
TEST(AccountProfileChallengeCalls, TheCancelSubmissionMapsStatusAndResult) {
    using Outcome = ScheduledDeletionCancelWireOutcome;
    const struct {
        long status;
        std::string reply;
        Outcome outcome;
    } cases[] = {
        {200, R"({"result":"cancelled"})", Outcome::cancelled},
        {200, R"({"result":"not_scheduled"})", Outcome::serverUnavailable},
        {200, "not JSON", Outcome::serverUnavailable},
        {409, R"({"result":"session_not_live"})", Outcome::sessionNotLive},
        {409, R"({"result":"not_scheduled"})", Outcome::notScheduled},
        {409, R"({"result":"challenge_invalid"})", Outcome::challengeInvalid},
        {409, R"({"result":"key_changed"})", Outcome::keyChanged},
        {409, R"({"result":"commitment_missing"})", Outcome::commitmentMissing},
        {409, R"({"result":"cancelled"})", Outcome::serverUnavailable},
        {409, "", Outcome::serverUnavailable},
        {403, R"({"result":"cancelled"})", Outcome::proofRefused},
        {403, "", Outcome::proofRefused},
        {401, R"({"result":"session_not_live"})", Outcome::sessionNotLive},
        {401, R"({"result":"expired"})", Outcome::unauthorized},
        {401, "", Outcome::unauthorized},
        {500, R"({"result":"cancelled"})", Outcome::serverUnavailable},
        {400, R"({"result":"invalid_request"})", Outcome::serverUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.reply);
        ChallengeFixture fixture;
        fixture.service.answer(c.status, c.reply);
        // Refusals come back as values here, not as exceptions as with the switch-on proof, so an
        // exception would fail the test.
        EXPECT_EQ(syncWait(fixture.store.submitScheduledDeletionCancel("c", Bytes{1}, challengeToken)), c.outcome);
    }
}

// Implements only what a test double must.
class FetchOnlyProfileStore final : public AccountProfileStore {
public:
    // The co_return makes this a coroutine, so the caller gets a task that ends with no profile.
    Task<std::optional<AccountProfile>> fetch(std::string, std::string) override { co_return std::nullopt; }
};

// Creating the store compiles only while fetch is the sole pure virtual method, so a new one
// without a default body breaks the build here. Each default must fail with status 501 and its own
// method name, which tells a test author which override is needed.
TEST(AccountProfileChallengeCalls, AStoreWithoutThemRefusesEachByName) {
    FetchOnlyProfileStore store;
    EXPECT_EQ(outcomeOf(store.setICloudKeyBackupOff("u", "t")), "server 501 'setICloudKeyBackupOff not implemented'");
    EXPECT_EQ(outcomeOf(store.requestICloudBackupOnChallenge("t")),
              "server 501 'requestICloudBackupOnChallenge not implemented'");
    EXPECT_EQ(outcomeOf(store.submitICloudBackupOnProof("c", {}, "t")),
              "server 501 'submitICloudBackupOnProof not implemented'");
    EXPECT_EQ(outcomeOf(store.requestDeletionCancelChallenge("t")),
              "server 501 'requestDeletionCancelChallenge not implemented'");
    EXPECT_EQ(outcomeOf(store.submitScheduledDeletionCancel("c", {}, "t")),
              "server 501 'submitScheduledDeletionCancel not implemented'");
}

} // namespace
} // namespace velmora
