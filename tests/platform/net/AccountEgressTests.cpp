/*
 * Checks which addresses an account request may go to: a wrapper around an execute function
 * resolves the host, pins the public addresses it finds and refuses the request when the host
 * offers none that are allowed. The first two tests put a recording function beneath the wrapper
 * and a scripted resolver beside it, so pins and lookups can be examined without a network. The
 * other two build the wrapper on a real egress and a loopback server, once without and once with a
 * test route.
 */
#include "platform/net/AccountEgress.hpp"

#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/platform/net/LoopbackPageServer.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPageServer;

// Records what would have been sent, and answers 204.
struct AccountRecordingPerform {
    // Shared, because the function handed to the wrapper is a separate object: it appends to the
    // same vector that the test reads afterwards.
    std::shared_ptr<std::vector<HTTPRequest>> sent = std::make_shared<std::vector<HTTPRequest>>();
    NetworkEgress::ExecuteFunction function() {
        // The capture of a coroutine lambda lives in the lambda object, not in the coroutine's
        // frame, so the returned function has to outlive every task it starts.
        return [sent = sent](HTTPRequest request) -> Task<HTTPExchange> {
            sent->push_back(std::move(request));
            HTTPExchange exchange;
            exchange.response.statusCode = 204;
            co_return exchange;
        };
    }
};

// Turns the outcome into a value that can be compared: empty when the request completed, otherwise
// the kind of the egress error. Exceptions of another type pass through and fail the test.
std::optional<NetworkEgressError::Kind> accountFailureOf(const NetworkEgress::ExecuteFunction& execute, std::string url) {
    HTTPRequest request;
    request.url = std::move(url);
    request.timeout = 2s;
    try {
        syncWait(execute(std::move(request)));
    } catch (const NetworkEgressError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The counter is shared so that copies of the resolver add to the number the test reads, and
// atomic so that the lookup may run on another thread than the test.
HostResolver accountResolverAnswering(std::vector<std::string> addresses, std::shared_ptr<std::atomic<int>> calls) {
    return [addresses = std::move(addresses), calls = std::move(calls)](const std::string&) {
        ++*calls;
        return addresses;
    };
}

TEST(AccountEgressTest, PinsOnlyTheHostsPublicAddresses) {
    ThreadPool lookup("account-egress-lookup", 1);
    AccountRecordingPerform perform;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto execute = publicAddressesOnly(
        perform.function(), lookup,
        accountResolverAnswering({"10.0.0.7", "93.184.216.34", "::1", "2606:4700::1111", "169.254.169.254"}, calls));
    EXPECT_EQ(accountFailureOf(execute, "https://cognito-idp.eu-west-1.amazonaws.com/"), std::nullopt);
    ASSERT_EQ(perform.sent->size(), 1u);
    EXPECT_EQ(perform.sent->front().pinnedAddresses, (std::vector<std::string>{"93.184.216.34", "2606:4700::1111"}));
    // The URL still names the host; the checked addresses travel only in the pins.
    EXPECT_EQ(perform.sent->front().url, "https://cognito-idp.eu-west-1.amazonaws.com/");
    EXPECT_EQ(*calls, 1);
}

TEST(AccountEgressTest, RefusesHostsWithoutAPublicAddressAndSendsNothing) {
    ThreadPool lookup("account-egress-lookup", 1);
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> resolved;
        std::optional<NetworkEgressError::Kind> failure;
        // Compared with whether the counter is above zero, so repeated lookups would pass here;
        // the test above is the one that demands exactly one.
        bool resolverAsked;
    };
    // For refused literals and malformed URLs the resolver would offer a public address, so
    // accepting its answer would show up as a missing refusal. The public literal is the reverse:
    // its resolver would answer loopback, yet the request must go out. A name with no addresses at
    // all is a failed connection, not a refusal, because there was nothing to reject.
    const std::vector<Case> cases{
        {"a name on loopback", "https://api.example.com/v1", {"127.0.0.1"}, NetworkEgressError::Kind::refused, true},
        {"a name on private and link-local addresses",
         "https://api.example.com/",
         {"192.168.0.2", "fe80::1", "fd00::3"},
         NetworkEgressError::Kind::refused,
         true},
        {"a name on a mapped loopback address",
         "https://api.example.com/",
         {"::ffff:127.0.0.1"},
         NetworkEgressError::Kind::refused,
         true},
        {"a name without addresses", "https://api.example.com/", {}, NetworkEgressError::Kind::connectionFailed,
         true},
        {"a loopback literal", "https://127.0.0.1:8443/", {"93.184.216.34"}, NetworkEgressError::Kind::refused,
         false},
        {"a private literal", "https://10.1.2.3/", {"93.184.216.34"}, NetworkEgressError::Kind::refused, false},
        {"an IPv6 loopback literal", "https://[::1]/", {"93.184.216.34"}, NetworkEgressError::Kind::refused, false},
        {"an IPv6 mapped private literal",
         "https://[::ffff:192.168.1.1]/",
         {"93.184.216.34"},
         NetworkEgressError::Kind::refused,
         false},
        {"a URL without a host", "https:///path", {"93.184.216.34"}, NetworkEgressError::Kind::refused, false},
        {"not a URL", "https://exa mple.com/", {"93.184.216.34"}, NetworkEgressError::Kind::refused, false},
        {"a public literal", "https://8.8.8.8/", {"127.0.0.1"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A fresh recorder and counter for each case keep one case's request or lookup from being
        // counted in the next.
        AccountRecordingPerform perform;
        auto calls = std::make_shared<std::atomic<int>>(0);
        const auto execute = publicAddressesOnly(perform.function(), lookup, accountResolverAnswering(c.resolved, calls));
        EXPECT_EQ(accountFailureOf(execute, c.url), c.failure) << c.name;
        EXPECT_EQ(perform.sent->size(), c.failure ? 0u : 1u) << c.name;
        EXPECT_EQ(*calls > 0, c.resolverAsked) << c.name;
        // The expected pin is fixed because only one case succeeds. Another successful case with a
        // different address would need its own expected pins.
        if (!c.failure && !perform.sent->empty()) {
            EXPECT_EQ(perform.sent->front().pinnedAddresses, std::vector<std::string>{"8.8.8.8"}) << c.name;
        }
    }
}

// The egress the program runs (no test route): a name that resolves to loopback never
// reaches the loopback server, even with a resolver that says so.
TEST(AccountEgressTest, TheProgramsEgressNeverReachesLoopbackForTheAccount) {
    LoopbackPageServer server;
    server.setPage("/", {200, {}, {"reached"}, 0ms});
    NetworkEgress egress(1);
    ThreadPool lookup("account-egress-lookup", 1);
    const std::string port = std::to_string(server.port());
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto execute = accountEgressExecute(egress, lookup, accountResolverAnswering({"127.0.0.1"}, calls));
    // The three hosts take different ways to the same result: a name whose scripted answer is
    // loopback, a literal judged as it stands, and a name that conventionally means loopback.
    EXPECT_EQ(accountFailureOf(execute, "https://api.example.com:" + port + "/"), NetworkEgressError::Kind::refused);
    EXPECT_EQ(accountFailureOf(execute, "https://127.0.0.1:" + port + "/"), NetworkEgressError::Kind::refused);
    EXPECT_EQ(accountFailureOf(execute, "https://localhost:" + port + "/"), NetworkEgressError::Kind::refused);

    // With the system's resolver: every spelling of a loopback host.
    const auto system = accountEgressExecute(egress, lookup);
    for (const std::string host : {"localhost", "LocalHost", "127.1", "0x7f.0.0.1", "2130706433", "127.0.0.%31",
                                   "[::1]", "[::ffff:127.0.0.1]", "%6c%6fcalhost"}) {
        EXPECT_EQ(accountFailureOf(system, "https://" + host + ":" + port + "/"), NetworkEgressError::Kind::refused)
            << host;
    }
    EXPECT_TRUE(server.received().empty());
}

// A test route sends everything to its loopback server without a lookup.
TEST(AccountEgressTest, ATestRouteReachesItsServerWithoutALookup) {
    LoopbackPageServer server;
    server.setPage("/ping", {200, {{"Content-Type", "text/plain"}}, {"pong"}, 0ms});
    NetworkEgress egress(1, NetworkEgress::TestLoopbackRoute{server.port()});
    ThreadPool lookup("account-egress-lookup", 1);
    auto calls = std::make_shared<std::atomic<int>>(0);
    // An empty answer would end in connectionFailed if the lookup took place, as in the case table
    // above, so the 200 below already depends on the resolver being bypassed; the counter confirms
    // it.
    const auto execute = accountEgressExecute(egress, lookup, accountResolverAnswering({}, calls));
    HTTPRequest request;
    request.url = "https://api.velmora.test/ping";
    const auto exchange = syncWait(execute(std::move(request)));
    EXPECT_EQ(exchange.response.statusCode, 200);
    EXPECT_EQ(std::string(exchange.body.begin(), exchange.body.end()), "pong");
    EXPECT_EQ(*calls, 0);
}

} // namespace
} // namespace velmora
