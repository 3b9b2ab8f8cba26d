#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/TeardownPlan.hpp"

#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view shuttingDown = "Shutting down: ";

// The container as the shell makes it, over in-memory keys and settings, with nothing of the
// desktop; the steps it logs as it goes are recorded.
class AppTeardownTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::setMinimumLevel(LogLevel::debug);
        previousSink_ = Logger::setSink([this](LogLevel, const std::string&, const std::string& category,
                                               const std::string& message) {
            if (category != "AppDependencies" || !message.starts_with(shuttingDown)) return;
            std::lock_guard lock(mutex_);
            steps_.push_back(message.substr(shuttingDown.size()));
        });
    }
    void TearDown() override {
        Logger::setSink(previousSink_);
        Logger::setMinimumLevel(LogLevel::info);
    }

    std::unique_ptr<AppDependencies> makeContainer() {
        return std::make_unique<AppDependencies>(AppDependencies::Options{
            folder_.path(), true, main_, clock_, *settings_, center_, keyRotation_, keychain_, {}});
    }

    std::vector<std::string> recordedSteps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }

    testing::TemporaryFolder folder_;
    ManualExecutor main_;
    ManualClock clock_;
    std::unique_ptr<UserDefaults> settings_ = UserDefaults::makeInMemory();
    NotificationCenter center_;
    KeychainManager keychain_{std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()),
                              SecureEnclaveBackend::system(), true, std::nullopt, true};
    KeyRotationManager keyRotation_{keychain_, true, [] { return std::chrono::system_clock::now(); }, {}};

private:
    Logger::Sink previousSink_;
    std::mutex mutex_;
    std::vector<std::string> steps_;
};

// What the parts say of their own stops, whatever the container declares: the background work
// posts to the account's queues, whose flows call out through the egress; the sync's passes read
// the history; the recovery's controller hooks into the capture, which feeds the history's manager;
// the categories wrap the history's view of them, which wraps the manager; the search goes after
// the history's manager and its queue before it; the clipboard's reads, waiting on the background
// executor for another program, end before it stops.
const std::vector<std::pair<std::string, std::string>> goesBefore = {
    {"clipboard reads", "background executor"},
    {"background executor", "account queues"},
    {"account queues", "network egress"},
    {"sync", "history manager"},
    {"sync", "network egress"},
    {"key recovery controller", "capture"},
    {"capture", "history manager"},
    {"categories", "category history"},
    {"category history", "history manager"},
    {"history manager", "search"},
    {"search queue", "search"},
    {"capture", "security manager"},
};

TEST_F(AppTeardownTest, NoPartOutlivesWhatItUses) {
    auto container = makeContainer();
    // The history starts loading as the shell's launch has it start.
    container->clipboardManager();
    main_.runUntilIdle();
    std::vector<TeardownPlan::Step> declared = container->teardownPlan().steps();
    container.reset();

    const auto ran = recordedSteps();
    ASSERT_EQ(ran.size(), declared.size());
    const auto position = [&ran](const std::string& name) {
        const auto at = std::find(ran.begin(), ran.end(), name);
        EXPECT_NE(at, ran.end()) << name << " did not run";
        return at - ran.begin();
    };
    for (const auto& step : declared) {
        for (const auto& used : step.uses) {
            EXPECT_LT(position(step.name), position(used)) << step.name << " ran after " << used << ", which it uses";
        }
    }
    for (const auto& [first, second] : goesBefore) {
        EXPECT_LT(position(first), position(second)) << first << " ran after " << second;
    }
}

} // namespace
} // namespace velmora
