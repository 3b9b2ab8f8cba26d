/*
 * Collects crash and hang payloads, keeps running totals in the user defaults and files the
 * crashes in the archive. Each intake path reduces its payloads to counts and crash drafts on the
 * calling thread and posts them to the main executor, where record updates the tally and the
 * archive. Posted work holds self_ weakly, so a batch whose turn comes after the sink is gone does
 * nothing. The tally is loaded once, in the constructor, and written back with each recorded
 * batch.
 */
#include "app/diagnostics/MetricKitSink.hpp"

#include "platform/diagnostics/CrashRecordIntake.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

// An empty clock or hang reporter is replaced here, so record can call both without a check. self_
// does not own the sink: it holds a plain pointer, and its expiry tells posted work that the sink
// no longer exists.
MetricKitSink::MetricKitSink(UserDefaults& defaults, Now now, CrashArchive crashArchive, HangReporter reportHangs,
                             Executor& main)
    : defaults_(defaults), now_(now ? std::move(now) : Now([] { return Date::now(); })),
      crashArchive_(std::move(crashArchive)), tally_(loadTally(defaults)),
      reportHangs_(reportHangs ? std::move(reportHangs) : unrecordedHangReporter()), main_(main),
      self_(std::make_shared<MetricKitSink*>(this)) {}

MetricKitSink::~MetricKitSink() = default;

MetricKitSink::HangReporter MetricKitSink::unrecordedHangReporter() {
    return [](std::int64_t hangs) {
        Logger("Diagnostics")
            .error("No telemetry service in this build: {} hang(s) counted in the tally only.", {pub(hangs)});
    };
}

void MetricKitSink::start() {
    logger_.info("Crash and hang diagnostics started: they are kept on this computer and sent nowhere by themselves.");
}

void MetricKitSink::receivePendingCrash(const std::filesystem::path& dataFolder) {
    auto crashes = CrashRecordIntake::takePendingCrashes(dataFolder);
    // Without a leftover crash no payload is made, so an ordinary start does not raise
    // payloadsReceived. Several crashes travel together: three records add 1 to the payloads and 3
    // to the crashes.
    if (crashes.empty()) return;
    DiagnosticPayload payload;
    payload.crashDiagnostics = std::move(crashes);
    didReceive({payload});
}

std::function<void(std::chrono::milliseconds)> MetricKitSink::hangWatchdogHandler() {
    std::weak_ptr<MetricKitSink*> weak = self_;
    // The handler may outlive the sink, so it must not capture this. Naming main_ in the body
    // would do so; the init capture refers to the executor directly, which therefore has to
    // outlive the handler.
    return [weak, &main = main_](std::chrono::milliseconds) {
        DiagnosticPayload payload;
        payload.hangDiagnostics = 1;
        const std::vector<MetricKitTally::PayloadCounts> batch{counts(payload)};
        main.post([weak, batch] {
            if (auto self = weak.lock()) (*self)->record(batch, {});
        });
    };
}

void MetricKitSink::didReceive(const std::vector<DiagnosticPayload>& payloads) {
    std::vector<MetricKitTally::PayloadCounts> batch;
    std::vector<RetainedCrashReport::Draft> drafts;
    // Converting here leaves the posted task with values of its own, so the caller's payloads need
    // not live on. Each payload yields one entry in batch, even an empty one, while the drafts of
    // all payloads are joined in order.
    for (const auto& payload : payloads) {
        batch.push_back(counts(payload));
        auto made = crashDrafts(payload);
        drafts.insert(drafts.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    std::weak_ptr<MetricKitSink*> weak = self_;
    // Without mutable the captured drafts would be const, and the std::move inside would copy
    // them.
    main_.post([weak, batch = std::move(batch), drafts = std::move(drafts)]() mutable {
        // The lock keeps only the pointer cell alive, not the sink. The check therefore relies on
        // the sink being destroyed on the same executor that runs this task.
        if (auto self = weak.lock()) (*self)->record(batch, std::move(drafts));
    });
}

// A kind of diagnostic the payload does not mention counts as 0.
MetricKitTally::PayloadCounts MetricKitSink::counts(const DiagnosticPayload& payload) {
    MetricKitTally::PayloadCounts counts;
    counts.crashes = payload.crashDiagnostics ? static_cast<std::int64_t>(payload.crashDiagnostics->size()) : 0;
    counts.hangs = payload.hangDiagnostics.value_or(0);
    counts.cpuExceptions = payload.cpuExceptionDiagnostics.value_or(0);
    counts.diskWriteExceptions = payload.diskWriteExceptionDiagnostics.value_or(0);
    return counts;
}

RetainedCrashReport::Draft MetricKitSink::draft(const CrashDiagnostic& diagnostic) {
    // The repair comes before the cut, so the byte limit applies to the text that is kept. The
    // flag passed on below records whether anything was cut off.
    const auto fitted = RetainedCrashReport::fitted(Text::repairedUtf8(diagnostic.callStackTreeJSON),
                                                    RetainedCrashReport::callStackByteLimit);
    return RetainedCrashReport::Draft{diagnostic.applicationVersion, diagnostic.exceptionType, diagnostic.exceptionCode,
                                      diagnostic.signal, fitted.text, fitted.wasTruncated};
}

std::vector<RetainedCrashReport::Draft> MetricKitSink::crashDrafts(const DiagnosticPayload& payload) {
    std::vector<RetainedCrashReport::Draft> drafts;
    if (!payload.crashDiagnostics) return drafts;
    for (const auto& diagnostic : *payload.crashDiagnostics) drafts.push_back(draft(diagnostic));
    return drafts;
}

void MetricKitSink::record(const std::vector<MetricKitTally::PayloadCounts>& counts,
                           std::vector<RetainedCrashReport::Draft> crashDrafts) {
    if (counts.empty()) return;
    // Read once, so the tally and each report of the batch carry the same time.
    const Date batchTime = now_();
    std::int64_t hangs = 0;
    for (const auto& payload : counts) {
        tally_.add(payload, batchTime);
        hangs += payload.hangs;
    }
    // Comes before the archive and the hang reporter, so the new totals have already gone to the
    // defaults if a later step throws.
    persist();
    std::vector<RetainedCrashReport> reports;
    reports.reserve(crashDrafts.size());
    for (auto& draft : crashDrafts) reports.push_back(RetainedCrashReport::fromDraft(std::move(draft), batchTime));
    crashArchive_.append(reports);
    // One call for the whole batch: payloads with 1, 0 and 2 hangs lead to a single call with 3.
    if (hangs > 0) reportHangs_(hangs);
    // Goes by the totals since install, not by this batch: after one earlier crash, an empty
    // payload logs the totals line.
    if (tally_.crashes + tally_.hangs + tally_.cpuExceptions + tally_.diskWriteExceptions == 0) {
        logger_.info("A diagnostics report arrived with nothing in it: crash and hang reporting works.");
    } else {
        logger_.error("Diagnostics: {} crash(es), {} hang(s), {} CPU, {} disk-write since install.",
                      {pub(tally_.crashes), pub(tally_.hangs), pub(tally_.cpuExceptions),
                       pub(tally_.diskWriteExceptions)});
    }
}

// All or nothing: text that is not JSON, or a count that is absent or not an integer (2.0 is
// refused too), gives an empty tally rather than a half-filled one.
MetricKitTally MetricKitSink::loadTally(const UserDefaults& defaults) {
    const auto data = defaults.dataForKey(MetricKitTally::defaultsKey);
    if (!data) return MetricKitTally::empty();
    try {
        const auto object = nlohmann::json::parse(data->begin(), data->end());
        auto count = [&object](const char* key) {
            const auto& value = object.at(key);
            if (!value.is_number_integer()) throw std::invalid_argument("not a count");
            return value.get<std::int64_t>();
        };
        MetricKitTally tally;
        tally.payloadsReceived = count("payloadsReceived");
        tally.crashes = count("crashes");
        tally.hangs = count("hangs");
        tally.cpuExceptions = count("cpuExceptions");
        tally.diskWriteExceptions = count("diskWriteExceptions");
        // The date may be absent, as persist writes it only when it is set; null is read the same
        // way.
        if (const auto found = object.find("lastPayloadAt"); found != object.end() && !found->is_null()) {
            if (!found->is_number()) throw std::invalid_argument("not a date");
            tally.lastPayloadAt = Date(found->get<double>());
        }
        return tally;
    } catch (const nlohmann::json::exception&) {
        return MetricKitTally::empty();
    } catch (const std::invalid_argument&) {
        return MetricKitTally::empty();
    }
}

void MetricKitSink::persist() {
    try {
        nlohmann::json object = {
            {"payloadsReceived", tally_.payloadsReceived}, {"crashes", tally_.crashes},
            {"hangs", tally_.hangs},                       {"cpuExceptions", tally_.cpuExceptions},
            {"diskWriteExceptions", tally_.diskWriteExceptions},
        };
        if (tally_.lastPayloadAt) object["lastPayloadAt"] = tally_.lastPayloadAt->timeIntervalSinceReferenceDate();
        const auto text = object.dump();
        defaults_.set(MetricKitTally::defaultsKey, Bytes(text.begin(), text.end()));
    } catch (const nlohmann::json::exception&) {
        // A failed save costs only this log line: the tally in memory keeps its counts, and the
        // next batch tries again.
        logger_.error("Could not save the diagnostics tally ({}).", {pub(currentExceptionTypeName())});
    }
}

} // namespace velmora
