/*
 * Reports how long-running account flows proceed to an optional tracer and gives flows, stages and
 * outcomes their fixed names. A flow trace asks the registry for the tracer once, when it is
 * built, and keeps the flow it got, so a tracer set later affects only later traces. Each new
 * stage closes the one before it, and success, failure and destruction all meet in end(), which
 * reports once. With no tracer every call does nothing.
 */
#include "core/account/AccountAuthTracing.hpp"

#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/SharedSlot.hpp"

#include <utility>

namespace velmora {

namespace {

// A function-local static is built on first use, so other static objects may reach the slot during
// start-up whatever the order of initialization.
SharedSlot<AccountAuthTracing>& accountAuthTracerSlot() {
    static SharedSlot<AccountAuthTracing> slot;
    return slot;
}

} // namespace

std::string_view rawValue(AccountAuthFlow flow) {
    switch (flow) {
    case AccountAuthFlow::signIn:
        return "account.sign_in";
    case AccountAuthFlow::unlock:
        return "account.unlock";
    }
    return "";
}

std::string_view rawValue(AccountAuthStage stage) {
    switch (stage) {
    case AccountAuthStage::authSRP:
        return "auth_srp";
    case AccountAuthStage::bootstrap:
        return "bootstrap";
    case AccountAuthStage::kdfUnwrap:
        return "kdf_unwrap";
    case AccountAuthStage::deviceRegister:
        return "device_register";
    }
    return "";
}

std::string_view rawValue(AccountAuthOutcome outcome) {
    switch (outcome) {
    case AccountAuthOutcome::ok:
        return "ok";
    case AccountAuthOutcome::cancelled:
        return "cancelled";
    case AccountAuthOutcome::failed:
        return "failed";
    }
    return "";
}

std::optional<AccountAuthFlow> accountAuthFlowFromRawValue(std::string_view raw) {
    // The list is written by hand: a flow missing from it has a name but can't be read back. The
    // match is exact, and an empty string finds nothing.
    for (AccountAuthFlow flow : {AccountAuthFlow::signIn, AccountAuthFlow::unlock}) {
        if (rawValue(flow) == raw) return flow;
    }
    return std::nullopt;
}

std::optional<AccountAuthStage> accountAuthStageFromRawValue(std::string_view raw) {
    for (AccountAuthStage stage : {AccountAuthStage::authSRP, AccountAuthStage::bootstrap, AccountAuthStage::kdfUnwrap,
                                   AccountAuthStage::deviceRegister}) {
        if (rawValue(stage) == raw) return stage;
    }
    return std::nullopt;
}

std::optional<AccountAuthOutcome> accountAuthOutcomeFromRawValue(std::string_view raw) {
    for (AccountAuthOutcome outcome : {AccountAuthOutcome::ok, AccountAuthOutcome::cancelled, AccountAuthOutcome::failed}) {
        if (rawValue(outcome) == raw) return outcome;
    }
    return std::nullopt;
}

AccountAuthOutcome classifyAccountAuthFailure(const std::exception_ptr& error) {
    // A null pointer can't be rethrown; a failure without an error counts as failed.
    if (!error) return AccountAuthOutcome::failed;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return AccountAuthOutcome::cancelled;
    } catch (...) {
        return AccountAuthOutcome::failed; // only classified here; the caller answers the error itself
    }
}

std::shared_ptr<AccountAuthTracing> AccountAuthTraceRegistry::tracer() { return accountAuthTracerSlot().get(); }

void AccountAuthTraceRegistry::setTracer(std::shared_ptr<AccountAuthTracing> tracer) {
    accountAuthTracerSlot().set(std::move(tracer));
}

AccountAuthFlowTrace::AccountAuthFlowTrace(AccountAuthFlow flow) {
    if (auto tracer = AccountAuthTraceRegistry::tracer()) flow_ = tracer->startFlow(flow);
}

// Leaving the scope without a reported result, for example through an exception, counts as failed.
// After succeeded() or failed() this does nothing.
AccountAuthFlowTrace::~AccountAuthFlowTrace() { end(AccountAuthOutcome::failed); }

void AccountAuthFlowTrace::beginStage(AccountAuthStage stage) {
    if (!flow_) return;
    // Moving on means the previous stage worked, so a stage that went wrong must be reported
    // through failed() before another begins.
    if (stage_) stage_->finish(AccountAuthOutcome::ok);
    stage_ = flow_->startStage(stage);
}

void AccountAuthFlowTrace::succeeded() { end(AccountAuthOutcome::ok); }

void AccountAuthFlowTrace::failed(const std::exception_ptr& error) { end(classifyAccountAuthFailure(error)); }

void AccountAuthFlowTrace::end(AccountAuthOutcome outcome) {
    // The stage ends before the flow that contains it, with the same outcome. Each pointer is
    // cleared before finish() runs, so a second end() finds nothing to report. If bootstrap
    // follows authSRP and is then cancelled, authSRP ends as ok, bootstrap and the flow as
    // cancelled.
    if (stage_) std::exchange(stage_, nullptr)->finish(outcome);
    if (flow_) std::exchange(flow_, nullptr)->finish(outcome);
}

} // namespace velmora
