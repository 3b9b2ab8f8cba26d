/*
 * Follows a value from set to its subscribers: a change is posted to the executor each subscriber
 * named and reaches the callback when that executor runs. A Subscription controls the deliveries,
 * and ending it also holds back those already queued. ManualExecutor lets the tests act between
 * the posting and the delivery, while a SerialQueue covers delivery on a real thread.
 */
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(PublishedTests, DeliversChangesOnTheSubscribersExecutorInOrder) {
    ManualExecutor main;
    Published<std::string> title("Clipboard");
    std::vector<std::string> seen;
    Subscription subscription = title.subscribe(main, [&](const std::string& value) {
        EXPECT_EQ(Executor::current(), &main);
        seen.push_back(value);
    });

    title.set("Pinned");
    title.set("Pinned"); // equal: no notification
    title.set("Recent");
    EXPECT_EQ(title.get(), "Recent");
    EXPECT_TRUE(seen.empty()); // nothing is delivered inline
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"Pinned", "Recent"}));
}

TEST(PublishedTests, EachSubscriberGetsItsOwnExecutor) {
    ManualExecutor first;
    SerialQueue second("published");
    Published<int> count(0);
    std::vector<int> onFirst;
    std::vector<int> onSecond; // touched only on the queue
    auto a = count.subscribe(first, [&](const int& v) { onFirst.push_back(v); });
    auto b = count.subscribe(second, [&](const int& v) {
        EXPECT_EQ(Executor::current(), &second);
        onSecond.push_back(v);
    });
    for (int i = 1; i <= 100; ++i) count.set(i);
    first.runUntilIdle();
    // This sync queues behind the 100 deliveries already posted, so it waits for them and then
    // copies the vector on the only thread that writes it.
    const auto secondSeen = second.sync([&] { return onSecond; });
    ASSERT_EQ(onFirst.size(), 100u);
    EXPECT_EQ(onFirst.back(), 100);
    EXPECT_EQ(secondSeen, onFirst);
}

TEST(PublishedTests, UnsubscribingStopsDeliveriesAlreadyPosted) {
    ManualExecutor main;
    Published<int> value(0);
    std::vector<int> seen;
    // The optional lets the test destroy the Subscription at a chosen moment, since its destructor
    // is what unsubscribes.
    std::optional<Subscription> subscription = value.subscribe(main, [&](const int& v) { seen.push_back(v); });
    value.set(1);
    subscription.reset(); // the delivery of 1 is queued but must not reach the callback
    value.set(2);
    main.runUntilIdle();
    EXPECT_TRUE(seen.empty());
}

TEST(PublishedTests, CallbackMayEndItsOwnSubscription) {
    ManualExecutor main;
    Published<int> value(0);
    std::vector<int> seen;
    // Default-constructed first, because the callback refers to the variable that subscribe's
    // result is assigned to. Both 1 and 2 are queued before the callback first runs, so the cancel
    // made on 1 has to stop 2 as well.
    Subscription subscription;
    subscription = value.subscribe(main, [&](const int& v) {
        seen.push_back(v);
        subscription.cancel();
    });
    value.set(1);
    value.set(2);
    main.runUntilIdle();
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_FALSE(subscription.isActive());
}

TEST(PublishedTests, SubscriptionMayOutliveThePublished) {
    ManualExecutor main;
    std::vector<int> seen;
    Subscription subscription;
    {
        Published<int> value(0);
        subscription = value.subscribe(main, [&](const int& v) { seen.push_back(v); });
        value.set(5);
    }
    main.runUntilIdle(); // a change made before the Published died is still delivered
    EXPECT_EQ(seen, std::vector<int>{5});
    // Cancelling has to work even though the Published it came from is gone.
    subscription.cancel();
}

TEST(PublishedTests, ValuesWithoutEqualityNotifyOnEverySet) {
    // Opaque has no operator==, so set cannot tell that the second value matches the first, and
    // two sets give two deliveries.
    struct Opaque {
        int n = 0;
    };
    ManualExecutor main;
    Published<Opaque> value;
    int deliveries = 0;
    auto subscription = value.subscribe(main, [&](const Opaque&) { ++deliveries; });
    value.set(Opaque{1});
    value.set(Opaque{1});
    main.runUntilIdle();
    EXPECT_EQ(deliveries, 2);
}

} // namespace
} // namespace velmora
