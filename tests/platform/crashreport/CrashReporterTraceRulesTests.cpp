#include "platform/crashreport/CrashReporterTraceRules.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TraceSample, OnlyIdentifiersAboveTheCutInTheirLast14DigitsAreInTheSample) {
    const std::string head = "0123456789abcdef01";
    const struct {
        std::string traceID;
        bool inSample;
    } cases[] = {
        {head + "ffffffffffffff", true},
        {head + "f3333333333333", false}, // equal is not greater
        {head + "f3333333333334", true},
        {head + "F3333333333334", true},
        {"0123456789ABCDEF01F3333333333334", true},
        {std::string(18, 'A') + "FFFFFFFFFFFFFF", true},
        {std::string(18, '0') + "f3333333333334", true}, // the head does not count
        {head + "00000000000000", false},
        {head + "fffffffffffff", false},   // 31 characters
        {head + "fffffffffffffff", false}, // 33 characters
        {head + "fffffffffffffg", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TraceSample::traceIDInSample(c.traceID), c.inSample) << c.traceID;
}

TEST(TelemetryLog, AFailedRequestIsDescribedByItsSurfaceStatusAndTrace) {
    const std::string traceID(32, 'e');
    const auto answered = TelemetryLog::requestFailed(NetworkEgress::Surface::accountIdentity, 404, traceID);
    EXPECT_EQ(answered.body, "Request answered with an error");
    EXPECT_EQ(answered.attributes,
              (CrashReporterLogAttributes{{"velmora.log", true},
                                          {"surface", std::string("accountIdentity")},
                                          {"request.trace_id", traceID},
                                          {"http.response.status_code", std::int64_t{404}}}));
    const auto timedOut = TelemetryLog::requestFailed(NetworkEgress::Surface::clipboardSync, std::nullopt, traceID);
    EXPECT_EQ(timedOut.body, "Request failed before an answer");
    EXPECT_EQ(timedOut.attributes,
              (CrashReporterLogAttributes{{"velmora.log", true},
                                          {"surface", std::string("clipboardSync")},
                                          {"request.trace_id", traceID}}));
    for (const auto& [name, value] : answered.attributes) {
        EXPECT_TRUE(TelemetryLog::allowedAttributes().contains(name)) << name;
    }
}

TEST(RequestSpanData, OnlyTheListedEntriesOfTheirShapeRemainAndNoTag) {
    const std::string planted = "alice@example.com sk_live_51Hplanted /home/alice";
    const struct {
        const char* name;
        CrashReporterObject data;
        CrashReporterObject kept;
    } cases[] = {
        {"the three entries",
         {{"http.request.method", "GET"}, {"server.address", "h.example"}, {"http.response.status_code", 200}},
         {{"http.request.method", "GET"}, {"server.address", "h.example"}, {"http.response.status_code", 200}}},
        {"unlisted entries", {{"server.address", "h.example"}, {"q", "x"}, {"url.full", planted}},
         {{"server.address", "h.example"}}},
        {"a method that is no method", {{"http.request.method", planted}}, {}},
        {"a host that is no host", {{"server.address", planted}}, {}},
        {"a host in upper case", {{"server.address", "H.example"}}, {}},
        {"a status that is text", {{"http.response.status_code", "200"}}, {}},
        {"a method that is not text", {{"http.request.method", 1}}, {}},
    };
    for (const auto& c : cases) {
        CrashReporterObject data = c.data;
        std::map<std::string, std::string> tags{{"user", planted}};
        RequestSpanData::keepOnlyListed(data, tags);
        EXPECT_EQ(data, c.kept) << c.name;
        EXPECT_TRUE(tags.empty()) << c.name;
    }
}

} // namespace
} // namespace velmora
