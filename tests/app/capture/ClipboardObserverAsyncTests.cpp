#include "app/capture/ClipboardObserverAsync.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "CaptureTestBytes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

// A memory pasteboard that counts the polls (each reads the change count once)
// and whose count a test may set, as a clipboard whose count restarted.
class CountingPasteboard : public Pasteboard {
public:
    std::int64_t changeCount() const override {
        ++reads;
        return forcedCount.value_or(inner.changeCount());
    }
    std::vector<std::string> types() const override { return inner.types(); }
    std::optional<Bytes> data(std::string_view type) const override { return inner.data(type); }
    std::int64_t clearContents() override { return inner.clearContents(); }
    std::int64_t write(const std::vector<PasteboardFlavor>& flavors, PasteboardWriteOptions options = {}) override {
        return inner.write(flavors, options);
    }
    void simulateExternalCopy(const std::vector<PasteboardFlavor>& flavors) { inner.simulateExternalCopy(flavors); }
    // Tells of other programs' copies as they happen only when the test says the desktop does.
    bool setChangeListener(std::function<void()> listener) const override {
        return announces && inner.setChangeListener(std::move(listener));
    }

    MemoryPasteboard inner;
    bool announces = false;
    std::optional<std::int64_t> forcedCount;
    mutable int reads = 0;
};

class LogCapture {
public:
    LogCapture() {
        Logger::setMinimumLevel(LogLevel::debug);
        previous_ = Logger::setSink([this](LogLevel, const std::string&, const std::string& category, const std::string& message) {
            std::lock_guard lock(mutex_);
            if (category == "ClipboardObserverAsync") lines_.push_back(message);
        });
    }
    ~LogCapture() {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    int count(const std::string& line) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    Logger::Sink previous_;
};

class ClipboardObserverAsyncTest : public ::testing::Test {
protected:
    void start(bool trustChangeCountOnly = true) {
        trust_ = trustChangeCountOnly;
        observer_ = std::make_unique<ClipboardObserverAsync>(pasteboard_, executor_, executor_.clock(), [this] { return trust_; });
        observer_->startObserving([this]() -> Task<void> {
            ++changes_;
            handed_.push_back(pasteboard_.inner.string("text/plain;charset=utf-8").value_or(""));
            if (duringHandler_) std::exchange(duringHandler_, nullptr)();
            co_return;
        });
    }
    void copy(std::string_view text, std::string_view type = "text/plain;charset=utf-8") {
        pasteboard_.simulateExternalCopy({{std::string(type), bytesOf(text)}});
    }

    CountingPasteboard pasteboard_;
    ManualExecutor executor_;
    bool trust_ = true;
    std::unique_ptr<ClipboardObserverAsync> observer_;
    int changes_ = 0;
    // The plain text each handled change found on the clipboard.
    std::vector<std::string> handed_;
    std::function<void()> duringHandler_;
};

TEST_F(ClipboardObserverAsyncTest, PollsAtOnceThenSlowsAfterFiftyAndOneHundredSixtyIdlePolls) {
    LogCapture logs;
    copy("made before the start");
    start();
    executor_.runUntilIdle();
    EXPECT_EQ(pasteboard_.reads, 2) << "the start reads the baseline and the first poll runs at once";
    EXPECT_EQ(changes_, 0) << "a copy made before the start is never handed on";

    // Unchanged polls 1..50 at 0.1 s: the 50th is at 4.9 s, the 51st at 5.0 s.
    executor_.advance(4900ms);
    EXPECT_EQ(pasteboard_.reads, 51);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.1);
    executor_.advance(100ms);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.5);
    EXPECT_EQ(logs.count("Switched to slow polling due to inactivity"), 1);

    // Polls 52..160 at 0.5 s end at 59.5 s; the 161st, at 60 s, goes idle.
    executor_.advance(54500ms);
    EXPECT_EQ(pasteboard_.reads, 161);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.5);
    executor_.advance(500ms);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 1.0);
    executor_.advance(10s);
    EXPECT_EQ(pasteboard_.reads, 172);
    EXPECT_EQ(logs.count("Switched to slow polling due to inactivity"), 1);
    EXPECT_EQ(logs.count("Switched to idle polling after extended inactivity"), 1);
    EXPECT_EQ(observer_->lastTickAt(), Date::fromTimePoint(executor_.clock().wallNow()));

    // A change is handed on at the next poll and brings the fast interval back.
    copy("new");
    executor_.advance(1s);
    EXPECT_EQ(changes_, 1);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.1);
    const int before = pasteboard_.reads;
    executor_.advance(100ms);
    EXPECT_EQ(pasteboard_.reads, before + 1);
}

TEST_F(ClipboardObserverAsyncTest, SkipsTheProgramsOwnWritesButNotACopyThatFollowsThem) {
    start();
    executor_.runUntilIdle();
    executor_.advance(6s); // slow polling by now
    const auto own = pasteboard_.write({{"text/plain;charset=utf-8", bytesOf("ours")}});
    observer_->adoptSelfWrite(own);
    executor_.advance(500ms);
    EXPECT_EQ(changes_, 0);
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.1) << "an own write still resets the interval";

    const auto ownAgain = pasteboard_.write({{"text/plain;charset=utf-8", bytesOf("ours again")}});
    observer_->adoptSelfWrite(ownAgain);
    copy("someone else's, right after ours");
    executor_.advance(100ms);
    EXPECT_EQ(changes_, 1) << "another count than the adopted one is a change";

    pasteboard_.write({{"text/plain;charset=utf-8", bytesOf("not adopted")}});
    executor_.advance(100ms);
    EXPECT_EQ(changes_, 2) << "the marker was dropped by the earlier change";
}

TEST_F(ClipboardObserverAsyncTest, ComparesContentWhenTheCountAloneIsNotTrusted) {
    copy("same");
    start(false);
    executor_.runUntilIdle();
    struct Step {
        std::string text;
        std::string type;
        int changesAfter;
    };
    const std::vector<Step> steps{
        {"same", "text/plain;charset=utf-8", 0}, // same types and text: a false positive
        {"other", "text/plain;charset=utf-8", 1},
        {"<b>x</b>", "text/html", 2},            // no plain text: always a change
        {"<b>x</b>", "text/html", 3},
        {"other", "text/plain;charset=utf-8", 4},
    };
    for (const auto& step : steps) {
        copy(step.text, step.type);
        executor_.advance(100ms);
        EXPECT_EQ(changes_, step.changesAfter) << step.text;
    }
}

TEST_F(ClipboardObserverAsyncTest, StopAndRestartControlTheLoop) {
    ClipboardObserverAsync idle(pasteboard_, executor_, executor_.clock(), [] { return true; });
    idle.restartObserving();
    EXPECT_FALSE(idle.hasObservationTask()) << "restart before start does nothing";

    start();
    executor_.runUntilIdle();
    EXPECT_TRUE(observer_->hasObservationTask());
    executor_.advance(6s);
    observer_->restartObserving();
    EXPECT_DOUBLE_EQ(observer_->currentPollingInterval(), 0.1);
    copy("while restarting");
    executor_.runUntilIdle();
    EXPECT_EQ(changes_, 1) << "the new loop polls at once and keeps what was known";

    observer_->stopObserving();
    EXPECT_FALSE(observer_->hasObservationTask());
    const int reads = pasteboard_.reads;
    copy("after stop");
    executor_.advance(5s);
    EXPECT_EQ(pasteboard_.reads, reads);
    EXPECT_EQ(changes_, 1);
    observer_.reset();
    executor_.advance(5s);
}

TEST_F(ClipboardObserverAsyncTest, ALowerCountIsAChangeToo) {
    copy("a");
    copy("b");
    start();
    executor_.runUntilIdle();
    pasteboard_.forcedCount = 1;
    executor_.advance(100ms);
    EXPECT_EQ(changes_, 1) << "only equality with the last count is tested";
}

TEST_F(ClipboardObserverAsyncTest, AnAnnouncedCopyIsReadAtOnceSoQuickCopiesAfterAQuietSpellAreAllKept) {
    pasteboard_.announces = true;
    start();
    executor_.runUntilIdle();
    EXPECT_TRUE(observer_->hearsChanges());
    executor_.advance(70s);
    ASSERT_DOUBLE_EQ(observer_->currentPollingInterval(), 1.0) << "a quiet spell slows the polls";

    // Two copies 0.2 s apart, both inside one idle interval: polling alone reads only the second.
    executor_.advance(300ms);
    copy("first");
    executor_.advance(200ms);
    copy("second");
    executor_.runUntilIdle();
    EXPECT_EQ(handed_, (std::vector<std::string>{"first", "second"}));

    // A copy that arrives while the handler of the one before is running is looked at right after it.
    duringHandler_ = [this] { copy("while handling"); };
    copy("third");
    executor_.runUntilIdle();
    EXPECT_EQ(handed_, (std::vector<std::string>{"first", "second", "third", "while handling"}));

    // A restarted loop answers announcements too, and a stopped observer no longer listens.
    observer_->restartObserving();
    executor_.advance(30s);
    copy("after restart");
    executor_.runUntilIdle();
    EXPECT_EQ(handed_.back(), "after restart");
    observer_->stopObserving();
    EXPECT_FALSE(observer_->hearsChanges());
    copy("after stop");
    executor_.advance(5s);
    EXPECT_EQ(handed_.back(), "after restart");
    EXPECT_EQ(changes_, 5);
}

TEST_F(ClipboardObserverAsyncTest, WithoutAnnouncementsTheObserverStillPolls) {
    start();
    executor_.runUntilIdle();
    EXPECT_FALSE(observer_->hearsChanges());
    copy("polled");
    executor_.runUntilIdle();
    EXPECT_TRUE(handed_.empty()) << "nothing announced it, so it waits for the next poll";
    executor_.advance(100ms);
    EXPECT_EQ(handed_, (std::vector<std::string>{"polled"}));
}

} // namespace
} // namespace velmora
