/*
 * Checks that a RevealRefusalRecorder passes on the answer or error of the authenticator it wraps
 * and keeps a message only when the check could not run at all. A fixed authenticator supplies one
 * result per case, syncWait runs the reveal to its end, and lastUnavailableReason() is read
 * afterwards. Wrong passwords and lock-outs are refusals by a working check, so they leave no
 * message.
 */
#include "SecurityAuthTestSupport.hpp"

#include "app/security/auth/RevealRefusalRecorder.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Answers every reveal the same way: granted, or the given error thrown.
class FixedRevealAnswer final : public RevealAuthenticating {
public:
    explicit FixedRevealAnswer(std::exception_ptr error) : error_(std::move(error)) {}
    // The co_return makes this a coroutine, so the rethrown error travels in the task and appears
    // where the task is awaited.
    Task<bool> authenticateForReveal(AuthBoundary) override {
        if (error_) std::rethrow_exception(error_);
        co_return true;
    }

private:
    std::exception_ptr error_;
};

TEST(RevealRefusalRecorder, NamesOnlyChecksThatCouldNotRunAtAll) {
    struct Case {
        const char* name;
        std::exception_ptr thrown;
        std::optional<std::string> reason;
    };
    // The first text belongs to notInteractive, where a prompt cannot be shown, and the second to
    // notAvailable, where there is no check to ask.
    const std::string noPrompt = "Velmora can't show its password prompt here, so it can't confirm it's you.";
    const std::string noCheck = "Velmora can't check your password on this computer, so it can't confirm it's you.";
    for (const Case& c : {
             Case{"granted", nullptr, std::nullopt},
             Case{"wrong password", std::make_exception_ptr(SecurityError(SecurityError::Code::authenticationFailed)),
                  std::nullopt},
             Case{"lock-out", std::make_exception_ptr(SecurityError(SecurityError::Code::lockoutActive)), std::nullopt},
             Case{"no display",
                  std::make_exception_ptr(DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome::notInteractive)),
                  noPrompt},
             Case{"no PAM", std::make_exception_ptr(DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome::notAvailable)),
                  noCheck},
         }) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so a reason kept from an earlier one cannot hide a missing
        // or surplus message.
        RevealRefusalRecorder recorder(std::make_shared<FixedRevealAnswer>(c.thrown));
        bool threw = false;
        try {
            EXPECT_TRUE(syncWait(recorder.authenticateForReveal(AuthBoundary::openHistory)));
        } catch (const SecurityError&) {
            threw = true;
        }
        // The error must still reach the caller; recording the reason does not replace it.
        EXPECT_EQ(threw, c.thrown != nullptr);
        EXPECT_EQ(recorder.lastUnavailableReason(), c.reason);
    }
    // A recorder without an authenticator acts like a computer without a check: it throws the
    // unavailable error and keeps the same text as the "no PAM" case.
    RevealRefusalRecorder empty(nullptr);
    EXPECT_THROW(syncWait(empty.authenticateForReveal(AuthBoundary::openHistory)), DeviceOwnerCheckUnavailable);
    EXPECT_EQ(empty.lastUnavailableReason(), std::optional<std::string>(noCheck));
}

} // namespace
} // namespace velmora::testing
