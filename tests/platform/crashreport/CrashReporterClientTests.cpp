#include "platform/crashreport/CrashReporterClient.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

namespace velmora {
namespace {

TEST(CrashReporterEndpoint, TheEnvelopeURLComesFromTheDataSourceNameOrThereIsNone) {
    struct Case {
        const char* dsn;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases{
        {"https://k1@relay.example/crashes/42", "https://relay.example/crashes/api/42/envelope/"},
        {"https://k1@relay.example/42", "https://relay.example/api/42/envelope/"},
        {"HTTPS://k1@relay.example:8443//42/", "https://relay.example:8443/api/42/envelope/"},
        {"http://k1@relay.example/42", std::nullopt},
        {"https://relay.example/42", std::nullopt},
        {"https://k1:secret@relay.example/42", std::nullopt},
        {"https://k1@relay.example/", std::nullopt},
        {"https://k1@relay.example/4a2", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        const auto endpoint = CrashReporterEndpoint::fromDSN(c.dsn);
        ASSERT_EQ(endpoint.has_value(), c.url.has_value());
        if (endpoint) {
            EXPECT_EQ(endpoint->url, *c.url);
            EXPECT_EQ(endpoint->publicKey, "k1");
        }
    }
}

TEST(CrashReporterEnvelope, EachItemIsFramedByAHeaderWithItsExactLength) {
    CrashReporterAttachment binary{"call-stack.json", "application/json", Bytes{'a', '\n', 'b'}};
    const std::string envelope =
        CrashReporterEnvelope::encode("0123456789abcdef0123456789abcdef", "https://k@r/1", R"({"level":"fatal"})", {binary}, 1.5);
    std::istringstream in(envelope);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(nlohmann::json::parse(line),
              (nlohmann::json{{"event_id", "0123456789abcdef0123456789abcdef"}, {"dsn", "https://k@r/1"}, {"sent_at", 1.5}}));
    std::getline(in, line);
    EXPECT_EQ(nlohmann::json::parse(line), (nlohmann::json{{"type", "event"}, {"length", 17}}));
    std::getline(in, line);
    EXPECT_EQ(line, R"({"level":"fatal"})");
    std::getline(in, line);
    const nlohmann::json header = nlohmann::json::parse(line);
    EXPECT_EQ(header["length"], 3);
    EXPECT_EQ(header["filename"], "call-stack.json");
    std::string body(3, '\0');
    in.read(body.data(), 3);
    EXPECT_EQ(body, "a\nb");  // a line break inside an item does not end it
    EXPECT_EQ(in.get(), '\n');
    EXPECT_EQ(in.get(), EOF);
}

TEST(CrashReporterClient, ClosingDropsEverythingQueuedAndRefusesMore) {
    CrashReporterConfiguration configuration;
    configuration.dsn = "https://k@relay.example/1";
    configuration.beforeSend = [](CrashReporterEvent event) { return std::optional<CrashReporterEvent>(event); };
    int uploads = 0;
    CrashReporterClient reporter(configuration, [&uploads](HTTPRequest) -> Task<HTTPExchange> {
        ++uploads;
        co_return HTTPExchange{};
    });
    for (std::size_t i = 0; i < CrashReporterClient::maximumQueued + 5; ++i) ASSERT_TRUE(reporter.capture(CrashReporterEvent{}));
    EXPECT_EQ(reporter.queuedCount(), CrashReporterClient::maximumQueued);
    reporter.close();
    EXPECT_EQ(reporter.queuedCount(), 0u);
    EXPECT_FALSE(reporter.capture(CrashReporterEvent{}));
    EXPECT_EQ(syncWait(reporter.flush()), 0u);
    EXPECT_EQ(uploads, 0);

    // A hook that drops, or no hook at all, keeps nothing.
    configuration.beforeSend = [](CrashReporterEvent) { return std::optional<CrashReporterEvent>(); };
    EXPECT_FALSE(CrashReporterClient(configuration, {}).capture(CrashReporterEvent{}));
    configuration.beforeSend = nullptr;
    EXPECT_FALSE(CrashReporterClient(configuration, {}).capture(CrashReporterEvent{}));
}

} // namespace
} // namespace velmora
