/*
 * Posts notifications through a NotificationCenter and checks who is called, in what order and for
 * how long. addObserver returns a token that holds the observation: cancelling it, or letting it
 * go out of scope, ends the calls. The callbacks capture locals of the test by reference, so
 * tokens are declared after what they capture and are destroyed first. Besides plain delivery, the
 * tests change observations and post again from inside a callback, and cancel from a second thread
 * while a call is running.
 */
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace velmora {
namespace {

TEST(NotificationCenterTests, DeliversToObserversOfTheNameInOrder) {
    NotificationCenter center;
    std::vector<std::string> calls;
    Notification received;
    auto first = center.addObserver("ai.velmora.vaultDidLock", [&](const Notification& n) {
        calls.push_back("first");
        received = n;
    });
    auto second = center.addObserver("ai.velmora.vaultDidLock", [&](const Notification&) { calls.push_back("second"); });
    auto other = center.addObserver("showClipboardHistory", [&](const Notification&) { calls.push_back("other"); });

    center.post("ai.velmora.vaultDidLock", {{"reason", "timeout"}, {"count", 2}}, "VaultManager");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(received.name, "ai.velmora.vaultDidLock");
    EXPECT_EQ(received.userInfo["reason"], "timeout");
    EXPECT_EQ(received.userInfo["count"], 2);
    EXPECT_EQ(received.sender, "VaultManager");

    center.post("showClipboardHistory");
    // The first observer is not called for this name, so received still holds the earlier
    // notification.
    EXPECT_EQ(calls.back(), "other");
    EXPECT_TRUE(received.userInfo.is_object());
}

TEST(NotificationCenterTests, EndedObservationsAreNotCalled) {
    NotificationCenter center;
    int calls = 0;
    auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
    {
        auto scoped = center.addObserver("n", [&](const Notification&) { ++calls; });
        center.post("n");
    }
    // Two observations were live for the first post, giving 2. The inner token then ended with its
    // block, so the next post adds one.
    EXPECT_EQ(calls, 2);
    center.post("n");
    EXPECT_EQ(calls, 3);

    // Moving a token hands over the observation without ending it. The second cancel below must do
    // nothing.
    ObservationToken moved = std::move(token);
    center.post("n");
    EXPECT_EQ(calls, 4);
    moved.cancel();
    moved.cancel();
    center.post("n");
    EXPECT_EQ(calls, 4);
}

TEST(NotificationCenterTests, ObserversMayChangeObservationsDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the callbacks, because the first callback cancels and assigns these tokens
    // while it runs.
    ObservationToken self, later, added;
    self = center.addObserver("n", [&](const Notification&) {
        calls.push_back("self");
        self.cancel();  // its own
        later.cancel(); // one not yet called in this delivery
        added = center.addObserver("n", [&](const Notification&) { calls.push_back("added"); });
    });
    later = center.addObserver("n", [&](const Notification&) { calls.push_back("later"); });

    center.post("n");
    // Cancelling takes effect within the running delivery, so "later" is skipped, while an
    // observer added during it waits for the next post.
    EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(NotificationCenterTests, ObserverMayPostAgain) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto outer = center.addObserver("outer", [&](const Notification&) {
        calls.push_back("outer");
        center.post("inner");
    });
    auto inner = center.addObserver("inner", [&](const Notification&) { calls.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST(NotificationCenterTests, TokenMayOutliveItsCenter) {
    auto center = std::make_unique<NotificationCenter>();
    auto token = center->addObserver("n", [](const Notification&) {});
    // The token is cancelled after its center is gone, so it must not reach into the destroyed
    // object.
    center.reset();
    token.cancel();
}

TEST(NotificationCenterTests, CancellingOnAnotherThreadWaitsForARunningCall) {
    NotificationCenter center;
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> callFinished{false};
    auto token = center.addObserver("n", [&](const Notification&) {
        // A promise can be set once, so a second call of this observer would throw. Waiting for it
        // proves that the call is under way before the canceller starts.
        started.set_value();
        released.wait();
        callFinished = true;
    });

    std::thread poster([&] { center.post("n"); });
    started.get_future().wait();
    std::atomic<bool> finishedWhenCancelReturned{false};
    std::thread canceller([&] {
        token.cancel();
        // Read straight after cancel returns: it is true only if cancel did not return ahead of
        // the running callback.
        finishedWhenCancelReturned = callFinished.load();
    });
    release.set_value();
    poster.join();
    canceller.join();
    EXPECT_TRUE(finishedWhenCancelReturned);
}

TEST(NotificationCenterTests, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("velmora.test.default", [&](const Notification&) {
        ++calls;
    });
    NotificationCenter::defaultCenter().post("velmora.test.default");
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace velmora
