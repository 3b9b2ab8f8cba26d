/*
 * Maps the traced flows, stages and outcomes to their text names and back, keeps the process-wide
 * tracer, and drives one traced flow from start to end. A flow trace asks a tracer for a flow span
 * when it is built, then holds that span and at most one open stage span. Ending the flow empties
 * both pointers, which makes later calls do nothing. One name table per enum serves both
 * directions of the mapping.
 */
#include "core/account/identity/AccountAuthTracing.hpp"

#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/SharedSlot.hpp"

#include <cstddef>
#include <utility>

namespace velmora {

namespace {

// Built on first use, so the slot is ready even when another static object's constructor asks for
// the tracer.
SharedSlot<AccountAuthTracing>& accountAuthTracerSlot() {
    static SharedSlot<AccountAuthTracing> slot;
    return slot;
}

template <typename Case>
using AccountAuthName = std::pair<Case, std::string_view>;

// Each enum case needs a row in its table: a case without one would get an empty name and could
// not be read back from text.
constexpr AccountAuthName<AccountAuthFlow> accountAuthFlowNames[]{{AccountAuthFlow::signIn, "account.sign_in"},
                                                                 {AccountAuthFlow::unlock, "account.unlock"}};
constexpr AccountAuthName<AccountAuthStage> accountAuthStageNames[]{{AccountAuthStage::authSRP, "auth_srp"},
                                                                   {AccountAuthStage::bootstrap, "bootstrap"},
                                                                   {AccountAuthStage::kdfUnwrap, "kdf_unwrap"},
                                                                   {AccountAuthStage::deviceRegister, "device_register"}};
constexpr AccountAuthName<AccountAuthOutcome> accountAuthOutcomeNames[]{{AccountAuthOutcome::ok, "ok"},
                                                                       {AccountAuthOutcome::cancelled, "cancelled"},
                                                                       {AccountAuthOutcome::failed, "failed"}};

template <typename Case, std::size_t N>
std::string_view accountAuthNameOf(const AccountAuthName<Case> (&names)[N], Case value) {
    for (const auto& [named, raw] : names) {
        if (named == value) return raw;
    }
    return "";
}

// The match is exact and case-sensitive: "ok" gives the ok outcome, while "OK" or an empty text
// gives none.
template <typename Case, std::size_t N>
std::optional<Case> accountAuthCaseNamed(const AccountAuthName<Case> (&names)[N], std::string_view raw) {
    for (const auto& [named, name] : names) {
        if (name == raw) return named;
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(AccountAuthFlow flow) { return accountAuthNameOf(accountAuthFlowNames, flow); }
std::string_view rawValue(AccountAuthStage stage) { return accountAuthNameOf(accountAuthStageNames, stage); }
std::string_view rawValue(AccountAuthOutcome outcome) { return accountAuthNameOf(accountAuthOutcomeNames, outcome); }

std::optional<AccountAuthFlow> accountAuthFlowFromRawValue(std::string_view raw) {
    return accountAuthCaseNamed(accountAuthFlowNames, raw);
}

std::optional<AccountAuthStage> accountAuthStageFromRawValue(std::string_view raw) {
    return accountAuthCaseNamed(accountAuthStageNames, raw);
}

std::optional<AccountAuthOutcome> accountAuthOutcomeFromRawValue(std::string_view raw) {
    return accountAuthCaseNamed(accountAuthOutcomeNames, raw);
}

AccountAuthOutcome classifyAccountAuthFailure(const std::exception_ptr& error,
                                              const CancellationToken& flowCancellation) {
    // Rethrowing a null exception_ptr is undefined, so a missing error skips straight to the
    // token. Any error other than CancelledError also falls through to it: a failed request counts
    // as cancelled if the flow's token was cancelled meanwhile, and as failed otherwise.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const CancelledError&) {
            return AccountAuthOutcome::cancelled;
        } catch (...) {
            // only classified here; the caller answers the error itself
        }
    }
    return flowCancellation.isCancelled() ? AccountAuthOutcome::cancelled : AccountAuthOutcome::failed;
}

std::shared_ptr<AccountAuthTracing> AccountAuthTraceRegistry::tracer() { return accountAuthTracerSlot().get(); }

void AccountAuthTraceRegistry::setTracer(std::shared_ptr<AccountAuthTracing> tracer) {
    accountAuthTracerSlot().set(std::move(tracer));
}

// `flow_` stays null when no tracer is installed or the tracer declines the flow, and the other
// methods check for that.
AccountAuthFlowTrace::AccountAuthFlowTrace(AccountAuthFlow flow) {
    if (auto tracer = AccountAuthTraceRegistry::tracer()) flow_ = tracer->startFlow(flow);
}

AccountAuthFlowTrace::AccountAuthFlowTrace(AccountAuthFlow flow, const std::shared_ptr<AccountAuthTracing>& tracer) {
    const std::shared_ptr<AccountAuthTracing> chosen = tracer ? tracer : AccountAuthTraceRegistry::tracer();
    if (chosen) flow_ = chosen->startFlow(flow);
}

// After succeeded() or failed() the pointers are already empty, so this finish takes effect only
// on a flow that was left early, for example by an exception.
AccountAuthFlowTrace::~AccountAuthFlowTrace() { finish(AccountAuthOutcome::failed); }

// Opening the next stage marks the previous one ok, so a stage that ended otherwise has to be
// closed with endStage() first. For example, beginStage(bootstrap) then beginStage(kdfUnwrap)
// finishes bootstrap as ok, and a following failed() closes kdfUnwrap and the flow with the
// classified outcome.
void AccountAuthFlowTrace::beginStage(AccountAuthStage stage) {
    if (!flow_) return;
    if (stage_) stage_->finish(AccountAuthOutcome::ok);
    stage_ = flow_->startStage(stage);
}

void AccountAuthFlowTrace::succeeded() { finish(AccountAuthOutcome::ok); }

void AccountAuthFlowTrace::failed(const std::exception_ptr& error, const CancellationToken& flowCancellation) {
    finish(classifyAccountAuthFailure(error, flowCancellation));
}

void AccountAuthFlowTrace::endStage(AccountAuthOutcome outcome) {
    // The pointer is emptied before the span is finished, so a second call cannot finish the same
    // span again.
    if (stage_) std::exchange(stage_, nullptr)->finish(outcome);
}

void AccountAuthFlowTrace::finish(AccountAuthOutcome outcome) {
    // The stage ends before its flow, so no stage span is still open when the flow span finishes.
    endStage(outcome);
    if (flow_) std::exchange(flow_, nullptr)->finish(outcome);
}

} // namespace velmora
