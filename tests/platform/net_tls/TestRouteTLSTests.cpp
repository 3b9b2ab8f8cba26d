// The test route over TLS: a loopback https server with a certificate for a made-up
// host stands in for that host, trusted through the route's CA file alone.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include "platform/net/AccountEgress.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <variant>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Gives back what std::system reports, where 0 means the command succeeded. The command's output
// is dropped, so callers have just the result to go by.
int tlsRun(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A CA and certificates it signs, made with the openssl command in a private folder.
class TestCertificates {
public:
    explicit TestCertificates(const std::filesystem::path& folder) : folder_(folder) {}

    // A CA named `name`; its certificate is `<name>.pem`, its key `<name>.key`.
    bool makeCA(const std::string& name) {
        // The -nodes option leaves the key without a passphrase, so later signing needs no prompt.
        // The extensions mark the certificate as a CA that may sign others.
        return tlsRun("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                      " -subj '/CN=Velmora " + name + "' -addext basicConstraints=critical,CA:TRUE"
                      " -addext keyUsage=critical,keyCertSign,cRLSign"
                      " -keyout '" + path(name + ".key") + "' -out '" + path(name + ".pem") + "'") == 0;
    }

    // A server certificate `<name>.pem` (key `<name>.key`) for `host`, signed by the CA `ca`.
    bool makeServer(const std::string& name, const std::string& host, const std::string& ca) {
        {
            // The inner block closes the stream, and so flushes the file, before openssl reads it.
            // The subjectAltName is the name a client's host check compares with.
            std::ofstream extensions(path(name + ".ext"));
            extensions << "subjectAltName=DNS:" << host << "\nbasicConstraints=critical,CA:FALSE\n"
                       << "extendedKeyUsage=serverAuth\n";
        }
        // Two steps: a key with a signing request, then the CA's signature with the extensions
        // from the file. The second runs only if the first succeeded, and it needs the files
        // makeCA wrote for `ca`.
        return tlsRun("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + host +
                      "' -keyout '" + path(name + ".key") + "' -out '" + path(name + ".csr") + "'") == 0 &&
               tlsRun("openssl x509 -req -days 2 -in '" + path(name + ".csr") + "' -CA '" + path(ca + ".pem") +
                      "' -CAkey '" + path(ca + ".key") + "' -CAcreateserial -extfile '" + path(name + ".ext") +
                      "' -out '" + path(name + ".pem") + "'") == 0;
    }

    std::string path(const std::string& file) const { return (folder_ / file).string(); }

private:
    std::filesystem::path folder_;
};

// An https server on 127.0.0.1 answering every GET and POST with "hello", recording the Host it was asked for.
class LoopbackTLSServer {
public:
    LoopbackTLSServer(const std::string& certificate, const std::string& key)
        : server_(certificate.c_str(), key.c_str()) {
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                // The handlers run on the server's threads while the test reads the list from its
                // own, so both sides take the lock. The block releases it before the response is
                // filled in.
                std::lock_guard lock(mutex_);
                hosts_.push_back(request.get_header_value("Host"));
            }
            response.set_content("hello", "text/plain");
        };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        // When the certificate or key could not be loaded, port_ stays 0 and no thread starts;
        // isValid then answers false and the destructor has nothing to join.
        if (!server_.is_valid()) return;
        // Binding comes before the thread starts, so the port is already known when the
        // constructor returns and parallel runs do not compete for a fixed one.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks while the server runs, so it gets its own thread. The loop
        // below holds the constructor until the server is running, so a test can connect at once.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~LoopbackTLSServer() {
        // Stopping makes the listening call return, which the join waits for. The order matters:
        // joining first would wait forever, and destroying a thread that is still joinable ends
        // the program.
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    // The thread and the handlers hold this object's address, so it must stay where it was built.
    LoopbackTLSServer(const LoopbackTLSServer&) = delete;
    LoopbackTLSServer& operator=(const LoopbackTLSServer&) = delete;

    bool isValid() { return server_.is_valid() && port_ > 0; }
    std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
    std::vector<std::string> hosts() {
        // Hands out a copy made under the lock, so the caller can go through it while the server
        // keeps recording.
        std::lock_guard lock(mutex_);
        return hosts_;
    }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> hosts_;
};

class TestRouteTLSTest : public ::testing::Test {
protected:
    // Runs before each test. Both server certificates are for the same host and differ in their
    // signer alone, so a refusal of "stranger" can only be about the CA.
    void SetUp() override {
        ASSERT_TRUE(certificates_.makeCA("ca")) << "openssl could not make the test CA";
        ASSERT_TRUE(certificates_.makeCA("other-ca"));
        ASSERT_TRUE(certificates_.makeServer("api", "api.velmora.test", "ca"));
        ASSERT_TRUE(certificates_.makeServer("stranger", "api.velmora.test", "other-ca"));
    }

    // Turns a NetworkEgressError into a value, so a test can check either outcome with
    // holds_alternative. Other exceptions pass through and fail the test.
    std::variant<HTTPExchange, NetworkEgressError::Kind> get(NetworkEgress& egress, const std::string& url) {
        HTTPRequest request;
        request.url = url;
        request.timeout = 5s;
        try {
            return syncWait(egress.perform(NetworkEgress::Surface::accountIdentity, std::move(request)));
        } catch (const NetworkEgressError& error) {
            return error.kind();
        }
    }

    // Must stay declared before certificates_, which is initialised from its path; members are
    // built in declaration order.
    velmora::testing::TemporaryFolder folder_;
    TestCertificates certificates_{folder_.path()};
};

TEST_F(TestRouteTLSTest, AHostsCertificateSignedByTheRoutesCAIsReachedUnderItsName) {
    LoopbackTLSServer server(certificates_.path("api.pem"), certificates_.path("api.key"));
    ASSERT_TRUE(server.isValid());
    // Trusts the test CA, not the server's certificate itself, so the chain and the host name both
    // have to check out.
    NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port(), certificates_.path("ca.pem")});
    EXPECT_TRUE(egress.hasTestRoute());

    // Any port in the URL: the route decides where the connection goes.
    for (const std::string url : {"https://api.velmora.test/v1/session", "https://api.velmora.test:8443/x"}) {
        const auto result = get(egress, url);
        ASSERT_TRUE(std::holds_alternative<HTTPExchange>(result)) << url;
        const auto& exchange = std::get<HTTPExchange>(result);
        EXPECT_EQ(exchange.response.statusCode, 200) << url;
        EXPECT_EQ(std::string(exchange.body.begin(), exchange.body.end()), "hello") << url;
    }
    // The route changes where the connection goes but not the Host header: the default https port
    // is left out, and 8443 is kept although the server listens on a port of its own.
    const auto hosts = server.hosts();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0], "api.velmora.test");
    EXPECT_EQ(hosts[1], "api.velmora.test:8443");
}

// The account clients' road in a test run: the account egress over the TLS route, no lookup.
TEST_F(TestRouteTLSTest, TheAccountEgressTakesTheTLSRouteWithoutALookup) {
    LoopbackTLSServer server(certificates_.path("api.pem"), certificates_.path("api.key"));
    ASSERT_TRUE(server.isValid());
    NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port(), certificates_.path("ca.pem")});
    ThreadPool lookup("tls-route-lookup", 1);
    bool looked = false;
    // Stands in for the name lookup: it notes that it was called and returns no addresses. The
    // flag is captured by reference, so it must outlive `execute`, and it is read after syncWait
    // has returned.
    const auto execute = accountEgressExecute(egress, lookup, [&looked](const std::string&) {
        looked = true;
        return std::vector<std::string>{};
    });
    HTTPRequest request;
    request.method = "POST";
    request.url = "https://api.velmora.test/functions/v1/session";
    request.body = "{}";
    const auto exchange = syncWait(execute(std::move(request)));
    EXPECT_EQ(exchange.response.statusCode, 200);
    // Exactly one request arrived, under the URL's host name, although no lookup gave an address
    // for it.
    EXPECT_EQ(server.hosts(), std::vector<std::string>{"api.velmora.test"});
    EXPECT_FALSE(looked);
}

TEST_F(TestRouteTLSTest, ACertificateForAnotherNameOrFromAnotherCAIsRefused) {
    struct Case {
        const char* name;
        std::string certificate;
        std::string key;
        std::string url;
    };
    // The "api" certificate lists one DNS name, so neither another host nor the bare address
    // matches it, even though the server does listen on 127.0.0.1. The third row has the right
    // name and the wrong signer.
    const std::vector<Case> cases{
        {"the URL names another host", "api", "api", "https://other.velmora.test/"},
        {"the URL names the address", "api", "api", "https://127.0.0.1/"},
        {"signed by a CA the route does not name", "stranger", "stranger", "https://api.velmora.test/"},
    };
    for (const auto& c : cases) {
        // A new server for each case, so the list of hosts starts empty and a request seen below
        // belongs to this case.
        LoopbackTLSServer server(certificates_.path(c.certificate + ".pem"), certificates_.path(c.key + ".key"));
        ASSERT_TRUE(server.isValid()) << c.name;
        NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port(), certificates_.path("ca.pem")});
        const auto result = get(egress, c.url);
        ASSERT_TRUE(std::holds_alternative<NetworkEgressError::Kind>(result)) << c.name;
        EXPECT_EQ(std::get<NetworkEgressError::Kind>(result), NetworkEgressError::Kind::connectionFailed) << c.name;
        // The refusal comes during the TLS handshake, before any request is sent, so the server's
        // handler has recorded nothing.
        EXPECT_TRUE(server.hosts().empty()) << c.name;
    }
}

TEST_F(TestRouteTLSTest, ARouteWhoseCAFileCannotBeReadSendsNothing) {
    LoopbackTLSServer server(certificates_.path("api.pem"), certificates_.path("api.key"));
    ASSERT_TRUE(server.isValid());
    // No step of the setup writes missing.pem, while the server's own certificate is one that the
    // right CA file would accept.
    NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port(), certificates_.path("missing.pem")});
    const auto result = get(egress, "https://api.velmora.test/");
    // Any kind of egress error will do here; what counts is that no request went out without a CA
    // to check against, as the empty host list shows.
    EXPECT_TRUE(std::holds_alternative<NetworkEgressError::Kind>(result));
    EXPECT_TRUE(server.hosts().empty());
}

// Without a CA file the route stays plain http: a TLS server does not answer it.
TEST_F(TestRouteTLSTest, ARouteWithoutACAFileSpeaksPlainHTTP) {
    LoopbackTLSServer server(certificates_.path("api.pem"), certificates_.path("api.key"));
    ASSERT_TRUE(server.isValid());
    // The CA file is left out of the route, and that alone, not the https in the URL below,
    // decides that no TLS is spoken.
    NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port()});
    const auto result = get(egress, "https://api.velmora.test/");
    EXPECT_TRUE(std::holds_alternative<NetworkEgressError::Kind>(result));
    // The plain request never gets through the server's handshake, so no handler sees it.
    EXPECT_TRUE(server.hosts().empty());
}

} // namespace
} // namespace velmora
