#include "platform/crashreport/RequestTracer.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/platform/net/LoopbackPageServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Surface = NetworkEgress::Surface;

// Trace identifiers with a known place in the sample.
const std::string outsideSample = "0123456789abcdef0000000000000001";
const std::string insideSample = "0123456789abcdef00ffffffffffffff";

// Keeps what the tracer hands the crash reporter.
class KeepingTraceSink final : public TraceSink {
public:
    void recordTransaction(FinishedTransaction transaction) override {
        MutexLock lock(mutex_);
        transactions_.push_back(std::move(transaction));
    }
    void writeLog(std::string body, CrashReporterLogAttributes attributes) override {
        MutexLock lock(mutex_);
        logs_.push_back({std::move(body), std::move(attributes)});
    }
    std::vector<FinishedTransaction> transactions() const {
        MutexLock lock(mutex_);
        return transactions_;
    }
    std::vector<TelemetryLog::Record> logs() const {
        MutexLock lock(mutex_);
        return logs_;
    }
    // Every text the sink was handed, for looking for planted data.
    std::string everything() const {
        MutexLock lock(mutex_);
        std::ostringstream out;
        auto values = [&out](const TraceData& data) {
            for (const auto& [key, value] : data) {
                out << key << '=';
                if (const auto* text = value.getIf<std::string>()) out << *text;
                if (const auto* number = value.getIf<std::int64_t>()) out << *number;
                if (const auto* truth = value.getIf<bool>()) out << *truth;
                out << ';';
            }
        };
        auto attributes = [&out](const CrashReporterLogAttributes& data) {
            for (const auto& [key, value] : data) {
                out << key << '=';
                std::visit([&out](const auto& v) { out << v; }, value);
                out << ';';
            }
        };
        auto span = [&](const FinishedSpan& s) {
            out << s.name << '|' << s.fields.operation << '|' << s.fields.description.value_or("") << '|' << s.status
                << '|';
            values(s.fields.data);
            for (const auto& [key, value] : s.fields.tags) out << key << '=' << value << ';';
        };
        for (const auto& t : transactions_) {
            span(t.transaction);
            for (const auto& s : t.spans) span(s);
        }
        for (const auto& log : logs_) {
            out << log.body << '|';
            attributes(log.attributes);
        }
        return out.str();
    }

private:
    mutable Mutex mutex_;
    std::vector<FinishedTransaction> transactions_ GUARDED_BY(mutex_);
    std::vector<TelemetryLog::Record> logs_ GUARDED_BY(mutex_);
};

struct ScriptedAnswer {
    long status = 200;
    std::chrono::milliseconds takes{200};
    bool timesOut = false;
    std::function<void()> meanwhile{};
};

Task<HTTPExchange> answerAsScripted(ManualClock* clock, ScriptedAnswer answer, HTTPRequest request,
                                    std::vector<HTTPRequest>* sent) {
    sent->push_back(request);
    if (answer.meanwhile) answer.meanwhile();
    clock->advance(answer.takes);
    if (answer.timesOut) throw NetworkEgressError(NetworkEgressError::Kind::timedOut);
    HTTPExchange exchange;
    exchange.response.statusCode = answer.status;
    exchange.body = {'{', '}'};
    co_return exchange;
}

class RequestTracerTest : public ::testing::Test {
protected:
    std::shared_ptr<CrashReportRequestTracer> makeTracer(std::string traceID = outsideSample) {
        return std::make_shared<CrashReportRequestTracer>(
            std::set<std::string>{"api.velmora.example", "relay.velmora.example"}, [this] { return consent.load(); },
            [this](std::string body, CrashReporterLogAttributes attributes) { sink->writeLog(std::move(body), std::move(attributes)); },
            [this, traceID](std::string name, std::string op) {
                return TraceSpan::startTransaction(std::move(name), std::move(op), sink, clock, traceID);
            },
            clock);
    }

    HTTPExchange run(CrashReportRequestTracer& tracer, HTTPRequest request, ScriptedAnswer answer,
                     Surface surface = Surface::accountIdentity) {
        NetworkEgress::SendFunction send = [this, answer](HTTPRequest r) {
            return answerAsScripted(clock.get(), answer, std::move(r), &sent);
        };
        return syncWait(tracer.trace(std::move(request), surface, std::move(send)));
    }

    static HTTPRequest requestTo(std::string url) {
        HTTPRequest request;
        request.url = std::move(url);
        return request;
    }

    std::atomic<bool> consent{true};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<KeepingTraceSink> sink = std::make_shared<KeepingTraceSink>();
    std::vector<HTTPRequest> sent;
};

std::optional<std::string> sentTraceHeader(const HTTPRequest& request) {
    for (const auto& field : request.headers) {
        if (field.name == NetworkEgress::traceHeaderName) return field.value;
    }
    return std::nullopt;
}

// Planted in the URL, the headers and the body of every request below.
const std::vector<std::string> plantedData = {
    "sk_live_51HplantedSecretKey0000", "alice@example.com", "/home/alice", "tax return 2024", "tax+return+2024",
    "alice", "Documents", "search", "Bearer",
};

TEST_F(RequestTracerTest, ASpanCarriesTheSurfaceMethodHostAndStatusAndNothingOfTheRequest) {
    struct Case {
        const char* name;
        std::string url;
        std::string method;
        ScriptedAnswer answer;
        std::optional<std::int64_t> status; // the recorded status; none for a thrown failure
        std::string spanStatus;
        std::optional<std::string> logBody;
    };
    const std::string secretURL = "https://API.Velmora.example/v1/users/alice@example.com/search"
                                  "?q=tax+return+2024&token=sk_live_51HplantedSecretKey0000#/home/alice/Documents";
    const std::vector<Case> cases = {
        {"a slow success", secretURL, "POST", {200, 1200ms}, 200, "ok", std::nullopt},
        {"an answer with an error", secretURL, "PUT", {404, 1500ms}, 404, "not_found", "Request answered with an error"},
        {"a server error", secretURL, "", {500, 100ms}, 500, "internal_error", "Request answered with an error"},
        {"a time-out", secretURL, "GET", {0, 10'000ms, true}, std::nullopt, "unavailable",
         "Request failed before an answer"},
        {"user info in the URL", "https://alice%40example.com:sk_live_51HplantedSecretKey0000@api.velmora.example/"
                                 "home/alice?search=tax%20return%202024",
         "GET", {503, 100ms}, 503, "unavailable", "Request answered with an error"},
    };
    for (const auto& c : cases) {
        sink = std::make_shared<KeepingTraceSink>();
        sent.clear();
        auto tracer = makeTracer();
        HTTPRequest request = requestTo(c.url);
        request.method = c.method;
        request.headers = {{"Authorization", "Bearer sk_live_51HplantedSecretKey0000"},
                           {"X-Reply-To", "alice@example.com"},
                           {"X-Query", "tax return 2024"}};
        request.body = R"({"path":"/home/alice/Documents","email":"alice@example.com","q":"tax return 2024"})";
        try {
            run(*tracer, request, c.answer);
            EXPECT_TRUE(c.status.has_value()) << c.name;
        } catch (const NetworkEgressError& error) {
            EXPECT_FALSE(c.status.has_value()) << c.name;
            EXPECT_EQ(error.kind(), NetworkEgressError::Kind::timedOut) << c.name;
        }

        const auto transactions = sink->transactions();
        ASSERT_EQ(transactions.size(), 1u) << c.name;
        const FinishedSpan& span = transactions[0].transaction;
        EXPECT_EQ(span.name, "accountIdentity") << c.name;
        EXPECT_EQ(span.fields.operation, "http.client") << c.name;
        EXPECT_EQ(span.fields.description, std::nullopt) << c.name;
        EXPECT_TRUE(span.fields.tags.empty()) << c.name;
        EXPECT_EQ(span.status, c.spanStatus) << c.name;
        TraceData expected{{"http.request.method", c.method.empty() ? std::string("GET") : c.method},
                           {"server.address", std::string("api.velmora.example")}};
        if (c.status) expected["http.response.status_code"] = *c.status;
        EXPECT_EQ(span.fields.data, expected) << c.name;

        const auto logs = sink->logs();
        ASSERT_EQ(logs.size(), c.logBody ? 1u : 0u) << c.name;
        if (c.logBody) {
            EXPECT_EQ(logs[0].body, *c.logBody) << c.name;
            CrashReporterLogAttributes attributes{{"velmora.log", true},
                                                  {"surface", std::string("accountIdentity")},
                                                  {"request.trace_id", outsideSample}};
            if (c.status) attributes["http.response.status_code"] = *c.status;
            EXPECT_EQ(logs[0].attributes, attributes) << c.name;
        }

        const std::string kept = sink->everything();
        for (const auto& planted : plantedData) EXPECT_EQ(kept.find(planted), std::string::npos) << c.name << ": " << planted;

        // The request itself went out as the caller built it, with the trace header added.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_TRUE(NetworkEgress::onlyTraceHeaderAdded(request, sent[0])) << c.name;
        EXPECT_EQ(sentTraceHeader(sent[0]), outsideSample + "-" + span.spanID + "-1") << c.name;
    }
}

TEST_F(RequestTracerTest, WithoutConsentOrToAnotherHostTheRequestPassesUntouched) {
    struct Case {
        const char* name;
        bool consent;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"consent withdrawn", false, "https://api.velmora.example/v1/token"},
        {"another host", true, "https://api.velmora.example.attacker.example/v1/token"},
        {"a parent of our host", true, "https://velmora.example/v1/token"},
        {"no URL", true, ""},
        {"not a URL", true, "https://api velmora/"},
    };
    for (const auto& c : cases) {
        sink = std::make_shared<KeepingTraceSink>();
        sent.clear();
        consent = c.consent;
        auto tracer = makeTracer();
        HTTPRequest request = requestTo(c.url);
        EXPECT_THROW(run(*tracer, request, {0, 100ms, true}), NetworkEgressError) << c.name;
        run(*tracer, request, {500, 100ms});
        ASSERT_EQ(sent.size(), 2u) << c.name;
        EXPECT_EQ(sent[0].headers, request.headers) << c.name;
        EXPECT_EQ(sent[1].headers, request.headers) << c.name;
        EXPECT_TRUE(sink->transactions().empty()) << c.name;
        EXPECT_TRUE(sink->logs().empty()) << c.name;
    }
}

TEST_F(RequestTracerTest, AHostDifferingOnlyInLetterCaseIsTraced) {
    auto tracer = makeTracer();
    run(*tracer, requestTo("https://RELAY.velmora.EXAMPLE/crashes/1"), {200, 1500ms}, Surface::usageTelemetry);
    const auto transactions = sink->transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].transaction.name, "usageTelemetry");
    EXPECT_EQ(transactions[0].transaction.fields.data.at("server.address"), TraceValue(std::string("relay.velmora.example")));
}

TEST_F(RequestTracerTest, FastAnswersBelow500LeaveOnlyWhenSampled) {
    struct Case {
        const char* name;
        std::string traceID;
        ScriptedAnswer answer;
        bool transactionSent;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"200 in 0.3 s outside the sample", outsideSample, {200, 300ms}, false, false},
        {"200 in 1.2 s outside the sample", outsideSample, {200, 1200ms}, true, false},
        {"200 in exactly 1 s", outsideSample, {200, 1000ms}, true, false},
        {"200 in 0.3 s inside the sample", insideSample, {200, 300ms}, true, false},
        {"404 in 0.2 s outside the sample", outsideSample, {404, 200ms}, false, true},
        {"499 in 0.2 s outside the sample", outsideSample, {499, 200ms}, false, true},
        {"500 in 0.2 s outside the sample", outsideSample, {500, 200ms}, true, true},
        {"503 in 0.2 s outside the sample", outsideSample, {503, 200ms}, true, true},
    };
    for (const auto& c : cases) {
        sink = std::make_shared<KeepingTraceSink>();
        auto tracer = makeTracer(c.traceID);
        run(*tracer, requestTo("https://api.velmora.example/v1/profile"), c.answer);
        EXPECT_EQ(sink->transactions().size(), c.transactionSent ? 1u : 0u) << c.name;
        EXPECT_EQ(sink->logs().size(), c.logged ? 1u : 0u) << c.name;
        if (c.transactionSent) {
            EXPECT_EQ(sink->transactions()[0].transaction.status, CrashReportRequestTracer::status(c.answer.status))
                << c.name;
        }
    }
}

TEST_F(RequestTracerTest, ConsentWithdrawnInFlightFinishesTheTransactionButWritesNoRecord) {
    auto tracer = makeTracer();
    ScriptedAnswer answer{0, 2000ms, true, [this] { consent = false; }};
    EXPECT_THROW(run(*tracer, requestTo("https://api.velmora.example/v1/token"), answer), NetworkEgressError);
    ASSERT_EQ(sink->transactions().size(), 1u);
    EXPECT_EQ(sink->transactions()[0].transaction.status, "unavailable");
    EXPECT_TRUE(sink->logs().empty());
}

TEST_F(RequestTracerTest, ReportedFailuresAreWrittenOnlyWithConsent) {
    auto tracer = makeTracer();
    const std::string traceID = NetworkEgress::newTraceID();
    tracer->requestFailed(Surface::accountIdentity, 401, traceID);
    tracer->requestFailed(Surface::accountIdentity, std::nullopt, traceID);
    consent = false;
    tracer->requestFailed(Surface::accountIdentity, 500, traceID);
    const auto logs = sink->logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].body, "Request answered with an error");
    EXPECT_EQ(logs[0].attributes.at("http.response.status_code"), CrashReporterLogAttribute(std::int64_t{401}));
    EXPECT_EQ(logs[1].body, "Request failed before an answer");
    EXPECT_EQ(logs[1].attributes.count("http.response.status_code"), 0u);
    EXPECT_EQ(logs[1].attributes.at("request.trace_id"), CrashReporterLogAttribute(traceID));
}

TEST_F(RequestTracerTest, AMissingConsentCheckTracesNothing) {
    CrashReportRequestTracer tracer({"api.velmora.example"}, nullptr, nullptr,
                                    [this](std::string name, std::string op) {
                                        return TraceSpan::startTransaction(std::move(name), std::move(op), sink);
                                    });
    NetworkEgress::SendFunction send = [this](HTTPRequest r) {
        return answerAsScripted(clock.get(), {500, 100ms}, std::move(r), &sent);
    };
    syncWait(tracer.trace(requestTo("https://api.velmora.example/"), Surface::clipboardSync, std::move(send)));
    tracer.requestFailed(Surface::clipboardSync, 500, outsideSample);
    EXPECT_TRUE(sink->transactions().empty());
    EXPECT_TRUE(sink->logs().empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sentTraceHeader(sent[0]), std::nullopt);
}

TEST(RequestTracerRulesTest, SpanStatusForEachHTTPStatus) {
    const std::vector<std::pair<long, std::string>> cases = {
        {200, "ok"},           {304, "ok"},
        {400, "invalid_argument"},   {401, "unauthenticated"},   {402, "resource_exhausted"},
        {429, "resource_exhausted"}, {403, "permission_denied"}, {404, "not_found"},
        {409, "already_exists"},     {405, "failed_precondition"}, {499, "failed_precondition"},
        {503, "unavailable"},        {500, "internal_error"},      {504, "internal_error"},
        {599, "internal_error"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(CrashReportRequestTracer::status(code), expected) << code;
}

TEST(RequestTracerRulesTest, DefaultHostsAreTheBackendsAndTheRelaysInLowerCase) {
    using Hosts = std::set<std::string>;
    EXPECT_EQ(CrashReportRequestTracer::defaultHosts("https://Accounts.Velmora.example", "Relay.Velmora.example"),
              (Hosts{"accounts.velmora.example", "relay.velmora.example"}));
    EXPECT_EQ(CrashReportRequestTracer::defaultHosts(std::nullopt, "relay.velmora.example"),
              (Hosts{"relay.velmora.example"}));
    EXPECT_EQ(CrashReportRequestTracer::defaultHosts("not a url", std::nullopt), Hosts{});
    EXPECT_EQ(CrashReportRequestTracer::defaultHosts(std::nullopt, std::nullopt), Hosts{});
}

TEST(RequestTracerRulesTest, KeepOnlyListedDropsOtherDataAndEveryTag) {
    auto span = TraceSpan::startTransaction("clipboardSync", "http.client", std::make_shared<KeepingTraceSink>());
    span->setDescription("GET /home/alice");
    span->update([](TraceSpanFields& fields) {
        fields.data = {{"http.request.method", std::string("GET")},
                       {"url.full", std::string("https://api.velmora.example/?q=alice@example.com")},
                       {"http.response.status_code", std::int64_t{200}}};
        fields.tags = {{"user", "alice@example.com"}};
    });
    CrashReportRequestTracer::keepOnlyListed(*span);
    const auto fields = span->fields();
    EXPECT_EQ(fields.data, (TraceData{{"http.request.method", std::string("GET")},
                                      {"http.response.status_code", std::int64_t{200}}}));
    EXPECT_TRUE(fields.tags.empty());
    EXPECT_EQ(fields.description, "GET /home/alice"); // the description is the span scrubber's to drop
}

TEST(RequestTracerRulesTest, WithoutACrashReporterNothingIsKeptAndThatIsSaidOnce) {
    std::vector<std::string> lines;
    auto previous = Logger::setSink([&lines](LogLevel, const std::string&, const std::string& category,
                                             const std::string& message) {
        if (category == "CrashReporting") lines.push_back(message);
    });
    auto unconnected = TraceSink::makeUnconnected();
    auto tracer = CrashReportRequestTracer::make({"api.velmora.example"}, [] { return true; }, unconnected);
    for (int i = 0; i < 3; ++i) tracer->requestFailed(Surface::accountIdentity, 500, outsideSample);
    auto span = TraceSpan::startTransaction("accountIdentity", "http.client", unconnected);
    span->finish("ok");
    Logger::setSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "No crash reporter is connected: request traces and failed-request records are not kept.");
}

// The tracer on the real egress: the request that reaches the server carries the
// transaction's trace header, and the egress's check lets it through.
TEST(RequestTracerEgressTest, ATracedRequestReachesTheServerWithItsTraceHeader) {
    testing::LoopbackPageServer server;
    server.setPage("/v1/profile", {200, {{"Content-Type", "application/json"}}, {"{}"}, 0ms});
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    auto sink = std::make_shared<KeepingTraceSink>();
    auto tracer = CrashReportRequestTracer::make({"api.velmora.example"}, [] { return true; }, sink);
    NetworkEgress::setTracer(tracer);
    HTTPRequest request;
    request.url = "https://api.velmora.example/v1/profile";
    request.headers = {{"Accept", "application/json"}};
    HTTPExchange exchange;
    EXPECT_NO_THROW(exchange = syncWait(egress.perform(Surface::accountIdentity, request)));
    NetworkEgress::setTracer(nullptr);
    EXPECT_EQ(exchange.response.statusCode, 200);

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].headers.count("sentry-trace"), 1u);
    const std::string header = received[0].headers.find("sentry-trace")->second;
    ASSERT_EQ(header.size(), 32u + 1 + 16 + 2);
    EXPECT_EQ(header.substr(32, 1), "-");
    EXPECT_EQ(header.substr(49), "-1");
    const std::string traceID = header.substr(0, 32);
    // A fast 200 leaves only when it is in the sample.
    EXPECT_EQ(sink->transactions().size(), TraceSample::traceIDInSample(traceID) ? 1u : 0u);
}

} // namespace
} // namespace velmora
