#include "platform/qt/QtMainExecutor.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace velmora {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "velmora_tests_platform_qt";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds or the deadline passes.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    QTimer wake; // keeps the loop from blocking past the deadline
    wake.start(5);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class QtMainExecutorTests : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(QtMainExecutorTests, RunsPostedWorkOnTheMainThreadInPostingOrder) {
    QtMainExecutor main;
    std::vector<std::string> log; // touched only on the main thread
    bool rightThread = true;
    auto record = [&](std::string entry) {
        return [&, entry] {
            rightThread = rightThread && QThread::currentThread() == application().thread() &&
                          Executor::current() == &main;
            log.push_back(entry);
        };
    };
    main.post(record("first"));
    std::thread other([&] { main.post(record("from another thread")); });
    other.join();
    main.post([&, record] {
        record("third")();
        main.post(record("posted while running"));
    });
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(processEventsUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "from another thread", "third", "posted while running"}));
    EXPECT_TRUE(rightThread);
}

// A modal dialog's exec() waits in a nested event loop inside the work that opened it: the work
// queued behind it (a window's refresh, a panel closing) still runs while it waits, in order.
TEST_F(QtMainExecutorTests, WorkQueuedBehindANestedEventLoopRunsWhileItWaits) {
    QtMainExecutor main;
    std::vector<std::string> log;
    bool ranWhileWaiting = false;
    main.post([&] {
        log.push_back("opens a dialog");
        ranWhileWaiting = processEventsUntil([&] { return log.size() == 3; }, 2s);
        log.push_back("dialog closed");
    });
    main.post([&] { log.push_back("refresh"); });
    main.post([&] { log.push_back("panel closes"); });

    ASSERT_TRUE(processEventsUntil([&] { return log.size() == 4; }));
    EXPECT_TRUE(ranWhileWaiting);
    EXPECT_EQ(log, (std::vector<std::string>{"opens a dialog", "refresh", "panel closes", "dialog closed"}));

    // Work posted after the nested loop ends still runs once, in order.
    main.post([&] { log.push_back("later"); });
    ASSERT_TRUE(processEventsUntil([&] { return log.size() == 5; }));
    processEventsUntil([] { return false; }, 20ms);
    EXPECT_EQ(log.back(), "later");
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(QtMainExecutorTests, TimersFireInDueOrderAfterTheirDelayAndCancelledOnesDoNot) {
    QtMainExecutor main;
    const auto start = main.now();
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> fired;
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, main.now() - start); }; };
    main.postAfter(30ms, record("30ms"));
    TimerHandle cancelled = main.postAfter(5ms, record("cancelled"));
    main.postAfter(10ms, record("10ms"));
    cancelled.cancel();

    ASSERT_TRUE(processEventsUntil([&] { return fired.size() == 2; }));
    processEventsUntil([] { return false; }, 40ms); // gives the cancelled timer every chance to misfire
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, "10ms");
    EXPECT_GE(fired[0].second, 10ms);
    EXPECT_EQ(fired[1].first, "30ms");
    EXPECT_GE(fired[1].second, 30ms);
}

TEST_F(QtMainExecutorTests, TasksHopToAQueueAndBackToTheMainThread) {
    QtMainExecutor main;
    SerialQueue queue("qt-test");
    std::vector<bool> onMain;
    auto handleBody = [&]() -> Task<std::string> {
        onMain.push_back(QThread::currentThread() == application().thread());
        co_await sleepFor(main, 2ms);
        std::string fromQueue = co_await [&]() -> Task<std::string> {
            co_await resumeOn(queue);
            co_return Executor::current() == &queue ? "queue" : "elsewhere";
        }();
        onMain.push_back(QThread::currentThread() == application().thread());
        co_return fromQueue;
    };
    auto handle = spawn(main, handleBody());
    ASSERT_TRUE(processEventsUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.result(), "queue");
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST_F(QtMainExecutorTests, DestroyedWithWorkPendingDropsItWithoutRunning) {
    auto main = std::make_unique<QtMainExecutor>();
    std::atomic<int> ran{0};
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    main->post([&ran, captured] { ++ran; });
    main->postAfter(1h, [&ran, captured] { ++ran; });
    captured.reset();
    auto sleepingBody = [&]() -> Task<void> {
        co_await sleepFor(*main, 1h);
        ++ran;
    };
    auto sleeping = spawn(*main, sleepingBody());
    ASSERT_TRUE(processEventsUntil([&] { return ran.load() == 1; })); // the posted job and the task's start

    main.reset();
    processEventsUntil([] { return false; }, 20ms);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(watch.expired());
    ASSERT_TRUE(sleeping.isDone());
    EXPECT_THROW(sleeping.result(), CancelledError);
}

// A task on the main thread waits on work running on a queue, and the main executor is destroyed
// meanwhile (the application is quitting): when the work ends, the task is not resumed on the
// executor that is gone; its frames are destroyed on the queue's thread and its handle says so.
TEST_F(QtMainExecutorTests, ATaskWaitingOnAQueueWhenTheExecutorGoesIsDestroyedInsteadOfResumed) {
    struct FrameGone {
        explicit FrameGone(std::atomic<int>& counter) : destroyed(&counter) {}
        FrameGone(const FrameGone&) = delete;
        ~FrameGone() { destroyed->fetch_add(1); }
        std::atomic<int>* destroyed;
    };
    SerialQueue queue("test.qt-gone");
    std::promise<void> gate;
    const std::shared_future<void> release = gate.get_future().share();
    std::atomic<int> destroyed{0};
    std::atomic<bool> onQueue{false};
    std::atomic<bool> resumed{false};
    auto main = std::make_unique<QtMainExecutor>();
    auto held = [](Executor& on, std::shared_future<void> until, std::atomic<int>& frames,
                   std::atomic<bool>& arrived) -> Task<void> {
        const FrameGone frame(frames);
        co_await resumeOn(on);
        arrived = true;
        until.wait();
    };
    auto body = [](Task<void> waiting, std::atomic<int>& frames, std::atomic<bool>& cameBack) -> Task<void> {
        const FrameGone frame(frames);
        co_await std::move(waiting);
        cameBack = true;
    };
    Task<void> waiting = held(queue, release, destroyed, onQueue);
    JoinHandle<void> handle = spawn(*main, body(std::move(waiting), destroyed, resumed));
    ASSERT_TRUE(processEventsUntil([&] { return onQueue.load(); }));

    main.reset();
    gate.set_value();
    queue.shutdown(); // the work has ended, and what it did as it ended with it
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), CancelledError);
    EXPECT_FALSE(resumed.load());
    EXPECT_EQ(destroyed.load(), 2);
}

} // namespace
} // namespace velmora
