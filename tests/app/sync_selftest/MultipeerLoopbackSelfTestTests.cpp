/*
 * Runs the multipeer loopback self test against three fake discovery services: one that introduces
 * the peers, one that finds nobody and one that fails. The fixture's run hands the chosen
 * directory to a factory that builds networks on it, restricts listening to the local address and
 * blocks until the outcome is there. The tests then judge success, the detail text and the elapsed
 * time. Clock and thread pool are real, so the upper time bounds leave slack.
 */
#include "app/sync/peer/MultipeerLoopbackSelfTest.hpp"

#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Discovery inside one process: whatever is published is reported to every
// browser, those that browse later included, from a thread of its own as the
// real directory does.
class SwitchboardDirectory final : public NearbyServiceDirectory,
                                   public std::enable_shared_from_this<SwitchboardDirectory> {
public:
    ~SwitchboardDirectory() override {
        // A std::thread that is still joinable when destroyed ends the process, and joining also
        // waits for handlers that are still running.
        for (auto& thread : threads_) thread.join();
    }

    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string&, const NearbyPeerID& peer,
                                                         std::uint16_t port, FailureHandler) override {
        // The lock makes recording the entry and telling the browsers one step. As browse does the
        // same, a peer that publishes while another begins to browse is reported to it once: by
        // publish if the browser was already listed, by browse if it came later.
        std::lock_guard lock(mutex_);
        published_.push_back({peer, {"127.0.0.1", port, 0}});
        for (const auto& browser : browsers_) tell(browser, published_.back());
        // The registration is the plain base object with no link to published_, so dropping it
        // withdraws nothing and later browsers still hear of the entry.
        return std::make_unique<NearbyDirectoryRegistration>();
    }
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string&, const NearbyPeerID& self,
                                                        FoundHandler onFound, LostHandler,
                                                        FailureHandler) override {
        std::lock_guard lock(mutex_);
        browsers_.push_back({self, std::move(onFound)});
        for (const auto& entry : published_) tell(browsers_.back(), entry);
        return std::make_unique<NearbyDirectoryRegistration>();
    }

private:
    struct Entry {
        NearbyPeerID peer;
        NearbyEndpoint endpoint;
    };
    struct Browser {
        NearbyPeerID self;
        FoundHandler onFound;
    };
    // Needs mutex_ held by the caller, since it appends to threads_. The thread owns copies of the
    // handler and the entry, so it neither touches the vectors, which may reallocate, nor needs
    // the lock while the handler runs.
    void tell(const Browser& browser, const Entry& entry) {
        if (entry.peer == browser.self) return;
        threads_.emplace_back([found = browser.onFound, entry] { found(entry.peer, entry.endpoint); });
    }

    std::mutex mutex_;
    std::vector<Entry> published_{};
    std::vector<Browser> browsers_{};
    std::vector<std::thread> threads_{};
};

// Discovery that never finds anyone, like a network without a discovery daemon.
class SilentDirectory final : public NearbyServiceDirectory {
public:
    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string&, const NearbyPeerID&, std::uint16_t,
                                                         FailureHandler) override {
        return std::make_unique<NearbyDirectoryRegistration>();
    }
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string&, const NearbyPeerID&, FoundHandler,
                                                        LostHandler, FailureHandler) override {
        return std::make_unique<NearbyDirectoryRegistration>();
    }
};

// Discovery that cannot work here: either it says so when asked beforehand (no
// daemon answers), or each publication and browse fails as it starts.
class BrokenDirectory final : public NearbyServiceDirectory {
public:
    BrokenDirectory(std::optional<std::string> unavailable, std::string startFailure)
        : unavailable_(std::move(unavailable)), startFailure_(std::move(startFailure)) {}

    std::unique_ptr<NearbyDirectoryRegistration> publish(const std::string&, const NearbyPeerID&, std::uint16_t,
                                                         FailureHandler onFailure) override {
        ++starts;
        // The failure arrives before publish has returned, so the code under test must cope with a
        // report for a registration it does not hold yet.
        onFailure(startFailure_);
        return std::make_unique<NearbyDirectoryRegistration>();
    }
    std::unique_ptr<NearbyDirectoryRegistration> browse(const std::string&, const NearbyPeerID&, FoundHandler,
                                                        LostHandler, FailureHandler onFailure) override {
        ++starts;
        onFailure(startFailure_);
        return std::make_unique<NearbyDirectoryRegistration>();
    }
    std::optional<std::string> unavailableReason() const override { return unavailable_; }

    std::atomic<int> starts{0};

private:
    std::optional<std::string> unavailable_;
    std::string startFailure_;
};

NearbySessionOptions loopbackOnly() {
    NearbySessionOptions options;
    options.listenAddress = "127.0.0.1";
    return options;
}

class LoopbackSelfTestTest : public ::testing::Test {
protected:
    // Lends the fixture's clock and executor by pointer, which holds because syncWait keeps this
    // frame until the task has ended. The factory captures the directory by shared pointer, so
    // networks made by separate calls meet in the same one.
    MultipeerLoopbackSelfTest::Outcome run(double timeout, std::shared_ptr<NearbyServiceDirectory> directory) {
        MultipeerLoopbackSelfTest::Environment environment;
        environment.executor = &executor;
        environment.clock = &clock;
        environment.network = [directory] { return MultipeerLinkMCNetwork{directory, loopbackOnly()}; };
        environment.receiveWait = 2s;
        auto task = MultipeerLoopbackSelfTest::run(timeout, std::move(environment));
        return syncWait(std::move(task));
    }

    // Declared before the pool and so destroyed after it; pool threads can still read the clock
    // while they wind down.
    SystemClock clock;
    ThreadPool executor{"selftest.tests", 2};
};

TEST_F(LoopbackSelfTestTest, TwoLinksThatFindEachOtherPassABlobIntact) {
    const auto outcome = run(20.0, std::make_shared<SwitchboardDirectory>());
    EXPECT_TRUE(outcome.success) << outcome.detail;
    EXPECT_EQ(outcome.detail, MultipeerLoopbackSelfTest::successDetail);
    EXPECT_GT(outcome.elapsed, 0.0);
}

TEST_F(LoopbackSelfTestTest, PeersThatNeverMeetFailAfterTheTimeOutInWholeSeconds) {
    struct Case {
        double timeout;
        std::string seconds;
    };
    // A negative time-out counts as zero, and the text drops the fraction without shortening the
    // wait: 1.9 is reported as 1s, yet elapsed must reach 1.9.
    const Case cases[] = {{0.0, "0"}, {-3.0, "0"}, {1.9, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        const auto outcome = run(c.timeout, std::make_shared<SilentDirectory>());
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.detail.rfind("peers did not connect within " + c.seconds + "s — ", 0), 0u) << outcome.detail;
        EXPECT_GE(outcome.elapsed, c.timeout > 0 ? c.timeout : 0.0);
        EXPECT_LT(outcome.elapsed, (c.timeout > 0 ? c.timeout : 0.0) + 5.0);
    }
}

// Without working discovery the verdict comes at once, with the reason, instead of after the time-out.
TEST_F(LoopbackSelfTestTest, DiscoveryThatCannotWorkFailsAtOnceWithTheReason) {
    struct Case {
        std::optional<std::string> unavailable;
        std::string expectedDetail;
        int expectedStarts;
    };
    // The first row is refused by unavailableReason, so nothing starts. The second passes that
    // question and fails in the starts themselves; 4 is what two peers come to when each publishes
    // and browses once.
    const Case cases[] = {
        {"no Avahi daemon answers on this machine (Daemon not running)",
         "nearby discovery is not available: no Avahi daemon answers on this machine (Daemon not running)", 0},
        {std::nullopt, "nearby discovery failed: the Avahi daemon failed: Daemon not running", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedDetail);
        auto directory = std::make_shared<BrokenDirectory>(c.unavailable, "the Avahi daemon failed: Daemon not running");
        const auto outcome = run(90.0, directory);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.detail, c.expectedDetail);
        EXPECT_LT(outcome.elapsed, 5.0);
        EXPECT_EQ(directory->starts.load(), c.expectedStarts);
    }
}

TEST_F(LoopbackSelfTestTest, WithoutAnExecutorItSaysSoInsteadOfRunning) {
    // Executor and network stay unset. The missing executor has to come back as an ordinary failed
    // outcome, not as an exception or a task that never ends.
    MultipeerLoopbackSelfTest::Environment environment;
    environment.clock = &clock;
    auto task = MultipeerLoopbackSelfTest::run(1.0, std::move(environment));
    const auto outcome = syncWait(std::move(task));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.detail, "self test has no executor or clock");
}

} // namespace
} // namespace velmora::testing
