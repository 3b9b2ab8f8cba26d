// A server the system does not trust: its chain goes to the request's caller,
// through the certificate check put on libcurl's TLS context.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include "platform/net/NetworkEgress.hpp"
#include "platform/net/TLSCertificateCheck.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for localhost, made with the openssl command.
bool makeSelfSigned(const std::filesystem::path& folder) {
    // The key is written without a passphrase (-nodes), so the server can load it unattended. All
    // output is discarded, which leaves the exit status as the one sign of failure. The paths
    // stand in single quotes so that a space in them does not split the command.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
                                (folder / "server.key").string() + "' -out '" + (folder / "server.pem").string() +
                                "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class UntrustedServerTLSTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(makeSelfSigned(folder_.path())) << "openssl could not make the certificate"; }

    // A member, so the folder exists before SetUp writes the key and certificate and is still
    // there while the test's server loads them.
    velmora::testing::TemporaryFolder folder_;
};

TEST_F(UntrustedServerTLSTest, TheCallerSeesTheChainAndDecides) {
    httplib::SSLServer server((folder_.path() / "server.pem").c_str(), (folder_.path() / "server.key").c_str());
    ASSERT_TRUE(server.is_valid());
    // Counted on the server's threads and read on the test's, hence atomic.
    std::atomic<int> served = 0;
    server.Get(".*", [&served](const httplib::Request&, httplib::Response& response) {
        ++served;
        response.set_content("hello", "text/plain");
    });
    // Binding comes before the listening thread starts, so the port is known here and a failed
    // check can return with no thread left to join.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listening([&server] { server.listen_after_bind(); });
    // FAIL returns from the test, and destroying a std::thread that is still joinable ends the
    // process, so the server is stopped and the thread joined first.
    if (!velmora::testing::pollUntil([&server] { return server.is_running(); }, 10s, 1ms)) {
        server.stop();
        listening.join();
        FAIL() << "the server did not start";
    }

    NetworkEgress egress(1);
    // The refusal goes first because the served count runs across both rounds: 0 after the
    // refusal, 1 after the acceptance. The other way round, the refused round would find 1.
    for (const bool accepted : {false, true}) {
        HTTPRequest request;
        request.url = "https://localhost:" + std::to_string(port) + "/";
        // The URL keeps the name the certificate was made for, while the pinned address is the one
        // the server is bound to.
        request.pinnedAddresses = {"127.0.0.1"};
        request.timeout = 5s;
        std::vector<HTTPServerTrust> asked;
        request.acceptsUntrustedServer = [&asked, accepted](const HTTPServerTrust& trust) {
            asked.push_back(trust);
            return accepted;
        };
        try {
            const HTTPExchange exchange =
                syncWait(egress.perform(NetworkEgress::Surface::clipboardSync, std::move(request)));
            // Reached only when the exchange succeeds, so a refused server that still answers
            // fails here; the catch below is the mirror case.
            EXPECT_TRUE(accepted);
            EXPECT_EQ(std::string(exchange.body.begin(), exchange.body.end()), "hello");
        } catch (const NetworkEgressError& error) {
            EXPECT_FALSE(accepted) << "an accepted server failed: " << static_cast<int>(error.kind());
        }
        // One question for each request, and an assertion because the next lines index the first
        // entry. The chain has a single certificate since a self-signed one is its own issuer.
        ASSERT_EQ(asked.size(), 1u) << "accepted " << accepted;
        EXPECT_EQ(asked[0].host, "localhost");
        EXPECT_EQ(asked[0].certificateChain.size(), 1u);
        // A refusal has to end the connection before any HTTP request reaches the handler.
        EXPECT_EQ(served.load(), accepted ? 1 : 0);
    }
    server.stop();
    listening.join();
}

// The check is put in place only through a libssl already loaded; anything
// else leaves the context without it, and says so.
TEST(TLSCertificateCheckTest, InstallsOnlyThroughTheLoadedLibssl) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    ASSERT_NE(context, nullptr);
    // Never runs here, as no handshake is made; the cases look only at whether it was installed.
    const TLSCertificateCheck::Check check = [](X509_STORE_CTX*, void*) { return 0; };
    struct Case {
        const char* name;
        SSL_CTX* context;
        const char* library;
        bool installed;
    };
    const Case cases[] = {
        {"libssl as loaded", context.get(), TLSCertificateCheck::libssl, true},
        {"no context", nullptr, TLSCertificateCheck::libssl, false},
        {"a library this process has not loaded", context.get(), "libespeak-ng.so.1", false},
        {"a loaded library without the function", context.get(), "libc.so.6", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLSCertificateCheck::install(c.context, check, nullptr, c.library), c.installed) << c.name;
    }
    // RTLD_NOLOAD gives a handle only for a library already in the process, so null also confirms
    // that the case above really named one that was not loaded.
    EXPECT_EQ(::dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "install loaded a library";
}

} // namespace
} // namespace velmora
