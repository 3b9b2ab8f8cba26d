/*
 * The tests script a service's replies, run one or more pushes through the transport, and compare
 * the outcome text with the requests the service recorded, the log lines and the item issues.
 * Replies are handed out in the order they are queued, so a test queues them before the push in
 * the order the transport asks: for a stored blob the signature, the upload, then the batch that
 * names the object. Small ciphertexts need only the batch reply. Loops over cases replace the
 * service and the transport each time, so that request counts and indices start again from zero.
 */
#include "tests/core/account_sync_transport/ScriptedSyncService.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using json = nlohmann::json;

constexpr const char* storageURL = "https://api.velmora.test/storage/v1/object/upload/sign/item";

class VelmoraSyncTransportPush : public TransportFixture {
protected:
    // The service's reply to a storage-sign request.
    void answerSignature(const std::string& path, const std::string& url = storageURL) {
        // The token is filler: the wire tests read a signature without one, and the upload is
        // checked to carry no header for it.
        service.answerJSON({{"path", path}, {"signedUrl", url}, {"token", "unused"}});
    }
    // Collects the ids in the order the transport reports them, checking on the way that each
    // issue names the 262,144,000-byte limit. The check is an EXPECT because the ASSERT macros
    // return void and can't be used in a function that returns a value.
    std::vector<std::string> issueIDs() {
        std::vector<std::string> ids;
        for (const auto& issue : valueOf(transport->itemIssues())) {
            EXPECT_EQ(issue.reason, SyncItemIssue::Reason::rejectedByTransport(262'144'000));
            ids.push_back(issue.id);
        }
        return ids;
    }
    // Uses at() so that a request without "blobs", such as a storage-sign request, throws and
    // fails the test instead of passing for an empty batch.
    static std::vector<std::string> pushedIDs(const SeenRequest& request) {
        std::vector<std::string> ids;
        const json body = request.json();
        for (const auto& blob : body.at("blobs")) ids.push_back(blob.at("id"));
        return ids;
    }
};

TEST_F(VelmoraSyncTransportPush, SmallCiphertextsGoInlineAndLargerOnesThroughStorage) {
    struct Case {
        std::size_t size;
        bool throughStorage;
    };
    // The sizes sit on the boundary: 262,144 bytes is the last size sent inline, and one byte more
    // goes through storage. Zero checks that an empty ciphertext is still written as a ciphertext
    // and not left out.
    const std::vector<Case> cases{{0, false}, {262'144, false}, {262'145, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        service = ScriptedSyncService();
        makeTransport({});
        // A stored blob uses up two replies before the batch: the signature and the upload's own
        // status, here 201 to show that success isn't limited to 200.
        if (c.throughStorage) {
            answerSignature("objects/big");
            service.answer(201);
        }
        service.answer(200);
        const SyncBlob blob = sealedBlob("item", c.size);
        ASSERT_EQ(outcomeOf(transport->push({blob})), "ok");
        const auto requests = service.requests();
        // The batch is the last request on either path, so back() finds it whether one or three
        // requests were made.
        const json pushed = requests.back().json()["blobs"][0];
        if (c.throughStorage) {
            ASSERT_EQ(requests.size(), 3u);
            EXPECT_EQ(requests[0].json(), json::parse(R"({"item_id":"item","op":"upload","size":262145})"));
            EXPECT_EQ(requests[1].method, "PUT");
            EXPECT_EQ(requests[1].url, storageURL);
            EXPECT_EQ(requests[1].bodySize, c.size);
            EXPECT_EQ(pushed["storagePath"], "objects/big");
            // A pushed blob has either the ciphertext or the storage path, never both; the other
            // branch checks the reverse.
            EXPECT_FALSE(pushed.contains("ciphertext"));
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(pushed["ciphertext"], Base64::encode(blob.ciphertext));
            EXPECT_FALSE(pushed.contains("storagePath"));
        }
        EXPECT_EQ(requests.back().path(), "functions/v1/sync/push");
        EXPECT_EQ(pushed["modifiedAt"], "2025-01-31T08:15:00Z");
        EXPECT_EQ(pushed["deviceID"], "device-A");
    }
}

TEST_F(VelmoraSyncTransportPush, TheLargestObjectIsUploadedAndOneByteMoreIsLeftOut) {
    service.answer(200);
    std::vector<SyncBlob> blobs;
    blobs.push_back(sealedBlob("small", 10));
    // One byte over the limit of 262,144,000, which is 250 MiB.
    blobs.push_back(sealedBlob("largest", 262'144'001));
    // A blob that is too large doesn't stop the rest: "small" is sent first, and the outcome then
    // reports how many were left out. A caller can't read this outcome as "nothing was sent".
    EXPECT_EQ(outcomeOf(transport->push(std::move(blobs))), "itemsTooLarge(count: 1, limitBytes: 262144000)");
    EXPECT_THAT(service.paths(), ElementsAre("POST functions/v1/sync/push"));
    EXPECT_THAT(pushedIDs(service.requests()[0]), ElementsAre("small"));
    EXPECT_THAT(issueIDs(), ElementsAre("largest"));
    EXPECT_THAT(log.lines(), ElementsAre("skipping blob too large to sync: id=largest 262144001 bytes > 262144000"));

    answerSignature("objects/largest");
    service.answer(200);
    service.answer(200);
    // The version is given because the transport remembers an id and version it found too large; a
    // repeat of the skipped version would be left out again whatever its size.
    EXPECT_EQ(outcomeOf(transport->push(only(sealedBlob("largest", 262'144'000, 2)))), "ok");
    const auto requests = service.requests();
    // The first push made one request and this one adds three: signature, upload and batch. Index
    // 2 is therefore the upload.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].bodySize, 262'144'000u);
    // The timeout grows with the size: 300 seconds plus one for each full 65,536 bytes. Here
    // 262,144,000 / 65,536 is 4,000, giving 4,300 seconds.
    EXPECT_EQ(requests[2].timeout, std::chrono::seconds(300 + 262'144'000 / 65'536));
    EXPECT_TRUE(issueIDs().empty()) << "a push that fits replaces the issues";
}

TEST_F(VelmoraSyncTransportPush, AKnownOversizedVersionIsNeitherMeasuredNorLoggedAgain) {
    EXPECT_EQ(outcomeOf(transport->push(only(sealedBlob("huge", 262'144'001, 5)))),
              "itemsTooLarge(count: 1, limitBytes: 262144000)");
    // The same id and version again: skipped even though these bytes would now fit inline.
    SyncBlob sameVersion = sealedBlob("huge", 10, 5);
    EXPECT_EQ(outcomeOf(transport->push({sameVersion})), "itemsTooLarge(count: 1, limitBytes: 262144000)");
    EXPECT_TRUE(service.requests().empty()) << "nothing left to send, no request";
    // Two pushes leave one log line. The second still counts the blob in its outcome and its
    // issues; only the measuring and the logging are skipped.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(issueIDs(), ElementsAre("huge"));

    service.answer(200);
    // A higher version is judged anew, so ten bytes under the same id go inline and the earlier
    // finding no longer matters.
    EXPECT_EQ(outcomeOf(transport->push({sealedBlob("huge", 10, 6)})), "ok");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].json()["blobs"][0]["version"], 6);
}

TEST_F(VelmoraSyncTransportPush, RecordsGoInBatchesOfAHundredInOrder) {
    std::vector<SyncBlob> blobs;
    for (int index = 0; index < 250; ++index) blobs.push_back(sealedBlob("r" + std::to_string(index), 4));
    // Three replies for 250 records, one for each batch of at most 100. The 204 shows that a
    // success without a body is enough.
    for (int i = 0; i < 3; ++i) service.answer(204);
    ASSERT_EQ(outcomeOf(transport->push(blobs)), "ok");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> sent;
    std::vector<std::size_t> sizes;
    for (const auto& request : requests) {
        const auto ids = pushedIDs(request);
        sizes.push_back(ids.size());
        sent.insert(sent.end(), ids.begin(), ids.end());
    }
    EXPECT_THAT(sizes, ElementsAre(100, 100, 50));
    std::vector<std::string> expected;
    for (const auto& blob : blobs) expected.push_back(blob.id);
    // Comparing the joined ids with the input catches a lost, repeated or reordered record, which
    // the batch sizes alone would miss.
    EXPECT_EQ(sent, expected);
}

TEST_F(VelmoraSyncTransportPush, AFailedBatchStopsThePushAndKeepsThePreviousIssues) {
    // Leaves an issue behind from a push that ran to its end, so that the failed push below has
    // something it could wrongly overwrite.
    EXPECT_EQ(outcomeOf(transport->push(only(sealedBlob("old-huge", 262'144'001)))),
              "itemsTooLarge(count: 1, limitBytes: 262144000)");

    std::vector<SyncBlob> blobs;
    for (int index = 0; index < 250; ++index) blobs.push_back(sealedBlob("r" + std::to_string(index), 4));
    service.answer(200);
    service.answer(503, "", {{"Retry-After", "30"}});
    // Never used when the code is right. It is queued so that a third batch would succeed, which
    // leaves the request count to show that the push stopped at the 503.
    service.answer(200);
    // The Retry-After header reaches the caller as a number of seconds. The first 100 records were
    // already accepted by then, although the push as a whole reports failure.
    EXPECT_EQ(outcomeOf(transport->push(blobs)), "unreachable(detail: \"HTTP 503\", retryAfter: Optional(30.0))");
    EXPECT_EQ(service.requests().size(), 2u) << "no third batch";
    // Issues are replaced only when a push gets through. This one had no oversized blob, so
    // replacing them on failure would have emptied the list.
    EXPECT_THAT(issueIDs(), ElementsAre("old-huge"));

    // An empty push changes nothing either.
    EXPECT_EQ(outcomeOf(transport->push({})), "ok");
    EXPECT_THAT(issueIDs(), ElementsAre("old-huge"));
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(VelmoraSyncTransportPush, ABatchRefusedForItsTokenIsRepeatedOnceWithAFreshOne) {
    service.answer(401);
    service.answer(201);
    ASSERT_EQ(outcomeOf(transport->push({sealedBlob("a", 1)})), "ok");
    // The flag is false for the ordinary token request and true for the one made after the 401,
    // which asks for a fresh token.
    EXPECT_THAT(tokenRequests, ElementsAre(false, true));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The repeat sends the same bytes, so the batch is not rebuilt with other contents between the
    // two attempts.
    EXPECT_EQ(requests[0].body, requests[1].body);
}

TEST_F(VelmoraSyncTransportPush, AStorageUploadCarriesOnlyItsBytesAndContentType) {
    answerSignature("objects/a");
    service.answer(200);
    service.answer(200);
    ASSERT_EQ(outcomeOf(transport->push({sealedBlob("a", 300'000)})), "ok");
    // At 300,000 bytes the blob is over the inline limit, so request 0 is the signature, 1 the
    // upload and 2 the batch.
    const auto put = service.requests().at(1);
    // The signed URL stands in for the account's token, which must not go along to storage.
    EXPECT_EQ(put.header("Authorization"), std::nullopt);
    EXPECT_EQ(put.header("Accept"), std::nullopt);
    EXPECT_EQ(put.header("Content-Type"), "application/octet-stream");
    // The count closes the list: a header added to uploads later fails here even if no line above
    // names it.
    EXPECT_EQ(put.headers.size(), 1u);
    // The division drops the remainder: 300,000 / 65,536 gives 4, so the timeout is 304 seconds.
    EXPECT_EQ(put.timeout, std::chrono::seconds(300 + 300'000 / 65'536));
    EXPECT_EQ(put.idleTimeout, std::chrono::seconds(60));
}

TEST_F(VelmoraSyncTransportPush, ARefusedUploadIsSignedAfreshAndTriedOnceMore) {
    struct Case {
        long firstUpload;
        // Empty when no second attempt is expected; then no second signature is queued either.
        std::optional<long> secondUpload;
        std::string outcome;
        std::vector<std::string> paths;
    };
    // A 403 or 401 from storage counts as a refusal of the signed URL and earns one new signature.
    // A second refusal ends the push as authenticationFailed, with no third try. A 500 is a server
    // failure, so it is reported at once without signing again.
    const std::vector<Case> cases{
        {403,
         200,
         "ok",
         {"POST functions/v1/sync/storage-sign", "PUT storage/v1/object/upload/sign/item",
          "POST functions/v1/sync/storage-sign", "PUT storage/v1/object/upload/sign/second",
          "POST functions/v1/sync/push"}},
        {401,
         403,
         "authenticationFailed",
         {"POST functions/v1/sync/storage-sign", "PUT storage/v1/object/upload/sign/item",
          "POST functions/v1/sync/storage-sign", "PUT storage/v1/object/upload/sign/second"}},
        {500,
         std::nullopt,
         "unreachable(detail: \"HTTP 500\", retryAfter: nil)",
         {"POST functions/v1/sync/storage-sign", "PUT storage/v1/object/upload/sign/item"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        service = ScriptedSyncService();
        makeTransport({});
        answerSignature("objects/first");
        service.answer(c.firstUpload);
        if (c.secondUpload) {
            answerSignature("objects/second", "https://api.velmora.test/storage/v1/object/upload/sign/second");
            service.answer(*c.secondUpload);
        }
        // Meant for the batch. In the cases that fail, the push ends before reaching it and the
        // reply stays unused.
        service.answer(200);
        EXPECT_EQ(outcomeOf(transport->push({sealedBlob("a", 300'000)})), c.outcome);
        EXPECT_EQ(service.paths(), c.paths);
        if (c.outcome == "ok") {
            // The batch must name the object of the second signature, because the bytes were
            // uploaded there; "objects/first" never received them.
            EXPECT_EQ(service.requests().back().json()["blobs"][0]["storagePath"], "objects/second");
            EXPECT_THAT(log.lines(),
                        ::testing::Contains("signed upload refused — signing a fresh URL and retrying once"));
        }
    }
}

TEST_F(VelmoraSyncTransportPush, AnUnreadableSignatureFailsThePushBeforeAnyBatch) {
    service.answer(200, R"({"path":"p"})");
    // "b" would fit inline, yet it isn't sent either: the signature for "a" is read before the
    // batch goes out, and its failure ends the whole push.
    EXPECT_EQ(outcomeOf(transport->push({sealedBlob("a", 300'000), sealedBlob("b", 1)})),
              "malformedResponse(detail: \"storage-sign decode: signedUrl: required value missing\")");
    EXPECT_THAT(service.paths(), ElementsAre("POST functions/v1/sync/storage-sign"));
}

TEST_F(VelmoraSyncTransportPush, ASignedURLIsUsedOnlyOverHTTPSOnAnAllowedOrigin) {
    struct Case {
        std::string url;
        bool allowed;
    };
    // An origin is scheme, host and port together. Host letters match in either case and an
    // explicit 443 equals the HTTPS default, but any other port must be the one listed. The API's
    // own origin is allowed beside the configured storage origin.
    const std::vector<Case> cases{
        {"https://api.velmora.test/storage/o", true},
        {"https://API.velmora.test:443/storage/o", true},
        {"https://storage.velmora.test:8443/o?token=abc", true},
        {"http://api.velmora.test/storage/o", false},
        {"https://evil.test/storage/o", false},
        {"https://api.velmora.test:444/storage/o", false},
        {"https://storage.velmora.test/o", false}, // the allowed storage origin names port 8443
        {"/storage/o", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        service = ScriptedSyncService();
        makeTransport({.storageOrigins = {"https://storage.velmora.test:8443"}});
        // The check is asked directly and then again through a push, so that a push that stopped
        // consulting it would be noticed.
        EXPECT_EQ(transport->isAllowedStorageURL(c.url), c.allowed);
        answerSignature("objects/a", c.url);
        service.answer(200);
        service.answer(200);
        // Counted beforehand so that the check below holds whatever lines are already in the log.
        const std::size_t linesBefore = log.lines().size();
        const auto outcome = outcomeOf(transport->push({sealedBlob("a", 300'000)}));
        if (c.allowed) {
            EXPECT_EQ(outcome, "ok");
            // The URL is used exactly as signed, with its query and letter case kept, not rebuilt
            // from its parts.
            EXPECT_EQ(service.requests().at(1).url, c.url);
        } else {
            EXPECT_EQ(outcome, "malformedResponse(detail: \"bad signed upload URL\")");
            EXPECT_EQ(service.requests().size(), 1u) << "nothing is sent to a refused URL";
            const auto lines = log.lines();
            ASSERT_EQ(lines.size(), linesBefore + 1);
            // Searching for an empty string finds it at position 0 in any line, so the check would
            // fail without saying anything about the log.
            if (!c.url.empty()) {
                EXPECT_EQ(lines.back().find(c.url), std::string::npos) << "the URL is never logged";
            }
        }
    }
}

TEST_F(VelmoraSyncTransportPush, ARedirectFromStorageIsARefusalNotFollowed) {
    answerSignature("objects/a");
    service.answer(307, "", {{"Location", "https://elsewhere.test/o"}});
    // The 307 comes back as a plain rejection. The two requests are the signature and the upload:
    // the Location is not visited, no new URL is signed and no batch follows.
    EXPECT_EQ(outcomeOf(transport->push({sealedBlob("a", 300'000)})), "rejected(statusCode: 307, detail: \"\")");
    EXPECT_EQ(service.requests().size(), 2u);
}

} // namespace
} // namespace velmora::testing
