/*
 * Puts the sync transport through four server faults: a refused upload, a listing cut off midway,
 * a reply that comes too late and a redirect. Each test scripts the fake with serve(), then builds
 * a transport, runs push(), pull() or ping() to the end with syncWait, and checks both the outcome
 * and the requests that reached the server. serve() has to come first, because transport() takes
 * the egress that serve() creates.
 */
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "tests/app/webdav/WebDAVFakeServer.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::WebDAVFakeServer;

// The reply to a GET; its id agrees with the name one.vlblob in the listing below.
const std::string fakeBlob =
    R"({"id":"one","ciphertext":"AAE=","modifiedAt":760000000,"version":1,"deviceID":"d","isDeleted":false})";

// Server faults through the real egress, carried by its test route to a
// loopback fake that answers whatever it is scripted to.
class WebDAVLoopbackFaultTest : public ::testing::Test {
protected:
    void serve(WebDAVFakeServer::Handler handler) {
        // The server comes first because the egress needs its port.
        server_ = std::make_unique<WebDAVFakeServer>(std::move(handler));
        egress_ = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{server_->port()});
    }

    // The egress with a short time-out, so a slow server shows in a second.
    WebDAVSyncTransport transport() {
        // The session keeps a plain pointer, so the fixture's egress_ must outlive the transport
        // and must not be replaced while one is in use.
        auto factory = [egress = egress_.get()]() -> WebDAVSyncTransport::Session {
            return [egress](HTTPRequest request) {
                // Names under .test are reserved and do not resolve in public DNS, so the address
                // is supplied with the request.
                request.pinnedAddresses = {"127.0.0.1"};
                // Both limits lie well below the 4000 ms delay of the slow-server test, so that
                // test ends by time-out and not by a late reply.
                request.timeout = 1500ms;
                request.idleTimeout = 1000ms;
                return egress->perform(NetworkEgress::Surface::clipboardSync, std::move(request));
            };
        };
        return WebDAVSyncTransport({"https://dav.test/velmora", "ann", false, std::nullopt}, WebDAVCredentials{"pw"},
                                   trustStore_, factory, clock_);
    }

    std::unique_ptr<WebDAVFakeServer> server_;
    std::unique_ptr<NetworkEgress> egress_;
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    SystemClock clock_;
};

TEST_F(WebDAVLoopbackFaultTest, AFullServerRejectsThePushWithItsStatusAfterTheFilesBeforeIt) {
    serve([](const WebDAVFakeServer::Request& request) {
        if (request.method == "PROPFIND") return WebDAVFakeServer::Reply{207, {}, "<multistatus/>"};
        if (request.path.ends_with("/b.vlblob")) return WebDAVFakeServer::Reply{507, {}, "Insufficient Storage"};
        return WebDAVFakeServer::Reply{201};
    });
    auto webdav = transport();
    SyncBlob a;
    a.id = "a";
    SyncBlob b = a;
    b.id = "b";
    SyncBlob c = a;
    c.id = "c";
    // Caught by hand instead of with EXPECT_THROW, because the value and the text of the error are
    // checked too. ADD_FAILURE is reached only if push() returns normally.
    try {
        syncWait(webdav.push({a, b, c}));
        ADD_FAILURE() << "507 was taken as success";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error, SyncTransportError::rejected(507, ""));
        EXPECT_EQ(std::string(error.what()), "Server rejected the request (HTTP 507).");
    }
    const auto received = server_->received();
    // One request before the uploads, then a and b. The refusal of b ends the push, so c is never
    // sent, while a stays uploaded.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_EQ(received[1].path, "/velmora/a.vlblob");
    // The user name and password given in transport() travel as HTTP Basic credentials. The key is
    // in lower case because the fake stores header names that way.
    EXPECT_EQ(received[1].headers.at("authorization"), "Basic YW5uOnB3");
    EXPECT_EQ(received[2].path, "/velmora/b.vlblob");
}

// The text stops inside the closing tag of the second href, so only the first is complete. pull()
// fetches that one and returns it instead of failing, which makes two requests in all: the listing
// and one GET.
TEST_F(WebDAVLoopbackFaultTest, ABrokenListingYieldsTheFilesNamedBeforeTheFault) {
    serve([](const WebDAVFakeServer::Request& request) {
        if (request.method == "PROPFIND") {
            return WebDAVFakeServer::Reply{
                207,
                {{"Content-Type", "application/xml"}},
                R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:"><D:response><D:href>/velmora/one.vlblob</D:href>)"
                R"(</D:response><D:response><D:href>/velmora/two.vlblob</D:hre)"};
        }
        return WebDAVFakeServer::Reply{200, {}, fakeBlob};
    });
    auto webdav = transport();
    const auto blobs = syncWait(webdav.pull());
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].id, "one");
    const auto received = server_->received();
    ASSERT_EQ(received.size(), 2u);
    // Depth 1 asks for the collection and its direct members, without going further down.
    EXPECT_EQ(received[0].headers.at("depth"), "1");
    // The exact size of the listing request's body, so any change to that body has to be matched
    // here.
    EXPECT_EQ(received[0].body.size(), 108u);
    EXPECT_EQ(received[1].path, "/velmora/one.vlblob");
}

// The same time-out surfaces in two ways: pull() throws it, while ping() catches it and returns a
// health value that names it. The fake serves one connection at a time and is still delaying the
// first reply when ping() starts.
TEST_F(WebDAVLoopbackFaultTest, ASlowServerTimesOutPullsAndMakesPingReportUnreachable) {
    serve([](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{207, {}, "<m/>", 4000ms}; });
    auto webdav = transport();
    EXPECT_THROW(syncWait(webdav.pull()), NetworkEgressError);
    const auto health = syncWait(webdav.ping());
    EXPECT_FALSE(health.isReachable);
    EXPECT_EQ(health.detail, "NetworkEgressError.timedOut");
}

TEST_F(WebDAVLoopbackFaultTest, ARedirectIsNotFollowedWithTheCredentials) {
    serve([](const WebDAVFakeServer::Request&) {
        return WebDAVFakeServer::Reply{302, {{"Location", "https://elsewhere.test/velmora/"}}, ""};
    });
    auto webdav = transport();
    try {
        syncWait(webdav.pull());
        ADD_FAILURE() << "a redirect was taken as a listing";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error, SyncTransportError::rejected(302, ""));
    }
    // Nothing more reached the fake after the 302, which pull() reports as a rejection with that
    // status.
    EXPECT_EQ(server_->received().size(), 1u);
}

} // namespace
} // namespace velmora
