/*
 * Drives the telemetry client with a fake collector behind its execute callback. It has two ways
 * to send: one returns a task to wait on and is not counted, the other takes a completion, is
 * queued on the executor and counts as in flight until it ends. Both ask for consent when the send
 * runs and report trouble as an exception, thrown to the waiter or passed to the completion. The
 * tests follow a counted send to its end by success, by withdrawn consent and by the loss of its
 * executor.
 */
#include "platform/telemetry/TelemetryEgressHTTPClient.hpp"

#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/telemetry/OTLPLogs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace velmora {
namespace {

using Failure = TelemetryEgressHTTPClient::Failure;

// A test sets the status before sending and reads the count and the last body afterwards.
struct FakeCollector {
    long status = 200;
    std::atomic<int> requests{0};
    std::string lastBody;
};

// Counting happens inside the coroutine body, so the count shows requests that were really made
// and not calls that were merely prepared.
Task<HTTPExchange> collectorAnswer(std::shared_ptr<FakeCollector> collector, HTTPRequest request) {
    ++collector->requests;
    collector->lastBody = request.body;
    HTTPExchange exchange;
    exchange.response.statusCode = collector->status;
    co_return exchange;
}

// The callback holds its own share of the collector, which therefore lives as long as the client
// may call it.
TelemetryEgressHTTPClient::Execute executeAgainst(std::shared_ptr<FakeCollector> collector) {
    return [collector](HTTPRequest request) { return collectorAnswer(collector, std::move(request)); };
}

// No value means that the send succeeded. An exception of another type also returns no value, but
// marks the test as failed first.
std::optional<Failure> failureOf(const TelemetryEgressHTTPClient::Result& result) {
    if (std::holds_alternative<HTTPResponse>(result)) return std::nullopt;
    try {
        // An exception_ptr does not show its content, so it is rethrown to be caught by type.
        std::rethrow_exception(std::get<std::exception_ptr>(result));
    } catch (const Failure& failure) {
        return failure;
    } catch (...) {
        ADD_FAILURE() << "not a telemetry failure";
    }
    return std::nullopt;
}

TEST(TelemetryEgressHTTPClientTest, OnlyAStatusFrom200To299IsASuccess) {
    // Both edges are covered from each side: 199 and 300 fail, 200 and 299 pass. A status of 0
    // stands for an answer that was not HTTP and has its own failure.
    const std::pair<long, std::optional<Failure>> cases[] = {
        {200, std::nullopt}, {204, std::nullopt}, {299, std::nullopt},
        {199, Failure::status(199)}, {300, Failure::status(300)}, {404, Failure::status(404)},
        {500, Failure::status(500)}, {0, Failure::nonHTTPResponse()},
    };
    ManualExecutor background;
    for (const auto& [status, expected] : cases) {
        auto collector = std::make_shared<FakeCollector>();
        collector->status = status;
        TelemetryEgressHTTPClient client([] { return true; }, executeAgainst(collector), background);
        std::optional<Failure> failure;
        try {
            auto sending = client.send(otlp::logsExportRequest("https://collector.example/v1/logs", "records"));
            // The executor is not run in this test, so the awaited send has to finish without it.
            const HTTPResponse response = syncWait(std::move(sending));
            EXPECT_EQ(response.statusCode, status);
        } catch (const Failure& caught) {
            failure = caught;
        }
        EXPECT_EQ(failure, expected) << status;
        EXPECT_EQ(collector->requests, 1);
        EXPECT_EQ(collector->lastBody, "records");
        EXPECT_EQ(client.sendsInFlight(), 0u) << "the awaited send is not counted";
    }
}

TEST(TelemetryEgressHTTPClientTest, ConsentWithdrawnBeforeTheRequestMeansNoRequest) {
    ManualExecutor background;
    auto collector = std::make_shared<FakeCollector>();
    auto consent = std::make_shared<std::atomic<bool>>(true);
    TelemetryEgressHTTPClient client([consent] { return consent->load(); }, executeAgainst(collector), background);

    std::optional<TelemetryEgressHTTPClient::Result> result;
    client.send(otlp::logsExportRequest("https://collector.example/v1/logs", "x"),
                [&result](TelemetryEgressHTTPClient::Result outcome) { result = std::move(outcome); });
    // Handed over while consent was on, turned off before the send ran.
    consent->store(false);
    // Withdrawing consent does not take the send off the queue; it stays counted until it runs and
    // finds the consent gone.
    EXPECT_EQ(client.sendsInFlight(), 1u);
    background.runUntilIdle();

    ASSERT_TRUE(result.has_value());
    // The completion is still called, with a failure, so the caller learns that the records did
    // not leave.
    EXPECT_EQ(failureOf(*result), Failure::consentWithdrawn());
    EXPECT_EQ(collector->requests, 0);
    EXPECT_EQ(client.sendsInFlight(), 0u);

    auto sending = client.send(otlp::logsExportRequest("https://collector.example/v1/logs", "y"));
    // The awaited form checks consent too and throws the failure to whoever waits.
    EXPECT_THROW(syncWait(std::move(sending)), Failure);
    EXPECT_EQ(collector->requests, 0);
}

TEST(TelemetryEgressHTTPClientTest, ACountedSendStaysInFlightUntilItHasRun) {
    ManualExecutor background;
    auto collector = std::make_shared<FakeCollector>();
    TelemetryEgressHTTPClient client([] { return true; }, executeAgainst(collector), background);
    int completions = 0;
    std::optional<long> status;
    for (int i = 0; i < 2; ++i) {
        client.send(otlp::logsExportRequest("https://collector.example/v1/logs", "z"),
                    [&](TelemetryEgressHTTPClient::Result outcome) {
                        ++completions;
                        if (auto* response = std::get_if<HTTPResponse>(&outcome)) status = response->statusCode;
                    });
    }
    EXPECT_EQ(client.sendsInFlight(), 2u);
    // A zero wait is a plain look at the count; the next line waits a moment, but nothing runs the
    // executor, so both see two sends.
    EXPECT_FALSE(client.waitForSendsInFlight(std::chrono::nanoseconds::zero()));
    EXPECT_FALSE(client.waitForSendsInFlight(std::chrono::milliseconds(1)));
    EXPECT_EQ(collector->requests, 0) << "send returns before the request is made";

    background.runUntilIdle();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(client.sendsInFlight(), 0u);
    // With nothing in flight the wait succeeds at once, even with no time allowed.
    EXPECT_TRUE(client.waitForSendsInFlight(std::chrono::nanoseconds::zero()));
}

TEST(TelemetryEgressHTTPClientTest, ASendItsExecutorDroppedEndsCancelledAndLeavesTheCount) {
    auto collector = std::make_shared<FakeCollector>();
    std::optional<TelemetryEgressHTTPClient::Result> result;
    // Held by pointer so that it can be destroyed while the client and its queued send still
    // exist.
    auto background = std::make_unique<ManualExecutor>();
    TelemetryEgressHTTPClient client([] { return true; }, executeAgainst(collector), *background);
    client.send(otlp::logsExportRequest("https://collector.example/v1/logs", "q"),
                [&result](TelemetryEgressHTTPClient::Result outcome) { result = std::move(outcome); });
    // Destroying the executor drops the queued send unrun. The completion has to be called during
    // this line, as nothing later could run it; otherwise the count would stay at one and a flush
    // would wait in vain.
    background.reset();

    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*result));
    // Cancellation arrives as its own exception type, apart from the client's failures for consent
    // and status.
    EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(*result)), CancelledError);
    EXPECT_EQ(collector->requests, 0);
    EXPECT_EQ(client.sendsInFlight(), 0u);
}

} // namespace
} // namespace velmora
