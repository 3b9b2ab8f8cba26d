/*
 * Runs the sync transport's delete, ping, tombstone-horizon and pending-deletion paths against
 * scripted replies. A fixture test queues replies on `service`, awaits a transport call, then
 * compares the recorded requests with what the fixture collected: witness requests, token requests
 * and observations. Replies are used up in the order the requests go out, so the queue has to
 * mirror the calls, including a repeat after an authentication refusal. The horizon test needs no
 * service, because it calls a static parser directly.
 */
#include "tests/core/account_sync_transport/ScriptedSyncService.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using json = nlohmann::json;

class VelmoraSyncTransportDeletion : public TransportFixture {};

TEST_F(VelmoraSyncTransportDeletion, IdsGoInBatchesOfAThousandWithOneWitnessForThePass) {
    makeTransport({.withWitness = true});
    ASSERT_EQ(outcomeOf(transport->deleteIDs({})), "ok");
    EXPECT_EQ(witnessRequests, 0) << "nothing to delete asks for no witness";
    EXPECT_TRUE(service.requests().empty());

    std::vector<std::string> ids;
    // 2,500 ids need three requests, 1000 + 1000 + 500, and so three replies. Using 200, 202 and
    // 204 shows that a delete accepts each of these statuses.
    for (int index = 0; index < 2'500; ++index) ids.push_back("d" + std::to_string(index));
    service.answer(200);
    service.answer(202);
    service.answer(204);
    ASSERT_EQ(outcomeOf(transport->deleteIDs(ids)), "ok");
    EXPECT_EQ(witnessRequests, 1);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Minting again here from the same key gives the expected values, so the comparison holds only
    // while a witness depends on nothing but the key and the id.
    const SyncDeletionWitness witness(witnessKey());
    std::vector<std::string> sent;
    std::vector<std::size_t> sizes;
    for (const auto& request : requests) {
        EXPECT_EQ(request.path(), "functions/v1/sync/delete");
        const auto body = request.json();
        const auto batch = body["ids"].get<std::vector<std::string>>();
        sizes.push_back(batch.size());
        sent.insert(sent.end(), batch.begin(), batch.end());
        EXPECT_EQ(body["witnesses"].size(), batch.size());
        for (const auto& id : batch) {
            EXPECT_EQ(body["witnesses"][id], Base64::encode(witness.mintIDOnly(id))) << id;
        }
    }
    EXPECT_THAT(sizes, ElementsAre(1000, 1000, 500));
    // Joining the batches must give back the input exactly, which rules out lost, doubled or
    // reordered ids at the borders 1000 and 2000.
    EXPECT_EQ(sent, ids);
}

// Witnesses travel as an object keyed by id, so the second "a" falls on the first one's key: three
// ids, two witnesses. The id list itself is not deduplicated.
TEST_F(VelmoraSyncTransportDeletion, ARepeatedIdIsSentTwiceButWitnessedOnce) {
    makeTransport({.withWitness = true});
    service.answer(200);
    ASSERT_EQ(outcomeOf(transport->deleteIDs({"a", "b", "a"})), "ok");
    const auto body = service.requests().at(0).json();
    EXPECT_EQ(body["ids"], json::parse(R"(["a","b","a"])"));
    EXPECT_EQ(body["witnesses"].size(), 2u);
    // The witness verifies on the receiving side for any version of the id.
    const SyncDeletionWitness witness(witnessKey());
    const auto bytes = Base64::decode(body["witnesses"]["a"].get<std::string>());
    EXPECT_TRUE(witness.verify(bytes, "a", 9));
    // The same bytes must fail for "b"; this ties the witness to its id and keeps the check above
    // from passing on a verifier that accepts everything.
    EXPECT_FALSE(witness.verify(bytes, "b", 9));
}

TEST_F(VelmoraSyncTransportDeletion, AFailedBatchEndsTheDeleteAndRefusalsAreRepeatedOnce) {
    std::vector<std::string> ids;
    for (int index = 0; index < 2'500; ++index) ids.push_back("d" + std::to_string(index));
    // Batch one takes the 200. Batch two takes the 403, is repeated with a forced token refresh
    // and takes the 401, which ends the delete. The last 200 stays in the queue.
    service.answer(200);
    service.answer(403);
    service.answer(401);
    service.answer(200);
    EXPECT_EQ(outcomeOf(transport->deleteIDs(ids)), "authenticationFailed");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u) << "the third batch is never sent";
    EXPECT_EQ(requests[1].body, requests[2].body) << "the refused batch is what is repeated";
    EXPECT_FALSE(requests[0].json().contains("witnesses")) << "no witness provider, no witnesses";
    // One token is asked for per attempt, and only the repeat passes true to force a new one.
    EXPECT_THAT(tokenRequests, ElementsAre(false, false, true));
}

TEST_F(VelmoraSyncTransportDeletion, PingReportsReachabilityAndNeverFails) {
    // The hook moves the test clock while the request is in flight, so the latency is exactly 250
    // ms, reported as 0.25 seconds, with no real waiting.
    service.onRequest([this](const HTTPRequest&) { clock.advance(std::chrono::milliseconds(250)); });
    service.answer(200);
    const auto up = valueOf(transport->ping());
    EXPECT_TRUE(up.isReachable);
    EXPECT_EQ(up.latency, 0.25);
    EXPECT_EQ(up.detail, std::nullopt);

    service.answer(503);
    // An unreachable service has no latency, and the error text goes into the detail instead of
    // being thrown.
    EXPECT_EQ(valueOf(transport->ping()),
              (SyncTransportHealth{false, std::nullopt, "unreachable(detail: \"HTTP 503\", retryAfter: nil)"}));

    service.fail(NetworkEgressError(NetworkEgressError::Kind::connectionFailed));
    const auto down = valueOf(transport->ping());
    EXPECT_FALSE(down.isReachable);
    EXPECT_EQ(down.detail, std::string(NetworkEgressError(NetworkEgressError::Kind::connectionFailed).what()));

    EXPECT_EQ(service.requests().at(0).url, "https://api.velmora.test/functions/v1/health");
}

TEST(VelmoraSyncTransportHorizon, FractionsAreDroppedBeforeTheDateIsRead) {
    const auto whole = Date::parseISO8601("2025-03-04T05:06:07Z");
    ASSERT_TRUE(whole);
    struct Case {
        std::optional<std::string> text;
        std::optional<Date> expected;
    };
    // The fraction is cut out and the zone kept: 06:06:07.5+01:00 becomes 06:06:07+01:00, which is
    // 05:06:07Z. A dot without digits is no fraction, so "07.Z" is unreadable, as are a bare date
    // and a time without a zone.
    const std::vector<Case> cases{
        {"2025-03-04T05:06:07Z", whole},
        {"2025-03-04T05:06:07.123456Z", whole},
        {"2025-03-04T05:06:07.9Z", whole},
        {"2025-03-04T06:06:07.5+01:00", whole},
        {"2025-03-04", std::nullopt},
        {"2025-03-04T05:06:07", std::nullopt},
        {"2025-03-04T05:06:07.Z", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VelmoraSyncTransport::parseTombstoneHorizon(c.text), c.expected) << c.text.value_or("(absent)");
    }
}

TEST_F(VelmoraSyncTransportDeletion, EveryListingAndWholePullReportsThePendingDeletionHeader) {
    makeTransport({.withPendingDeletionHandler = true});
    const auto scheduledAt = Date::parseISO8601("2026-02-01T10:00:00Z");
    ASSERT_TRUE(scheduledAt);
    service.answerJSON({{"items", json::array()}});
    // The header name matches in any case, and the value is trimmed and compared without regard to
    // case, so "  NONE " reads as none.
    service.answerJSON({{"items", json::array()}}, {{"velmora-pending-deletion", "  NONE "}});
    service.answerJSON({{"items", json::array()}}, {{"Velmora-Pending-Deletion", "2026-02-01T10:00:00.000Z"}});
    service.answerJSON({{"blobs", json::array()}}, {{"Velmora-Pending-Deletion", "tomorrow"}});
    service.answer(500, "", {{"Velmora-Pending-Deletion", "none"}});
    // The ETag matters for the next reply: a 304 is valid only when the request named one.
    service.answerJSON({{"items", json::array()}}, {{"Velmora-Pending-Deletion", "none"}, {"ETag", "e1"}});
    service.answer(304, "", {{"Velmora-Pending-Deletion", "2026-02-01T10:00:00Z"}});
    // The body is unusable and the call fails, yet the header has already been reported. That
    // makes seven observations from eight replies, with the 500 as the one left out.
    service.answer(200, "{}", {{"Velmora-Pending-Deletion", "2026-02-01T10:00:00Z"}});
    for (int index = 0; index < 3; ++index) valueOf(transport->pullPage());
    valueOf(transport->pull());
    EXPECT_NE(outcomeOf(transport->pullPage()), "ok"); // a refused request reports nothing
    valueOf(transport->pullPage());
    valueOf(transport->pullPage()); // a 304 is reported too
    EXPECT_EQ(outcomeOf(transport->pullPage()), "malformedResponse(detail: \"pull: neither items nor blobs\")");
    EXPECT_THAT(observations,
                ElementsAre(PendingDeletionObservation::unknown(), PendingDeletionObservation::none(),
                            PendingDeletionObservation::scheduled(*scheduledAt), PendingDeletionObservation::unknown(),
                            PendingDeletionObservation::none(), PendingDeletionObservation::scheduled(*scheduledAt),
                            PendingDeletionObservation::scheduled(*scheduledAt)));
}

} // namespace
} // namespace velmora::testing
