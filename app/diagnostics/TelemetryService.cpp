/*
 * Queues usage events and measurements while consent is on and hands them in batches to an
 * exporter. Both record overloads first report the counts of a finished day, then update today's
 * counters where needed and pass through enqueue, which drops repeats. The queue lives in memory,
 * while the counters and the day each record key was last queued live in the user defaults and so
 * outlast a restart. After start, a timer that rearms itself drives tick, which sends the queue
 * once the interval has passed; flushForTermination sends what is left at quit.
 */
#include "app/diagnostics/TelemetryService.hpp"

#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/telemetry/LogRecordExporter.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora {

namespace {

const Logger& serviceLog() {
    static const Logger logger("Telemetry");
    return logger;
}

std::string keyText(std::string_view key) { return std::string(key); }

// A decimal integer: an optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> plainBuildNumber(std::string_view text) {
    // from_chars takes a minus but no plus, so the plus is removed here. Without the second check
    // "+-5" would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Stopping before the end rejects text such as "1.2" or "12a"; a number beyond 64 bits fails
    // through ec.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A counter of a bookkeeping dictionary: its integer value, 0 when absent or of another type.
std::int64_t storedCount(const DefaultsValue::Dictionary& counts, const std::string& key) {
    const auto found = counts.find(key);
    if (found == counts.end()) return 0;
    const auto* value = found->second.getIf<std::int64_t>();
    return value ? *value : 0;
}

std::optional<std::string> storedDay(const DefaultsValue::Dictionary& counts) {
    const auto found = counts.find("day");
    if (found == counts.end()) return std::nullopt;
    const auto* day = found->second.getIf<std::string>();
    if (!day) return std::nullopt;
    return *day;
}

// The record keys already queued, each with its day; empty when any value is not a text.
DefaultsValue::Dictionary sentDaysOf(const UserDefaults& defaults) {
    auto stored = defaults.dictionaryForKey(keyText(TelemetryServiceKeys::sentDays));
    if (!stored) return {};
    for (const auto& [key, value] : *stored) {
        if (!value.getIf<std::string>()) return {};
    }
    return std::move(*stored);
}

void removeIfPresent(UserDefaults& defaults, std::string_view key) {
    if (defaults.objectForKey(keyText(key))) defaults.removeObject(keyText(key));
}

bool isOnset(TelemetryMeasurement::Kind kind) {
    using Kind = TelemetryMeasurement::Kind;
    return kind == Kind::captureStall || kind == Kind::syncFailure || kind == Kind::syncHalt ||
           kind == Kind::syncSkip || kind == Kind::keyLoadFailure;
}

} // namespace

// self_ is a shared cell holding the raw pointer. Posted callbacks keep only a weak reference to
// it, so one that runs after the service is gone finds nothing to call.
TelemetryService::TelemetryService(UserDefaults& defaults, Now now, TelemetryBuildInfo build,
                                   MakeExporter makeExporter, Executor& main)
    : defaults_(defaults), now_(now ? std::move(now) : Now([] { return Date::now(); })), build_(std::move(build)),
      makeExporter_(std::move(makeExporter)), main_(main), self_(std::make_shared<TelemetryService*>(this)) {}

TelemetryService::~TelemetryService() {
    timer_.cancel();
    *self_ = nullptr;
}

std::string TelemetryService::utcDay(Date date) {
    // Rounding down keeps times before 1970 on the right day: -0.5 becomes -1, which is
    // 1969-12-31. A date that is not finite or is out of range gives "0000-00-00".
    const double seconds = std::floor(date.timeIntervalSince1970());
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // Years 1 to 9999; outside them the calendar's components are written as 0.
    if (std::isfinite(seconds) && seconds >= -62'135'596'800.0 && seconds <= 253'402'300'799.0) {
        const auto days = std::chrono::floor<std::chrono::days>(
            std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(seconds))));
        const std::chrono::year_month_day ymd(days);
        if (ymd.ok()) {
            year = static_cast<int>(ymd.year());
            month = static_cast<unsigned>(ymd.month());
            day = static_cast<unsigned>(ymd.day());
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    return text;
}

// The bucket is part of the key, as in "popup_open_time=lt_50ms", so each bucket of a measurement
// is limited to once a day separately.
std::string TelemetryService::recordKey(TelemetryEvent event, std::optional<TelemetryEvent::Bucket> bucket) {
    std::string key(event.rawValue());
    if (bucket) key.append("=").append(TelemetryEvent::wireValue(*bucket));
    return key;
}

bool TelemetryService::usageConsentOn() const {
    return defaults_.boolForKey(keyText(TelemetryConsentKeys::usageConsent));
}

// Measurements need more than the consent switch: the scope the user last answered must be at
// least the current one. Plain events need the switch alone.
bool TelemetryService::measurementsAllowed() const {
    if (!usageConsentOn()) return false;
    const auto scope = UsageTelemetryConsent(defaults_).answeredScope();
    return scope && *scope >= UsageTelemetryConsent::currentScope;
}

void TelemetryService::start() {
    if (started_) return;
    started_ = true;
    removeIfPresent(defaults_, TelemetryServiceKeys::retiredInstallID);
    removeIfPresent(defaults_, TelemetryServiceKeys::retiredInstallIDIssuedAt);
    // The store may report from any thread; the check always runs on the main executor, and only
    // while the service still exists.
    std::weak_ptr<TelemetryService*> weak = self_;
    Executor* main = &main_;
    defaultsObserver_ = defaults_.observe(keyText(TelemetryConsentKeys::usageConsent),
                                          [weak, main](const std::optional<DefaultsValue>&) {
                                              main->post([weak] {
                                                  if (auto self = weak.lock(); self && *self) {
                                                      (*self)->consentMayHaveChanged();
                                                  }
                                              });
                                          });
    armTimer();
    // Runs before anything is recorded, so that bookkeeping left from an earlier run is removed
    // when consent is already off.
    consentMayHaveChanged();
    noteLaunch();
    record(TelemetryEvent::activeDay);
}

void TelemetryService::armTimer() {
    std::weak_ptr<TelemetryService*> weak = self_;
    // Each call posts a single run. The callback arms the next one before it ticks, which keeps
    // the timer going.
    timer_ = main_.postAfter(std::chrono::seconds(static_cast<std::int64_t>(sendInterval)), [weak] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->armTimer();
            (*self)->tick();
        }
    });
}

// Does nothing while consent is on, so it can be called at any time. When consent is off it drops
// the queue and the three bookkeeping dictionaries, but keeps the last launched build.
void TelemetryService::consentMayHaveChanged() {
    if (usageConsentOn()) return;
    if (!pending_.empty()) {
        pending_.clear();
        serviceLog().info("Usage data sharing is off — discarded the unsent queue.");
    }
    removeIfPresent(defaults_, TelemetryServiceKeys::sentDays);
    removeIfPresent(defaults_, TelemetryServiceKeys::dailyCounts);
    removeIfPresent(defaults_, TelemetryServiceKeys::faultOnsetCounts);
}

void TelemetryService::noteLaunch() {
    if (build_.build.empty()) return;
    const std::string key = keyText(TelemetryServiceKeys::lastLaunchedBuild);
    const std::optional<std::string> previous = defaults_.stringForKey(key);
    const bool wasText = defaults_.objectForKey(key) && defaults_.objectForKey(key)->getIf<std::string>();
    // Stored whatever the consent, so an update made while sharing was off is not reported at a
    // later launch. The test of wasText comes first because previous may be empty.
    if (!wasText || *previous != build_.build) defaults_.set(key, build_.build);
    if (!wasText) return;
    const auto before = plainBuildNumber(*previous);
    const auto now = plainBuildNumber(build_.build);
    // Only a rising number counts as an update: "41" to "42" is recorded, while a downgrade, a
    // first launch or a build that is not a plain integer is not.
    if (before && now && *before < *now) record(TelemetryEvent::updateInstalled);
}

void TelemetryService::record(TelemetryEvent event) {
    if (!event.allowedBuckets().empty()) {
        serviceLog().fault("A measurement event was recorded without its bucket; dropped.");
        return;
    }
    if (!usageConsentOn()) return;
    const Date at = now_();
    const std::string day = utcDay(at);
    // Must come before countUse, which replaces a dictionary of another day and would lose its
    // counts.
    reportDailyCounts(day);
    const auto counted = TelemetryEvent::countedDaily();
    // Counted apart from the queue: enqueue drops the second popup opening of a day, but the
    // counter still rises.
    if (std::find(counted.begin(), counted.end(), event) != counted.end()) countUse(event, day);
    enqueue(event, std::nullopt, at, day);
}

void TelemetryService::record(const TelemetryMeasurement& measurement) {
    if (!measurementsAllowed()) return;
    const Date at = now_();
    const std::string day = utcDay(at);
    reportDailyCounts(day);
    std::optional<TelemetryEvent::Bucket> bucket;
    if (isOnset(measurement.kind)) {
        // The bucket follows the running count, so seven onsets of one fault in a day queue
        // count1, count2to5 and count6to20 once each; the repeats in between are dropped by
        // enqueue.
        bucket = TelemetryEvent::count(countOnset(measurement.event(), day));
    } else {
        bucket = measurement.bucket();
    }
    if (!bucket) return;
    enqueue(measurement.event(), bucket, at, day);
}

void TelemetryService::reportDailyCounts(const std::string& today) {
    const std::string key = keyText(TelemetryServiceKeys::dailyCounts);
    const auto counts = defaults_.dictionaryForKey(key);
    if (!counts) return;
    const auto day = storedDay(*counts);
    if (!day || *day == today) return;
    // Removed before the loop because record calls this method again. The inner call then finds no
    // dictionary and returns, while the loop goes on with its own copy.
    defaults_.removeObject(key);
    for (const TelemetryEvent use : TelemetryEvent::countedDaily()) {
        const auto found = counts->find(std::string(use.rawValue()));
        if (found == counts->end()) continue;
        const auto* uses = found->second.getIf<std::int64_t>();
        if (!uses) continue;
        // Seven popup openings on the earlier day become "popup_opened_count_6_20", stamped with
        // the current time and not with the day they were counted.
        if (const auto event = TelemetryEvent::dailyCount(*uses, use)) record(*event);
    }
}

void TelemetryService::countUse(TelemetryEvent event, const std::string& day) {
    const std::string key = keyText(TelemetryServiceKeys::dailyCounts);
    auto counts = defaults_.dictionaryForKey(key).value_or(DefaultsValue::Dictionary{});
    // A missing or unreadable day also differs from today, so such a dictionary starts afresh.
    if (storedDay(counts) != day) counts = DefaultsValue::Dictionary{{"day", day}};
    const std::string name(event.rawValue());
    const std::int64_t count = storedCount(counts, name);
    counts.insert_or_assign(name, DefaultsValue(count == std::numeric_limits<std::int64_t>::max() ? count : count + 1));
    defaults_.set(key, std::move(counts));
}

std::int64_t TelemetryService::countOnset(TelemetryEvent event, const std::string& day) {
    const std::string key = keyText(TelemetryServiceKeys::faultOnsetCounts);
    auto counts = defaults_.dictionaryForKey(key).value_or(DefaultsValue::Dictionary{});
    if (storedDay(counts) != day) counts = DefaultsValue::Dictionary{{"day", day}};
    const std::string name(event.rawValue());
    std::int64_t count = storedCount(counts, name);
    // Stays at the largest value instead of overflowing, which would be undefined for a signed
    // integer.
    if (count != std::numeric_limits<std::int64_t>::max()) ++count;
    counts.insert_or_assign(name, DefaultsValue(count));
    defaults_.set(key, std::move(counts));
    return count;
}

void TelemetryService::enqueue(TelemetryEvent event, std::optional<TelemetryEvent::Bucket> bucket, Date at,
                               const std::string& day) {
    const std::string key = recordKey(event, bucket);
    auto sent = sentDaysOf(defaults_);
    if (const auto found = sent.find(key); found != sent.end()) {
        // An onboarding step is held back by a mark of any day, other events only by a mark of the
        // same day.
        if (event.isOnboardingStep()) return;
        if (const auto* stored = found->second.getIf<std::string>(); stored && *stored == day) return;
    }
    // A full queue returns before the mark is written, so the event can still be queued later the
    // same day.
    if (pending_.size() >= maximumQueued) return;
    sent.insert_or_assign(key, DefaultsValue(day));
    defaults_.set(keyText(TelemetryServiceKeys::sentDays), std::move(sent));
    pending_.push_back({event, at, bucket});
}

void TelemetryService::tick() {
    // Gives a process that runs past midnight UTC its active day, and has the finished day's
    // counts reported even when nothing else is used.
    record(TelemetryEvent::activeDay);
    const Date at = now_();
    if (lastSendAt_ && at.timeIntervalSince(*lastSendAt_) < sendInterval) return;
    send(at);
}

otlp::LogRecordExporter* TelemetryService::exporter() {
    if (!exporterBuilt_) {
        // Set before the factory runs, so it is called at most once and the notice is logged once,
        // even when it yields no exporter.
        exporterBuilt_ = true;
        if (makeExporter_) exporter_ = makeExporter_();
        if (!exporter_) serviceLog().notice("No usage-data collector in this build; usage data is not sent.");
    }
    return exporter_.get();
}

void TelemetryService::send(Date at) {
    if (!usageConsentOn()) {
        consentMayHaveChanged();
        return;
    }
    if (pending_.empty()) return;
    std::vector<TelemetryPendingEvent> batch;
    if (measurementsAllowed()) {
        batch = std::move(pending_);
    } else {
        // Without leave for measurements, entries with a bucket are left out of the batch and then
        // discarded with the queue, not kept for later.
        for (const auto& entry : pending_) {
            if (!entry.bucket) batch.push_back(entry);
        }
    }
    // Also needed after the move, which leaves the vector valid but with unspecified contents.
    pending_.clear();
    if (batch.empty()) return;
    // Set even when no collector exists, so the interval between attempts holds in that case too.
    lastSendAt_ = at;
    otlp::LogRecordExporter* target = exporter();
    if (!target) {
        serviceLog().info("A usage report was not sent: no collector is configured.");
        return;
    }
    const auto records = telemetryLogRecords(batch, build_.version, TelemetryResource::currentHostArch());
    (void)target->exportRecords(records, exportTimeout);
}

void TelemetryService::flushForTermination() {
    send(now_());
    // No batch has left the queue in this run, so there is nothing to flush and no reason to build
    // an exporter at quit.
    if (!lastSendAt_) return;
    if (!usageConsentOn()) return;
    if (otlp::LogRecordExporter* target = exporter()) (void)target->forceFlush(quitFlushTimeout);
}

} // namespace velmora
