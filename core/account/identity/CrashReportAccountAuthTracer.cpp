/*
 * Wraps trace spans so that a sign-in flow and its stages report just a listed set of values.
 * Starting a flow checks consent, opens a transaction and returns a flow span, which in turn opens
 * child spans for stages. Each wrapper has its own mutex and finished flag, so its first finish
 * wins. Finishing writes the outcome, reduces the span to the listed data and then closes it, in
 * that order. Callers must accept null wherever a flow or stage is not started.
 */
#include "core/account/identity/CrashReportAccountAuthTracer.hpp"

#include "platform/crashreport/RequestTracerSpans.hpp"
#include "platform/runtime/Mutex.hpp"

#include <utility>

namespace velmora {

namespace {

std::optional<std::string> authTracerText(const CrashReporterObject& data, const char* key) {
    const auto found = data.find(key);
    if (found == data.end()) return std::nullopt;
    // A value of another type reads as none, which makes the reductions below erase that entry.
    if (const auto* text = found->second.getIf<std::string>()) return *text;
    return std::nullopt;
}

class AuthTracerStageSpan final : public AccountAuthStageSpan {
public:
    AuthTracerStageSpan(std::shared_ptr<TraceSpan> span, AccountAuthStage stage)
        : span_(std::move(span)), stage_(stage) {}

    // The first outcome stands: finish(ok) followed by finish(failed) leaves the span closed as
    // "ok", and the second call changes nothing.
    void finish(AccountAuthOutcome outcome) override {
        {
            // The lock covers the flag alone, so the span calls run outside it. A second caller
            // returns at once, possibly before the first has closed the span.
            MutexLock lock(mutex_);
            if (finished_) return;
            finished_ = true;
        }
        const std::string stage(rawValue(stage_));
        span_->setDescription(stage);
        span_->setData(CrashReportAccountAuthTracer::stageKey, stage);
        span_->setData(CrashReportAccountAuthTracer::outcomeKey, std::string(rawValue(outcome)));
        // Must come before the span is finished, so that what it closes with is already reduced.
        // The stage passed here also drops a stage entry naming a different one.
        CrashReportAccountAuthTracer::keepOnlyListedStage(*span_, stage_);
        span_->finish(CrashReportAccountAuthTracer::spanStatus(outcome));
    }

private:
    Mutex mutex_;
    bool finished_ GUARDED_BY(mutex_) = false;
    const std::shared_ptr<TraceSpan> span_;
    const AccountAuthStage stage_;
};

class AuthTracerFlowSpan final : public AccountAuthFlowSpan {
public:
    AuthTracerFlowSpan(std::shared_ptr<TraceSpan> transaction, std::function<bool()> consentHolds)
        : transaction_(std::move(transaction)), consentHolds_(std::move(consentHolds)) {}

    std::shared_ptr<AccountAuthStageSpan> startStage(AccountAuthStage stage) override {
        // Consent is asked again for every stage, so withdrawing it during a flow stops later
        // stages. The check runs before the lock is taken, which keeps supplied code out of the
        // locked section.
        if (!consentHolds_()) return nullptr;
        MutexLock lock(mutex_);
        if (finished_) return nullptr;
        // Started under the lock, so no stage starts once the flow is marked finished.
        auto span = transaction_->startChild(CrashReportAccountAuthTracer::stageOperation, std::string(rawValue(stage)));
        // The stage shares ownership of its own span and holds no reference to this flow object,
        // so it can still be finished after the flow object is gone.
        return std::make_shared<AuthTracerStageSpan>(std::move(span), stage);
    }

    void finish(AccountAuthOutcome outcome) override {
        {
            MutexLock lock(mutex_);
            if (finished_) return;
            finished_ = true;
        }
        transaction_->setData(CrashReportAccountAuthTracer::outcomeKey, std::string(rawValue(outcome)));
        // Clears the description as well, unlike the stage reduction, which leaves the one set by
        // the stage's finish.
        CrashReportAccountAuthTracer::keepOnlyListedTransaction(*transaction_);
        transaction_->finish(CrashReportAccountAuthTracer::spanStatus(outcome));
    }

private:
    Mutex mutex_;
    bool finished_ GUARDED_BY(mutex_) = false;
    const std::shared_ptr<TraceSpan> transaction_;
    const std::function<bool()> consentHolds_;
};

} // namespace

CrashReportAccountAuthTracer::CrashReportAccountAuthTracer(ConsentCheck consentHolds,
                                                           TransactionStarter startTransaction)
    : consentHolds_(std::move(consentHolds)),
      startTransaction_(startTransaction ? std::move(startTransaction)
                                         : TransactionStarter([](std::string name, std::string op) {
                                               return TraceSpan::startTransaction(std::move(name), std::move(op),
                                                                                  TraceSink::unconnected());
                                           })) {}

std::shared_ptr<CrashReportAccountAuthTracer> CrashReportAccountAuthTracer::make(ConsentCheck consentHolds,
                                                                                 std::shared_ptr<TraceSink> sink) {
    // Replaced before the lambda copies the pointer, so the starter holds the sink that will be
    // used and shares its ownership for as long as the starter exists.
    if (!sink) sink = TraceSink::unconnected();
    TransactionStarter start = [sink](std::string name, std::string op) {
        return TraceSpan::startTransaction(std::move(name), std::move(op), sink);
    };
    return std::make_shared<CrashReportAccountAuthTracer>(std::move(consentHolds), std::move(start));
}

// Calling an empty std::function throws, so the first operand turns a missing check into a
// refusal.
bool CrashReportAccountAuthTracer::consentHolds() const { return consentHolds_ && consentHolds_(); }

std::shared_ptr<AccountAuthFlowSpan> CrashReportAccountAuthTracer::startFlow(AccountAuthFlow flow) {
    // Consent comes first, so without it the starter is not even called. The starter itself may
    // also give null, which ends here as no flow.
    if (!consentHolds()) return nullptr;
    auto transaction = startTransaction_(std::string(rawValue(flow)), flowOperation);
    if (!transaction) return nullptr;
    // The flow may outlive the tracer (it is removed while a sign-in runs): it keeps its own copy of the check.
    return std::make_shared<AuthTracerFlowSpan>(std::move(transaction),
                                                [check = consentHolds_] { return check && check(); });
}

std::string CrashReportAccountAuthTracer::spanStatus(AccountAuthOutcome outcome) {
    // The span status names ok and cancelled as the outcome does; a failure is "aborted".
    return outcome == AccountAuthOutcome::failed ? std::string("aborted") : std::string(rawValue(outcome));
}

// Built once on first use and shared by reference afterwards. A key added here survives the first
// pass of the reduction, but its value is checked only if the reduction does so itself.
const std::set<std::string, std::less<>>& CrashReportAccountAuthTracer::allowedTransactionData() {
    static const std::set<std::string, std::less<>> allowed{outcomeKey};
    return allowed;
}

const std::set<std::string, std::less<>>& CrashReportAccountAuthTracer::allowedStageData() {
    static const std::set<std::string, std::less<>> allowed{stageKey, outcomeKey};
    return allowed;
}

void CrashReportAccountAuthTracer::keepOnlyListedTransaction(TraceSpan& span) {
    // Edits the fields inside the span's update call by handing them to the overload that works on
    // the separate parts, so both entry points apply the same rules.
    span.update([](TraceSpanFields& fields) { keepOnlyListedTransaction(fields.data, fields.tags, fields.description); });
}

void CrashReportAccountAuthTracer::keepOnlyListedStage(TraceSpan& span, std::optional<AccountAuthStage> expectedStage) {
    span.update([expectedStage](TraceSpanFields& fields) { keepOnlyListedStage(fields.data, fields.tags, expectedStage); });
}

void CrashReportAccountAuthTracer::keepOnlyListedTransaction(CrashReporterObject& data,
                                                             std::map<std::string, std::string>& tags,
                                                             std::optional<std::string>& description) {
    // Keys are filtered first, then the value of the one that remains. An outcome entry holding a
    // number, or text that names no outcome, is removed too, and erasing an absent key does
    // nothing.
    std::erase_if(data, [](const auto& entry) { return !allowedTransactionData().contains(entry.first); });
    const auto outcome = authTracerText(data, outcomeKey);
    if (!outcome || !accountAuthOutcomeFromRawValue(*outcome)) data.erase(outcomeKey);
    tags.clear();
    description.reset();
}

void CrashReportAccountAuthTracer::keepOnlyListedStage(CrashReporterObject& data,
                                                       std::map<std::string, std::string>& tags,
                                                       std::optional<AccountAuthStage> expectedStage) {
    std::erase_if(data, [](const auto& entry) { return !allowedStageData().contains(entry.first); });
    const auto stageText = authTracerText(data, stageKey);
    const auto stage = stageText ? accountAuthStageFromRawValue(*stageText) : std::nullopt;
    // With no expected stage, any valid stage name is kept. With one, a valid name for another
    // stage is erased while the outcome is still judged separately.
    if (!stage || (expectedStage && *stage != *expectedStage)) data.erase(stageKey);
    const auto outcome = authTracerText(data, outcomeKey);
    if (!outcome || !accountAuthOutcomeFromRawValue(*outcome)) data.erase(outcomeKey);
    tags.clear();
}

} // namespace velmora
