// Browser sign-in end to end, as far as this computer goes: the authenticator opens the hosted
// page with a scripted browser (registered as the URL opener), the page (a loopback https
// stand-in) redirects to "velmora://auth/callback?code=…&state=…", the browser starts the real
// `velmora` executable with that link as the desktop does for the registered scheme, the second
// launch finds the data folder's instance lock taken and hands the link over the instance
// socket, and this process, holding the lock and the socket like the running instance, routes it
// through the link intake's planner to the waiting sign-in.

#include "app/account/AuthCallbackInbox.hpp"
#include "app/account/DesktopBrowserOpener.hpp"
#include "app/account/SystemProviderAuthenticator.hpp"
#include "app/security/protection/SingleInstanceGuard.hpp"
#include "app/shell/links/DeepLinkPlanner.hpp"
#include "app/shell/links/DeepLinkRoute.hpp"
#include "app/shell/launch/InstanceChannel.hpp"
#include "app/shell/launch/InstanceLock.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/PollUntil.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#if defined(VELMORA_SCRIPTED_BROWSER) && defined(VELMORA_EXECUTABLE)
#include <httplib.h>
#endif

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

#if defined(VELMORA_SCRIPTED_BROWSER) && defined(VELMORA_EXECUTABLE)

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the hosted page stand-in was asked, and the code it hands out.
struct HostedPageRecord {
    std::mutex mutex;
    std::string redirectURI;
    std::string state;
    std::string codeChallenge;
    std::string codeChallengeMethod;
    int requests = 0;
};

Task<std::string> hostedPageAddress(std::string address) { co_return address; }

TEST(BrowserSignInRoadTest, TheHostedPagesRedirectReachesTheWaitingSignInThroughASecondLaunch) {
    TemporaryFolder root;
    const auto data = root.path() / "data";
    std::filesystem::create_directory(data);
    std::filesystem::permissions(data, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const auto certificate = root.path() / "page.pem";
    const auto key = root.path() / "page.key";
    const auto browserLog = root.path() / "browser.log";
    const std::string makeCertificate =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" + certificate.string() +
        "' 2>/dev/null";
    ASSERT_EQ(std::system(makeCertificate.c_str()), 0) << "openssl could not make the page's certificate";

    // Everything the scripted browser and the second launch need comes through the environment
    // they inherit: the data folder (so the launch finds this process's lock and socket), a
    // settings folder of their own, the page's CA and the program the callback link is given to.
    ScopedEnvironment dataFolder("VELMORA_DATA_DIR", data.string());
    ScopedEnvironment settingsFolder("XDG_CONFIG_HOME", (root.path() / "config").string());
    ScopedEnvironment trustedPage("VELMORA_SCRIPTED_BROWSER_CA", certificate.string());
    ScopedEnvironment schemeHandler("VELMORA_SCRIPTED_BROWSER_HANDLER", VELMORA_EXECUTABLE);
    ScopedEnvironment log("VELMORA_SCRIPTED_BROWSER_LOG", browserLog.string());

    // The hosted page: sends the browser back to the redirect with a code and the state it was given.
    HostedPageRecord page;
    httplib::SSLServer server(certificate.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Get("/oauth2/authorize", [&page](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(page.mutex);
        ++page.requests;
        page.redirectURI = request.get_param_value("redirect_uri");
        page.state = request.get_param_value("state");
        page.codeChallenge = request.get_param_value("code_challenge");
        page.codeChallengeMethod = request.get_param_value("code_challenge_method");
        response.status = 302;
        response.set_header("Location", page.redirectURI + "?code=c0de%2B1&state=" + page.state);
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&server] { server.listen_after_bind(); });

    // This process is the running instance of the data folder.
    const auto lock = InstanceLock::acquire(data);
    ASSERT_EQ(lock.outcome, InstanceLock::Outcome::acquired) << lock.error;
    const auto socket = InstanceChannel::socketPath(data, Files::usableRuntimeDirectory());
    ASSERT_TRUE(socket);
    ManualExecutor main;
    AuthCallbackInbox inbox;
    std::vector<std::vector<std::string>> handOffs;
    int delivered = 0;
    auto channel = std::make_unique<InstanceChannel>(*socket, [&](std::vector<std::string> handed) {
        main.post([&, handed = std::move(handed)] {
            handOffs.push_back(handed);
            // As the link intake does with a hand-off's links.
            std::vector<DeepLinkRoute> routes;
            for (std::size_t i = 1; i < handed.size(); ++i) routes.push_back(DeepLinkRoute::parse(handed[i]));
            for (const auto& action : DeepLinkPlanner::plan(routes, true, false)) {
                if (action.kind == DeepLinkAction::Kind::deliverAuthCallback && inbox.deliver(action.url)) ++delivered;
            }
        });
    });

    std::optional<PKCEChallenge> asked;
    std::string madeState;
    SystemProviderAuthenticator authenticator(
        [&](AccountOAuthProvider provider, std::string redirect, PKCEChallenge pkce) {
            asked = pkce;
            madeState = PKCEChallenge::base64URL(PKCEChallenge::randomVerifierBytes());
            auto url = *UrlComponents::parse("https://127.0.0.1:" + std::to_string(port) + "/oauth2/authorize");
            url.setQueryItems({{"response_type", "code"},
                               {"client_id", "velmora-test"},
                               {"redirect_uri", redirect},
                               {"identity_provider", std::string(identityProviderName(provider))},
                               {"scope", "openid email profile"},
                               {"state", madeState},
                               {"code_challenge", pkce.challenge},
                               {"code_challenge_method", "S256"}});
            return hostedPageAddress(url.absoluteString());
        },
        main, inbox, DesktopBrowserOpener::make(main, inbox, {VELMORA_SCRIPTED_BROWSER}));

    auto signIn = spawn(main, authenticator.authenticate(AccountOAuthProvider::github));
    testing::pollUntil(
        [&] {
            main.runUntilIdle();
            return signIn.isDone();
        },
        60s, 20ms);
    main.runUntilIdle();

    channel.reset();
    server.stop();
    serving.join();
    ::close(SingleInstanceGuard::lockDescriptor.exchange(-1));

    ASSERT_TRUE(signIn.isDone()) << "no answer within a minute; the browser's log:\n" << fileText(browserLog);
    ProviderAuthentication answer;
    try {
        answer = signIn.result();
    } catch (const std::exception& error) {
        FAIL() << "the sign-in failed: " << error.what() << "\nthe browser's log:\n" << fileText(browserLog);
    }
    ASSERT_TRUE(asked);
    EXPECT_EQ(answer.code, "c0de+1");
    EXPECT_EQ(answer.codeVerifier, asked->verifier);
    {
        std::lock_guard pageLock(page.mutex);
        EXPECT_EQ(page.requests, 1);
        EXPECT_EQ(page.redirectURI, "velmora://auth/callback");
        EXPECT_EQ(page.state, madeState);
        EXPECT_EQ(page.codeChallengeMethod, "S256");
        const auto digest = Sha256::hash(
            {reinterpret_cast<const std::uint8_t*>(answer.codeVerifier.data()), answer.codeVerifier.size()});
        EXPECT_EQ(page.codeChallenge, PKCEChallenge::base64URL(Bytes(digest.begin(), digest.end())))
            << "the page must have been given the challenge of the verifier the sign-in answered with";
    }
    ASSERT_EQ(handOffs.size(), 1u);
    ASSERT_EQ(handOffs[0].size(), 2u) << "the second launch hands over its program name and the link";
    EXPECT_EQ(handOffs[0][1], "velmora://auth/callback?code=c0de%2B1&state=" + madeState);
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(inbox.waitingTicket());
}

#else

TEST(BrowserSignInRoadTest, TheHostedPagesRedirectReachesTheWaitingSignInThroughASecondLaunch) {
    GTEST_SKIP() << "built without the views: there is no velmora executable or scripted browser to run";
}

#endif

} // namespace
} // namespace velmora
