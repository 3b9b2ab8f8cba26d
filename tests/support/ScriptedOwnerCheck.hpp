#pragma once

#include "app/security/auth/RevealAuthenticating.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace velmora::testing {

// A device-owner check that answers after `delay` of virtual time with `answer`,
// keeping the reasons it was asked with (a reveal's reason is its boundary's prompt).
class ScriptedOwnerCheck : public RevealAuthenticating {
public:
    ScriptedOwnerCheck(Executor& executor, bool answer, std::chrono::seconds delay)
        : executor_(executor), answer_(answer), delay_(delay) {}
    Task<bool> authenticate(std::string reason) {
        reasons.push_back(reason);
        co_await sleepFor(executor_, delay_);
        co_return answer_;
    }
    Task<bool> authenticateForReveal(AuthBoundary boundary) override {
        auto asked = authenticate(std::string(prompt(boundary)));
        co_return co_await std::move(asked);
    }
    std::vector<std::string> reasons;

private:
    Executor& executor_;
    bool answer_;
    std::chrono::seconds delay_;
};

} // namespace velmora::testing
