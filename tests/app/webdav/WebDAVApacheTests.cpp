/*
 * Drives the real WebDAV transport against a live Apache and checks what reaches the disk, what
 * comes back and how refusals are reported. One server is shared by the whole suite, while the
 * trust store, network objects and clock are new for each test and each collection path is used
 * once, so tests do not see each other's blobs or pins. The certificate is self-signed, so a test
 * must pin it for the host it uses before requests can succeed. Coroutine calls are run to
 * completion with syncWait.
 */
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/app/webdav/WebDAVApacheServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace velmora {
namespace {

using testing::WebDAVApacheServer;

// The same arguments give an equal blob, so tests can compare whole blobs after a round trip. The
// bytes 0, 254 and 255 would be damaged if the ciphertext were handled as text, and the date moves
// one second with each version.
SyncBlob apacheBlob(std::string id, std::int64_t version) {
    SyncBlob blob;
    blob.id = std::move(id);
    blob.ciphertext = {0, 1, 2, 3, 254, 255};
    blob.modifiedAt = Date::fromTimeIntervalSince1970(1765000000.0 + static_cast<double>(version));
    blob.version = version;
    blob.deviceID = "device-a";
    blob.keyWraps = std::map<std::string, Bytes>{{"peer", Bytes{7, 7}}};
    return blob;
}

// The real transport and egress against Apache with mod_dav on loopback.
class WebDAVApacheTest : public ::testing::Test {
protected:
    // Shared because every start makes an RSA key and waits for Apache to listen. When the start
    // fails, the object still exists and carries the reason that SetUp() shows as it skips.
    static void SetUpTestSuite() { server_ = new WebDAVApacheServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_->problem().empty()) GTEST_SKIP() << "No WebDAV server: " << server_->problem();
    }

    // A collection of its own for each test.
    std::string collectionPath(const std::string& area) {
        static std::atomic<int> next{0};
        // The counter rises before use, so the first basic path is "/basic/velmora-1/". Both areas
        // map to one folder on disk, and the unique number keeps their collections apart.
        return "/" + area + "/velmora-" + std::to_string(++next) + "/";
    }

    WebDAVSyncTransport transport(const std::string& host, const std::string& path, bool bearer = false,
                                  std::string secret = {}) {
        // An empty secret stands for the correct one of the chosen scheme; a test passes its own
        // only to be refused.
        if (secret.empty()) secret = bearer ? WebDAVApacheServer::bearerToken : WebDAVApacheServer::password;
        WebDAVConfig config{server_->url(host, path), bearer ? "" : WebDAVApacheServer::username, bearer, std::nullopt};
        return WebDAVSyncTransport(std::move(config), WebDAVCredentials{std::move(secret)}, trustStore_,
                                   WebDAVSyncTransport::egressSessionFactory(egress_, lookups_), clock_);
    }

    std::string fingerprint() const { return *WebDAVSyncTransport::fingerprintSHA256({server_->certificateDER()}); }
    void pinServer() { trustStore_.trust("127.0.0.1", fingerprint()); }

    static WebDAVApacheServer* server_;
    // Must stay above trustStore_, which is built on it: members are constructed in order of
    // declaration and destroyed in reverse.
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    NetworkEgress egress_{2};
    ThreadPool lookups_{"com.velmora.tests.webdavLookups", 1};
    SystemClock clock_;
};

WebDAVApacheServer* WebDAVApacheTest::server_ = nullptr;

TEST_F(WebDAVApacheTest, BlobsMakeTheRoundTripWithBasicAndBearerCredentials) {
    pinServer();
    for (const bool bearer : {false, true}) {
        SCOPED_TRACE(bearer ? "bearer" : "basic");
        const std::string path = collectionPath(bearer ? "bearer" : "basic");
        auto webdav = transport("127.0.0.1", path, bearer);

        // Nothing pushed yet: the server is reachable, but the listing finds no collection.
        const auto health = syncWait(webdav.ping());
        EXPECT_TRUE(health.isReachable) << health.detail.value_or("");
        EXPECT_TRUE(health.latency.has_value());
        try {
            syncWait(webdav.pull());
            // Records the failure without throwing, so the test carries on. It is reached only if
            // pull() returned for a missing collection.
            ADD_FAILURE() << "a missing collection was listed";
        } catch (const SyncTransportError& error) {
            EXPECT_EQ(error, SyncTransportError::rejected(404, ""));
        }

        syncWait(webdav.push({apacheBlob("A1", 1), apacheBlob("B2", 2)}));
        // Drops the area from the path, since both areas are served from one folder:
        // "/basic/velmora-1/" becomes "velmora-1/". The result must be relative, because appending
        // an absolute path would replace the served folder.
        const auto folder = server_->servedFolder() / path.substr(path.find('/', 1) + 1);
        ASSERT_TRUE(std::filesystem::is_regular_file(folder / "A1.vlblob"));
        std::ifstream file(folder / "A1.vlblob");
        const auto stored = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
        // The two bytes 7, 7 in Base64, which shows that key wraps are stored as text inside the
        // JSON.
        EXPECT_EQ(stored["keyWraps"]["peer"], "Bwc=");
        EXPECT_TRUE(stored["modifiedAt"].is_number());

        // A file the transport did not write and a sub-collection are left out of the listing.
        std::ofstream(folder / "notes.txt") << "hello";
        std::filesystem::create_directory(folder / "sub.d");
        auto pulled = syncWait(webdav.pull());
        // The order of a listing is not part of what is tested, so the blobs are sorted by id
        // before the comparison.
        std::sort(pulled.begin(), pulled.end(), [](const SyncBlob& a, const SyncBlob& b) { return a.id < b.id; });
        EXPECT_EQ(pulled, (std::vector<SyncBlob>{apacheBlob("A1", 1), apacheBlob("B2", 2)}));

        // The last writer wins; deleting a file already gone succeeds.
        syncWait(webdav.push({apacheBlob("A1", 5)}));
        syncWait(webdav.deleteIDs({"B2", "never-there"}));
        // Equality covers the date and version as well, so this shows that the second push
        // replaced A1 completely and that B2 is gone.
        EXPECT_EQ(syncWait(webdav.pull()), (std::vector<SyncBlob>{apacheBlob("A1", 5)}));
        EXPECT_FALSE(std::filesystem::exists(folder / "B2.vlblob"));
    }
}

TEST_F(WebDAVApacheTest, WrongCredentialsFailAsAuthenticationAndPingSaysSo) {
    pinServer();
    for (const bool bearer : {false, true}) {
        SCOPED_TRACE(bearer ? "bearer" : "basic");
        auto webdav = transport("127.0.0.1", collectionPath(bearer ? "bearer" : "basic"), bearer, "wrong");
        EXPECT_THROW(
            {
                try {
                    syncWait(webdav.push({apacheBlob("A1", 1)}));
                } catch (const SyncTransportError& error) {
                    EXPECT_EQ(error, SyncTransportError::authenticationFailed());
                    // EXPECT_THROW checks only the type. The inner handler compares the exact
                    // error and then passes it on.
                    throw;
                }
            },
            SyncTransportError);
        // The same refusal that makes push() throw comes back from ping() as a result, with the
        // error's text as its detail.
        const auto health = syncWait(webdav.ping());
        EXPECT_FALSE(health.isReachable);
        EXPECT_EQ(health.detail, std::string(SyncTransportError::authenticationFailed().what()));
    }
}

TEST_F(WebDAVApacheTest, ASelfSignedServerIsReachedOnlyThroughItsPinnedLeafForThatHost) {
    const std::string path = collectionPath("basic");
    auto webdav = transport("127.0.0.1", path);
    try {
        // Even a push without blobs has to contact the server, so the certificate is refused
        // before anything could be stored.
        syncWait(webdav.push({}));
        ADD_FAILURE() << "an unpinned self-signed certificate was accepted";
    } catch (const SyncTransportError& error) {
        EXPECT_EQ(error, SyncTransportError::untrustedServerCertificate(fingerprint(), "127.0.0.1"));
    }
    // The transport remembers the refused host and fingerprint, the same pair that a pin is made
    // from.
    EXPECT_EQ(webdav.lastRefusedServer(), (WebDAVRefusedServer{"127.0.0.1", fingerprint()}));
    EXPECT_FALSE(syncWait(webdav.ping()).isReachable);

    // A pin one digit off, or the right pin for another host, does not open the door.
    std::string near = fingerprint();
    // Changes just the last digit: a final '0' becomes '1' and everything else becomes '0', so the
    // result differs from the real fingerprint in every case.
    near.back() = near.back() == '0' ? '1' : '0';
    trustStore_.trust("127.0.0.1", near);
    EXPECT_FALSE(syncWait(webdav.ping()).isReachable);
    trustStore_.trust("localhost", fingerprint());
    EXPECT_FALSE(syncWait(webdav.ping()).isReachable);
    auto byName = transport("localhost", path);
    EXPECT_TRUE(syncWait(byName.ping()).isReachable);
    // Pins are found without regard to the case of the host name.
    auto byCapitals = transport("LOCALHOST", path);
    EXPECT_TRUE(syncWait(byCapitals.ping()).isReachable);

    // Replaces the wrong pin for this host. The transport made at the start of the test picks it
    // up without being rebuilt.
    trustStore_.trust("127.0.0.1", fingerprint());
    EXPECT_TRUE(syncWait(webdav.ping()).isReachable);
    syncWait(webdav.push({apacheBlob("C3", 3)}));
    EXPECT_EQ(syncWait(webdav.pull()).size(), 1u);
    trustStore_.revoke("127.0.0.1");
    // Revoking takes effect on the next request of the same transport, even though earlier ones
    // were accepted.
    EXPECT_THROW(syncWait(webdav.pull()), SyncTransportError);
}

TEST_F(WebDAVApacheTest, AnUnreachableAddressIsReportedByPingWithoutThrowing) {
    // Port 1 on loopback is used as an address where no server is expected to listen, so the
    // connection itself fails.
    WebDAVConfig config{"https://127.0.0.1:1/velmora/", "ann", false, std::nullopt};
    WebDAVSyncTransport webdav(std::move(config), WebDAVCredentials{"x"}, trustStore_,
                               WebDAVSyncTransport::egressSessionFactory(egress_, lookups_), clock_);
    const auto health = syncWait(webdav.ping());
    EXPECT_FALSE(health.isReachable);
    EXPECT_FALSE(health.latency.has_value());
    EXPECT_FALSE(health.detail.value_or("").empty());
    // A failed connection reaches the caller of pull() as the network layer's own error type, not
    // as a SyncTransportError.
    EXPECT_THROW(syncWait(webdav.pull()), NetworkEgressError);
}

} // namespace
} // namespace velmora
