/*
 * Checks the password check against real PAM modules and then the evaluator that joins it to a
 * prompt. PamFolder writes a private service file, so the verdict depends on the chosen module and
 * not on the computer's own PAM setup or the user's password. The evaluator test runs the whole
 * path: the prompt delivers a password or nothing, the PAM check judges it, and the end is either
 * a confirmed result or a DeviceOwnerCheckError with an outcome. Foreground and background work
 * sit on two manual executors that the test runs in turn.
 */
#include "SecurityAuthTestSupport.hpp"

#include "app/security/auth/DeviceOwnerPolicyEvaluator.hpp"
#include "platform/auth/PamDeviceOwnerCheck.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::testing {
namespace {

// A private PAM configuration folder: "velmora" lets everyone in or no one.
class PamFolder {
public:
    // pam_permit.so accepts and pam_deny.so refuses whatever was typed. Both the auth and the
    // account line use the same module, so the two stages cannot disagree.
    explicit PamFolder(const char* module) {
        std::ofstream(folder / "velmora") << "auth required " << module << "\naccount required " << module << "\n";
    }
    // The last value names the fallback service. Left empty, it keeps the check from turning to
    // another service when "velmora" is missing.
    PamDeviceOwnerCheck::Options options() const { return {folder.path(), "velmora", ""}; }
    TemporaryFolder folder;
};

// A password prompt that answers at once with a fixed text, or cancels.
class FakePasswordPrompt final : public DeviceOwnerPasswordPrompt {
public:
    // Returns false without calling answer when nothing can be shown. Otherwise it answers before
    // it returns, so its caller has to cope with an immediate answer. The request is recorded in
    // either case.
    bool ask(Request request, Answer answer) override {
        requests.push_back(request);
        if (!canShow) return false;
        if (typed) {
            answer(PasswordBuffer(*typed));
        } else {
            answer(std::nullopt);
        }
        return true;
    }
    bool canShow = true;
    std::optional<std::string> typed = "correct horse";
    std::vector<Request> requests;
};

TEST(PamDeviceOwnerCheck, AnswersAsThePamServiceDecides) {
    PamFolder permit("pam_permit.so");
    PamFolder deny("pam_deny.so");
    const PasswordBuffer password("anything");
    EXPECT_EQ(PamDeviceOwnerCheck(permit.options()).check(password), PamDeviceOwnerCheck::Result::authenticated);
    EXPECT_EQ(PamDeviceOwnerCheck(deny.options()).check(password), PamDeviceOwnerCheck::Result::denied);

    TemporaryFolder empty;
    const PamDeviceOwnerCheck missing({empty.path(), "velmora", ""});
    EXPECT_FALSE(missing.serviceName());
    // Without a service file the result is unavailable and not denied, so a setup problem is not
    // taken for a wrong password.
    EXPECT_EQ(missing.check(password), PamDeviceOwnerCheck::Result::unavailable);

    PamFolder fallbackOnly("pam_permit.so");
    // After the rename only "login" exists, so the first choice is not found and the fallback is
    // taken.
    std::filesystem::rename(fallbackOnly.folder / "velmora", fallbackOnly.folder / "login");
    EXPECT_EQ(PamDeviceOwnerCheck({fallbackOnly.folder.path(), "velmora", "login"}).serviceName(),
              std::optional<std::string>("login"));
}

// libpam is opened by the check: one that cannot be had fails the check, even
// where the service would let everyone in.
TEST(PamDeviceOwnerCheck, IsUnavailableWithoutAUsableLibrary) {
    PamFolder permit("pam_permit.so");
    const PasswordBuffer password("anything");
    // The first library cannot be opened at all. The second opens but has no PAM functions, so a
    // successful load alone is not enough.
    for (const char* library : {"libvelmora-absent-pam.so.0", "libc.so.6"}) {
        auto options = permit.options();
        options.library = library;
        EXPECT_EQ(PamDeviceOwnerCheck(options).check(password), PamDeviceOwnerCheck::Result::unavailable) << library;
    }
}

TEST(PasswordBuffer, IsEmptiedOnClearAndMove) {
    PasswordBuffer password("secret");
    EXPECT_EQ(std::string(password.c_str()), "secret");
    PasswordBuffer moved = std::move(password);
    // Reading a moved-from object is intended here: the type promises that a move leaves the
    // source empty, so that no second copy of the password remains.
    EXPECT_TRUE(password.empty());
    EXPECT_EQ(moved.size(), 6U);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    // Even when emptied, the buffer must give a valid empty C string and not a null pointer.
    EXPECT_STREQ(moved.c_str(), "");
}

TEST(DeviceOwnerPolicyEvaluator, MapsEveryEndOfTheCheckToItsOutcome) {
    PamFolder permit("pam_permit.so");
    PamFolder deny("pam_deny.so");
    TemporaryFolder empty;
    struct Case {
        const char* name;
        std::filesystem::path pamFolder;
        bool promptExists;
        bool canShow;
        std::optional<std::string> typed;
        // evaluate() reports refusals by throwing, so an empty value stands for the one case that
        // returns true.
        std::optional<DeviceOwnerCheckOutcome> outcome; // none: confirmed
    };
    for (const Case& c : {
             Case{"confirmed", permit.folder.path(), true, true, "pw", std::nullopt},
             Case{"wrong password", deny.folder.path(), true, true, "pw",
                  DeviceOwnerCheckOutcome::authenticationFailed},
             Case{"cancelled", permit.folder.path(), true, true, std::nullopt, DeviceOwnerCheckOutcome::userCancel},
             Case{"no display", permit.folder.path(), true, false, "pw", DeviceOwnerCheckOutcome::notInteractive},
             Case{"no prompt", permit.folder.path(), false, true, "pw", DeviceOwnerCheckOutcome::notInteractive},
             Case{"no PAM service", empty.path(), true, true, "pw", DeviceOwnerCheckOutcome::notAvailable},
         }) {
        SCOPED_TRACE(c.name);
        ManualExecutor main;
        // It shares main's clock, so both executors agree on the time.
        ManualExecutor background{main.clock()};
        auto prompt = std::make_shared<FakePasswordPrompt>();
        prompt->canShow = c.canShow;
        prompt->typed = c.typed;
        DeviceOwnerPolicyEvaluator evaluator(
            {main, background, c.promptExists ? prompt : nullptr,
             std::make_shared<PamDeviceOwnerCheck>(PamDeviceOwnerCheck::Options{c.pamFolder, "velmora", ""})});
        auto handle = spawn(main, evaluator.evaluate("Access clipboard history"));
        // Work passes back and forth between the two executors, and running one may queue
        // something on the other. Several rounds let it finish; the assertion below catches a
        // hand-over that is still waiting.
        for (int i = 0; i < 4; ++i) {
            main.runUntilIdle();
            background.runUntilIdle();
        }
        ASSERT_TRUE(handle.isDone());
        std::optional<DeviceOwnerCheckOutcome> outcome;
        try {
            EXPECT_TRUE(handle.result());
        } catch (const DeviceOwnerCheckError& error) {
            outcome = error.outcome();
        }
        EXPECT_EQ(outcome, c.outcome);
        // The "no display" case is included, because the prompt records the request before it
        // refuses. Without a PAM service the test leaves open whether the prompt was asked.
        if (c.promptExists && c.outcome != DeviceOwnerCheckOutcome::notAvailable) {
            ASSERT_EQ(prompt->requests.size(), 1U);
            EXPECT_EQ(prompt->requests[0].reason, "Access clipboard history");
            EXPECT_EQ(prompt->requests[0].userName, PamDeviceOwnerCheck::currentUserName().value_or("?"));
        }
    }
}

} // namespace
} // namespace velmora::testing
