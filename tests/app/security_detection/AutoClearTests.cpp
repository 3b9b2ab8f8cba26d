/*
 * Drives the delayed clearing of a copied secret on a manual clock and checks the menu choices
 * that configure it. A test writes to an in-memory pasteboard and passes the resulting change
 * count to the clearer. Once the delay is over, the clearer wipes the pasteboard if that count is
 * still current and otherwise leaves it alone. The delay and the on/off switch are two separate
 * settings, which the choice type reads and writes together.
 */
#include "app/security/privacy/ClipboardAutoClearChoice.hpp"
#include "app/security/privacy/SecretClipboardClearer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Captures log output next to the clearer's effects, because the tests also check what is logged.
// The store, pasteboard and executor are declared before the clearer that is built from them.
class SecretClipboardClearerTest : public ::testing::Test {
protected:
    SecretClipboardClearerTest() {
        // The sink writes into this fixture's log_, so the destructor has to put the previous sink
        // back before the members go away.
        previousSink_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string&,
                                               const std::string& message) { log_.emplace_back(level, message); });
        Logger::setMinimumLevel(LogLevel::debug);
    }
    ~SecretClipboardClearerTest() override {
        Logger::setMinimumLevel(LogLevel::info);
        Logger::setSink(previousSink_);
    }

    // Returns the change count of this write, which is what later tells the clearer whether the
    // secret is still the latest copy.
    std::int64_t writeSecret(const std::string& text) {
        return pasteboard_.write({{"text/plain;charset=utf-8", Bytes(text.begin(), text.end())}}, {true, true});
    }

    // Records the count passed on each clear, so the size of cleared_ is the number of clears that
    // really happened.
    std::optional<JoinHandle<void>> schedule(std::int64_t changeCount) {
        return clearer_.scheduleClearIfEnabled(true, changeCount, [this](std::int64_t c) { cleared_.push_back(c); });
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& entry : log_) out.push_back(entry.second);
        return out;
    }

    ManualExecutor executor_;
    MemoryPasteboard pasteboard_;
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    SecretClipboardClearer clearer_{*defaults_, pasteboard_, executor_, executor_.clock()};
    std::vector<std::int64_t> cleared_;
    std::vector<std::pair<LogLevel, std::string>> log_;
    Logger::Sink previousSink_;
};

TEST_F(SecretClipboardClearerTest, ClearsAfterThirtySecondsWhenNothingElseWasCopied) {
    const auto written = writeSecret("hunter2-secret-value");
    auto handle = schedule(written);
    ASSERT_TRUE(handle.has_value());
    // One second short of the default of 30, to pin the moment of clearing from both sides.
    executor_.advance(29s);
    EXPECT_THAT(cleared_, ::testing::IsEmpty());
    EXPECT_FALSE(pasteboard_.types().empty());
    executor_.advance(1s);
    EXPECT_TRUE(handle->isDone());
    EXPECT_TRUE(pasteboard_.types().empty());
    // The reported count is the pasteboard's count after the clearing, so a listener can recognise
    // that change as the clearer's own.
    EXPECT_THAT(cleared_, ::testing::ElementsAre(pasteboard_.changeCount()));
    EXPECT_THAT(messages(), ::testing::Contains("Secret auto-clear: cleared clipboard 30s after a secret was copied"));
    // The secret itself must not reach the log in any message, including those at debug level.
    for (const std::string& message : messages()) EXPECT_EQ(message.find("hunter2"), std::string::npos);
}

TEST_F(SecretClipboardClearerTest, LeavesANewerCopyAlone) {
    const auto written = writeSecret("first secret");
    schedule(written);
    // Raises the change count past the one scheduled with, so wiping now would destroy something
    // the user copied later.
    pasteboard_.simulateExternalCopy({{"text/plain", Bytes{'x'}}});
    executor_.advance(30s);
    EXPECT_THAT(cleared_, ::testing::IsEmpty());
    EXPECT_EQ(pasteboard_.string("text/plain"), "x");
    EXPECT_THAT(messages(),
                ::testing::Contains("Secret auto-clear skipped — clipboard changed since the secret was copied"));
}

// The clears fall due at 30s and 40s. A second copy does not have to cancel the first clear,
// because the comparison of counts makes that one skip.
TEST_F(SecretClipboardClearerTest, OnlyTheNewestOfSeveralPendingClearsActs) {
    schedule(writeSecret("first"));
    executor_.advance(10s);
    schedule(writeSecret("second"));
    executor_.advance(20s); // the first clear finds a newer write and skips
    EXPECT_THAT(cleared_, ::testing::IsEmpty());
    EXPECT_FALSE(pasteboard_.types().empty());
    executor_.advance(10s);
    EXPECT_EQ(cleared_.size(), 1U);
    EXPECT_TRUE(pasteboard_.types().empty());
}

TEST_F(SecretClipboardClearerTest, NothingIsScheduledWhenOffOrNotSecret) {
    EXPECT_FALSE(clearer_.scheduleClearIfEnabled(false, writeSecret("x"), nullptr).has_value());
    defaults_->set(SecretClipboardClearer::enabledKey, false);
    EXPECT_FALSE(schedule(writeSecret("y")).has_value());
    // Longer than the 300s upper limit of the delay, so a clear scheduled by mistake would have
    // shown up.
    executor_.advance(400s);
    EXPECT_EQ(executor_.pendingCount(), 0U);
    EXPECT_THAT(log_, ::testing::IsEmpty());
    defaults_->set(SecretClipboardClearer::enabledKey, "no"); // not a boolean: counts as unset
    // With the switch unset clearing is on, so a malformed value leaves the protection active
    // rather than turning it off.
    EXPECT_TRUE(schedule(writeSecret("z")).has_value());
}

// Numbers are forced into the range 5 to 300, so 2 becomes 5 and 900 becomes 300. The text "10" is
// not converted but replaced by the default of 30.
TEST_F(SecretClipboardClearerTest, DelayIsClampedAndMalformedValuesFallBack) {
    const std::pair<DefaultsValue, std::int64_t> cases[] = {
        {DefaultsValue(2), 5}, {DefaultsValue(900), 300}, {DefaultsValue("10"), 30}, {DefaultsValue(45), 45}};
    for (const auto& [stored, seconds] : cases) {
        defaults_->set(SecretClipboardClearer::secondsKey, stored);
        cleared_.clear();
        schedule(writeSecret("secret"));
        // Stops one second early in each round, so a delay that is too short fails as well as one
        // that is too long.
        executor_.advance(std::chrono::seconds(seconds - 1));
        EXPECT_THAT(cleared_, ::testing::IsEmpty()) << seconds;
        executor_.advance(1s);
        EXPECT_EQ(cleared_.size(), 1U) << seconds;
    }
}

// Three seconds pass on the executor but 63 on the uptime clock, which is past the 30s delay. A
// single 30s wait on the monotonic clock would leave the secret in place after waking.
TEST_F(SecretClipboardClearerTest, TimeAsleepCountsTowardsTheDelay) {
    schedule(writeSecret("secret"));
    executor_.advance(2s);
    // The computer slept for a minute: uptime moved, the monotonic clock did not.
    executor_.clock().setUptime(executor_.clock().uptime() + 60s);
    executor_.advance(1s);
    EXPECT_EQ(cleared_.size(), 1U);
}

TEST_F(SecretClipboardClearerTest, InjectedDelayReplacesTheWait) {
    std::vector<std::int64_t> asked;
    // The supplied wait finishes at once, so the clear happens without moving the clock. It is
    // still given the delay in seconds, here the default of 30, and a null callback is accepted.
    SecretClipboardClearer clearer(*defaults_, pasteboard_, executor_, executor_.clock(),
                                   [&](std::int64_t seconds) -> Task<void> {
                                       asked.push_back(seconds);
                                       co_return;
                                   });
    clearer.scheduleClearIfEnabled(true, writeSecret("s"), nullptr);
    executor_.runUntilIdle();
    EXPECT_THAT(asked, ::testing::ElementsAre(30));
    EXPECT_TRUE(pasteboard_.types().empty());
}

TEST(ClipboardAutoClearChoiceTest, OptionsAndLabels) {
    const auto labels = [](std::int64_t stored) {
        std::vector<std::string> out;
        for (const auto& choice : ClipboardAutoClearChoice::options(stored)) out.push_back(choice.label());
        return out;
    };
    EXPECT_THAT(labels(30), ::testing::ElementsAre("10 seconds", "20 seconds", "30 seconds", "1 minute", "2 minutes",
                                                   "5 minutes", "Never"));
    // A stored value outside the standard steps gets its own entry in sorted position, so the menu
    // can show the current setting. 90 stays in seconds, while 60 and 120 read as minutes.
    EXPECT_THAT(labels(90), ::testing::ElementsAre("10 seconds", "20 seconds", "30 seconds", "1 minute", "90 seconds",
                                                   "2 minutes", "5 minutes", "Never"));
    EXPECT_THAT(labels(45), ::testing::Contains("45 seconds"));
    // Values below the range are raised to 5, which is not a standard step and so is added in
    // front. 1000 is lowered to 300, which is one, so the list keeps its 7 entries.
    EXPECT_EQ(labels(0).front(), "5 seconds");
    EXPECT_EQ(labels(-3).front(), "5 seconds");
    EXPECT_EQ(labels(300).size(), 7U);
    EXPECT_EQ(labels(1000).size(), 7U);
    EXPECT_EQ(ClipboardAutoClearChoice::never().id(), 0);
    EXPECT_EQ(ClipboardAutoClearChoice::afterSeconds(120).id(), 120);
}

// Choosing Never changes the switch and keeps the stored seconds. Storing a delay afterwards must
// turn the switch on again, or the last comparison would still give Never.
TEST(ClipboardAutoClearChoiceTest, MapsToAndFromTheTwoSettings) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_EQ(ClipboardAutoClearChoice::stored(*defaults), ClipboardAutoClearChoice::afterSeconds(30));
    ClipboardAutoClearChoice::afterSeconds(900).store(*defaults);
    EXPECT_EQ(defaults->integerForKey(SecretClipboardClearer::secondsKey), 300);
    ClipboardAutoClearChoice::never().store(*defaults);
    EXPECT_EQ(ClipboardAutoClearChoice::stored(*defaults), ClipboardAutoClearChoice::never());
    EXPECT_EQ(defaults->integerForKey(SecretClipboardClearer::secondsKey), 300); // kept
    ClipboardAutoClearChoice::afterSeconds(60).store(*defaults);
    EXPECT_EQ(ClipboardAutoClearChoice::stored(*defaults), ClipboardAutoClearChoice::afterSeconds(60));
}

} // namespace
} // namespace velmora
