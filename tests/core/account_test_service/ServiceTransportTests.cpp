/*
 * Exercises the test account service at its transport edge: the host names its certificate vouches
 * for, the key files and state it leaves on disk, scripted failures and held routes, the request
 * log, the control token, and the standalone program. The tests share `service` and `folder` from
 * the harness. A typical test creates a user, signs in directly for tokens, sets a condition on
 * `service` and then looks at the replies that follow. The certificate checks use libcurl and the
 * keep-alive check a client of its own, because both need control over the connection. The last
 * test forks the program and deals with it through a pipe, a port and a signal.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"
#include "tests/support/PollUntil.hpp"

#include <curl/curl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace velmora::testing::account_service_tests {
namespace {

// One HTTPS GET to `host` on the service's port through libcurl, which checks the certificate
// against `caFile` and the host name. Answers curl's result code.
CURLcode fetchThroughName(const std::string& host, std::uint16_t port, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    const std::string resolve = host + ":" + std::to_string(port) + ":127.0.0.1";
    curl_slist* resolves = curl_slist_append(nullptr, resolve.c_str());
    // The path hardly matters: without CURLOPT_FAILONERROR an HTTP error status still ends in
    // CURLE_OK, so the result speaks for the connection and the certificate, not for the answer.
    const std::string url = "https://" + host + ":" + std::to_string(port) + "/rest/v1/devices";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolves);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // Clears the default certificate directory, so that with a `caFile` given an authority
    // installed there cannot vouch for the service.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Returning the full byte count tells curl that the body was taken; a smaller number would
    // abort the transfer with a write error. The unary plus turns the lambda into a plain function
    // pointer, which the variadic curl_easy_setopt needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    const CURLcode result = curl_easy_perform(curl);
    // curl holds on to the list by pointer, so it may be freed only after the transfer has run.
    curl_slist_free_all(resolves);
    curl_easy_cleanup(curl);
    return result;
}

// Reads the whole file into memory. A file that cannot be opened gives an empty string, not an
// error.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServiceTransportTests : public AccountServiceHarness {};

TEST_F(ServiceTransportTests, TheCertificateCoversEveryHostTheClientsUseAndNoOther) {
    const std::string ca = service->caFile().string();
    for (const std::string& host : {std::string("api.velmora.test"), std::string("cognito-idp.us-east-1.amazonaws.com"),
                                    std::string("auth.velmora.test"), std::string("storage.velmora.test"),
                                    std::string("localhost")}) {
        EXPECT_EQ(fetchThroughName(host, service->port(), ca), CURLE_OK) << host;
    }
    // This name resolves to the same address and port as the others, so the host name check alone
    // can make the difference.
    EXPECT_EQ(fetchThroughName("api.other.test", service->port(), ca), CURLE_PEER_FAILED_VERIFICATION);
    // The host name is one the certificate covers, so the refusal has to come from the missing
    // authority. The check accepts any error, because the code for an empty CA file depends on the
    // TLS library behind curl.
    const std::filesystem::path empty = folder / "empty-ca.pem";
    std::ofstream(empty) << "";
    EXPECT_NE(fetchThroughName("api.velmora.test", service->port(), empty.string()), CURLE_OK)
        << "only the service's own authority vouches for it";
}

TEST_F(ServiceTransportTests, KeysStayPrivateAndALinkedFolderIsRefused) {
    struct stat info {};
    ASSERT_EQ(::stat((folder / "tls").c_str(), &info), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits for the
    // comparison.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const char* key : {"ca-key.pem", "server-key.pem"}) {
        ASSERT_EQ(::stat((folder / "tls" / key).c_str(), &info), 0) << key;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
    }
    // The link leads to a folder that the running service itself uses, so what `start` refuses is
    // the link and not the contents. The second service gets a database file of its own.
    std::filesystem::create_directory_symlink(folder / "tls", folder / "linked");
    TestAccountService linked(folder / "other.sqlite", folder / "linked");
    EXPECT_THROW(linked.start(), std::runtime_error);
}

TEST_F(ServiceTransportTests, ARestartKeepsUsersTokensAndTheAuthority) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    const TestAccountService::IssuedTokens tokens = service->signInDirectly("kim@velmora.test");
    // Opens a second session for the same user and ends it. The tokens of the first session must
    // outlive both that and the restart.
    service->endSession(service->signInDirectly("kim@velmora.test").originJTI);
    const std::string authority = fileText(service->caFile());
    // The clock moves by 100 seconds before the restart. The later check asks for at least
    // `movedNow`, not equality, because time may pass while the service comes back.
    service->advanceClock(std::chrono::seconds(100));
    const std::int64_t movedNow = service->now();

    restartService();
    EXPECT_EQ(fileText(service->caFile()), authority);
    EXPECT_GE(service->now(), movedNow) << "the moved clock survives the restart";
    EXPECT_EQ(bearer("POST", "/session", tokens.accessToken).status, 204);
    EXPECT_EQ(identity("InitiateAuth", {{"AuthFlow", "USER_PASSWORD_AUTH"},
                                        {"AuthParameters", {{"USERNAME", "kim@velmora.test"},
                                                            {"PASSWORD", authHashOf('a')}}}})
                  .status,
              200);
}

TEST_F(ServiceTransportTests, ScriptedFailuresAnswerTheNextRequestsOfTheirRoute) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    const TestAccountService::IssuedTokens tokens = service->signInDirectly("kim@velmora.test");
    // Failures are queued per route with a count: of the three POSTs to /session below, two get
    // the scripted 503 and the third reaches the service and gets 204. Identity calls are named by
    // their operation, not by a path.
    service->failNext("/session", 2, 503, R"({"error":"waking up"})");
    service->failNext("InitiateAuth", 1, 400, R"({"__type":"TooManyRequestsException","message":"slow down"})",
                      {{"x-amzn-ErrorType", "TooManyRequestsException:"}});
    EXPECT_EQ(bearer("POST", "/session", tokens.accessToken).word(), "waking up");
    EXPECT_EQ(bearer("POST", "/session", tokens.accessToken).status, 503);
    EXPECT_EQ(bearer("POST", "/session", tokens.accessToken).status, 204);

    const Json signIn = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                         {"AuthParameters", {{"USERNAME", "kim@velmora.test"}, {"PASSWORD", authHashOf('a')}}}};
    // The single scripted failure is used up here, so the same sign-in succeeds on the next call.
    // The scripted header has to arrive as given, with its trailing colon.
    const Reply throttled = identity("InitiateAuth", signIn);
    EXPECT_EQ(throttled.word(), "TooManyRequestsException");
    EXPECT_EQ(throttled.header("x-amzn-ErrorType"), "TooManyRequestsException:");
    EXPECT_EQ(identity("InitiateAuth", signIn).status, 200);
}

TEST_F(ServiceTransportTests, AScriptedFailureLeavesAKeptAliveConnectionUsable) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    const TestAccountService::IssuedTokens tokens = service->signInDirectly("kim@velmora.test");
    // A client of its own keeps one connection open across both requests, which is the condition
    // under test.
    httplib::SSLClient client("127.0.0.1", service->port());
    client.set_ca_cert_path(service->caFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    const httplib::Headers headers{{"Authorization", "Bearer " + tokens.accessToken}};
    const std::string body = R"({"purpose":"keys"})";
    // The failing request must carry a body. If the scripted reply left those bytes unread on the
    // connection, the service would take them for the start of the second request.
    service->failNext("/session/reauth/challenge", 1, 503, R"({"error":"busy"})");
    const httplib::Result first = client.Post("/session/reauth/challenge", headers, body, "application/json");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 503);
    const httplib::Result second = client.Post("/session/reauth/challenge", headers, body, "application/json");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 409) << "answered by the service (no commitment yet), not by a half-read request";
}

TEST_F(ServiceTransportTests, AHeldRouteAnswersOnlyWhenReleased) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    service->holdAnswers("GetTokensFromRefreshToken");
    const TestAccountService::IssuedTokens tokens = service->signInDirectly("kim@velmora.test");
    // The call blocks until the route is released, so it needs its own thread. Without
    // std::launch::async the library could defer it until `get`, and the request would never show
    // up as held.
    std::future<Reply> refresh = std::async(std::launch::async, [&] {
        return identity("GetTokensFromRefreshToken", {{"RefreshToken", tokens.refreshToken}});
    });
    // Waits up to five seconds for the request to arrive, so the count below does not race with
    // the other thread.
    testing::pollUntil([&] { return service->heldRequests("GetTokensFromRefreshToken") > 0; }, std::chrono::seconds(5));
    EXPECT_EQ(service->heldRequests("GetTokensFromRefreshToken"), 1);
    EXPECT_EQ(refresh.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Other routes still answer meanwhile.
    EXPECT_EQ(bearer("POST", "/session", tokens.accessToken).status, 204);
    // Must come before `refresh.get()`, which would otherwise wait for an answer that is still
    // held back.
    service->releaseAnswers("GetTokensFromRefreshToken");
    EXPECT_EQ(refresh.get().status, 200);
    EXPECT_EQ(service->heldRequests("GetTokensFromRefreshToken"), 0);
}

TEST_F(ServiceTransportTests, RequestsAreKeptAsSentForTestsOfTheClients) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    const TestAccountService::IssuedTokens tokens = service->signInDirectly("kim@velmora.test");
    bearer("PATCH", "/rest/v1/profiles?id=eq.abc&vault_key_commitment=is.null", tokens.accessToken,
           {{"vault_key_commitment", std::string(64, 'a')}}, {{"Prefer", "return=representation"}});
    identity("ResendConfirmationCode", {{"Username", "kim@velmora.test"}});
    send("POST", "/__test/clock", R"({"advance":1})", {{"Velmora-Test-Control", service->controlToken()}});

    // The log is looked up by path without the query, and the query is kept apart as name and
    // value pairs in the order sent.
    const std::vector<TestAccountServiceRequest> patches = service->requests("/rest/v1/profiles");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].method, "PATCH");
    const std::vector<std::pair<std::string, std::string>> query{{"id", "eq.abc"},
                                                                 {"vault_key_commitment", "is.null"}};
    EXPECT_EQ(patches[0].query, query);
    // The header went out as "Prefer" and is found as "prefer", so the lookup ignores case.
    EXPECT_EQ(patches[0].header("prefer"), "return=representation");
    EXPECT_EQ(patches[0].header("Authorization"), "Bearer " + tokens.accessToken);
    EXPECT_EQ(Json::parse(patches[0].body)["vault_key_commitment"], std::string(64, 'a'));
    // Identity calls share the path "/", so the log finds them by operation name.
    ASSERT_EQ(service->requests("ResendConfirmationCode").size(), 1u);
    EXPECT_EQ(service->requests("ResendConfirmationCode")[0].path, "/");
    EXPECT_TRUE(service->requests("/__test/clock").empty()) << "controls are not kept";
}

TEST_F(ServiceTransportTests, ControlRequestsNeedTheControlToken) {
    const Json user = {{"email", "kim@velmora.test"}, {"confirmed", false}};
    EXPECT_EQ(send("POST", "/__test/users", user.dump()).status, 403);
    EXPECT_EQ(send("POST", "/__test/users", user.dump(), {{"Velmora-Test-Control", "guess"}}).status, 403);
    const httplib::Headers control{{"Velmora-Test-Control", service->controlToken()}};
    // Success here also shows that the two refused requests created nothing, since a taken address
    // gets 400.
    const Reply created = send("POST", "/__test/users", user.dump(), control);
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.json()["account_id"], service->accountID("kim@velmora.test").value());
    EXPECT_EQ(send("POST", "/__test/users", user.dump(), control).status, 400) << "the address is taken";
    // %40 is the encoded @ of the address. One mail is expected, so the refused repeat must not
    // have sent a second.
    const Json mails = send("GET", "/__test/outbox?email=kim%40velmora.test", "", control).json();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["purpose"], "signup");
    EXPECT_EQ(mails[0]["code"], service->lastCode("kim@velmora.test", "signup").value());
}

TEST_F(ServiceTransportTests, TheProgramPrintsWhereItListensAndStopsOnSIGTERM) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const std::string state = (folder / "program.sqlite").string();
    const std::string tls = (folder / "program-tls").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child sends its standard output into the pipe and becomes the program. If execl fails,
    // `_exit` ends the child at once, so it does not run on as a second copy of the test.
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::execl(VELMORA_TEST_ACCOUNT_SERVICE, VELMORA_TEST_ACCOUNT_SERVICE, "--state", state.c_str(), "--folder",
                tls.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // Reads one byte at a time up to the newline. The parent has closed its copy of the write end,
    // so a child that dies early ends the loop with end of file instead of leaving it waiting.
    std::string line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(output[0]);
    std::istringstream words(line);
    std::string name, listening, on, ca, caPath, controlWord, token;
    unsigned port = 0;
    // The line has the form "velmora-test-account-service listening on PORT ca PATH control
    // TOKEN", split at white space. A missing word leaves its variable empty or zero, and the
    // checks below then fail.
    words >> name >> listening >> on >> port >> ca >> caPath >> controlWord >> token;
    EXPECT_EQ(name + " " + listening + " " + on, "velmora-test-account-service listening on") << line;
    EXPECT_EQ(ca, "ca");
    EXPECT_EQ(caPath, tls + "/ca.pem");
    EXPECT_EQ(controlWord, "control");
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(fetchThroughName("api.velmora.test", static_cast<std::uint16_t>(port), caPath), CURLE_OK);

    ::kill(child, SIGTERM);
    // waitpid collects the child. A process killed by SIGTERM's default action would make
    // WIFEXITED false, so a normal exit with 0 shows that the program handled the signal itself.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace velmora::testing::account_service_tests
