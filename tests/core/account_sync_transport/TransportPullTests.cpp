/*
 * Follows a pull from the metadata listing through hydrating payloads to the whole pull, all
 * against scripted replies. A listing leaves two things in the transport: the cached rows with
 * their ETag, used by the next conditional request, and the pending payloads, from which hydrate
 * works. The tests therefore list first and hydrate afterwards, and queue replies in the order the
 * requests leave, downloads included. Small builders make the wire JSON, and the results are
 * mostly compared as lists of ids with deletions marked.
 */
#include "tests/core/account_sync_transport/ScriptedSyncService.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using json = nlohmann::json;

// Appends the values one by one, in order, through a fold over the comma operator. The result is
// an array whatever it holds, whereas nlohmann's brace syntax turns a list of string-and-value
// pairs into an object.
template <typename... Values>
json list(Values&&... values) {
    json array = json::array();
    (array.push_back(json(std::forward<Values>(values))), ...);
    return array;
}

// Gives the fields a listed row needs. Date and device are the same for every row, so tests that
// look at "device-B" or version 1 are checking that these values were carried along.
json metaItem(const std::string& id, std::int64_t version = 1) {
    return {{"id", id}, {"modifiedAt", "2025-01-31T08:15:00Z"}, {"version", version}, {"deviceID", "device-B"}};
}

// Adds a payload to the metadata: inline, by download URL, or neither. Passing nullopt twice makes
// a blob the transport has to refuse. The ciphertext is given as plain text and encoded here.
json wireBlob(const std::string& id, std::optional<std::string> ciphertext, std::optional<std::string> downloadUrl) {
    json blob = metaItem(id);
    if (ciphertext) blob["ciphertext"] = Base64::encode(*ciphertext);
    if (downloadUrl) blob["downloadUrl"] = *downloadUrl;
    return blob;
}

// Marks deleted blobs in the text, so one list comparison covers ids, order and the deletion flag
// together.
std::vector<std::string> idsOf(const std::vector<SyncBlob>& blobs) {
    std::vector<std::string> ids;
    for (const auto& blob : blobs) ids.push_back(blob.id + (blob.isDeleted ? "(deleted)" : ""));
    return ids;
}

std::vector<std::string> rowIDs(const SyncPullPage& page) {
    std::vector<std::string> ids;
    for (const auto& row : page.metadata) ids.push_back(row.id + (row.isDeleted ? "(deleted)" : ""));
    return ids;
}

// Shortcuts for calls that are expected to succeed; tests of failures go through outcomeOf
// instead.
class VelmoraSyncTransportPull : public TransportFixture {
protected:
    SyncPullPage page() { return valueOf(transport->pullPage()); }
    std::vector<SyncBlob> hydrated(std::vector<std::string> ids) { return valueOf(transport->hydrate(std::move(ids))); }
};

// Walks the ETag through five requests. The first listing names none and receives v1, the second
// sends v1 and gets a 304, and the third sends v1 again but gets a 200 without an ETag, so the
// last listing is unconditional. The hydrate in between is the third request overall.
TEST_F(VelmoraSyncTransportPull, AListingAsksForMetadataAndKeepsItsETagForTheNextOne) {
    service.answerJSON({{"items", list(metaItem("a"), metaItem("b", 2))},
                        {"deletions", list("z")},
                        {"tombstoneHorizon", "2025-01-01T00:00:00.123456Z"}},
                       {{"etag", "W/\"v1\""}});
    service.answer(304);
    service.answerJSON({{"blobs", list(wireBlob("b", "bee", std::nullopt))}}); // the hydrate after the 304
    service.answerJSON({{"items", json::array()}});
    service.answerJSON({{"items", json::array()}});

    const auto first = page();
    EXPECT_THAT(rowIDs(first), ElementsAre("a", "b", "z(deleted)"));
    EXPECT_EQ(first.payloads, std::nullopt);
    EXPECT_EQ(first.tombstoneHorizon, Date::parseISO8601("2025-01-01T00:00:00Z"));
    const auto second = page();
    EXPECT_EQ(second.metadata, first.metadata) << "a 304 gives the cached rows";
    EXPECT_EQ(second.tombstoneHorizon, first.tombstoneHorizon);
    // The 304 made every cached live row one to ask the service for.
    EXPECT_THAT(idsOf(hydrated({"a", "b", "z"})), ElementsAre("b"));
    EXPECT_TRUE(page().metadata.empty()); // a 200 without an ETag clears the cache
    page();

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].url, "https://api.velmora.test/functions/v1/sync/pull?view=meta");
    EXPECT_EQ(requests[0].header("If-None-Match"), std::nullopt);
    EXPECT_EQ(requests[1].header("If-None-Match"), "W/\"v1\"");
    // The deletion "z" is not asked for, since it has no payload. The reply leaves "a" out, which
    // shortens the result without failing the hydrate.
    EXPECT_EQ(requests[2].json(), json::parse(R"({"ids":["a","b"]})"));
    EXPECT_EQ(requests[3].header("If-None-Match"), "W/\"v1\"");
    EXPECT_EQ(requests[4].header("If-None-Match"), std::nullopt);
}

TEST_F(VelmoraSyncTransportPull, DeletionRowsCarryTheirWitnessAndTheFixedPast) {
    // Deletions arrive as bare ids with witnesses in a separate object, here for "y" alone; the
    // other two rows must stay without one and not fail.
    service.answerJSON({{"items", json::array()},
                        {"deletions", list("x", "y", "w")},
                        {"deletionWitnesses", {{"y", Base64::encode(std::string("wit"))}}}});
    const auto listing = page();
    ASSERT_EQ(listing.metadata.size(), 3u);
    for (const auto& row : listing.metadata) {
        EXPECT_TRUE(row.isDeleted);
        EXPECT_EQ(row.version, 0);
        EXPECT_EQ(row.deviceID, "");
        // A bare id brings no date, so the row gets a fixed one from before the year 1000, older
        // than any real modification date.
        EXPECT_EQ(row.modifiedAt, VelmoraSyncTransport::distantPast);
        EXPECT_LT(row.modifiedAt, Date::parseISO8601("1000-01-01T00:00:00Z").value_or(Date()));
    }
    EXPECT_EQ(listing.metadata[0].deletionWitness, std::nullopt);
    EXPECT_EQ(listing.metadata[1].deletionWitness, transportBytes("wit"));
    EXPECT_TRUE(hydrated({"x", "y", "w"}).empty()) << "deletions have no payload to fetch";
    EXPECT_TRUE(service.requests().size() == 1u);
}

TEST_F(VelmoraSyncTransportPull, UnusableListingsFailWithWhatWasWrong) {
    struct Case {
        long status;
        std::string body;
        std::string outcome;
    };
    // The 304 fails because a new transport has no cached rows to answer with. A decode error
    // names the path to the bad field, down to the index items[0]. A blob without any payload
    // fails at once, but an http download URL does not fail the listing, since nothing is
    // downloaded yet.
    const std::vector<Case> cases{
        {304, "", "malformedResponse(detail: \"pull: 304 to a request that named no ETag\")"},
        {200, "{}", "malformedResponse(detail: \"pull: neither items nor blobs\")"},
        {200, "[1]", "malformedResponse(detail: \"pull decode: expected a JSON object\")"},
        {200, R"({"items":[{"id":"a"}]})",
         "malformedResponse(detail: \"pull decode: items[0].modifiedAt: required value missing\")"},
        {200, json({{"blobs", list(wireBlob("ghost", std::nullopt, std::nullopt))}}).dump(),
         "malformedResponse(detail: \"blob ghost: neither ciphertext nor downloadUrl\")"},
        {200, json({{"blobs", list(wireBlob("a", "x", "http://api.velmora.test/o"))}}).dump(), "ok"},
        {412, "", "rejected(statusCode: 412, detail: \"\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Replacing the service and the transport drops the cached ETag too, which the 304 case
        // depends on.
        service = ScriptedSyncService();
        makeTransport({});
        service.answer(c.status, c.body);
        EXPECT_EQ(outcomeOf(transport->pullPage()), c.outcome);
    }
}

// The service may answer a metadata listing with full blobs. Rows then keep both entries of a
// repeated id, while the pending payloads hold one per id, the later. A full listing also replaces
// what the earlier one left, so "old" is no longer known.
TEST_F(VelmoraSyncTransportPull, AFullListingFillsThePendingPayloadsAndClearsTheCache) {
    service.answerJSON({{"items", list(metaItem("old"))}}, {{"ETag", "e1"}});
    page();
    service.answerJSON({{"blobs", list(wireBlob("inline", "sealed", std::nullopt),
                                       wireBlob("stored", std::nullopt, "https://api.velmora.test/storage/stored"),
                                       wireBlob("inline", "newer", std::nullopt))},
                        {"deletions", list("gone")}});
    EXPECT_THAT(rowIDs(page()), ElementsAre("inline", "stored", "inline", "gone(deleted)"));

    service.answer(200, "stored bytes");
    // Three ids, one request: "inline" comes from memory, "stored" is downloaded and "old" is
    // skipped.
    const auto blobs = hydrated({"inline", "stored", "old"});
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].ciphertext, transportBytes("newer")) << "the later blob of an id wins";
    EXPECT_EQ(blobs[1].ciphertext, transportBytes("stored bytes"));
    // The download returns bytes only, so version, device and the live flag have to come from the
    // listed blob.
    EXPECT_EQ(blobs[1].version, 1);
    EXPECT_EQ(blobs[1].deviceID, "device-B");
    EXPECT_FALSE(blobs[1].isDeleted);

    service.answerJSON({{"items", json::array()}});
    page();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    const auto& download = requests[2];
    EXPECT_EQ(download.url, "https://api.velmora.test/storage/stored");
    EXPECT_TRUE(download.headers.empty()) << "a signed download carries no header";
    EXPECT_EQ(download.maxResponseBytes, 262'144'000u);
    // The time allowed grows with the size allowed: 262,144,000 / 65,536 is 4,000, plus 300 makes
    // 4,300 seconds.
    EXPECT_EQ(download.timeout, std::chrono::seconds(300 + 262'144'000 / 65'536));
    EXPECT_EQ(requests[3].header("If-None-Match"), std::nullopt) << "the full listing cleared the cache";
}

TEST_F(VelmoraSyncTransportPull, HydrateAsksForRemotePayloadsInBatchesOfTwoHundred) {
    json items = json::array();
    std::vector<std::string> ids;
    for (int index = 0; index < 450; ++index) {
        ids.push_back("r" + std::to_string(index));
        items.push_back(metaItem(ids.back()));
    }
    service.answerJSON({{"items", items}});
    page();
    for (int batch = 0; batch < 3; ++batch) {
        json blobs = json::array();
        // The ranges are 0–199, 200–399 and 400–449; min stops the last one at the end of the ids.
        for (int index = batch * 200; index < std::min(450, batch * 200 + 200); ++index) {
            if (index == 7) continue; // the service leaves one out
            blobs.push_back(wireBlob(ids[index], "payload", std::nullopt));
        }
        // A blob nobody asked for must be dropped, or the count below would be 450 again and hide
        // the missing one.
        if (batch == 0) blobs.push_back(wireBlob("never-asked", "payload", std::nullopt));
        service.answerJSON({{"blobs", blobs}});
    }
    const auto blobs = hydrated(ids);
    // r7 was left out of the reply, so 449 remain and position 7 holds r8: the order asked for is
    // kept and the gap closes.
    EXPECT_EQ(blobs.size(), 449u);
    EXPECT_EQ(blobs.front().id, "r0");
    EXPECT_EQ(blobs[7].id, "r8");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    std::vector<std::size_t> sizes;
    std::vector<std::string> asked;
    for (std::size_t index = 1; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].path(), "functions/v1/sync/hydrate");
        const auto batch = requests[index].json()["ids"].get<std::vector<std::string>>();
        sizes.push_back(batch.size());
        asked.insert(asked.end(), batch.begin(), batch.end());
    }
    EXPECT_THAT(sizes, ElementsAre(200, 200, 50));
    EXPECT_EQ(asked, ids);
}

TEST_F(VelmoraSyncTransportPull, HydrateAnswersFromMemoryAndSkipsWhatItCannotHave) {
    service.answerJSON(
        {{"blobs", list(wireBlob("inline", "sealed", std::nullopt),
                        wireBlob("forbidden", std::nullopt, "https://api.velmora.test/storage/forbidden"))}});
    page();
    // A 403 on a signed download only skips that blob. No token was sent, so none is refreshed and
    // nothing is repeated, which is why the count stays at two requests.
    service.answer(403);
    // "inline" is asked for twice and given twice; "unknown" was never listed and is passed over
    // without a request.
    const auto blobs = hydrated({"inline", "unknown", "forbidden", "inline"});
    EXPECT_THAT(idsOf(blobs), ElementsAre("inline", "inline"));
    EXPECT_EQ(service.requests().size(), 2u) << "only the download went out";
    EXPECT_THAT(log.lines(), ElementsAre("signed download answered HTTP 403 — skipped for this pass"));
}

TEST_F(VelmoraSyncTransportPull, AFailingDownloadOrHydrateReplyFailsTheWholeHydrate) {
    struct Case {
        std::string listed;
        std::vector<std::pair<long, std::string>> replies;
        std::string outcome;
    };
    // Two starting points: "s" is listed with a download URL, so hydrate goes straight to storage,
    // while "r" is listed as metadata only, so hydrate first asks the service for it.
    const std::string stored =
        json({{"blobs", list(wireBlob("s", std::nullopt, "https://api.velmora.test/storage/s"))}}).dump();
    const std::string remote = json({{"items", list(metaItem("r"))}}).dump();
    // Unlike a 403, a 500 or 302 from storage ends the hydrate with an error. In the hydrate reply
    // "blobs" is required, and a download URL on a foreign host is refused before any download.
    // The last case is the full path: the reply names a URL and a second request fetches the
    // bytes.
    const std::vector<Case> cases{
        {stored, {{500, ""}}, "unreachable(detail: \"HTTP 500\", retryAfter: nil)"},
        {stored, {{302, ""}}, "rejected(statusCode: 302, detail: \"\")"},
        {remote, {{200, "{}"}}, "malformedResponse(detail: \"hydrate decode: blobs: required value missing\")"},
        {remote,
         {{200, json({{"blobs", list(wireBlob("r", std::nullopt, std::nullopt))}}).dump()}},
         "malformedResponse(detail: \"blob r: neither ciphertext nor downloadUrl\")"},
        {remote,
         {{200, json({{"blobs", list(wireBlob("r", std::nullopt, "https://evil.test/r"))}}).dump()}},
         "malformedResponse(detail: \"bad signed download URL\")"},
        {remote,
         {{200, json({{"blobs", list(wireBlob("r", std::nullopt, "https://api.velmora.test/storage/r"))}}).dump()},
          {200, "from storage"}},
         "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        service = ScriptedSyncService();
        makeTransport({});
        service.answer(200, c.listed);
        page();
        for (const auto& [status, body] : c.replies) service.answer(status, body);
        // Both ids are passed every time; the one the case did not list is skipped.
        EXPECT_EQ(outcomeOf(transport->hydrate({"s", "r"})), c.outcome);
        // No reply may be left over, which proves that each scripted step was reached.
        EXPECT_EQ(service.repliesLeft(), 0u);
    }
}

// Pending payloads are replaced only by a listing that succeeds. After the 503 "kept" is still
// answered from memory, with no reply queued for it.
TEST_F(VelmoraSyncTransportPull, AFailedListingLeavesThePreviousPendingPayloads) {
    service.answerJSON({{"blobs", list(wireBlob("kept", "sealed", std::nullopt))}});
    page();
    service.answer(503);
    EXPECT_EQ(outcomeOf(transport->pullPage()), "unreachable(detail: \"HTTP 503\", retryAfter: nil)");
    EXPECT_THAT(idsOf(hydrated({"kept"})), ElementsAre("kept"));
    EXPECT_THAT(idsOf(hydrated({"kept"})), ElementsAre("kept")) << "hydrate does not use up the map";
}

// The repeat must carry the same If-None-Match as the refused request, otherwise the 304 would
// count as an answer to an unconditional one and fail.
TEST_F(VelmoraSyncTransportPull, AListingRefusedForItsTokenIsRepeatedWithTheSameCondition) {
    service.answerJSON({{"items", list(metaItem("a"))}}, {{"ETag", "e7"}});
    page();
    service.answer(401);
    service.answer(304);
    EXPECT_THAT(rowIDs(page()), ElementsAre("a"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].header("If-None-Match"), "e7");
    EXPECT_EQ(requests[2].url, requests[1].url);
    EXPECT_THAT(tokenRequests, ElementsAre(false, false, true));
    // The logged path lacks the "?view=meta" that the request URL has.
    EXPECT_THAT(log.lines(),
                ElementsAre("request failed: GET functions/v1/sync/pull → HTTP 401",
                            "auth rejected on functions/v1/sync/pull — forcing a token refresh and retrying once"));
}

TEST_F(VelmoraSyncTransportPull, TheWholePullGivesLiveBlobsThenDeletionsAndLeavesTheListingAlone) {
    service.answerJSON({{"items", list(metaItem("listed"))}}, {{"ETag", "e1"}});
    page();
    // The whole pull resolves downloads itself and in order: "b" gets its bytes, and "c" gets a
    // 404 and is dropped as with a 403. Deletions follow the live blobs. "items" has no meaning
    // here and is ignored.
    service.answerJSON({{"blobs", list(wireBlob("a", "one", std::nullopt),
                                       wireBlob("b", std::nullopt, "https://api.velmora.test/storage/b"),
                                       wireBlob("c", std::nullopt, "https://api.velmora.test/storage/c"))},
                        {"deletions", list("d")},
                        {"deletionWitnesses", {{"d", "AQI="}}},
                        {"items", list(metaItem("ignored"))},
                        {"tombstoneHorizon", "yesterday"}});
    service.answer(200, "two");
    service.answer(404);
    const auto blobs = valueOf(transport->pull());
    EXPECT_THAT(idsOf(blobs), ElementsAre("a", "b", "d(deleted)"));
    ASSERT_EQ(blobs.size(), 3u);
    EXPECT_EQ(blobs[1].ciphertext, transportBytes("two"));
    EXPECT_TRUE(blobs[2].ciphertext.empty());
    EXPECT_EQ(blobs[2].deletionWitness, (Bytes{1, 2}));
    // An unreadable horizon is logged and does not fail the pull, which still returns its blobs.
    EXPECT_THAT(log.lines(), ::testing::Contains("pull: unreadable tombstoneHorizon — the stale-device guard is off "
                                                 "for this pass"));
    EXPECT_EQ(service.requests()[1].url, "https://api.velmora.test/functions/v1/sync/pull");

    // The 304 is valid only because the ETag e1 and its rows survived the whole pull in between.
    service.answer(304);
    EXPECT_THAT(rowIDs(page()), ElementsAre("listed")) << "the cached listing is still there";
    EXPECT_TRUE(hydrated({"a"}).empty()) << "the whole pull filled no pending payload";

    // An empty object is no empty result: without "blobs" the pull fails, so a malformed reply
    // cannot pass for an account with no data.
    service.answerJSON(json::object());
    EXPECT_EQ(outcomeOf(transport->pull()), "malformedResponse(detail: \"pull: no blobs\")");
}

} // namespace
} // namespace velmora::testing
