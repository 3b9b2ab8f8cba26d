#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/runtime/CancellationToken.hpp"

namespace velmora {

// The account layer's traced flows, their stages and outcomes, and the slot a
// tracer is installed in. Nothing here knows who traces: crash reporting
// installs a tracer while the user lets it, and the account layer runs
// untraced otherwise.

enum class AccountAuthFlow { signIn, unlock };
enum class AccountAuthStage { authSRP, bootstrap, kdfUnwrap, deviceRegister };
enum class AccountAuthOutcome { ok, cancelled, failed };

// "account.sign_in", "account.unlock".
std::string_view rawValue(AccountAuthFlow flow);
// "auth_srp", "bootstrap", "kdf_unwrap", "device_register".
std::string_view rawValue(AccountAuthStage stage);
// "ok", "cancelled", "failed".
std::string_view rawValue(AccountAuthOutcome outcome);

// The case with that exact raw value; any other text gives none.
std::optional<AccountAuthFlow> accountAuthFlowFromRawValue(std::string_view raw);
std::optional<AccountAuthStage> accountAuthStageFromRawValue(std::string_view raw);
std::optional<AccountAuthOutcome> accountAuthOutcomeFromRawValue(std::string_view raw);

// The outcome of a step that failed with `error`: cancelled for a cancellation
// (CancelledError, which is also how an egress request ends when cancelled) or
// when the flow's own token was cancelled meanwhile, failed for anything else.
// Never ok.
AccountAuthOutcome classifyAccountAuthFailure(const std::exception_ptr& error,
                                              const CancellationToken& flowCancellation = {});

// One stage of a traced flow. Only the first finish counts.
class AccountAuthStageSpan {
public:
    virtual ~AccountAuthStageSpan() = default;
    virtual void finish(AccountAuthOutcome outcome) = 0;
};

// One traced sign-in or unlock. Only the first finish counts; a finished flow
// starts no more stages.
class AccountAuthFlowSpan {
public:
    virtual ~AccountAuthFlowSpan() = default;
    virtual std::shared_ptr<AccountAuthStageSpan> startStage(AccountAuthStage stage) = 0;
    virtual void finish(AccountAuthOutcome outcome) = 0;
};

class AccountAuthTracing {
public:
    virtual ~AccountAuthTracing() = default;
    // A flow to trace, or none when this one is not traced.
    virtual std::shared_ptr<AccountAuthFlowSpan> startFlow(AccountAuthFlow flow) = 0;
};

// The process-wide tracer slot, empty at start. Each read and each write is atomic.
class AccountAuthTraceRegistry {
public:
    static std::shared_ptr<AccountAuthTracing> tracer();
    static void setTracer(std::shared_ptr<AccountAuthTracing> tracer);
};

// How the account layer runs a traced flow: it asks the installed tracer for a
// flow when it begins, opens one stage at a time (the previous one finishing
// with ok), and ends with ok, or with the outcome classified from a step's
// error, which then finishes the open stage too. Without a tracer, or when the
// tracer gives none, every call does nothing.
//
// The sign-in runs authSRP, bootstrap, kdfUnwrap and deviceRegister; the
// unlock the last three.
class AccountAuthFlowTrace {
public:
    explicit AccountAuthFlowTrace(AccountAuthFlow flow);
    // Traces with `tracer` when one is given, else with the registry's, read now.
    AccountAuthFlowTrace(AccountAuthFlow flow, const std::shared_ptr<AccountAuthTracing>& tracer);
    // A flow left without an end finishes as failed, so no flow stays open.
    ~AccountAuthFlowTrace();
    AccountAuthFlowTrace(const AccountAuthFlowTrace&) = delete;
    AccountAuthFlowTrace& operator=(const AccountAuthFlowTrace&) = delete;

    void beginStage(AccountAuthStage stage);
    void succeeded();
    void failed(const std::exception_ptr& error, const CancellationToken& flowCancellation = {});
    // Ends the open stage alone (the flow goes on without one), or the flow and its stage.
    void endStage(AccountAuthOutcome outcome);
    void finish(AccountAuthOutcome outcome);

private:

    std::shared_ptr<AccountAuthFlowSpan> flow_;
    std::shared_ptr<AccountAuthStageSpan> stage_;
};

} // namespace velmora
