/*
 * Tests the feedback client at three levels: refusals made locally, the exact request it builds,
 * and a full exchange over a loopback socket. The local tests swap the executor for a counter, so
 * a refusal can be told from a request that went out and failed. The request tests call
 * makeRequest directly and compare its output. The loopback tests call serve() first, which starts
 * a fake server and an egress routed to its port, so the client keeps its https URL. Two further
 * tests cover the client identifier text and the reading of the service URL from settings.
 */
#include "core/account/service/FeedbackClient.hpp"

#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/app/webdav/WebDAVFakeServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace velmora {
namespace {

using Topic = FeedbackClient::Topic;
using Result = FeedbackClient::Result;
using Attachment = FeedbackClient::Attachment;
using testing::WebDAVFakeServer;

// Fixed opening time of the form. The clocks below answer this time plus a constant, so the
// elapsed time in a request body doesn't depend on how fast the test runs.
const Date openedAt{800000000.0};

// The data is one repeated byte and no real image, so tests that send it also show that the
// content isn't inspected as a PNG. A size of 0 gives the empty-data case.
Attachment png(std::string name = "shot.png", std::size_t size = 8) {
    return {std::move(name), "image/png", Bytes(size, 0x89)};
}

// A client whose executor only counts its calls: every local refusal must answer
// without reaching it.
struct CountingClient {
    // Declared before the client because members are initialised in this order and the executor
    // lambda copies this pointer. The count is shared, so it stays readable here even after the
    // executor has been moved or copied into the client.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    FeedbackClient client{AccountServiceConfig{"https://api.velmora.test"}, "Linux/1.0 (7); Linux 12",
                          [] { return openedAt.addingTimeInterval(2); },
                          [calls = calls](HTTPRequest) -> Task<HTTPExchange> {
                              // Counts when the task body runs, so a request that was built but
                              // never executed would still leave the count at zero.
                              ++*calls;
                              co_return HTTPExchange{Bytes{'{', '}'}, HTTPResponse{200, {}}};
                          }};
};

TEST(FeedbackClientLocalChecks, RefusalsAnswerAtOnceWithoutARequest) {
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string> diagnostics;
        std::vector<Attachment> attachments;
        Result expected;
    };
    // Each size case sits just past a limit: 10000 message units, 131072 diagnostics units, three
    // attachments, 2097152 bytes per attachment. The limits themselves are covered by the next
    // test, so a limit shifted in either direction makes one of the two fail.
    const std::vector<Case> cases{
        {"blank message", " \n\t \r\n", std::nullopt, {}, Result::emptyMessage},
        {"10001 units", std::string(10001, 'a'), std::nullopt, {}, Result::tooLong},
        {"10001 units with surrogate pairs", std::string(5000, 'a') + [] {
             // 5000 letters plus 2501 emoji make 5000 + 2 * 2501 = 10002 UTF-16 units but just
             // 7501 code points. A check that counted code points would let this message through.
             std::string s;
             for (int i = 0; i < 2501; ++i) s += "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units each
             return s;
         }(), std::nullopt, {}, Result::tooLong},
        {"diagnostics 131073 units", "hi", std::string(131073, 'd'), {}, Result::diagnosticsTooLarge},
        {"four attachments", "hi", std::nullopt, {png(), png(), png(), png()}, Result::invalidAttachment},
        {"a GIF", "hi", std::nullopt, {Attachment{"a.gif", "image/gif", Bytes(4, 1)}}, Result::invalidAttachment},
        {"2097153 bytes", "hi", std::nullopt, {png("big.png", 2097153)}, Result::invalidAttachment},
        {"blank file name", "hi", std::nullopt, {png("  \n")}, Result::invalidAttachment},
        {"empty data", "hi", std::nullopt, {png("a.png", 0)}, Result::invalidAttachment},
        {"content type compared exactly", "hi", std::nullopt, {Attachment{"a.png", "IMAGE/PNG", Bytes(4, 1)}},
         Result::invalidAttachment},
    };
    for (const auto& c : cases) {
        // A new fixture for each case starts the count at zero, so a stray request is blamed on
        // the case that caused it.
        CountingClient fixture;
        const auto response = syncWait(fixture.client.sendWithReference(Topic::app, c.message, "", openedAt,
                                                                         c.diagnostics, c.attachments));
        EXPECT_EQ(response.result, c.expected) << c.name;
        EXPECT_FALSE(response.referenceId) << c.name;
        EXPECT_EQ(*fixture.calls, 0) << c.name;
    }
}

TEST(FeedbackClientLocalChecks, LimitsThemselvesAreAccepted) {
    CountingClient fixture;
    // With its two spaces and newline the message is 10003 units long, and 10000 once trimmed. It
    // passes because the length is measured after trimming. Diagnostics, attachment count and the
    // first attachment's size are at their limits in the same call.
    const auto result = syncWait(fixture.client.send(Topic::app, "  " + std::string(10000, 'm') + "\n", "", openedAt,
                                                     std::string(131072, 'd'),
                                                     {png("a.png", 2097152), png("b.png"), png("c.png")}));
    // The counting executor answers "{}": a reply without "ok" or "error" is a failure,
    // but the request did go out.
    EXPECT_EQ(result, Result::failed);
    // This count is what proves acceptance. Result::failed alone could also come from a client
    // that gave up before sending.
    EXPECT_EQ(*fixture.calls, 1);
}

TEST(FeedbackClientRequest, BodyHasSortedKeysTrimmedValuesAndBase64Attachments) {
    // The null clock and executor are never needed here: makeRequest takes the elapsed seconds as
    // an argument and sends nothing.
    FeedbackClient client(AccountServiceConfig{"https://api.velmora.test"}, "Linux/1.0 (7); Linux 12", nullptr, nullptr);
    // 1.0625 seconds is 1062.5 ms, which rounds up to 1063. The value is exact in binary, so the
    // half is a true half and the test really pins the rounding direction.
    const auto request = client.makeRequest(Topic::account, "  Hello\n", " ann@example.com \n", 1.0625,
                                            std::string("\n diag \n"),
                                            {Attachment{"a.png", "image/png", Bytes{0xFB, 0xFF, 0x01}}});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.velmora.test/functions/v1/support-contact");
    EXPECT_EQ(request.timeout, std::chrono::seconds(30));
    ASSERT_EQ(request.headers.size(), 2u);
    EXPECT_EQ(request.headers[0], (HTTPHeaderField{"Content-Type", "application/json"}));
    EXPECT_EQ(request.headers[1], (HTTPHeaderField{"X-Velmora-Client", "Linux/1.0 (7); Linux 12"}));
    // Base64 "+/8B": the slash is escaped as the platform's JSON writer does.
    EXPECT_EQ(request.body, R"({"attachments":[{"contentType":"image\/png","data":"+\/8B","fileName":"a.png"}],)"
                            R"("diagnostics":"diag","elapsedMs":1063,"email":"ann@example.com","message":"Hello","topic":"account"})");
}

TEST(FeedbackClientRequest, OptionalMembersAreLeftOutAndElapsedTimeIsNeverNegative) {
    // The trailing slash is deliberate: the URL checked below must come out the same as for a base
    // without one, with no double slash before the path.
    FeedbackClient client(AccountServiceConfig{"https://api.velmora.test/"}, "c", nullptr, nullptr);
    struct Case {
        double elapsed;
        std::int64_t expectedMs;
    };
    // 0.4 ms rounds down to 0 and 0.5 ms rounds up to 1. Negative values are clamped to 0. NaN
    // must be caught before the conversion, since turning it into an integer is undefined
    // behaviour in C++.
    for (const Case c : {Case{-5.0, 0}, Case{0.0004, 0}, Case{0.0005, 1}, Case{2.5, 2500}, Case{std::nan(""), 0}}) {
        const auto request = client.makeRequest(Topic::other, "m", " \t ", c.elapsed, std::string(" \n "), {});
        const auto body = nlohmann::json::parse(request.body);
        // The three members left are elapsedMs, message and topic. Email and diagnostics hold just
        // whitespace, so they trim to nothing and are omitted instead of being sent as empty
        // strings.
        EXPECT_EQ(body.size(), 3u) << request.body;
        EXPECT_FALSE(body.contains("email"));
        EXPECT_FALSE(body.contains("diagnostics"));
        EXPECT_FALSE(body.contains("attachments"));
        EXPECT_EQ(body.at("elapsedMs").get<std::int64_t>(), c.expectedMs) << c.elapsed;
        EXPECT_EQ(request.url, "https://api.velmora.test/functions/v1/support-contact");
    }
}

TEST(FeedbackClientIdentifier, LinuxValuesTrimmedSanitisedAndCut) {
    // A missing version, build or system version becomes "unknown". The third line below shows
    // that an empty or blank value is treated the same way as a missing one.
    EXPECT_EQ(FeedbackClient::clientIdentifier({}, std::nullopt), "Linux/unknown (unknown); Linux unknown");
    EXPECT_EQ(FeedbackClient::clientIdentifier({" 2.0\t", "57"}, "12"), "Linux/2.0 (57); Linux 12");
    EXPECT_EQ(FeedbackClient::clientIdentifier({" \t", ""}, ""), "Linux/unknown (unknown); Linux unknown");
    // The accented letter is two bytes in UTF-8 but yields one question mark, so replacement works
    // per character. The newline inside the build is replaced too, which matters because this text
    // is sent as an HTTP header value; trimming alone would not reach it.
    EXPECT_EQ(FeedbackClient::clientIdentifier({"2.\xC3\xA9", "5\n7"}, "12"), "Linux/2.? (5?7); Linux 12");
    const auto cut = FeedbackClient::clientIdentifier({std::string(200, '9'), "1"}, "12");
    // The cut applies to the finished text: "Linux/" takes 6 of the 120 characters and leaves 114
    // for the version, so the build and the system part are lost entirely.
    EXPECT_EQ(cut.size(), 120u);
    EXPECT_EQ(cut, "Linux/" + std::string(114, '9'));

    // This build names itself as About does: its version and the 12-digit build.
    const auto build = BuildIdentity::buildText();
    // Just the start is compared, because what follows "Linux " depends on the machine that runs
    // the test.
    EXPECT_TRUE(FeedbackClient::defaultClientIdentifier().starts_with("Linux/" + BuildIdentity::version() + " (" +
                                                                      build + "); Linux "))
        << FeedbackClient::defaultClientIdentifier();
    // The version that was passed in is kept, and the missing build alone is filled from the
    // running build.
    EXPECT_TRUE(
        FeedbackClient::defaultClientIdentifier({"2.0", std::nullopt}).starts_with("Linux/2.0 (" + build + ")"));
}

TEST(AccountServiceConfigSetting, OnlyAnHttpsOriginIsUsed) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_FALSE(AccountServiceConfig::configured(*defaults));
    for (const char* refused : {"", "   ", "http://api.velmora.test", "ftp://x", "not a url", "https://"}) {
        defaults->set(AccountServiceConfig::urlSettingKey, std::string(refused));
        EXPECT_FALSE(AccountServiceConfig::configured(*defaults)) << refused;
    }
    // Surrounding whitespace is trimmed before the check and does not end up in the stored URL,
    // which a pasted setting could otherwise spoil.
    defaults->set(AccountServiceConfig::urlSettingKey, std::string(" https://api.velmora.test \n"));
    // The feedback client needs the account API alone, not the identity provider.
    EXPECT_EQ(AccountServiceConfig::configured(*defaults),
              (AccountServiceConfig{"https://api.velmora.test", {"us-east-1", ""}, std::nullopt}));
    EXPECT_FALSE(AccountServiceConfig::configured(*defaults)->hasIdentity());
}

// Through the real egress, carried by its test route to a loopback server.
class FeedbackClientLoopbackTest : public ::testing::Test {
protected:
    // The server has to exist first, because the egress route takes its port. Calling this again
    // within a test replaces both, and the new server starts with an empty list of received
    // requests.
    void serve(WebDAVFakeServer::Handler handler) {
        server_ = std::make_unique<WebDAVFakeServer>(std::move(handler));
        egress_ = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{server_->port()});
    }
    // Needs serve() to have run, since egress_ is dereferenced. The lookup function answers a
    // fixed loopback address, so the test host name is never looked up in DNS.
    FeedbackClient client() {
        return FeedbackClient(AccountServiceConfig{"https://api.velmora.test"}, "Linux/0.1.0 (unknown); Linux 12",
                              [] { return openedAt.addingTimeInterval(1.0625); },
                              FeedbackClient::egressExecute(*egress_, lookup_,
                                                            [](const std::string&) -> std::vector<std::string> {
                                                                return {"127.0.0.1"};
                                                            }));
    }
    // The client is a temporary that lives to the end of the full expression. syncWait finishes
    // inside that expression, so the client is still there while its task runs.
    FeedbackClient::Response send(std::string email = "") {
        return syncWait(client().sendWithReference(Topic::app, " It froze.\n", std::move(email), openedAt,
                                                   std::string("report"), {png("s.png", 3)}));
    }

    // Members are destroyed in reverse order, so at teardown the queue goes first, then the
    // egress, then the server it was talking to.
    std::unique_ptr<WebDAVFakeServer> server_;
    std::unique_ptr<NetworkEgress> egress_;
    SerialQueue lookup_{"feedback-test-lookup"};
};

TEST_F(FeedbackClientLoopbackTest, TheRequestArrivesByteForByte) {
    serve([](const WebDAVFakeServer::Request&) {
        // Status 201 is used on purpose: success is not tied to 200.
        return WebDAVFakeServer::Reply{201, {{"Content-Type", "application/json"}}, R"({"ok":true,"referenceId":"FB-42"})"};
    });
    const auto response = send("ann@example.com");
    EXPECT_EQ(response, (FeedbackClient::Response{Result::sent, std::string("FB-42")}));
    const auto received = server_->received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].path, "/functions/v1/support-contact");
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
    // The fake server's header map is read with lower-case names, although the client writes
    // X-Velmora-Client.
    EXPECT_EQ(received[0].headers.at("x-velmora-client"), "Linux/0.1.0 (unknown); Linux 12");
    // Feedback is sent without credentials, so no authorization header may appear.
    EXPECT_EQ(received[0].headers.count("authorization"), 0u);
    // Shows that the values reach the wire as built: the message is trimmed, the clock offset of
    // 1.0625 s becomes 1063, and the three 0x89 bytes encode to iYmJ.
    EXPECT_EQ(received[0].body,
              R"({"attachments":[{"contentType":"image\/png","data":"iYmJ","fileName":"s.png"}],"diagnostics":"report",)"
              R"("elapsedMs":1063,"email":"ann@example.com","message":"It froze.","topic":"app"})");
}

TEST_F(FeedbackClientLoopbackTest, AClientMadeForOneSendOutlivesItsTask) {
    serve([](const WebDAVFakeServer::Request&) {
        return WebDAVFakeServer::Reply{200, {}, R"({"ok":true,"referenceId":"FB-7"})"};
    });
    // The task is made now and run later, as the form does: the client inside it must still be there.
    auto task = FeedbackClient::sendWithNewClient(
        AccountServiceConfig{"https://api.velmora.test"}, "Linux/x (y); Linux z",
        FeedbackClient::egressExecute(*egress_, lookup_, [](const std::string&) { return std::vector<std::string>{"127.0.0.1"}; }),
        Topic::other, "hello", "", openedAt, std::nullopt, {});
    // The temporaries passed above were destroyed when that statement ended, so the task must hold
    // its own copies of the config, texts and executor for this to work.
    EXPECT_EQ(syncWait(std::move(task)), (FeedbackClient::Response{Result::sent, std::string("FB-7")}));
    ASSERT_EQ(server_->received().size(), 1u);
    EXPECT_EQ(server_->received()[0].headers.at("x-velmora-client"), "Linux/x (y); Linux z");
}

TEST_F(FeedbackClientLoopbackTest, EveryAnswerMapsToItsResult) {
    struct Case {
        int status;
        std::string body;
        FeedbackClient::Response expected;
    };
    // A success needs both a 2xx status and ok set to true; the 302 row fails despite its body. An
    // error code is honoured even under status 200. A reference id that isn't a string is dropped
    // without spoiling the success, while an unknown code, a code of the wrong type or a body that
    // isn't a JSON object gives failed.
    const std::vector<Case> cases{
        {200, R"({"ok":true})", {Result::sent, std::nullopt}},
        {200, R"({"ok":true,"referenceId":7})", {Result::sent, std::nullopt}},
        {200, R"({"ok":false,"error":"rate_limited"})", {Result::rateLimited, std::nullopt}},
        {429, R"({"error":"rate_limited"})", {Result::rateLimited, std::nullopt}},
        {400, R"({"error":"invalid_email"})", {Result::invalidEmail, std::nullopt}},
        {400, R"({"error":"empty_message"})", {Result::emptyMessage, std::nullopt}},
        {413, R"({"error":"too_long"})", {Result::tooLong, std::nullopt}},
        {413, R"({"error":"diagnostics_too_large"})", {Result::diagnosticsTooLarge, std::nullopt}},
        {400, R"({"error":"invalid_diagnostics"})", {Result::diagnosticsTooLarge, std::nullopt}},
        {400, R"({"error":"invalid_attachment"})", {Result::invalidAttachment, std::nullopt}},
        {400, R"({"error":"something_new"})", {Result::failed, std::nullopt}},
        {400, R"({"error":3})", {Result::failed, std::nullopt}},
        {500, "<html><body>Bad gateway</body></html>", {Result::failed, std::nullopt}},
        {200, R"(["ok"])", {Result::failed, std::nullopt}},
        {200, "", {Result::failed, std::nullopt}},
        {302, R"({"ok":true,"referenceId":"not-2xx"})", {Result::failed, std::nullopt}},
    };
    for (const auto& c : cases) {
        // The handler refers to an element of cases, which outlives the loop, and no request is
        // made after the loop ends.
        serve([&c](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{c.status, {}, c.body}; });
        EXPECT_EQ(send(), c.expected) << c.status << " " << c.body;
    }
}

TEST_F(FeedbackClientLoopbackTest, NoConnectionAndUnresolvableHostAreFailures) {
    serve([](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{200, {}, R"({"ok":true})"}; });
    // Must be read before the reset, because server_ is null afterwards.
    const auto port = server_->port();
    server_.reset(); // nothing listens on the route's port any more
    egress_ = std::make_unique<NetworkEgress>(2, NetworkEgress::TestLoopbackRoute{port});
    EXPECT_EQ(send().result, Result::failed);

    // A working server is back, so the failure below can come from nothing but the empty lookup
    // result.
    serve([](const WebDAVFakeServer::Request&) { return WebDAVFakeServer::Reply{200, {}, R"({"ok":true})"}; });
    FeedbackClient unresolvable(AccountServiceConfig{"https://api.velmora.test"}, "c", nullptr,
                                FeedbackClient::egressExecute(*egress_, lookup_, [](const std::string&) {
                                    return std::vector<std::string>{};
                                }));
    EXPECT_EQ(syncWait(unresolvable.send(Topic::other, "m", "", openedAt, std::nullopt, {})), Result::failed);
    // Proves that the send stopped at the lookup; otherwise the server would have recorded a
    // request and answered it with success.
    EXPECT_TRUE(server_->received().empty());
}

} // namespace
} // namespace velmora
