/*
 * Drives the sync functions and signed storage of the test account service over HTTP. Builders
 * make the JSON blobs, and the fixture signs in one user for each test and wraps the routes;
 * passing another token as `as` switches the account. Small payloads travel inline as Base64,
 * while large ones need a fixed order: sign, PUT the bytes to the signed URL, then push a blob
 * that names the storage path. Pull and hydrate hand such a record back with a fresh download URL.
 * Tests compare the replies with direct calls on `service`, which also moves the clock, sets quota
 * and retention, and scripts failures.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/foundation/Base64.hpp"

#include <algorithm>
#include <ctime>
#include <functional>
#include <regex>
#include <set>

namespace velmora::testing::account_service_tests {
namespace {

constexpr const char* pushPath = "/functions/v1/sync/push";
constexpr const char* signPath = "/functions/v1/sync/storage-sign";
// The same route as the whole pull; the view parameter makes it answer with `items`, which hold
// metadata and no payload, in place of `blobs`.
constexpr const char* listingPath = "/functions/v1/sync/pull?view=meta";
constexpr const char* pullPath = "/functions/v1/sync/pull";
constexpr const char* hydratePath = "/functions/v1/sync/hydrate";
constexpr const char* deletePath = "/functions/v1/sync/delete";

// Formats seconds since the epoch in UTC, to whole seconds, in the form the service uses for its
// horizon and pending deletion: 86400 becomes 1970-01-02T00:00:00Z. That is 20 characters and a
// terminator, so 32 bytes are enough.
std::string iso8601Text(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string bytesOfSize(std::size_t size, char fill = 'x') { return std::string(size, fill); }

std::string base64(const std::string& bytes) { return Base64::encode(std::string_view(bytes)); }

// Builds a blob whose payload travels in the push itself. Empty bytes still give a `ciphertext`
// member, holding an empty string. A pull returns the same shape, so tests also use this as the
// expected value.
Json inlineBlob(const std::string& id, std::int64_t version, const std::string& ciphertext,
                const std::string& modifiedAt = "2025-01-31T08:15:00Z", const std::string& deviceID = "device-a") {
    return {{"id", id}, {"ciphertext", base64(ciphertext)}, {"modifiedAt", modifiedAt}, {"version", version},
            {"deviceID", deviceID}};
}

// Builds a blob that points at an uploaded object. `storagePath` takes the place of `ciphertext`,
// because a push with both payloads or with neither is refused.
Json storedBlob(const std::string& id, std::int64_t version, const std::string& storagePath) {
    return {{"id", id}, {"storagePath", storagePath}, {"modifiedAt", "2025-01-31T08:15:00Z"}, {"version", version},
            {"deviceID", "device-a"}};
}

// Collects the member names, so that comparing sets catches an unexpected extra member as well as
// a missing one.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// Keeps the order of the reply, which some tests rely on. A blob without an id shows up as an
// empty string and so fails the comparison instead of throwing.
std::vector<std::string> idsOf(const Json& blobs) {
    std::vector<std::string> ids;
    for (const Json& blob : blobs) ids.push_back(blob.value("id", ""));
    return ids;
}

// Fixture with one signed-in user, whose token the helpers use unless a test passes another one.
class SyncEndpointTests : public AccountServiceHarness {
protected:
    void SetUp() override {
        // Has to run first, because the lines below already need the harness's service.
        AccountServiceHarness::SetUp();
        token = signedInUser("sam@velmora.test", authHashOf('a'));
        account = service->accountID("sam@velmora.test").value();
    }

    Reply push(const std::vector<Json>& blobs, const std::string& as = {}) {
        // An empty `as` means the fixture's own user. Building the array from the vector keeps a
        // single blob an array of one.
        return bearer("POST", pushPath, as.empty() ? token : as, {{"blobs", Json(blobs)}});
    }
    Reply listing(const std::string& etag = {}) {
        httplib::Headers headers;
        // Without a tag no If-None-Match is sent, so the service answers in full and a plain
        // `listing()` shows the current state.
        if (!etag.empty()) headers.emplace("If-None-Match", etag);
        return bearer("GET", listingPath, token, Json(), headers);
    }
    Reply hydrate(const std::vector<std::string>& ids) {
        return bearer("POST", hydratePath, token, {{"ids", Json(ids)}});
    }
    // Asks for an upload URL. `size` is the exact number of bytes the later PUT must carry, since
    // the service refuses a body one byte shorter or longer.
    Reply sign(const std::string& itemID, std::int64_t size, const std::string& as = {}) {
        return bearer("POST", signPath, as.empty() ? token : as, {{"item_id", itemID}, {"op", "upload"}, {"size", size}});
    }

    // A signed URL's path and query on the service's port (its host is the storage host, which
    // these tests reach on the same port).
    std::string onService(const std::string& signedURL) {
        const std::string prefix = "https://" + service->settings().storageHost;
        // rfind with position 0 works as a test for the prefix. The path and query that remain are
        // sent unchanged, because the signature is part of the query. A URL shorter than the
        // prefix, such as an empty one after a refused signing, makes substr throw once this check
        // has failed.
        EXPECT_EQ(signedURL.rfind(prefix + "/storage/v1/object/", 0), 0u) << signedURL;
        return signedURL.substr(prefix.size());
    }
    // Sends no bearer token: the signature in the URL is the whole credential for storage
    // requests.
    Reply storage(const std::string& method, const std::string& signedURL, const std::string& body = {}) {
        return send(method, onService(signedURL), body, {}, "application/octet-stream");
    }

    // Signs and uploads the bytes for the item; answers the storage path.
    std::string upload(const std::string& itemID, const std::string& bytes) {
        // The checks here are EXPECT because gtest's ASSERT macros return without a value, which a
        // function returning a string cannot do. The upload creates no record; the caller still
        // has to push the returned path.
        const Reply signed_ = sign(itemID, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(signed_.status, 200) << signed_.body;
        const Reply put = storage("PUT", signed_.json().value("signedUrl", ""), bytes);
        EXPECT_EQ(put.status, 200) << put.body;
        return signed_.json().value("path", "");
    }

    // Access token and account id of the fixture's user, set again for each test by SetUp.
    std::string token;
    std::string account;
};

TEST_F(SyncEndpointTests, PushedRecordsComeBackFromTheListingThePullAndHydrate) {
    const Reply empty = listing();
    ASSERT_EQ(empty.status, 200) << empty.body;
    EXPECT_EQ(empty.json(), Json({{"items", Json::array()}})) << "items is always there; the rest only with values";
    EXPECT_EQ(bearer("GET", pullPath, token).json(), Json({{"blobs", Json::array()}}));

    // The explicit length is needed because the first byte is zero; built from the literal alone,
    // the string would be empty.
    const std::string sealed("\x00\x01\xfe\xff sealed", 12);
    // The record "b" is pushed before "a", yet the listing and the pull below return "a" first, so
    // replies do not follow the order of the push.
    const Reply pushed = push({inlineBlob("b", 7, sealed, "2025-02-01T00:00:00Z", "device-b"),
                               inlineBlob("a", 3, "", "2025-01-31T08:15:00Z")});
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_TRUE(pushed.json().is_object());

    const Json items = listing().json();
    ASSERT_EQ(keysOf(items), std::set<std::string>{"items"});
    ASSERT_EQ(items["items"].size(), 2u);
    // Comparing the whole object also proves that a listed item carries no payload.
    EXPECT_EQ(items["items"][0], Json({{"id", "a"}, {"modifiedAt", "2025-01-31T08:15:00Z"}, {"version", 3},
                                       {"deviceID", "device-a"}}));
    EXPECT_EQ(items["items"][1], Json({{"id", "b"}, {"modifiedAt", "2025-02-01T00:00:00Z"}, {"version", 7},
                                       {"deviceID", "device-b"}}));

    const Json whole = bearer("GET", pullPath, token).json();
    ASSERT_EQ(keysOf(whole), std::set<std::string>{"blobs"}) << "a whole pull has no items";
    ASSERT_EQ(whole["blobs"].size(), 2u);
    EXPECT_EQ(whole["blobs"][0], inlineBlob("a", 3, "", "2025-01-31T08:15:00Z"))
        << "an empty ciphertext stays an inline, empty payload";
    EXPECT_EQ(whole["blobs"][1], inlineBlob("b", 7, sealed, "2025-02-01T00:00:00Z", "device-b"));

    // Hydrate, unlike the listing, follows the order of the request: "b" comes before "a", and the
    // second "b" adds nothing.
    const Reply hydrated = hydrate({"b", "unknown", "a", "b"});
    ASSERT_EQ(hydrated.status, 200) << hydrated.body;
    EXPECT_EQ(idsOf(hydrated.json()["blobs"]), (std::vector<std::string>{"b", "a"}))
        << "unknown ids are left out, a repeated id answered once";
    EXPECT_EQ(hydrated.json()["blobs"][0]["ciphertext"], base64(sealed));

    const std::vector<TestAccountServiceSyncRecord> records = service->syncRecords(account);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].id, "b");
    // The size counts decoded bytes. The Base64 text of these 12 bytes would be 16 characters
    // long.
    EXPECT_EQ(records[1].size, 12);
    EXPECT_FALSE(records[1].stored);
}

TEST_F(SyncEndpointTests, EachAccountSeesAndChangesOnlyItsOwnRecords) {
    const std::string otherToken = signedInUser("lee@velmora.test", authHashOf('b'));
    const std::string other = service->accountID("lee@velmora.test").value();
    // Both accounts push the same id, and the other one uses a higher version and then deletes it.
    // If records were kept by id alone, the second push or the delete would destroy the first
    // user's record.
    ASSERT_EQ(push({inlineBlob("shared-id", 1, "sam's")}).status, 200);
    ASSERT_EQ(push({inlineBlob("shared-id", 9, "lee's")}, otherToken).status, 200);
    ASSERT_EQ(bearer("POST", deletePath, otherToken, {{"ids", {"shared-id"}}}).status, 200);

    // The deletion is listed for the account that made it and, as checked below, not for the
    // fixture's user.
    EXPECT_EQ(bearer("GET", listingPath, otherToken).json(), Json({{"items", Json::array()}, {"deletions", {"shared-id"}}}));
    EXPECT_EQ(bearer("POST", hydratePath, otherToken, {{"ids", {"shared-id"}}}).json()["blobs"], Json::array());
    const Json mine = hydrate({"shared-id"}).json();
    ASSERT_EQ(mine["blobs"].size(), 1u);
    EXPECT_EQ(mine["blobs"][0]["ciphertext"], base64("sam's"));
    EXPECT_FALSE(listing().json().contains("deletions"));
    EXPECT_EQ(service->syncRecords(account).size(), 1u);
    EXPECT_TRUE(service->syncRecords(other).empty());
}

TEST_F(SyncEndpointTests, APushReplacesARecordAndTakesBackItsDeletion) {
    ASSERT_EQ(push({inlineBlob("a", 1, "first")}).status, 200);
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"a"}}}).status, 200);
    // `value` with a default gives null when the member is missing, so a missing list fails the
    // comparison instead of throwing.
    EXPECT_EQ(listing().json().value("deletions", Json()), Json({"a"}));

    // Pushing a deleted id must also remove its tombstone; otherwise one listing would name the
    // record both as present and as deleted.
    ASSERT_EQ(push({inlineBlob("a", 2, "second", "2025-03-01T10:00:00Z", "device-c")}).status, 200);
    const Json listed = listing().json();
    EXPECT_FALSE(listed.contains("deletions")) << listed;
    EXPECT_TRUE(service->syncDeletions(account).empty());
    ASSERT_EQ(listed["items"].size(), 1u);
    EXPECT_EQ(listed["items"][0]["version"], 2);
    EXPECT_EQ(listed["items"][0]["deviceID"], "device-c");
    EXPECT_EQ(hydrate({"a"}).json()["blobs"][0]["ciphertext"], base64("second"));

    // Within one batch the later blob of an id wins.
    ASSERT_EQ(push({inlineBlob("c", 1, "old"), inlineBlob("c", 2, "new")}).status, 200);
    EXPECT_EQ(hydrate({"c"}).json()["blobs"][0]["ciphertext"], base64("new"));
}

TEST_F(SyncEndpointTests, AMalformedPushIsRefusedWholeWithAMessage) {
    // Each variant starts from a well-formed blob and changes one thing, so that the refusal can
    // be put down to that change.
    Json fractional = inlineBlob("x", 1, "p");
    fractional["modifiedAt"] = "2025-01-31T08:15:00.250Z";
    Json noZone = inlineBlob("x", 1, "p");
    noZone["modifiedAt"] = "2025-01-31T08:15:00";
    Json textVersion = inlineBlob("x", 1, "p");
    textVersion["version"] = "1";
    Json noDevice = inlineBlob("x", 1, "p");
    noDevice.erase("deviceID");
    Json noID = inlineBlob("x", 1, "p");
    noID.erase("id");
    Json both = inlineBlob("x", 1, "p");
    both["storagePath"] = account + "/whatever";
    Json neither = inlineBlob("x", 1, "p");
    neither.erase("ciphertext");
    // A null member counts as absent, so this blob has no payload at all.
    Json nullPayload = inlineBlob("x", 1, "p");
    nullPayload["ciphertext"] = nullptr;
    Json badBase64 = inlineBlob("x", 1, "p");
    badBase64["ciphertext"] = "not base64!";
    // The path lies under this account, so the refusal is about the object never having been
    // uploaded.
    Json unknownObject = storedBlob("x", 1, account + "/00000000-0000-4000-8000-000000000000");

    // Some batches put the valid blob "ok" ahead of the bad one. A service that stored blobs while
    // still checking the batch would leave "ok" behind, and the check after the loop would find
    // it.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"not JSON", "blobs"},
        {"an array", "[]"},
        {"no blobs", "{}"},
        {"blobs not an array", R"({"blobs":{}})"},
        {"a blob that is not an object", Json({{"blobs", {inlineBlob("ok", 1, "p"), 5}}}).dump()},
        {"fractional seconds", Json({{"blobs", {inlineBlob("ok", 1, "p"), fractional}}}).dump()},
        {"no time zone", Json({{"blobs", {noZone}}}).dump()},
        {"version as text", Json({{"blobs", {textVersion}}}).dump()},
        {"no deviceID", Json({{"blobs", {noDevice}}}).dump()},
        {"no id", Json({{"blobs", {noID}}}).dump()},
        {"ciphertext and storagePath", Json({{"blobs", {both}}}).dump()},
        {"no payload", Json({{"blobs", {neither}}}).dump()},
        {"a null ciphertext and no storagePath", Json({{"blobs", {nullPayload}}}).dump()},
        {"ciphertext not Base64", Json({{"blobs", {badBase64}}}).dump()},
        {"inline above 256 KiB", Json({{"blobs", {inlineBlob("ok", 1, "p"),
                                                   inlineBlob("big", 1, bytesOfSize(262'145))}}}).dump()},
        {"a storage path never uploaded", Json({{"blobs", {inlineBlob("ok", 1, "p"), unknownObject}}}).dump()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sends raw text, because cases such as `blobs` are not JSON and could not pass through
        // the helper that takes a Json value.
        const Reply reply = send("POST", pushPath, c.body, {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_FALSE(reply.json().value("message", "").empty()) << reply.body;
    }
    EXPECT_TRUE(service->syncRecords(account).empty()) << "no blob of a refused batch is kept";

    // The limit is 256 * 1024 = 262,144 decoded bytes; the case above with 262,145 is refused. The
    // Base64 text of this payload is 349,528 characters long, so the limit cannot be on the
    // encoded size.
    ASSERT_EQ(push({inlineBlob("edge", 1, bytesOfSize(262'144))}).status, 200) << "256 KiB exactly goes inline";
}

TEST_F(SyncEndpointTests, TheListingTagChangesWithTheListingAndAMatchGets304) {
    ASSERT_EQ(push({inlineBlob("a", 1, "p")}).status, 200);
    const Reply first = listing();
    const std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty());

    // A match gives 304 with an empty body but repeats the tag, so a client can go on using it.
    const Reply unchanged = listing(tag);
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_TRUE(unchanged.body.empty());
    EXPECT_EQ(unchanged.header("ETag"), tag);
    EXPECT_EQ(listing("\"something else\"").status, 200);
    EXPECT_EQ(bearer("GET", pullPath, token, Json(), {{"If-None-Match", tag}}).status, 200)
        << "the whole pull always answers in full";

    // The steps build on each other and must stay in this order: "b" is added, replaced, deleted,
    // and then gets a witness for the deletion that already exists. The last step changes no id in
    // the listing, yet the tag has to move.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a new record", [&] { ASSERT_EQ(push({inlineBlob("b", 1, "p")}).status, 200); }},
        {"a new version", [&] { ASSERT_EQ(push({inlineBlob("b", 2, "p")}).status, 200); }},
        {"a deletion", [&] { ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"b"}}}).status, 200); }},
        {"a witness for the deletion",
         [&] {
             ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"b"}}, {"witnesses", {{"b", base64("w")}}}}).status,
                       200);
         }},
    };
    // Carries the tag from step to step. Each request sends the tag from before the change, so a
    // change that the tag missed would show up as a 304.
    std::string previous = tag;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        const Reply after = listing(previous);
        EXPECT_EQ(after.status, 200);
        EXPECT_NE(after.header("ETag"), previous);
        previous = after.header("ETag");
    }
    EXPECT_EQ(listing(previous).status, 304);
}

TEST_F(SyncEndpointTests, ARecordTooLargeToInlineGoesThroughSignedStorage) {
    // 300,000 bytes is above the inline limit of 262,144, so this payload could not be pushed as
    // `ciphertext`.
    const std::string payload = bytesOfSize(300'000, 's');
    const Reply signed_ = sign("big", static_cast<std::int64_t>(payload.size()));
    ASSERT_EQ(signed_.status, 200) << signed_.body;
    const Json answer = signed_.json();
    const std::string path = answer.value("path", "");
    // The path in the URL must be the one in the `path` member, since the client uploads to the
    // first and pushes the second. The expiry is in digits and the signature is 64 lower-case hex
    // digits.
    EXPECT_TRUE(std::regex_match(answer.value("signedUrl", ""),
                                 std::regex("https://storage\\.velmora\\.test/storage/v1/object/" + path +
                                            "\\?expires=[0-9]+&sig=[0-9a-f]{64}")))
        << answer.dump();
    EXPECT_TRUE(answer["token"].is_string());

    ASSERT_EQ(storage("PUT", answer["signedUrl"], payload).status, 200);
    EXPECT_EQ(service->storageObjectCount(), 1u);
    // Until this push the object belongs to no record; the push ties it to the item.
    ASSERT_EQ(push({storedBlob("big", 1, path)}).status, 200);
    ASSERT_EQ(service->syncRecords(account).size(), 1u);
    EXPECT_TRUE(service->syncRecords(account)[0].stored);
    EXPECT_EQ(service->syncRecords(account)[0].size, 300'000);

    // Hydrate and the whole pull must agree: both give a `downloadUrl` and neither shows the
    // storage path or an inline payload.
    for (const Json& blobs : {hydrate({"big"}).json()["blobs"], bearer("GET", pullPath, token).json()["blobs"]}) {
        ASSERT_EQ(blobs.size(), 1u);
        EXPECT_EQ(keysOf(blobs[0]), (std::set<std::string>{"id", "downloadUrl", "modifiedAt", "version", "deviceID"}));
        const Reply downloaded = storage("GET", blobs[0]["downloadUrl"]);
        EXPECT_EQ(downloaded.status, 200);
        EXPECT_EQ(downloaded.body, payload);
    }

    // The record moves back inline: its object goes, and its download URL finds nothing.
    const std::string oldURL = hydrate({"big"}).json()["blobs"][0]["downloadUrl"];
    ASSERT_EQ(push({inlineBlob("big", 2, "small now")}).status, 200);
    EXPECT_EQ(service->storageObjectCount(), 0u);
    EXPECT_EQ(storage("GET", oldURL).status, 404);
}

TEST_F(SyncEndpointTests, AnUploadNeedsItsOwnSignatureInTimeAndTheSignedSize) {
    const std::string payload = bytesOfSize(1000, 'u');
    const Reply signed_ = sign("item", 1000);
    ASSERT_EQ(signed_.status, 200);
    const std::string url = signed_.json()["signedUrl"];
    // Signed for the same item but for 999 bytes, which gives a genuine signature that belongs to
    // a different upload.
    const std::string other = sign("item", 999).json()["signedUrl"];
    // Takes the text by value, so the original URL stays intact for the other cases. `from` must
    // occur in the text: otherwise find returns npos and replace throws.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // Skips the 8 characters of "expires=" and stops before "&sig=". In "x?expires=1700&sig=ab"
    // the two are found at 2 and 14, so the length is 14 - 2 - 8 = 4 and the result is "1700".
    const std::string expiry = url.substr(url.find("expires=") + 8, url.find("&sig=") - url.find("expires=") - 8);
    const std::string signature = url.substr(url.find("&sig=") + 5);
    std::string flipped = signature;
    // Swaps the first digit for a different one that is still valid hex, so the signature keeps
    // its form and fails on its value.
    flipped[0] = flipped[0] == '0' ? '1' : '0';

    // Two kinds of refusal: 403 when the signature does not cover the URL, 400 when the URL is
    // good but the body is 999 or 1001 bytes instead of the signed 1000.
    const struct {
        const char* name;
        std::string url;
        std::string body;
        int status;
    } cases[] = {
        {"a changed signature", replaced(url, signature, flipped), payload, 403},
        {"a later expiry", replaced(url, "expires=" + expiry, "expires=" + std::to_string(std::stoll(expiry) + 3600)),
         payload, 403},
        {"no signature", url.substr(0, url.find("&sig=")), payload, 403},
        {"the signature of another upload", replaced(url, signature, other.substr(other.find("&sig=") + 5)),
         payload, 403},
        {"an object never signed",
         replaced(url, signed_.json()["path"].get<std::string>(), account + "/00000000-0000-4000-8000-000000000000"),
         payload, 403},
        {"one byte short", url, payload.substr(1), 400},
        {"one byte over", url, payload + "u", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = storage("PUT", c.url, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_FALSE(reply.json().value("message", "").empty());
    }
    EXPECT_EQ(service->storageObjectCount(), 0u) << "no refused upload leaves a file";

    // Moves one second past the lifetime of a signed URL. The same URL and body would have been
    // accepted before, so time is the only thing that has changed.
    service->advanceClock(std::chrono::seconds(service->settings().signedURLSeconds + 1));
    EXPECT_EQ(storage("PUT", url, payload).status, 403) << "an expired URL is refused, so the client signs again";
    const std::string fresh = sign("item", 1000).json()["signedUrl"];
    EXPECT_EQ(storage("PUT", fresh, payload).status, 200);
    EXPECT_EQ(service->storageObjectCount(), 1u);
}

TEST_F(SyncEndpointTests, ADownloadNeedsItsSignatureInTimeAndFindsNothingOnceDeleted) {
    const std::string path = upload("item", bytesOfSize(2000, 'd'));
    ASSERT_EQ(push({storedBlob("item", 1, path)}).status, 200);
    const std::string url = hydrate({"item"}).json()["blobs"][0]["downloadUrl"];
    // The signature comes last in the URL, so changing the last character changes the signature
    // and nothing else.
    std::string tampered = url;
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(storage("GET", tampered).status, 403);
    EXPECT_EQ(storage("GET", url.substr(0, url.find("&sig="))).status, 403);
    // The body has the same length as the object, so the refusal cannot be about size: a signature
    // holds for one method. The download that follows shows that the stored bytes were not
    // replaced.
    EXPECT_EQ(storage("PUT", url, bytesOfSize(2000, 'e')).status, 403) << "a download URL does not sign an upload";
    EXPECT_EQ(storage("GET", url).body, bytesOfSize(2000, 'd'));

    service->advanceClock(std::chrono::seconds(service->settings().signedURLSeconds + 1));
    EXPECT_EQ(storage("GET", url).status, 403);
    const std::string fresh = hydrate({"item"}).json()["blobs"][0]["downloadUrl"];
    EXPECT_EQ(storage("GET", fresh).status, 200) << "every reply mints a fresh URL";

    // Deleting the record removes its object too. `fresh` is still signed and in time, so it gets
    // 404, not 403.
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"item"}}}).status, 200);
    EXPECT_EQ(storage("GET", fresh).status, 404);
    EXPECT_EQ(service->storageObjectCount(), 0u);
}

TEST_F(SyncEndpointTests, SigningRefusesWhatItCannotSign) {
    // The cases take the request apart one member at a time. Sizes are just declared here, so even
    // the one above 250 MiB needs no payload.
    const struct {
        const char* name;
        Json body;
    } cases[] = {
        {"no item_id", {{"op", "upload"}, {"size", 10}}},
        {"an empty item_id", {{"item_id", ""}, {"op", "upload"}, {"size", 10}}},
        {"camel-case itemId", {{"itemId", "a"}, {"op", "upload"}, {"size", 10}}},
        {"another op", {{"item_id", "a"}, {"op", "download"}, {"size", 10}}},
        {"no size", {{"item_id", "a"}, {"op", "upload"}}},
        {"a negative size", {{"item_id", "a"}, {"op", "upload"}, {"size", -1}}},
        {"a size as text", {{"item_id", "a"}, {"op", "upload"}, {"size", "10"}}},
        {"above 250 MiB", {{"item_id", "a"}, {"op", "upload"}, {"size", 262'144'001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = bearer("POST", signPath, token, c.body);
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_FALSE(reply.json().value("message", "").empty());
    }
    // 250 * 1024 * 1024 = 262,144,000 is the largest size accepted, and the case above asks for
    // one byte more. Signing moves no data, so the limit can be tested cheaply.
    EXPECT_EQ(sign("a", 262'144'000).status, 200) << "the largest object is signed";
}

TEST_F(SyncEndpointTests, APushNamesOnlyAnObjectThisAccountUploadedForThatItem) {
    const std::string otherToken = signedInUser("lee@velmora.test", authHashOf('b'));
    // Uploaded by the fixture's user for "item", so it is a foreign object when the other account
    // pushes it below.
    const std::string theirs = upload("item", "their bytes");
    // Signed for the same item as the object above but never sent. The later refusal shows that
    // each signing gives a path of its own and does not lead back to the earlier upload.
    const std::string unsent = sign("item", 5).json()["path"];
    const std::string forAnother = upload("another", "other bytes");
    const std::string mine = upload("item", "my bytes");

    EXPECT_EQ(push({storedBlob("item", 1, theirs)}, otherToken).status, 400) << "another account's object";
    EXPECT_EQ(push({storedBlob("item", 1, unsent)}).status, 400) << "signed but never uploaded";
    EXPECT_EQ(push({storedBlob("item", 1, forAnother)}).status, 400) << "uploaded for another item";
    // A null `ciphertext` next to a storage path counts as absent, so the blob has one payload and
    // not two.
    Json nullCiphertext = storedBlob("item", 1, mine);
    nullCiphertext["ciphertext"] = nullptr;
    const Reply accepted = push({nullCiphertext});
    EXPECT_EQ(accepted.status, 200) << accepted.body << " (a null member counts as absent)";
    EXPECT_EQ(push({storedBlob("item", 2, mine)}).status, 200) << "the same object again for a new version";
    // `at` throws on an empty list, so a missing record fails the test instead of reading out of
    // bounds.
    EXPECT_EQ(service->syncRecords(account).at(0).version, 2);
}

TEST_F(SyncEndpointTests, TheStorageQuotaRefusesGrowthButNotShrinking) {
    service->setSyncStorageQuota(1000);
    ASSERT_EQ(push({inlineBlob("a", 1, bytesOfSize(600))}).status, 200);

    // 600 bytes are in use, and 401 more would make 1001 against a quota of 1000. The whole push
    // is refused and the record count stays at one.
    const Reply overPush = push({inlineBlob("b", 1, bytesOfSize(401))});
    EXPECT_EQ(overPush.status, 413);
    EXPECT_EQ(overPush.json().value("code", ""), "storage_quota_exceeded");
    EXPECT_EQ(overPush.json().value("limitBytes", 0), 1000);
    EXPECT_EQ(service->syncRecords(account).size(), 1u);

    // Signing counts the declared size against the quota, so a client learns of the refusal before
    // it sends any bytes.
    const Reply overSign = sign("c", 401);
    EXPECT_EQ(overSign.status, 413);
    EXPECT_EQ(overSign.json().value("code", ""), "storage_quota_exceeded");
    EXPECT_EQ(overSign.json().value("limitBytes", 0), 1000);

    // 600 + 400 = 1000, so reaching the quota exactly is allowed.
    EXPECT_EQ(push({inlineBlob("b", 1, bytesOfSize(400))}).status, 200) << "exactly at the quota";
    // A replacement counts by its difference: "a" would go from 600 to 700 and the total from 1000
    // to 1100.
    EXPECT_EQ(push({inlineBlob("a", 2, bytesOfSize(700))}).status, 413) << "a replacement that grows";

    // Lowers the quota below what is in use. Shrinking "a" from 600 to 10 leaves 410 bytes, still
    // above 100, but it is accepted because the total falls. A user over the quota can therefore
    // still free space.
    service->setSyncStorageQuota(100);
    EXPECT_EQ(push({inlineBlob("a", 3, bytesOfSize(10))}).status, 200) << "shrinking is taken over the quota";
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"a", "b"}}}).status, 200);
    // With both records deleted nothing is in use, so 100 bytes fit a quota of 100 exactly.
    EXPECT_EQ(push({inlineBlob("d", 1, bytesOfSize(100))}).status, 200) << "deletions free the space";
}

TEST_F(SyncEndpointTests, DeletionsAreListedWithTheWitnessesAsSent) {
    // The explicit length keeps the zero byte in the middle, which proves that a witness is
    // handled as bytes and not as text.
    const std::string witnessA("\x01\x02\x03\x00\xff", 5);
    ASSERT_EQ(push({inlineBlob("a", 1, "p"), inlineBlob("b", 1, "p"), inlineBlob("keep", 1, "p")}).status, 200);
    // The request mixes in an id that was never pushed, a repeated id and a witness for an id not
    // being deleted. The first gets a tombstone, the second is recorded once, and the third is
    // dropped.
    const Reply deleted = bearer("POST", deletePath, token,
                                 {{"ids", {"a", "b", "never-pushed", "a"}},
                                  {"witnesses", {{"a", base64(witnessA)}, {"unrelated", base64("x")}}}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;

    const Json listed = listing().json();
    EXPECT_EQ(idsOf(listed["items"]), std::vector<std::string>{"keep"});
    std::vector<std::string> deletions = listed.value("deletions", std::vector<std::string>());
    // Sorted first, so the check does not depend on the order in which deletions are listed.
    std::sort(deletions.begin(), deletions.end());
    EXPECT_EQ(deletions, (std::vector<std::string>{"a", "b", "never-pushed"}));
    // Ids deleted without a witness have no entry here, not an empty one.
    EXPECT_EQ(listed.value("deletionWitnesses", Json()), Json({{"a", base64(witnessA)}}));
    EXPECT_EQ(hydrate({"a", "b"}).json()["blobs"], Json::array());

    // A later deletion without a witness keeps the one the other devices need.
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"a"}}}).status, 200);
    EXPECT_EQ(listing().json().value("deletionWitnesses", Json()), Json({{"a", base64(witnessA)}}));

    const Json pulled = bearer("GET", pullPath, token).json();
    EXPECT_EQ(idsOf(pulled["blobs"]), std::vector<std::string>{"keep"});
    EXPECT_EQ(pulled.value("deletionWitnesses", Json()), Json({{"a", base64(witnessA)}}));
    EXPECT_EQ(pulled.value("deletions", Json()).size(), 3u);

    // Several bodies name "keep" ahead of the faulty part, or give it a bad witness. A service
    // that deleted while still reading the request would have removed it, which the check after
    // the loop would show.
    const struct {
        const char* name;
        std::string body;
    } malformed[] = {
        {"not an object", "[]"},
        {"no ids", "{}"},
        {"an id that is a number", R"({"ids":["keep",5]})"},
        {"an empty id", R"({"ids":["keep",""]})"},
        {"witnesses not an object", R"({"ids":["keep"],"witnesses":["x"]})"},
        {"a witness not Base64", R"({"ids":["keep"],"witnesses":{"keep":"%%"}})"},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.name);
        const Reply reply = send("POST", deletePath, c.body, {{"Authorization", "Bearer " + token}});
        EXPECT_EQ(reply.status, 400) << reply.body;
        EXPECT_FALSE(reply.json().value("message", "").empty());
    }
    EXPECT_EQ(service->syncRecords(account).size(), 1u) << "a refused delete removes nothing";
}

TEST_F(SyncEndpointTests, TombstonesArePrunedAfterTheRetentionAndMoveTheHorizon) {
    // The times below count from the first deletion: "old" goes at 0 and "young" at 50, and each
    // may stay for 100 seconds. The looks at 90, 110 and 170 find both, then "young" alone, then
    // neither.
    service->setTombstoneRetention(std::chrono::seconds(100));
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"old"}}}).status, 200);
    // The exact deletion time is read from the service, because the horizon must later name this
    // very second.
    const std::int64_t oldDeletedAt = service->syncDeletions(account).at(0).deletedAt;
    service->advanceClock(std::chrono::seconds(50));
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"young"}}, {"witnesses", {{"young", base64("w")}}}}).status,
              200);
    const std::int64_t youngDeletedAt = service->syncDeletions(account).at(1).deletedAt;

    service->advanceClock(std::chrono::seconds(40));
    const Reply kept = listing();
    EXPECT_EQ(kept.json().value("deletions", Json()), Json({"old", "young"}));
    EXPECT_FALSE(kept.json().contains("tombstoneHorizon")) << "nothing pruned yet";

    service->advanceClock(std::chrono::seconds(20));
    // Sends the tag from before the pruning. No client changed anything in between, so a 304 here
    // would hide from the client that a tombstone has gone.
    const Reply pruned = listing(kept.header("ETag"));
    ASSERT_EQ(pruned.status, 200) << "pruning changes the listing";
    EXPECT_EQ(pruned.json().value("deletions", Json()), Json({"young"}));
    EXPECT_EQ(pruned.json().value("tombstoneHorizon", ""), iso8601Text(oldDeletedAt));
    EXPECT_EQ(bearer("GET", pullPath, token).json().value("tombstoneHorizon", ""), iso8601Text(oldDeletedAt));

    // At 170 seconds "young" is 120 seconds old and is pruned too. The horizon moves forward to
    // its deletion time, and the empty members vanish from the reply.
    service->advanceClock(std::chrono::seconds(60));
    const Json later = bearer("GET", pullPath, token).json();
    EXPECT_FALSE(later.contains("deletions"));
    EXPECT_FALSE(later.contains("deletionWitnesses"));
    EXPECT_EQ(later.value("tombstoneHorizon", ""), iso8601Text(youngDeletedAt))
        << "the horizon is the newest deletion pruned so far";
    EXPECT_TRUE(service->syncDeletions(account).empty());
}

TEST_F(SyncEndpointTests, ListingsAndPullsSayWhereTheAccountsDeletionStands) {
    ASSERT_EQ(push({inlineBlob("a", 1, "p")}).status, 200);
    const Reply before = listing();
    EXPECT_EQ(before.header("Velmora-Pending-Deletion"), "none");
    const std::int64_t at = service->now() + 86'400;
    service->scheduleDeletion(account, at);
    // The second request sends the tag from before the deletion was scheduled. The header has to
    // be there even when the listing itself has not changed, or a client that is up to date would
    // not hear of the deletion.
    for (const Reply& reply : {listing(), listing(before.header("ETag")), bearer("GET", pullPath, token)}) {
        EXPECT_EQ(reply.header("Velmora-Pending-Deletion"), iso8601Text(at)) << reply.status;
    }
}

TEST_F(SyncEndpointTests, RecordsObjectsDeletionsAndControlsSurviveARestart) {
    const std::string path = upload("stored", bytesOfSize(5000, 'r'));
    ASSERT_EQ(push({storedBlob("stored", 1, path), inlineBlob("inline", 1, "p")}).status, 200);
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"gone"}}, {"witnesses", {{"gone", base64("w")}}}}).status,
              200);
    // 5000 stored bytes and 1 inline byte are in use. The push of 1000 after the restart would
    // make 6001, just over this quota, so its refusal proves that the setting was kept.
    service->setSyncStorageQuota(6000);
    service->setTombstoneRetention(std::chrono::seconds(100));
    // Taken after the last change, so that its tag describes the state the restart has to
    // reproduce.
    const Reply before = listing();
    const std::string downloadURL = hydrate({"stored"}).json()["blobs"][0]["downloadUrl"];

    restartService();
    EXPECT_EQ(listing(before.header("ETag")).status, 304) << "the same listing, the same tag";
    EXPECT_EQ(storage("GET", downloadURL).body, bytesOfSize(5000, 'r')) << "URLs signed before the restart hold";
    EXPECT_EQ(service->storageObjectCount(), 1u);
    // The witness went in as Base64 and is kept as its decoded bytes.
    EXPECT_EQ(service->syncDeletions(account).at(0).witness, std::vector<std::uint8_t>({'w'}));
    EXPECT_EQ(push({inlineBlob("more", 1, bytesOfSize(1000))}).status, 413) << "the quota set before the restart";
    // One second past the retention set above. This comes last, because moving the clock would
    // disturb the checks on deletions and signed URLs before it.
    service->advanceClock(std::chrono::seconds(101));
    EXPECT_FALSE(listing().json().contains("deletions")) << "the retention set before the restart";
}

TEST_F(SyncEndpointTests, EveryFunctionWantsAValidBearerToken) {
    // Shows first that the untouched token is accepted, so the refusals below come from the
    // credentials and not from the routes.
    EXPECT_EQ(bearer("GET", "/functions/v1/health", token).json(), Json({{"status", "ok"}}));
    // Replaces the last two characters and keeps the length. The final character changes in either
    // case: an A becomes B, and anything else becomes A.
    const std::string tampered = token.substr(0, token.size() - 2) + (token.back() == 'A' ? "BB" : "AA");
    const struct {
        const char* method;
        const char* path;
    } routes[] = {{"POST", pushPath},  {"POST", signPath},   {"GET", listingPath}, {"GET", pullPath},
                  {"POST", hydratePath}, {"POST", deletePath}, {"GET", "/functions/v1/health"}};
    for (const auto& route : routes) {
        // An empty optional means that no Authorization header is sent at all, which is a
        // different case from a header with a bad token.
        for (const std::optional<std::string>& credential :
             {std::optional<std::string>(), std::optional<std::string>("garbage"), std::optional<std::string>(tampered)}) {
            SCOPED_TRACE(std::string(route.method) + " " + route.path + " with " + credential.value_or("no token"));
            httplib::Headers headers;
            if (credential) headers.emplace("Authorization", "Bearer " + *credential);
            // The body holds both `ids` and `blobs`, so push, hydrate and delete find the member
            // they read and the 401 cannot stem from a missing one.
            const Reply reply = send(route.method, route.path, R"({"ids":[],"blobs":[]})", headers);
            EXPECT_EQ(reply.status, 401) << reply.body;
            EXPECT_FALSE(reply.word().empty());
        }
    }
    // The token itself is unchanged and worked at the top of this test, so its refusal now comes
    // from the ended session.
    service->endAllSessions(account);
    EXPECT_EQ(listing().status, 401) << "an ended session's token";
    EXPECT_TRUE(service->syncRecords(account).empty());
}

TEST_F(SyncEndpointTests, TheScriptsReachTheSyncAndStorageRoutesAndTheLogKeepsOnlyABodysStart) {
    // The scripted answer takes the place of the push, so nothing is stored, as the next check
    // confirms.
    service->failNext("/functions/v1/sync/push", 1, 503, R"({"message":"busy"})");
    EXPECT_EQ(push({inlineBlob("a", 1, "p")}).status, 503);
    EXPECT_TRUE(service->syncRecords(account).empty());

    const std::string payload = bytesOfSize(200'000, 'l');
    const Reply signed_ = sign("big", static_cast<std::int64_t>(payload.size()));
    // The route may be given with its method and as the start of a path, which matters here
    // because the object's full path is different for each signing.
    service->failNext("PUT /storage/v1/object", 1, 403, R"({"message":"scripted"})");
    EXPECT_EQ(storage("PUT", signed_.json()["signedUrl"], payload).status, 403);
    EXPECT_EQ(service->storageObjectCount(), 0u);
    // The scripted 403 did not use up the URL: the same one works on the second try.
    EXPECT_EQ(storage("PUT", signed_.json()["signedUrl"], payload).status, 200);

    // The log keeps requests that got a scripted failure as well as those that were served, hence
    // two uploads.
    const std::vector<TestAccountServiceRequest> uploads = service->requests("/storage/v1/object");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].method, "PUT");
    // Of the 200,000 bytes sent the log keeps the first 64 * 1024 = 65,536, while the stored
    // object is complete.
    EXPECT_EQ(uploads[1].body, payload.substr(0, 64 * 1024));
    EXPECT_FALSE(uploads[1].header("Authorization").has_value());
}

TEST_F(SyncEndpointTests, TheProgramsControlsShowAndSetTheSyncState) {
    const httplib::Headers control{{"Velmora-Test-Control", service->controlToken()}};
    // Without the control header even a read is refused; a user's account id alone opens nothing
    // here.
    EXPECT_EQ(send("GET", "/__test/sync-records?account_id=" + account, "").status, 403);
    const std::string path = upload("stored", bytesOfSize(300, 'c'));
    ASSERT_EQ(push({storedBlob("stored", 4, path), inlineBlob("inline", 2, "abc")}).status, 200);
    ASSERT_EQ(bearer("POST", deletePath, token, {{"ids", {"gone"}}, {"witnesses", {{"gone", base64("w")}}}}).status,
              200);

    const Json records = send("GET", "/__test/sync-records?account_id=" + account, "", control).json();
    ASSERT_EQ(records.size(), 2u) << records;
    // The stored record is second although it was pushed first. Its size is that of the uploaded
    // object, 300 bytes.
    EXPECT_EQ(records[1], Json({{"id", "stored"}, {"modified_at", service->syncRecords(account)[1].modifiedAt},
                                {"version", 4}, {"device_id", "device-a"}, {"size", 300}, {"stored", true}}));
    EXPECT_EQ(records[0].value("stored", true), false);
    const Json deletions = send("GET", "/__test/sync-deletions?account_id=" + account, "", control).json();
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].value("witness", ""), base64("w"));
    EXPECT_EQ(send("GET", "/__test/storage-objects", "", control).json().value("count", 0), 1);

    // 303 bytes are already in use, 300 stored and 3 inline, so any growth is over the new quota
    // of 10.
    EXPECT_EQ(send("POST", "/__test/sync-quota", R"({"bytes":10})", control).status, 204);
    EXPECT_EQ(push({inlineBlob("more", 1, bytesOfSize(10))}).status, 413);
    EXPECT_EQ(send("POST", "/__test/tombstone-retention", R"({"seconds":5})", control).status, 204);
    // Six seconds pass the retention of five, so the next listing has already dropped the
    // tombstone.
    service->advanceClock(std::chrono::seconds(6));
    EXPECT_FALSE(listing().json().contains("deletions"));
    EXPECT_EQ(send("POST", "/__test/sync-quota", R"({"bytes":-1})", control).status, 400);
}

} // namespace
} // namespace velmora::testing::account_service_tests
