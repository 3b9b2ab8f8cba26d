/*
 * Provides the test doubles and the task runner shared by the authentication tests.
 * ScriptedEvaluator answers at once from a queue, while PendingAuthenticator holds its answer back
 * until the test gives it, which makes time-outs and overlapping runs testable. RecordingAuthAudit
 * keeps what was logged as plain text, and runOn drives a task on a ManualExecutor.
 */
#pragma once

#include "app/security/auth/AuthenticationAuditing.hpp"
#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::testing {

// One recorded authentication audit call, its details turned into text.
struct RecordedAuthAudit {
    bool success = false;
    std::map<std::string, std::string> details;
};

class RecordingAuthAudit final : public AuthenticationAuditing {
public:
    void logAuthentication(bool success, const std::string& method, const std::optional<std::string>& userId,
                           const SecurityAuditLogger::Details& details) override {
        RecordedAuthAudit record;
        record.success = success;
        for (const auto& [key, value] : details) record.details[key] = value.text();
        // Written after the details, so the method argument wins over a detail of the same name. A
        // userId entry exists only if one was passed.
        record.details["method"] = method;
        if (userId) record.details["userId"] = *userId;
        records.push_back(std::move(record));
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> found;
        // at() throws if a record has no outcome, so such a record cannot slip through a
        // comparison.
        for (const auto& record : records) found.push_back(record.details.at("outcome"));
        return found;
    }
    std::vector<RecordedAuthAudit> records;
};

// A device-owner check that answers from a script: true, false, or an outcome code thrown.
class ScriptedEvaluator final : public BiometricPolicyEvaluating {
public:
    using Answer = std::variant<bool, DeviceOwnerCheckOutcome>;
    Task<bool> evaluate(std::string reason) override {
        // Noted before the script is consulted, so a prompt without a queued answer still shows up
        // in the count.
        reasons.push_back(reason);
        if (answers.empty()) throw std::logic_error("no scripted answer left");
        // A copy is needed: pop_front() destroys the element, and outcome points into this answer.
        const Answer answer = answers.front();
        answers.pop_front();
        if (const auto* outcome = std::get_if<DeviceOwnerCheckOutcome>(&answer)) throw DeviceOwnerCheckError(*outcome);
        co_return std::get<bool>(answer);
    }
    std::string method() const override { return checkMethod; }
    std::deque<Answer> answers;
    std::vector<std::string> reasons;
    std::string checkMethod = "password";
};

// An authenticator whose answer the test gives when it wants.
class PendingAuthenticator final : public RevealAuthenticating {
public:
    // The state is shared between the list and the waiting handle, so a test can still complete it
    // after the gate has given up. boundaries and pending grow together and have matching indexes.
    Task<bool> authenticateForReveal(AuthBoundary boundary) override {
        boundaries.push_back(boundary);
        auto state = std::make_shared<detail::JoinState<bool>>();
        pending.push_back(state);
        JoinHandle<bool> handle(state);
        co_return co_await handle;
    }
    // The index must belong to a request that has already arrived, so main has to run first; at()
    // throws otherwise.
    void answer(std::size_t index, bool granted) { pending.at(index)->setValue(granted); }
    void fail(std::size_t index) {
        pending.at(index)->complete(std::make_exception_ptr(SecurityError(SecurityError::Code::lockoutActive)));
    }
    std::vector<AuthBoundary> boundaries;
    std::vector<std::shared_ptr<detail::JoinState<bool>>> pending;
};

// Fits only tasks that finish without the clock moving, because it runs the queued work but does
// not advance time. result() hands back the value or throws the task's error.
template <typename T>
T runOn(ManualExecutor& executor, Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle.result();
}

} // namespace velmora::testing
