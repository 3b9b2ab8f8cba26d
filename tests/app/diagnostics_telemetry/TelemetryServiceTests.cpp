#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// What the service hands its exporter: each export's record bodies and time-out, and each flush.
struct ExporterLog {
    std::vector<std::vector<std::string>> exports;
    std::vector<std::optional<double>> exportTimeouts;
    std::vector<std::optional<double>> flushes;
    int built = 0;
};

class RecordingExporter final : public otlp::LogRecordExporter {
public:
    explicit RecordingExporter(std::shared_ptr<ExporterLog> log) : log_(std::move(log)) {}
    otlp::ExportResult exportRecords(std::span<const otlp::LogRecord> records, std::optional<double> timeout) override {
        std::vector<std::string> bodies;
        for (const auto& record : records) {
            std::string body = record.body;
            for (const auto& attribute : record.attributes) body += "=" + attribute.value;
            bodies.push_back(body);
        }
        log_->exports.push_back(std::move(bodies));
        log_->exportTimeouts.push_back(timeout);
        return otlp::ExportResult::success;
    }
    void shutdown(std::optional<double>) override {}
    otlp::ExportResult forceFlush(std::optional<double> timeout) override {
        log_->flushes.push_back(timeout);
        return otlp::ExportResult::success;
    }

private:
    std::shared_ptr<ExporterLog> log_;
};

// 2024-01-01T00:00:00Z, the manual clock's start.
constexpr auto firstDay = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1);

struct ServiceFixture {
    explicit ServiceFixture(bool consent = true, std::int64_t scope = UsageTelemetryConsent::currentScope,
                            std::string build = "42") {
        if (consent) {
            defaults->set(std::string(TelemetryConsentKeys::usageConsentScope), scope);
            defaults->set(std::string(TelemetryConsentKeys::usageConsent), true);
        }
        service = std::make_unique<TelemetryService>(
            *defaults, [this] { return Date::fromTimePoint(executor.clock().wallNow()); },
            TelemetryBuildInfo{"0.1.0", std::move(build)},
            [log = log] {
                ++log->built;
                return std::make_unique<RecordingExporter>(log);
            },
            executor);
    }

    std::vector<std::string> queuedKeys() const {
        std::vector<std::string> keys;
        for (const auto& entry : service->pending()) keys.push_back(TelemetryService::recordKey(entry.event, entry.bucket));
        return keys;
    }
    void setWall(std::chrono::system_clock::time_point at) { executor.clock().setWallNow(at); }
    void setConsent(bool on) {
        defaults->set(std::string(TelemetryConsentKeys::usageConsent), on);
        executor.runUntilIdle();
    }

    ManualExecutor executor;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<ExporterLog> log = std::make_shared<ExporterLog>();
    std::unique_ptr<TelemetryService> service;
};

TEST(TelemetryServiceTest, UTCDayIsTheCalendarDayInUTC) {
    EXPECT_EQ(TelemetryService::utcDay(Date::fromTimeIntervalSince1970(0)), "1970-01-01");
    EXPECT_EQ(TelemetryService::utcDay(Date::fromTimeIntervalSince1970(1'704'153'599.9)), "2024-01-01");
    EXPECT_EQ(TelemetryService::utcDay(Date::fromTimeIntervalSince1970(1'704'153'600)), "2024-01-02");
    EXPECT_EQ(TelemetryService::utcDay(Date::fromTimeIntervalSince1970(-1)), "1969-12-31");
    EXPECT_EQ(TelemetryService::utcDay(Date::fromTimeIntervalSince1970(1e18)), "0000-00-00");
}

// Each record key is queued at most once per UTC day; onboarding steps once ever; measurements per bucket.
TEST(TelemetryServiceTest, RecordsAreQueuedOncePerDayAndOnboardingStepsOnceEver) {
    ServiceFixture f;
    f.setWall(firstDay + 23h + 59min);
    for (int i = 0; i < 3; ++i) f.service->record(TelemetryEvent::popupOpened);
    f.service->record(TelemetryEvent::onboardingStepWelcome);
    f.service->record(TelemetryMeasurement::popupOpen(10ms));
    f.service->record(TelemetryMeasurement::popupOpen(70ms));
    f.service->record(TelemetryMeasurement::popupOpen(20ms));
    EXPECT_EQ(f.queuedKeys(), (std::vector<std::string>{"popup_opened", "onboarding_step_welcome",
                                                         "popup_open_time=lt_50ms", "popup_open_time=50_100ms"}));

    f.setWall(firstDay + 24h + 1min);
    f.service->record(TelemetryEvent::popupOpened);
    f.service->record(TelemetryEvent::onboardingStepWelcome);
    f.service->record(TelemetryMeasurement::popupOpen(10ms));
    const auto keys = f.queuedKeys();
    // A new day reports yesterday's three popup openings first, then queues the event and the bucket again,
    // but not the onboarding step.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 4, keys.end()),
              (std::vector<std::string>{"popup_opened_count_2_5", "popup_opened", "popup_open_time=lt_50ms"}));
}

TEST(TelemetryServiceTest, APopupOpenedSevenTimesYesterdayIsReportedAtTheFirstRecordToday) {
    ServiceFixture f;
    f.setWall(firstDay + 10h);
    for (int i = 0; i < 7; ++i) f.service->record(TelemetryEvent::popupOpened);
    f.setWall(firstDay + 24h + 10h);
    f.service->record(TelemetryEvent::popupOpened);
    const auto keys = f.queuedKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], "popup_opened_count_6_20");
    EXPECT_EQ(keys[2], "popup_opened");
    const auto counts = f.defaults->dictionaryForKey(std::string(TelemetryServiceKeys::dailyCounts));
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(*counts->at("day").getIf<std::string>(), "2024-01-02");
    EXPECT_EQ(*counts->at("popup_opened").getIf<std::int64_t>(), 1) << "today's counter starts again";
}

TEST(TelemetryServiceTest, FaultOnsetsAreQueuedWhenTheirCountReachesANewBucket) {
    ServiceFixture f;
    f.setWall(firstDay + 1h);
    std::vector<std::size_t> queuedAfter;
    for (int onset = 1; onset <= 21; ++onset) {
        f.service->record(TelemetryMeasurement::syncFailure());
        queuedAfter.push_back(f.service->pending().size());
    }
    EXPECT_EQ(f.queuedKeys(), (std::vector<std::string>{"sync_failed=1", "sync_failed=2_5", "sync_failed=6_20",
                                                         "sync_failed=21_plus"}));
    // The 1st, 2nd, 6th and 21st onsets each add one record; the others add nothing.
    EXPECT_EQ(queuedAfter[0], 1u);
    EXPECT_EQ(queuedAfter[1], 2u);
    EXPECT_EQ(queuedAfter[4], 2u);
    EXPECT_EQ(queuedAfter[5], 3u);
    EXPECT_EQ(queuedAfter[19], 3u);
    EXPECT_EQ(queuedAfter[20], 4u);

    f.setWall(firstDay + 25h);
    f.service->record(TelemetryMeasurement::syncFailure());
    EXPECT_EQ(f.queuedKeys().back(), "sync_failed=1") << "a new day starts the onset count afresh";
}

// The consent and scope gate of each kind of record, and a measurement event recorded without a bucket.
TEST(TelemetryServiceTest, ConsentAndScopeDecideWhatIsQueued) {
    struct Case {
        bool consent;
        std::int64_t scope;
        std::size_t expected;
    };
    for (const Case c : {Case{true, 2, 2}, Case{true, 1, 1}, Case{false, 2, 0}}) {
        ServiceFixture f(c.consent, c.scope);
        f.service->record(TelemetryEvent::pastePerformed);
        f.service->record(TelemetryMeasurement::popupSearch(300ms));
        f.service->record(TelemetryEvent::popupOpenTime); // a measurement event without its bucket
        EXPECT_EQ(f.service->pending().size(), c.expected) << "consent " << c.consent << " scope " << c.scope;
    }
    ServiceFixture noScope;
    noScope.defaults->removeObject(std::string(TelemetryConsentKeys::usageConsentScope));
    noScope.service->record(TelemetryMeasurement::popupSearch(300ms));
    EXPECT_TRUE(noScope.service->pending().empty()) << "an answer from before scopes counts as scope 1";
}

TEST(TelemetryServiceTest, AFullQueueDropsRecordsUntilASendEmptiesIt) {
    ServiceFixture f;
    for (std::int64_t i = 0; i < 500; ++i) {
        // 500 distinct record keys: counted-use daily buckets need a fresh day each, so vary the time instead.
        f.setWall(firstDay + std::chrono::days(i));
        f.service->record(TelemetryEvent::settingsChanged);
    }
    ASSERT_EQ(f.service->pending().size(), 500u);
    f.service->record(TelemetryEvent::pastePerformed);
    EXPECT_EQ(f.service->pending().size(), 500u);
    f.service->flushForTermination();
    ASSERT_EQ(f.log->exports.size(), 1u);
    EXPECT_EQ(f.log->exports[0].size(), 500u);
    f.service->record(TelemetryEvent::pastePerformed);
    EXPECT_EQ(f.queuedKeys(), std::vector<std::string>{"paste_performed"}) << "the dropped record was not marked as sent";
}

TEST(TelemetryServiceTest, ALaunchAfterAHigherPlainBuildNumberIsAnUpdate) {
    struct Case {
        std::optional<std::string> stored;
        std::string running;
        bool update;
        std::string storedAfter;
    };
    const Case cases[] = {
        {"41", "42", true, "42"},       {"42", "41", false, "41"},   {"42", "42", false, "42"},
        {std::nullopt, "42", false, "42"}, {"1.2.3", "1.2.4", false, "1.2.4"}, {"+41", "42", true, "42"},       {"+-41", "42", false, "42"},  {"-3", "2", true, "2"},
        {"99999999999999999999", "42", false, "42"},
    };
    for (const Case& c : cases) {
        ServiceFixture f(true, 2, c.running);
        if (c.stored) f.defaults->set(std::string(TelemetryServiceKeys::lastLaunchedBuild), *c.stored);
        f.service->start();
        const auto keys = f.queuedKeys();
        const bool updated = std::find(keys.begin(), keys.end(), "update_installed") != keys.end();
        EXPECT_EQ(updated, c.update) << c.stored.value_or("(none)") << " -> " << c.running;
        EXPECT_EQ(f.defaults->stringForKey(std::string(TelemetryServiceKeys::lastLaunchedBuild)), c.storedAfter);
    }
}

TEST(TelemetryServiceTest, StartRemovesTheRetiredInstallKeysAndArmsOneTimer) {
    ServiceFixture f;
    f.defaults->set(std::string(TelemetryServiceKeys::retiredInstallID), std::string("abc"));
    f.defaults->set(std::string(TelemetryServiceKeys::retiredInstallIDIssuedAt), std::int64_t{5});
    f.service->start();
    f.service->start();
    EXPECT_FALSE(f.defaults->objectForKey(std::string(TelemetryServiceKeys::retiredInstallID)));
    EXPECT_FALSE(f.defaults->objectForKey(std::string(TelemetryServiceKeys::retiredInstallIDIssuedAt)));
    EXPECT_EQ(f.queuedKeys(), std::vector<std::string>{"active_day"});
    EXPECT_EQ(f.executor.pendingCount(), 1u) << "one timer";
}

// The timer sends every 900 seconds; a tick less than 900 seconds after the last send does not.
TEST(TelemetryServiceTest, TheTimerSendsAtMostEvery900Seconds) {
    ServiceFixture f;
    f.service->start();
    f.service->record(TelemetryEvent::searchUsed);
    f.executor.advance(899s);
    EXPECT_TRUE(f.log->exports.empty());
    f.executor.advance(1s);
    ASSERT_EQ(f.log->exports.size(), 1u) << "the first tick of a run sends";
    EXPECT_EQ(f.log->exports[0], (std::vector<std::string>{"active_day", "search_used"}));
    EXPECT_EQ(f.log->exportTimeouts[0], 10.0);
    EXPECT_TRUE(f.service->pending().empty());

    // A send at 901 s (the quit flush path) makes the tick at 1800 s 899 s late: no send then.
    f.executor.advance(1s);
    f.service->record(TelemetryEvent::pastePerformed);
    f.service->flushForTermination();
    ASSERT_EQ(f.log->exports.size(), 2u);
    f.service->record(TelemetryEvent::historyCleared);
    f.executor.advance(899s);
    EXPECT_EQ(f.log->exports.size(), 2u);
    EXPECT_EQ(f.queuedKeys(), std::vector<std::string>{"history_cleared"});
    f.executor.advance(900s);
    ASSERT_EQ(f.log->exports.size(), 3u);
    EXPECT_EQ(f.log->exports[2], std::vector<std::string>{"history_cleared"});
    EXPECT_EQ(f.log->built, 1) << "the exporter is built once";
}

TEST(TelemetryServiceTest, TheQuitFlushSendsThenWaitsOnlyWhenSomethingWasSent) {
    ServiceFixture idle;
    idle.service->flushForTermination();
    EXPECT_TRUE(idle.log->exports.empty());
    EXPECT_TRUE(idle.log->flushes.empty()) << "nothing sent in this run: no flush, no wait";
    EXPECT_EQ(idle.log->built, 0);

    ServiceFixture busy;
    busy.service->record(TelemetryEvent::popupOpened);
    busy.service->flushForTermination();
    ASSERT_EQ(busy.log->exports.size(), 1u);
    EXPECT_EQ(busy.log->flushes, std::vector<std::optional<double>>{2.0});

    // Measurements queued at scope 2 that may no longer go: only the plain entries leave.
    ServiceFixture rescoped;
    rescoped.service->record(TelemetryMeasurement::popupSearch(300ms));
    rescoped.service->record(TelemetryEvent::popupOpened);
    rescoped.defaults->set(std::string(TelemetryConsentKeys::usageConsentScope), std::int64_t{1});
    rescoped.service->flushForTermination();
    ASSERT_EQ(rescoped.log->exports.size(), 1u);
    EXPECT_EQ(rescoped.log->exports[0], std::vector<std::string>{"popup_opened"});
}

// Withdrawing consent empties the queue as soon as the store reports it and forgets the day's
// bookkeeping; nothing queued before is sent afterwards; granting it again the same day reports anew.
TEST(TelemetryServiceTest, WithdrawingConsentDropsTheQueueAndNothingQueuedIsSentLater) {
    ServiceFixture f;
    f.service->start();
    f.service->record(TelemetryEvent::popupOpened);
    f.service->record(TelemetryMeasurement::captureStall());
    ASSERT_EQ(f.service->pending().size(), 3u);
    f.setConsent(false);
    EXPECT_TRUE(f.service->pending().empty());
    for (const auto key : {TelemetryServiceKeys::sentDays, TelemetryServiceKeys::dailyCounts,
                           TelemetryServiceKeys::faultOnsetCounts}) {
        EXPECT_FALSE(f.defaults->objectForKey(std::string(key))) << key;
    }
    EXPECT_TRUE(f.defaults->objectForKey(std::string(TelemetryServiceKeys::lastLaunchedBuild)));
    f.executor.advance(900s);
    f.service->flushForTermination();
    EXPECT_TRUE(f.log->exports.empty());
    EXPECT_TRUE(f.log->flushes.empty());

    f.setConsent(true);
    f.service->record(TelemetryEvent::popupOpened);
    EXPECT_EQ(f.queuedKeys(), std::vector<std::string>{"popup_opened"});
}

// The store's notification may arrive on any thread; the check then runs on the main executor.
TEST(TelemetryServiceTest, AConsentChangeFromAnotherThreadIsHandledOnTheMainExecutor) {
    ServiceFixture f;
    f.service->start();
    std::thread writer([&] { f.defaults->set(std::string(TelemetryConsentKeys::usageConsent), false); });
    writer.join();
    EXPECT_EQ(f.service->pending().size(), 1u) << "nothing changes off the main executor";
    f.executor.runUntilIdle();
    EXPECT_TRUE(f.service->pending().empty());

    f.service.reset();
    f.defaults->set(std::string(TelemetryConsentKeys::usageConsent), true);
    f.executor.runUntilIdle(); // a notification after the service is gone does nothing
    f.executor.advance(1800s);
}

TEST(TelemetryServiceTest, BookkeepingOfTheWrongTypeCountsAsAbsent) {
    ServiceFixture f;
    f.setWall(firstDay + 1h);
    f.defaults->set(std::string(TelemetryServiceKeys::sentDays),
                    DefaultsValue::Dictionary{{"popup_opened", std::string("2024-01-01")}, {"odd", std::int64_t{3}}});
    f.defaults->set(std::string(TelemetryServiceKeys::faultOnsetCounts),
                    DefaultsValue::Dictionary{{"day", std::string("2024-01-01")}, {"sync_halted", std::string("many")}});
    f.service->record(TelemetryEvent::popupOpened);
    f.service->record(TelemetryMeasurement::syncHalt());
    EXPECT_EQ(f.queuedKeys(), (std::vector<std::string>{"popup_opened", "sync_halted=1"}));

    ServiceFixture saturated;
    saturated.defaults->set(std::string(TelemetryServiceKeys::faultOnsetCounts),
                            DefaultsValue::Dictionary{{"day", std::string("2024-01-01")},
                                                      {"sync_halted", std::numeric_limits<std::int64_t>::max()}});
    saturated.service->record(TelemetryMeasurement::syncHalt());
    const auto counts = saturated.defaults->dictionaryForKey(std::string(TelemetryServiceKeys::faultOnsetCounts));
    EXPECT_EQ(*counts->at("sync_halted").getIf<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturated.queuedKeys(), std::vector<std::string>{"sync_halted=21_plus"});
}

TEST(TelemetryServiceTest, WithoutACollectorBatchesAreDroppedAndNothingWaits) {
    ManualExecutor executor;
    auto defaults = UserDefaults::makeInMemory();
    defaults->set(std::string(TelemetryConsentKeys::usageConsentScope), std::int64_t{2});
    defaults->set(std::string(TelemetryConsentKeys::usageConsent), true);
    TelemetryService service(*defaults, {}, {"0.1.0", ""}, {}, executor);
    service.record(TelemetryEvent::popupOpened);
    service.flushForTermination();
    EXPECT_TRUE(service.pending().empty());
    EXPECT_TRUE(service.lastSendAt().has_value());
}

} // namespace
} // namespace velmora
