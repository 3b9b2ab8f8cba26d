/*
 * Checks the sentences the WebDAV settings model shows after a connection test and after a sync,
 * with real sockets underneath. serve() or serveNothing() chooses what is at the other end, then
 * route() builds an egress for that port and a new model filled in with address, user name and
 * password. The tests wait for each operation with syncWait before reading the status message,
 * which the next operation replaces.
 */
#include "app/sync/webdav/WebDAVSettingsModel.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/app/webdav/WebDAVFakeServer.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::WebDAVFakeServer;

const std::string loopbackBlob =
    R"({"id":"one","ciphertext":"AAE=","modifiedAt":760000000,"version":1,"deviceID":"d","isDeleted":false})";

// Shared by the test and sync messages for a 404. The folder named is the path of the address set
// in route().
const std::string missingFolder = "The folder \u201C/velmora/\u201D doesn't exist on the server. Create it there (in "
                                  "the server's web page or a file manager), then test again.";

// The WebDAV screen's model through the real egress, carried by its test route
// to a loopback server that answers as scripted, or to a port nobody listens on.
class WebDAVSettingsModelLoopbackTest : public ::testing::Test {
protected:
    void serve(WebDAVFakeServer::Handler handler) {
        server_ = std::make_unique<WebDAVFakeServer>(std::move(handler));
        route(server_->port());
    }
    // A port that was just closed: nothing answers there.
    void serveNothing() {
        std::uint16_t port = 0;
        {
            // Lives only for this block: the kernel gives it a free port, and its destructor
            // closes the listener, so a later connection to that port finds no listener. The
            // handler is never called.
            WebDAVFakeServer gone([](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{}; });
            port = gone.port();
        }
        route(port);
    }
    // Called once per case, replacing both egress and model. The model before it must have
    // finished its work by then, since its sessions point to the old egress.
    void route(std::uint16_t port) {
        egress_ = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{port});
        auto factory = [egress = egress_.get()]() -> WebDAVSyncTransport::Session {
            return [egress](HTTPRequest request) {
                request.pinnedAddresses = {"127.0.0.1"};
                request.timeout = 3s;
                return egress->perform(NetworkEgress::Surface::clipboardSync, std::move(request));
            };
        };
        model_ = std::make_unique<WebDAVSettingsModel>(trustStore_, factory, main_, clock_);
        model_->setServerURL("https://dav.test/velmora/");
        model_->setUsername("ann");
        // The text of the password does not affect the outcome; the scripted status alone decides
        // whether it is accepted.
        model_->setSecret("wrong-app-password");
    }
    WebDAVSettingsModel& model() { return *model_; }

    // The order of these members matters: destruction runs from the last to the first, so the
    // model goes before the egress, queue, clock and trust store it was given.
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    SerialQueue main_{"com.velmora.tests.webdavLoopbackMain"};
    // No test here moves this clock, so the round trip reads exactly 0ms even over real sockets
    // and the messages can be compared whole.
    ManualClock clock_;
    std::unique_ptr<WebDAVFakeServer> server_;
    std::unique_ptr<NetworkEgress> egress_;
    std::unique_ptr<WebDAVSettingsModel> model_;
};

// A 404 is the case where the two operations differ: the server did answer, so the test says
// Connected and adds the hint about the folder, while the sync counts as failed. With 401 or no
// listener both report failure.
TEST_F(WebDAVSettingsModelLoopbackTest, EachFailureOfTheServerIsSaidInPlainWords) {
    struct Case {
        const char* what;
        int status; // 0: nothing listens
        std::string tested;
        std::string synced;
    };
    const std::vector<Case> cases{
        {"a wrong app password", 401,
         "Unreachable: The server didn't accept this user name and app password. Check both, then test again.",
         "Sync failed: The server didn't accept this user name and app password. Check both, then test again."},
        {"a folder that does not exist", 404, "Connected. Round-trip 0ms. " + missingFolder,
         "Sync failed: " + missingFolder},
        {"a stopped server", 0,
         "Unreachable: Can't reach the server at this address. Check the address and that the server is running.",
         "Sync failed: Can't reach the server at this address. Check the address and that the server is running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status == 0) {
            serveNothing();
        } else {
            // The status is copied into the handler, which runs on the server's thread and is kept
            // by the fixture beyond the life of the local cases.
            serve([status = c.status](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{status}; });
        }
        syncWait(model().testConnection());
        EXPECT_EQ(model().statusMessage(), c.tested);
        syncWait(model().syncNow());
        EXPECT_EQ(model().statusMessage(), c.synced);
        // A failed sync leaves no date behind, and the model has stopped being busy even though
        // the operation failed.
        EXPECT_FALSE(model().lastSyncDate().has_value());
        EXPECT_FALSE(model().isWorking());
    }
}

// The listing names one file, so the sync makes one GET and reports one blob. Here the folder
// exists, so the connection message carries no hint.
TEST_F(WebDAVSettingsModelLoopbackTest, SyncNowSaysItOnlyRead) {
    serve([](const WebDAVFakeServer::Request& request) {
        if (request.method == "PROPFIND") {
            return WebDAVFakeServer::Reply{207,
                                           {{"Content-Type", "application/xml"}},
                                           R"(<D:multistatus xmlns:D="DAV:"><D:response><D:href>/velmora/one.vlblob)"
                                           R"(</D:href></D:response></D:multistatus>)"};
        }
        return WebDAVFakeServer::Reply{200, {}, loopbackBlob};
    });
    syncWait(model().testConnection());
    EXPECT_EQ(model().statusMessage(), "Connected. Round-trip 0ms.");
    syncWait(model().syncNow());
    EXPECT_EQ(model().statusMessage(), "Synced 1 blobs. Read only: nothing was sent, and your history is unchanged.");
    // Covers the requests of both the connection test and the sync, so an upload or a deletion by
    // either would fail here.
    for (const auto& request : server_->received()) {
        EXPECT_TRUE(request.method == "PROPFIND" || request.method == "GET") << request.method;
    }
}

} // namespace
} // namespace velmora
