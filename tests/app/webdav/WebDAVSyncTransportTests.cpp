/*
 * Checks the WebDAV transport request by request: a test scripts a server, runs one or more sync
 * operations, then compares the recorded requests, the returned values or the error thrown. The
 * fixture supplies a trust store and a hand-set clock, and builds a transport around the test's
 * own session, which therefore has to be declared first. Pushing checks the collection, creates it
 * if missing and writes one file per blob; pulling lists the collection and reads the blob files
 * named there. The certificate test changes the trust store between calls on the same transport.
 */
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/Base64.hpp"
#include "tests/app/webdav/WebDAVScriptedSession.hpp"
#include "tests/support/NestedJSONFixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::headerOf;
using testing::withNestedTooDeepMember;
using testing::WebDAVScriptedSession;

// Ends in a slash, unlike the address in the fixture's default config, so matching against it also
// shows that the transport adds the slash.
const std::string collection = "https://dav.example.com/velmora/";

// Hrefs are placed in the XML as given, without escaping, so they must not contain & or <.
// Whitespace around one reaches the parser intact, which the pull test uses.
std::string multistatus(const std::vector<std::string>& hrefs) {
    std::string body = R"(<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">)";
    for (const auto& href : hrefs) body += "<D:response><D:href>" + href + "</D:href></D:response>";
    return body + "</D:multistatus>";
}

// modifiedAt counts seconds from the reference date, not from 1970: the pull test reads
// 760000000.5 back through timeIntervalSinceReferenceDate().
std::string blobFile(const std::string& id, std::int64_t version) {
    return nlohmann::json{{"id", id},
                          {"ciphertext", Base64::encode(std::string_view("sealed"))},
                          {"modifiedAt", 760000000.5},
                          {"version", version},
                          {"deviceID", "device-a"},
                          {"isDeleted", false}}
        .dump();
}

// The byte 250 puts a plus sign into the Base64 text (AQID+g==), which tells the standard alphabet
// from the URL one. The .75 seconds separate the body's exact time from the header's whole
// seconds.
SyncBlob sampleBlob(std::string id) {
    SyncBlob blob;
    blob.id = std::move(id);
    blob.ciphertext = {1, 2, 3, 250};
    blob.modifiedAt = Date::fromTimeIntervalSince1970(1738311300.75); // 2025-01-31T08:15:00.75Z
    blob.version = 7;
    blob.deviceID = "Device B";
    return blob;
}

class WebDAVSyncTransportTest : public ::testing::Test {
protected:
    // The default config has no final slash, no bearer flag and no client identity. Its secret
    // holds a colon, which is also the separator in Basic credentials.
    WebDAVSyncTransport transport(WebDAVScriptedSession& session,
                                  WebDAVConfig config = {"https://dav.example.com/velmora", "ann", false, std::nullopt},
                                  std::string secret = "pa:ss") {
        return WebDAVSyncTransport(std::move(config), WebDAVCredentials{std::move(secret)}, trustStore_,
                                   session.factory(), clock_);
    }

    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    ManualClock clock_;
};

TEST_F(WebDAVSyncTransportTest, EveryRequestIsSignedWhetherOrNotTheServerAsked) {
    struct Case {
        std::string username;
        bool bearer;
        std::string secret;
        std::string header;
    };
    // Basic joins user and secret with a colon and keeps further colons, so ann and pa:ss give
    // ann:pa:ss. With both empty the text is a lone colon, encoded as Og==, and the header is
    // still sent. Bearer ignores the user name.
    const std::vector<Case> cases{
        {"ann", false, "pa:ss", "Basic " + Base64::encode(std::string_view("ann:pa:ss"))},
        {"", false, "pw", "Basic " + Base64::encode(std::string_view(":pw"))},
        {"ann", true, "tok-123", "Bearer tok-123"},
        {"", false, "", "Basic Og=="},
    };
    for (const auto& c : cases) {
        WebDAVScriptedSession session([](HTTPRequest&) { return WebDAVScriptedSession::reply(207); });
        auto webdav =
            transport(session, {"https://dav.example.com/velmora", c.username, c.bearer, std::nullopt}, c.secret);
        EXPECT_TRUE(syncWait(webdav.ping()).isReachable);
        syncWait(webdav.push({}));
        ASSERT_EQ(session.requests().size(), 2u);
        for (const auto& request : session.requests()) {
            EXPECT_EQ(headerOf(request, "Authorization"), c.header) << c.header;
            EXPECT_EQ(request.timeout, std::chrono::seconds(60));
            EXPECT_EQ(request.url, collection);
            EXPECT_TRUE(request.acceptsUntrustedServer);
        }
        EXPECT_EQ(session.sessionsMade(), 1);
    }
}

TEST_F(WebDAVSyncTransportTest, APushChecksTheCollectionCreatesItWhenMissingAndWritesEachBlob) {
    // The check answers 404, so creation follows. A 405 to MKCOL is taken as the collection being
    // there already, and the push goes on to its files. For a PUT, 201 and 204 both count as
    // written.
    WebDAVScriptedSession session([](HTTPRequest& request) {
        if (request.method == "PROPFIND") return WebDAVScriptedSession::reply(404);
        if (request.method == "MKCOL") return WebDAVScriptedSession::reply(405);
        return WebDAVScriptedSession::reply(request.url.ends_with("b.vlblob") ? 204 : 201);
    });
    auto webdav = transport(session);
    auto withWitness = sampleBlob("b");
    withWitness.isDeleted = true;
    withWitness.deletionWitness = Bytes(32, 9);
    syncWait(webdav.push({sampleBlob("a"), withWitness}));

    const auto requests = session.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "PROPFIND");
    EXPECT_EQ(headerOf(requests[0], "Depth"), "0");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(requests[1].method, "MKCOL");
    EXPECT_EQ(requests[1].url, collection);
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].url, collection + "a.vlblob");
    EXPECT_EQ(headerOf(requests[2], "Content-Type"), "application/octet-stream");
    EXPECT_EQ(headerOf(requests[2], "X-Velmora-Version"), "7");
    EXPECT_EQ(headerOf(requests[2], "X-Velmora-Device"), "Device B");
    // The header drops the fraction: a time of 08:15:00.75 is sent as 08:15:00Z. The JSON body
    // keeps it.
    EXPECT_EQ(headerOf(requests[2], "X-Velmora-Modified"), "2025-01-31T08:15:00Z");
    EXPECT_EQ(headerOf(requests[2], "If-Match"), "");

    const auto first = nlohmann::json::parse(requests[2].body);
    EXPECT_EQ(first["ciphertext"], "AQID+g==");
    EXPECT_TRUE(first["modifiedAt"].is_number());
    // The body counts from the reference date, which lies 978307200 seconds after the 1970 epoch,
    // so 1738311300.75 is written as 760004100.75. The tolerance allows for rounding.
    EXPECT_NEAR(first["modifiedAt"].get<double>(), 1738311300.75 - 978307200.0, 1e-6);
    EXPECT_EQ(first["isDeleted"], false);
    // A blob without a witness or key wraps leaves those keys out altogether instead of writing
    // null, which contains() would still find.
    EXPECT_FALSE(first.contains("deletionWitness"));
    EXPECT_FALSE(first.contains("keyWraps"));
    const auto second = nlohmann::json::parse(requests[3].body);
    EXPECT_EQ(second["isDeleted"], true);
    EXPECT_EQ(second["deletionWitness"], Base64::encode(Bytes(32, 9)));
}

TEST_F(WebDAVSyncTransportTest, AnEmptyPushOnlyChecksTheCollection) {
    WebDAVScriptedSession session([](HTTPRequest&) { return WebDAVScriptedSession::reply(200); });
    auto webdav = transport(session);
    syncWait(webdav.push({}));
    ASSERT_EQ(session.requests().size(), 1u);
    EXPECT_EQ(session.requests()[0].method, "PROPFIND");
}

TEST_F(WebDAVSyncTransportTest, APullListsThenReadsEachBlobFileInOrderSkippingOnesThatDoNotDecode) {
    // Nine entries, five of them to be read. The collection itself, the subfolder, note.txt and
    // UPPER.VLBLOB are passed over, the last because the suffix is matched by case. Blanks around
    // an href are trimmed, and an absolute address on the same server is accepted.
    const std::vector<std::string> hrefs{"/velmora/",
                                         "/velmora/one.vlblob",
                                         "/velmora/UPPER.VLBLOB",
                                         "/velmora/note.txt",
                                         "/velmora/sub/",
                                         " \n/velmora/broken.vlblob\n ",
                                         "https://dav.example.com/velmora/two.vlblob",
                                         "/velmora/deep.vlblob",
                                         "/velmora/twin.vlblob"};
    WebDAVScriptedSession session([&hrefs](HTTPRequest& request) {
        if (request.method == "PROPFIND") return WebDAVScriptedSession::reply(207, multistatus(hrefs));
        if (request.url.ends_with("one.vlblob")) return WebDAVScriptedSession::reply(200, blobFile("one", 1));
        // The files two and twin both carry the id "same", so the ids checked below come from the
        // content and not from the file name.
        if (request.url.ends_with("two.vlblob")) return WebDAVScriptedSession::reply(200, blobFile("same", 2));
        if (request.url.ends_with("twin.vlblob")) return WebDAVScriptedSession::reply(200, blobFile("same", 3));
        // Found by fuzzing: a blob that nests past the bound is refused before it is built.
        if (request.url.ends_with("deep.vlblob")) {
            return WebDAVScriptedSession::reply(200, withNestedTooDeepMember(blobFile("deep", 4)));
        }
        return WebDAVScriptedSession::reply(200, "{not json");
    });
    auto webdav = transport(session);
    const auto page = syncWait(webdav.pullPage());

    const auto requests = session.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "PROPFIND");
    EXPECT_EQ(headerOf(requests[0], "Depth"), "1");
    EXPECT_EQ(headerOf(requests[0], "Content-Type"), "application/xml; charset=utf-8");
    // Comparing with listingBody() alone would follow any change to that text; the fixed length
    // catches one that alters its size.
    EXPECT_EQ(requests[0].body.size(), 108u);
    EXPECT_EQ(requests[0].body, WebDAVSyncTransport::listingBody());
    EXPECT_EQ(requests[1].url, collection + "one.vlblob");
    EXPECT_EQ(requests[2].url, collection + "broken.vlblob");
    EXPECT_EQ(requests[3].url, collection + "two.vlblob");
    EXPECT_EQ(requests[4].url, collection + "deep.vlblob");
    EXPECT_EQ(requests[5].url, collection + "twin.vlblob");
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].method, "GET");

    // Five files were read; without broken and deep, three entries remain. Repeated ids stay in
    // the metadata.
    ASSERT_EQ(page.metadata.size(), 3u);
    EXPECT_EQ(page.metadata[0].id, "one");
    EXPECT_EQ(page.metadata[1].id, "same");
    EXPECT_EQ(page.metadata[2].id, "same");
    ASSERT_TRUE(page.payloads.has_value());
    // The payload map has one blob per id, and the first file listed wins: version 2 from
    // two.vlblob, not 3 from twin.vlblob.
    EXPECT_EQ(page.payloads->at("same").version, 2);
    EXPECT_EQ(page.payloads->at("one").modifiedAt.timeIntervalSinceReferenceDate(), 760000000.5);
    EXPECT_FALSE(page.tombstoneHorizon.has_value());
}

TEST_F(WebDAVSyncTransportTest, ListedAddressesOutsideTheCollectionOrOriginAreNeverRequested) {
    // The first eight must be dropped: another host, with and without a scheme; plain http;
    // another port; a path beside the collection; one that climbs out of it, ../f.vlblob giving
    // /f.vlblob; one with credentials; and one whose dots are percent-encoded. The last two show
    // that a subfolder and an explicit port 443 are allowed.
    const std::vector<std::string> hrefs{
        "https://evil.example/velmora/a.vlblob",
        "//evil.example/velmora/b.vlblob",
        "http://dav.example.com/velmora/c.vlblob",
        "https://dav.example.com:8443/velmora/d.vlblob",
        "/other/e.vlblob",
        "../f.vlblob",
        "https://ann:pw@dav.example.com/velmora/g.vlblob",
        "/velmora/%2E%2E/h.vlblob",
        "/velmora/kept.vlblob",
        "https://DAV.example.com:443/velmora/sub/kept2.vlblob",
    };
    WebDAVScriptedSession session([&hrefs](HTTPRequest& request) {
        if (request.method == "PROPFIND") return WebDAVScriptedSession::reply(207, multistatus(hrefs));
        return WebDAVScriptedSession::reply(200, blobFile("x", 1));
    });
    auto webdav = transport(session);
    // Both files hold the id x, and pull() still returns two blobs: it does not merge them by id.
    EXPECT_EQ(syncWait(webdav.pull()).size(), 2u);
    const auto requests = session.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].url, collection + "kept.vlblob");
    // Followed as the server wrote it: the host's case and the default port do not change the origin.
    EXPECT_EQ(requests[2].url, "https://DAV.example.com:443/velmora/sub/kept2.vlblob");
}

TEST_F(WebDAVSyncTransportTest, StatusesMapToTheTransportErrors) {
    enum class Call { push, pull, remove };
    struct Case {
        Call call;
        std::string method;
        long status;
        SyncTransportError expected;
    };
    // In these cases 401 and 403 mean a failed sign-in whatever the method; 408, 502 and 503 are
    // unreachable, while 507 is rejected despite being a 5xx. A listing must answer 207, so even
    // 200 is rejected, and 404 is an error for a pull though a push reacts to it by creating the
    // collection. Status 0 is treated as no HTTP answer.
    const std::vector<Case> cases{
        {Call::push, "PUT", 409, SyncTransportError::rejected(409, "")},
        {Call::push, "PUT", 507, SyncTransportError::rejected(507, "")},
        {Call::push, "PUT", 401, SyncTransportError::authenticationFailed()},
        {Call::push, "PROPFIND", 403, SyncTransportError::authenticationFailed()},
        {Call::push, "PROPFIND", 301, SyncTransportError::rejected(301, "")},
        {Call::push, "MKCOL", 409, SyncTransportError::rejected(409, "")},
        {Call::pull, "PROPFIND", 404, SyncTransportError::rejected(404, "")},
        {Call::pull, "PROPFIND", 200, SyncTransportError::rejected(200, "")},
        {Call::pull, "PROPFIND", 401, SyncTransportError::authenticationFailed()},
        {Call::pull, "GET", 503, SyncTransportError::unreachable("HTTP 503")},
        {Call::pull, "GET", 408, SyncTransportError::unreachable("HTTP 408")},
        {Call::pull, "GET", 403, SyncTransportError::authenticationFailed()},
        {Call::remove, "DELETE", 401, SyncTransportError::authenticationFailed()},
        {Call::remove, "DELETE", 502, SyncTransportError::unreachable("HTTP 502")},
        {Call::remove, "DELETE", 0, SyncTransportError::malformedResponse("non-HTTP response")},
    };
    for (const auto& c : cases) {
        // The method under test gets the case's status, and the steps before it succeed: the check
        // answers 404 for the MKCOL case, so that creation is tried, and otherwise 207 with one
        // file, so that a pull gets as far as its GET.
        WebDAVScriptedSession session([&c](HTTPRequest& request) {
            if (request.method == c.method) return WebDAVScriptedSession::reply(c.status);
            if (request.method == "PROPFIND") {
                return WebDAVScriptedSession::reply(c.method == "MKCOL" ? 404 : 207, multistatus({"a.vlblob"}));
            }
            return WebDAVScriptedSession::reply(201);
        });
        auto webdav = transport(session);
        try {
            switch (c.call) {
            case Call::push:
                syncWait(webdav.push({sampleBlob("a")}));
                break;
            case Call::pull:
                syncWait(webdav.pull());
                break;
            case Call::remove:
                syncWait(webdav.deleteIDs({"a"}));
                break;
            }
            // Reached only if nothing was thrown; without it a call that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << c.method << " " << c.status << " did not fail";
        } catch (const SyncTransportError& error) {
            EXPECT_EQ(error, c.expected) << c.method << " " << c.status << ": " << error.what();
        }
    }
    EXPECT_EQ(std::string(SyncTransportError::unreachable("HTTP 503").what()),
              "The sync server is unavailable (HTTP 503).");
}

TEST_F(WebDAVSyncTransportTest, DeleteAcceptsAFileAlreadyGoneAndStopsAtTheFirstFailure) {
    WebDAVScriptedSession session([](HTTPRequest& request) {
        if (request.url.ends_with("gone.vlblob")) return WebDAVScriptedSession::reply(404);
        if (request.url.ends_with("bad.vlblob")) return WebDAVScriptedSession::reply(500);
        return WebDAVScriptedSession::reply(request.url.ends_with("a.vlblob") ? 202 : 204);
    });
    auto webdav = transport(session);
    // An empty delete sends nothing at all, unlike an empty push, which still checks the
    // collection.
    syncWait(webdav.deleteIDs({}));
    EXPECT_TRUE(session.requests().empty());
    // The 404 for gone.vlblob counts as deleted, so c is still tried.
    syncWait(webdav.deleteIDs({"a", "gone", "c"}));
    EXPECT_EQ(session.requests().size(), 3u);
    EXPECT_THROW(syncWait(webdav.deleteIDs({"bad", "never"})), SyncTransportError);
    const auto requests = session.requests();
    // Three deletions from before plus bad.vlblob. The id "never" comes after the failure and is
    // not requested.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back().method, "DELETE");
    EXPECT_EQ(requests.back().url, collection + "bad.vlblob");
}

TEST_F(WebDAVSyncTransportTest, PingReportsReachabilityAndNeverThrows) {
    struct Case {
        long status;
        bool throws;
        bool reachable;
        std::optional<std::string> detail;
    };
    // A 404 is reachable, since a server without the collection has still answered. The status of
    // the last case is unused, as its script throws before replying.
    const std::vector<Case> cases{
        {207, false, true, std::nullopt},
        {200, false, true, std::nullopt},
        {404, false, true, std::nullopt},
        {401, false, false, std::string(SyncTransportError::authenticationFailed().what())},
        {500, false, false, std::string(SyncTransportError::rejected(500, "").what())},
        {0, true, false, std::string("NetworkEgressError.connectionFailed")},
    };
    for (const auto& c : cases) {
        WebDAVScriptedSession session([this, &c](HTTPRequest&) {
            // Thrown without consulting the certificate callback, so the ping reports the
            // connection failure itself and not an untrusted server.
            if (c.throws) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
            clock_.advance(std::chrono::milliseconds(250));
            return WebDAVScriptedSession::reply(c.status);
        });
        auto webdav = transport(session);
        const auto health = syncWait(webdav.ping());
        EXPECT_EQ(health.isReachable, c.reachable) << c.status;
        EXPECT_EQ(health.detail, c.detail) << c.status;
        if (c.reachable) {
            ASSERT_TRUE(health.latency.has_value());
            // 250 ms passed during the answer, and latency is in seconds. A failed ping reports
            // none, although the 401 and 500 answers took just as long.
            EXPECT_DOUBLE_EQ(*health.latency, 0.25);
        } else {
            EXPECT_FALSE(health.latency.has_value());
        }
        ASSERT_EQ(session.requests().size(), 1u);
        EXPECT_EQ(session.requests()[0].method, "PROPFIND");
        EXPECT_EQ(headerOf(session.requests()[0], "Depth"), "0");
    }
}

TEST_F(WebDAVSyncTransportTest, AnUntrustedCertificateIsAcceptedOnlyWhenItsLeafIsPinnedForThatHost) {
    const Bytes leaf{'l', 'e', 'a', 'f'};
    const std::string fingerprint = *WebDAVSyncTransport::fingerprintSHA256({leaf, Bytes{'c', 'a'}});
    WebDAVScriptedSession session([&leaf](HTTPRequest& request) {
        // What the egress does when the system's trust store refuses the server.
        if (!request.acceptsUntrustedServer({"dav.example.com", {leaf, Bytes{'c', 'a'}}})) {
            throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        }
        return WebDAVScriptedSession::reply(207);
    });
    auto webdav = transport(session);
    try {
        syncWait(webdav.push({}));
        ADD_FAILURE() << "an unpinned certificate was accepted";
    } catch (const SyncTransportError& error) {
        // The session reports a plain connection failure. The transport turns it into this error
        // because its own callback refused the certificate just before, which is also what
        // lastRefusedServer() remembers.
        EXPECT_EQ(error, SyncTransportError::untrustedServerCertificate(fingerprint, "dav.example.com"));
    }
    EXPECT_EQ(webdav.lastRefusedServer(), (WebDAVRefusedServer{"dav.example.com", fingerprint}));
    const auto refused = syncWait(webdav.ping());
    EXPECT_FALSE(refused.isReachable);
    EXPECT_EQ(refused.detail, "The server \u201Cdav.example.com\u201D presented an untrusted security certificate.");

    // A pin counts for its host only, so the right fingerprint under another name changes nothing.
    // The next pin is given in capitals and still matches. The transport is not rebuilt: it takes
    // new pins into account on its next request.
    trustStore_.trust("other.example.com", fingerprint);
    EXPECT_FALSE(syncWait(webdav.ping()).isReachable);
    trustStore_.trust("DAV.EXAMPLE.COM", fingerprint);
    EXPECT_TRUE(syncWait(webdav.ping()).isReachable);
}

TEST_F(WebDAVSyncTransportTest, TheLeafFingerprintIsTheLowerHexSHA256OfTheFirstCertificate) {
    // The SHA-256 of "abc" is a published test value, so the hash is checked against something
    // other than the code itself. The second certificate must have no influence.
    EXPECT_EQ(WebDAVSyncTransport::fingerprintSHA256({Bytes{'a', 'b', 'c'}, Bytes{'x'}}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(WebDAVSyncTransport::fingerprintSHA256({}), std::nullopt);
}

TEST_F(WebDAVSyncTransportTest, AClientIdentityLabelIsRefusedBeforeAnythingIsSent) {
    WebDAVScriptedSession session([](HTTPRequest&) { return WebDAVScriptedSession::reply(207); });
    auto webdav = transport(session, {"https://dav.example.com/velmora", "ann", false, std::string("my-cert")});
    // The push reports the unsupported label by throwing, the ping by its result; the empty
    // request list covers both.
    EXPECT_THROW(syncWait(webdav.push({})), SyncTransportError);
    EXPECT_FALSE(syncWait(webdav.ping()).isReachable);
    EXPECT_TRUE(session.requests().empty());
    // An empty label means none.
    auto plain = transport(session, {"https://dav.example.com/velmora", "ann", false, std::string()});
    EXPECT_TRUE(syncWait(plain.ping()).isReachable);
}

TEST_F(WebDAVSyncTransportTest, TheRemainingContractAnswersAreFixed) {
    WebDAVScriptedSession session([](HTTPRequest&) { return WebDAVScriptedSession::reply(207); });
    auto webdav = transport(session);
    EXPECT_EQ(webdav.kind(), SyncTransportKind::webDAV);
    // These answers are the same whatever is passed in: ids or metadata given to the calls lead to
    // no result and no error, and the empty request list at the end shows that none of them
    // contacts the server.
    EXPECT_TRUE(syncWait(webdav.hydrate({"a"})).empty());
    EXPECT_TRUE(syncWait(webdav.itemIssues()).empty());
    EXPECT_FALSE(webdav.maxDeleteBatchSize().has_value());
    syncWait(webdav.relayRemoteDeletions({SyncBlobMetadata{}}));
    syncWait(webdav.acknowledgeRemoteDeletions({SyncBlobMetadata{}}));
    EXPECT_TRUE(session.requests().empty());
}

} // namespace
} // namespace velmora
