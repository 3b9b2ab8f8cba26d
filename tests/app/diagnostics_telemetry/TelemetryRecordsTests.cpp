#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryRecords.hpp"
#include "app/popup/PopupActionTelemetry.hpp"
#include "app/popup/PopupItemAction.hpp"

#include "opentelemetry/proto/collector/logs/v1/logs_service.pb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Bucket = TelemetryEvent::Bucket;
using Request = opentelemetry::proto::collector::logs::v1::ExportLogsServiceRequest;
namespace common = opentelemetry::proto::common::v1;

Request decodedExport(const std::vector<TelemetryPendingEvent>& batch, std::string_view version = "2.4.1",
                      std::string_view arch = "amd64") {
    const auto records = telemetryLogRecords(batch, version, arch);
    const auto body = encodeTelemetryExport(records);
    Request request;
    EXPECT_TRUE(body.has_value());
    EXPECT_TRUE(body && request.ParseFromString(*body));
    return request;
}

std::vector<std::pair<std::string, std::string>> textAttributes(
    const google::protobuf::RepeatedPtrField<common::KeyValue>& attributes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& attribute : attributes) {
        EXPECT_EQ(attribute.value().value_case(), common::AnyValue::kStringValue) << attribute.key();
        out.emplace_back(attribute.key(), attribute.value().string_value());
    }
    return out;
}

TEST(TelemetryRecordsTest, ActiveDayAloneCarriesTheResourceAndAMeasurementItsBucket) {
    const Date first = Date::fromTimeIntervalSince1970(1'766'000'000.25);
    const Date second = first.addingTimeInterval(3);
    const Request request = decodedExport({{TelemetryEvent::activeDay, first, std::nullopt},
                                           {TelemetryEvent::popupOpened, second, std::nullopt},
                                           {TelemetryEvent::popupSearchTime, second, Bucket::from250to500ms}});

    ASSERT_EQ(request.resource_logs_size(), 2);
    const auto& attributed = request.resource_logs(0);
    EXPECT_EQ(textAttributes(attributed.resource().attributes()),
              (std::vector<std::pair<std::string, std::string>>{{"app.version", "2.4.1"}, {"host.arch", "amd64"}}));
    const auto& plain = request.resource_logs(1);
    EXPECT_EQ(plain.resource().attributes_size(), 0);

    struct Expected {
        const char* body;
        std::uint64_t at;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    const std::vector<Expected> expected = {
        {"active_day", 1'766'000'000'250'000'000ull, {}},
        {"popup_opened", 1'766'000'003'250'000'000ull, {}},
        {"popup_search_time", 1'766'000'003'250'000'000ull, {{"bucket", "250_500ms"}}},
    };
    std::size_t index = 0;
    for (const auto& resourceLogs : request.resource_logs()) {
        EXPECT_TRUE(resourceLogs.schema_url().empty());
        ASSERT_EQ(resourceLogs.scope_logs_size(), 1);
        const auto& scopeLogs = resourceLogs.scope_logs(0);
        EXPECT_EQ(scopeLogs.scope().name(), "velmora");
        EXPECT_TRUE(scopeLogs.scope().version().empty());
        EXPECT_EQ(scopeLogs.scope().attributes_size(), 0);
        EXPECT_TRUE(scopeLogs.schema_url().empty());
        for (const auto& record : scopeLogs.log_records()) {
            ASSERT_LT(index, expected.size());
            const auto& want = expected[index++];
            EXPECT_EQ(record.body().string_value(), want.body);
            EXPECT_EQ(record.severity_number(), opentelemetry::proto::logs::v1::SEVERITY_NUMBER_INFO);
            EXPECT_EQ(record.time_unix_nano(), want.at) << want.body;
            EXPECT_EQ(record.observed_time_unix_nano(), want.at) << want.body;
            EXPECT_EQ(textAttributes(record.attributes()), want.attributes) << want.body;
            EXPECT_TRUE(record.trace_id().empty());
            EXPECT_TRUE(record.span_id().empty());
            EXPECT_TRUE(record.event_name().empty());
        }
    }
    EXPECT_EQ(index, expected.size());
}

TEST(TelemetryRecordsTest, RecordsKeepTheBatchOrderAcrossResources) {
    const Date at = Date::fromTimeIntervalSince1970(1'700'000'000);
    const Request request = decodedExport({{TelemetryEvent::popupOpened, at, std::nullopt},
                                           {TelemetryEvent::activeDay, at, std::nullopt},
                                           {TelemetryEvent::pastePerformed, at, std::nullopt},
                                           {TelemetryEvent::activeDay, at, std::nullopt}},
                                          "", "arm64");
    std::vector<std::string> bodies;
    std::vector<int> resourceSizes;
    for (const auto& resourceLogs : request.resource_logs()) {
        resourceSizes.push_back(resourceLogs.resource().attributes_size());
        for (const auto& record : resourceLogs.scope_logs(0).log_records()) bodies.push_back(record.body().string_value());
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"popup_opened", "active_day", "paste_performed", "active_day"}));
    EXPECT_EQ(resourceSizes, (std::vector<int>{0, 2, 0, 2}));
    // A missing version is reported as "unknown".
    EXPECT_EQ(textAttributes(request.resource_logs(1).resource().attributes()),
              (std::vector<std::pair<std::string, std::string>>{{"app.version", "unknown"}, {"host.arch", "arm64"}}));
}

TEST(TelemetryRecordsTest, AnEmptyBatchIsAnEmptyRequestAndDatesBefore1970AreClamped) {
    EXPECT_EQ(decodedExport({}).resource_logs_size(), 0);
    const Request request = decodedExport({{TelemetryEvent::pinCreated, Date::fromTimeIntervalSince1970(-5), std::nullopt}});
    EXPECT_EQ(request.resource_logs(0).scope_logs(0).log_records(0).time_unix_nano(), 0u);
}

TEST(TelemetryRecordsTest, HostArchitectureAndInfoString) {
    const std::pair<const char*, const char*> machines[] = {
        {"x86_64", "amd64"}, {"aarch64", "arm64"}, {"arm64", "arm64"}, {"armv7l", "amd64"}, {"", "amd64"}};
    for (const auto& [machine, arch] : machines) EXPECT_EQ(TelemetryResource::hostArch(machine), arch) << machine;
    const auto current = TelemetryResource::currentHostArch();
    EXPECT_TRUE(current == "amd64" || current == "arm64");
    EXPECT_EQ(TelemetryResource::infoString(""), "unknown");
    EXPECT_EQ(TelemetryResource::infoString("3.1"), "3.1");
    for (TelemetryEvent event : TelemetryEvent::allCases()) {
        EXPECT_EQ(TelemetryResource::isAttributed(event), event == TelemetryEvent::activeDay) << event.rawValue();
    }
}

// Every text in the request, wherever it sits.
void collectTexts(const Request& request, std::vector<std::string>& out) {
    auto addAttributes = [&out](const auto& attributes) {
        for (const auto& attribute : attributes) {
            out.push_back(attribute.key());
            out.push_back(attribute.value().string_value());
        }
    };
    for (const auto& resourceLogs : request.resource_logs()) {
        addAttributes(resourceLogs.resource().attributes());
        out.push_back(resourceLogs.schema_url());
        for (const auto& scopeLogs : resourceLogs.scope_logs()) {
            out.push_back(scopeLogs.scope().name());
            out.push_back(scopeLogs.scope().version());
            addAttributes(scopeLogs.scope().attributes());
            out.push_back(scopeLogs.schema_url());
            for (const auto& record : scopeLogs.log_records()) {
                out.push_back(record.body().string_value());
                addAttributes(record.attributes());
                out.push_back(record.trace_id());
                out.push_back(record.span_id());
                out.push_back(record.event_name());
            }
        }
    }
}

// Never what you copy: the popup's actions carry the clip's link, category and source app, the
// measurements raw durations and counts; none of it may reach the wire, and every text on the wire
// is one of the fixed vocabulary.
TEST(TelemetryRecordsTest, NothingOfAClipReachesTheWire) {
    const std::string planted[] = {"https://bank.example/reset?token=s3cr3t-T0KEN", "ada@example.org",
                                   "/home/ada/Private/passwords.txt", "Medical Notes", "org.example.SecretApp",
                                   "query: divorce lawyer"};
    const Date at = Date::fromTimeIntervalSince1970(1'766'000'000);
    std::vector<TelemetryPendingEvent> batch;
    for (const PopupItemAction& action :
         {PopupItemAction::openLink(planted[0]), PopupItemAction::assignCategory(planted[1]),
          PopupItemAction::renameCategory(planted[2]), PopupItemAction::deleteCategory(planted[3]),
          PopupItemAction::alwaysFileHere(planted[4], planted[5]), PopupItemAction::mergeSelectionWithAI(1234567)}) {
        batch.push_back({popupActionTelemetryEvent(action), at, std::nullopt});
    }
    for (const auto& measurement : {TelemetryMeasurement::popupOpen(1234567us), TelemetryMeasurement::launch(98765ms),
                                    TelemetryMeasurement::hangs(4242)}) {
        batch.push_back({measurement.event(), at, measurement.bucket()});
    }
    batch.push_back({TelemetryEvent::activeDay, at, std::nullopt});

    const auto body = encodeTelemetryExport(telemetryLogRecords(batch, "1.0", TelemetryResource::hostArch("x86_64")));
    ASSERT_TRUE(body.has_value());
    for (const auto& text : planted) EXPECT_EQ(body->find(text), std::string::npos) << text;
    for (const char* number : {"1234567", "98765", "4242"}) EXPECT_EQ(body->find(number), std::string::npos) << number;

    std::set<std::string> vocabulary = {"", "velmora", "app.version", "host.arch", "bucket", "1.0", "amd64"};
    for (TelemetryEvent event : TelemetryEvent::allCases()) vocabulary.insert(std::string(event.rawValue()));
    for (Bucket bucket : TelemetryEvent::allBuckets()) vocabulary.insert(std::string(TelemetryEvent::wireValue(bucket)));
    Request request;
    ASSERT_TRUE(request.ParseFromString(*body));
    std::vector<std::string> texts;
    collectTexts(request, texts);
    EXPECT_GT(texts.size(), batch.size());
    for (const auto& text : texts) EXPECT_TRUE(vocabulary.contains(text)) << "unexpected text on the wire: " << text;
}

} // namespace
} // namespace velmora
