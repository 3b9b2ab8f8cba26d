// The user-pool calls that a public emulator of the identity service also serves (cognito-local,
// from the npm registry), sent to it and to the test account service: the answers must agree in
// status, error type and the members a client reads, so the fake's wire form is held against an
// implementation we did not write. Skipped when cognito-local is not on the PATH.
#include "tests/core/account_service/AccountServiceHarness.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace velmora::testing::account_service_tests {
namespace {

// Tries the PATH entries from left to right and returns the first one holding an executable of
// that name. With "/a:/b" the first round takes "/a", drops three characters and leaves "/b" for
// the second. An unset or empty PATH gives nullopt.
std::optional<std::string> programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        // The last entry has no colon after it. Without this break, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The port in the address stays 0, which makes bind pick an unused one; getsockname then reads
// back which it was. The socket is closed before the return so that the emulator can bind the
// number itself.
int freeLoopbackPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// Runs the emulator as a child process beside the harness's own service, with a new pair for each
// test. SetUp leaves a pool and an app client in the emulator, whose IDs the later calls need.
class IdentityWireShapeTests : public AccountServiceHarness {
protected:
    void SetUp() override {
        // Looked up before the harness starts, so a skipped test has started no service and no
        // child.
        const std::optional<std::string> emulator = programOnPath("cognito-local");
        if (!emulator) GTEST_SKIP() << "cognito-local is not installed (npm install -g cognito-local); skipped";
        AccountServiceHarness::SetUp();
        port = freeLoopbackPort();
        const std::filesystem::path home = folder / "cognito-local";
        std::filesystem::create_directory(home);
        // Everything the child needs is made before the fork: after it, only calls that are safe in
        // a copy of a threaded process.
        std::vector<std::string> environment{"PORT=" + std::to_string(port), "HOST=127.0.0.1"};
        // Inherited PORT and HOST entries are left out, so the child sees just the two values set
        // above. The compared prefix includes the equals sign, so a variable such as PORTAL still
        // passes through.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (text.rfind("PORT=", 0) != 0 && text.rfind("HOST=", 0) != 0) environment.emplace_back(text);
        }
        std::vector<char*> envp;
        // These pointers lead into the strings of `environment`, which must not change from here
        // until the exec. The null pointer ends the array, as execle requires.
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The emulator goes when the test program goes, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The child leaves by _exit, so it neither runs the test program's exit handlers nor
            // flushes its copied output buffers, and it never goes on into the test code.
            if (::chdir(home.c_str()) != 0) ::_exit(126);
            // Its log goes to a file beside its state, not into the test's output.
            const int log = ::open("emulator.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, STDOUT_FILENO);
                ::dup2(log, STDERR_FILENO);
            }
            ::execle(emulator->c_str(), emulator->c_str(), static_cast<char*>(nullptr), envp.data());
            ::_exit(127);
        }
        // Up to 200 tries with 50 ms between them, about ten seconds of waiting plus the time of
        // the tries. The loop ends the same way on success and on running out, so the assertion
        // asks once more.
        for (int i = 0; i < 200 && !emulatorAnswers(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(emulatorAnswers()) << "cognito-local did not start";
        const Json pool = emulatorCall("CreateUserPool", {{"PoolName", "velmora"}, {"UsernameAttributes", {"email"}}});
        poolID = pool["UserPool"]["Id"];
        // The client belongs to the pool, so the pool's ID must be read first. The password flow
        // has to be allowed here because the test signs in with USER_PASSWORD_AUTH.
        const Json client = emulatorCall("CreateUserPoolClient",
                                         {{"UserPoolId", poolID}, {"ClientName", "velmora"},
                                          {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"}}});
        emulatorClientID = client["UserPoolClient"]["ClientId"];
    }

    void TearDown() override {
        // GoogleTest calls TearDown after a skipped or failed SetUp as well, when `child` may
        // still be -1. kill with -1 would signal every process the user may signal, so the check
        // must stay.
        if (child > 0) {
            ::kill(child, SIGTERM);
            // Waiting reaps the child, so no zombie is left and the emulator has ended before the
            // test does.
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }

    // Whatever HTTP response comes back counts, even an error status, because the result is true
    // as soon as there is one. A refused connection gives false. The connection timeout is 200000
    // microseconds, 0.2 s.
    bool emulatorAnswers() {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(0, 200000);
        return static_cast<bool>(client.Get("/"));
    }

    Json emulatorCall(const std::string& operation, const Json& body) { return emulator(operation, body).json(); }

    // Adds the emulator's own client ID only when the body names neither a client nor a pool, so a
    // deliberately wrong ClientId survives. The body is taken by value: the addition stays out of
    // the caller's JSON, which can then be sent to both sides.
    Reply emulator(const std::string& operation, Json body) {
        if (!body.contains("ClientId") && !body.contains("UserPoolId")) body["ClientId"] = emulatorClientID;
        httplib::Client client("127.0.0.1", port);
        httplib::Result result = client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}},
                                             body.dump(), "application/x-amz-json-1.1");
        // When no HTTP answer came at all, the caller gets a default-made Reply instead of an
        // exception and has to notice it in its own checks.
        if (!result) return {};
        return {result->status, result->body, result->headers};
    }

    // A user in both, unconfirmed.
    void signUpInBoth(const std::string& email, const std::string& authHash) {
        // The service gets its user directly, the emulator through SignUp. Both hold the same hash
        // as the password, since the hash is what the sign-in sends as PASSWORD.
        service->createUser(email, authHash, false);
        const Reply signedUp = emulator("SignUp", {{"Username", email}, {"Password", authHash}});
        ASSERT_EQ(signedUp.status, 200) << signedUp.body;
    }

    // Compares status, error word and the presence of members, but no token values or message
    // texts, which may differ between two implementations. The checks are EXPECTs, so one run
    // reports each difference, under the name in `what`.
    void expectSameAnswer(const char* what, const Reply& ours, const Reply& theirs) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ours.status, theirs.status) << ours.body << " | " << theirs.body;
        EXPECT_EQ(ours.word(), theirs.word());
        const Json a = ours.json();
        const Json b = theirs.json();
        EXPECT_EQ(a.contains("AuthenticationResult"), b.contains("AuthenticationResult"));
        // Both sides must have the member before it is subscripted: `a` and `b` are const, and a
        // const JSON object may not be indexed by an absent key.
        if (a.contains("AuthenticationResult") && b.contains("AuthenticationResult")) {
            // The tokens every client reads. (The emulator leaves out "ExpiresIn" and "TokenType",
            // which the user pool itself sends and the service sends too.)
            for (const char* member : {"AccessToken", "IdToken", "RefreshToken"}) {
                EXPECT_TRUE(a["AuthenticationResult"].contains(member)) << member;
                EXPECT_TRUE(b["AuthenticationResult"].contains(member)) << member;
            }
            EXPECT_EQ(a.contains("ChallengeParameters"), b.contains("ChallengeParameters"));
        }
        // An error must carry a text on both sides, whatever its wording. An absent message turns
        // into null here and fails the check.
        if (!ours.word().empty()) {
            EXPECT_TRUE(a.value("message", Json()).is_string());
            EXPECT_TRUE(b.value("message", Json()).is_string());
        }
    }

    int port = 0;
    // Stays -1 until the fork, which tells TearDown that there is no process to end.
    pid_t child = -1;
    std::string poolID;
    std::string emulatorClientID;
};

// The order matters: the unconfirmed sign-in and the wrong code must come before the confirmation,
// and the refresh tokens to revoke come from the confirmed sign-in.
TEST_F(IdentityWireShapeTests, PasswordSignInConfirmationAndRevocationAnswerAlike) {
    const std::string hash = authHashOf('a');
    signUpInBoth("kim@velmora.test", hash);
    const Json signIn = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                         {"AuthParameters", {{"USERNAME", "kim@velmora.test"}, {"PASSWORD", hash}}}};
    expectSameAnswer("unconfirmed", identity("InitiateAuth", signIn), emulator("InitiateAuth", signIn));

    // A copy, so that `signIn` stays without a ClientId for the sign-ins after the confirmation.
    Json wrongClient = signIn;
    wrongClient["ClientId"] = "nosuchclient";
    expectSameAnswer("unknown app client", identity("InitiateAuth", wrongClient), emulator("InitiateAuth", wrongClient));

    const Json wrongCode = {{"Username", "kim@velmora.test"}, {"ConfirmationCode", "not-the-code"}};
    expectSameAnswer("wrong confirmation code", identity("ConfirmSignUp", wrongCode), emulator("ConfirmSignUp", wrongCode));

    // The two users are confirmed by different routes, the emulator's by an administrator's call
    // and the service's with the code it issued. So each status is checked alone and the answers
    // are not compared.
    ASSERT_EQ(emulator("AdminConfirmSignUp", {{"UserPoolId", poolID}, {"Username", "kim@velmora.test"}}).status, 200);
    const Reply ourConfirm = identity("ConfirmSignUp", {{"Username", "kim@velmora.test"},
                                                        {"ConfirmationCode",
                                                         service->lastCode("kim@velmora.test", "signup").value()}});
    ASSERT_EQ(ourConfirm.status, 200) << ourConfirm.body;

    const Reply ours = identity("InitiateAuth", signIn);
    const Reply theirs = emulator("InitiateAuth", signIn);
    expectSameAnswer("confirmed", ours, theirs);
    // Two equal refusals would also have passed the comparison above. The lines below read tokens,
    // so success itself is required here.
    ASSERT_EQ(ours.status, 200);
    ASSERT_EQ(theirs.status, 200);
    const Json ourClaims = tokenClaims(ours.json()["AuthenticationResult"].value("AccessToken", ""));
    const Json theirClaims = tokenClaims(theirs.json()["AuthenticationResult"].value("AccessToken", ""));
    // Only the claim names must be there on both sides; their values belong to two separate
    // issuers.
    for (const char* claim : {"client_id", "exp", "iat", "jti", "sub", "token_use"}) {
        EXPECT_TRUE(ourClaims.contains(claim) && theirClaims.contains(claim)) << claim;
    }
    // A JWT's audience may be a string or an array of strings. Both sides must send the single
    // string.
    EXPECT_TRUE(tokenClaims(ours.json()["AuthenticationResult"].value("IdToken", "")).value("aud", Json()).is_string());
    EXPECT_TRUE(tokenClaims(theirs.json()["AuthenticationResult"].value("IdToken", "")).value("aud", Json()).is_string());

    // Each side gets the refresh token it issued itself, as neither knows the other's.
    const std::string ourRefresh = ours.json()["AuthenticationResult"].value("RefreshToken", "");
    const std::string theirRefresh = theirs.json()["AuthenticationResult"].value("RefreshToken", "");
    expectSameAnswer("revoke", identity("RevokeToken", {{"Token", ourRefresh}}),
                     emulator("RevokeToken", {{"Token", theirRefresh}}));
}

} // namespace
} // namespace velmora::testing::account_service_tests
