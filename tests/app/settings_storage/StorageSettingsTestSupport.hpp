/*
 * Stands in for the history, the executor, the reveal prompt and the login items, so that settings
 * tests control what each of them answers. Answers come from public fields or a constructor
 * argument, and calls leave counters, event names or recorded arguments behind. Work given to the
 * executor moves only when the test runs it, so a test can look at the state in between.
 */
#pragma once

#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/settings/StorageSettingsHistory.hpp"
#include "platform/runtime/Executor.hpp"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// A history the test sets by hand; it records the operations asked of it in `events`.
class FakeStorageHistory final : public StorageSettingsHistory {
public:
    Figures shown;
    std::int64_t tablePinned = 0;
    std::optional<ClipDates> dates;
    bool keeps = true;
    std::int64_t binCount = 0;
    StorageReviewSummary review;
    bool wouldRemove = true;
    std::int64_t countable = 0;
    std::int64_t databaseBytes = 0;
    SetAsideHistoryStatus setAside;
    HistoryErasureOutcome erasureOutcome;
    // Not owned, and null turns recording off; the vector must outlive the calls that write to it.
    std::vector<std::string>* events = nullptr;
    bool importing = false;
    // How often the figures were read (each read walks the whole history).
    mutable int figureReads = 0;
    std::function<void(StorageHistoryChange)> changed;

    void note(const std::string& event) const {
        if (events) events->push_back(event);
    }

    Figures figures() const override {
        ++figureReads;
        return shown;
    }
    std::int64_t headerTablePinnedCount() const override { return tablePinned; }
    std::optional<ClipDates> clipDates() const override { return dates; }
    bool keepsRemovedClips() const override { return keeps; }
    std::int64_t recentlyDeletedCount() const override { return binCount; }
    StorageReviewSummary storageReview() const override { return review; }
    bool clearHistoryWouldRemoveAClip() const override { return wouldRemove; }
    std::int64_t countableStorageBytes() const override { return countable; }
    std::int64_t historyStoreDiskBytes() const override { return databaseBytes; }
    SetAsideHistoryStatus setAsideHistoryStatus() const override {
        note("setAside");
        return setAside;
    }
    // Clears only the notice; waitingCopies keeps its value, unlike in eraseAllStoredData, which
    // resets the whole status.
    void dismissSetAsideNotice() override {
        note("dismiss");
        setAside.notice.reset();
    }
    void restartRetentionSweep() override {
        ++restarts;
        note("restart");
    }
    Task<void> refreshStorageReview() override {
        note("review");
        co_return;
    }
    bool isImportUnderWay() const override { return importing; }
    Task<HistoryErasureOutcome> eraseAllStoredData() override {
        note("erase");
        setAside = {};
        co_return erasureOutcome;
    }
    // The executor is ignored, so the callback runs wherever the test calls `changed`. One
    // callback is held at a time, and the subscription's function captures this fake, which must
    // still exist when it runs.
    std::vector<Subscription> watch(Executor&, std::function<void(StorageHistoryChange)> callback) override {
        changed = std::move(callback);
        std::vector<Subscription> subscriptions;
        subscriptions.emplace_back([this] { changed = {}; });
        return subscriptions;
    }

    int restarts = 0;
};

// Jobs wait here until the test runs them, in any order it likes.
class HeldExecutor final : public Executor {
public:
    HeldExecutor() = default;
    HeldExecutor(const HeldExecutor&) = delete;
    HeldExecutor& operator=(const HeldExecutor&) = delete;
    // closeRefs runs in this body because `jobs` is still alive here; members are destroyed after
    // it.
    ~HeldExecutor() override { closeRefs(); }
    void post(std::function<void()> fn) override { jobs.push_back(std::move(fn)); }
    // The delay is dropped and the job queues like a posted one. The returned handle has no link
    // to that job.
    TimerHandle postAfter(std::chrono::nanoseconds, std::function<void()> fn) override {
        jobs.push_back(std::move(fn));
        return TimerHandle();
    }
    TimePoint now() const override { return TimePoint(); }
    // The job leaves the queue before it is called, so it can post more work without upsetting the
    // index. With A, B, C queued, run(1) calls B and leaves A, C; an index past the end throws
    // from at().
    void run(std::size_t index) {
        auto job = std::move(jobs.at(index));
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        CurrentScope scope(this);
        job();
    }
    // Also runs jobs posted along the way, oldest first, so a job that keeps reposting itself
    // would never let this return.
    void runAll() {
        while (!jobs.empty()) run(0);
    }
    std::deque<std::function<void()>> jobs;
};

class AnsweringAuthenticator final : public RevealAuthenticating {
public:
    explicit AnsweringAuthenticator(bool answer) : answer_(answer) {}
    // The boundary is recorded before the answer, so refusals are recorded too.
    Task<bool> authenticateForReveal(AuthBoundary boundary) override {
        asked.push_back(boundary);
        co_return answer_;
    }
    std::vector<AuthBoundary> asked;

private:
    bool answer_;
};

// Enabling changes nothing: the status stays notRegistered.
struct NoLoginItems final : LaunchAtLoginManaging {
    Status status() const override { return Status::notRegistered; }
    void enable() override {}
    void disable() override {}
    void openSystemSettingsLoginItems() override {}
};

} // namespace velmora::testing
