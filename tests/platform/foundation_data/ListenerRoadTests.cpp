/*
 * Tests a road that passes each delivery to its connected listeners for as long as their tokens
 * live. A listener connected without an executor hears during the call to say, while one connected
 * with an executor hears only when that executor runs. The tests end connections at awkward
 * moments, such as in the middle of a delivery, after the road is gone or with words still queued,
 * and then read a shared log to see who heard what and in which order.
 */
#include "platform/foundation/ListenerRoad.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {
namespace {

class WordListener {
public:
    virtual ~WordListener() = default;
    virtual void heard(const std::string& word) = 0;
};

class WordRoad final : public ListenerRoad<WordListener> {
public:
    void say(const std::string& word) const {
        // The word is captured by value because a delivery on an executor runs after say has
        // returned, when the caller's string may no longer exist.
        deliver([word](WordListener& listener) { listener.heard(word); });
    }
};

// Recorders share one log by reference, so its order shows the order across listeners. The log
// must outlive them.
class Recorder final : public WordListener {
public:
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void heard(const std::string& word) override {
        log_.push_back(name_ + ":" + word);
        // The entry is logged first, so a recorder that cancels its token here still shows the
        // word it was hearing.
        if (onHeard) onHeard();
    }
    std::function<void()> onHeard;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(ListenerRoadTests, EveryConnectedListenerHearsEachDeliveryUntilItsTokenGoes) {
    WordRoad road;
    std::vector<std::string> log;
    Recorder first("first", log);
    Recorder second("second", log);

    // Nobody is connected yet, and the word is dropped, not kept for listeners that join later.
    road.say("unheard");
    ObservationToken firstToken = road.connect(first);
    {
        ObservationToken secondToken = road.connect(second);
        road.say("both");
    }
    road.say("one");

    EXPECT_EQ(log, (std::vector<std::string>{"first:both", "second:both", "first:one"}));
}

TEST(ListenerRoadTests, AListenerMayDropItsOwnTokenWhileHearing) {
    WordRoad road;
    std::vector<std::string> log;
    Recorder once("once", log);
    Recorder always("always", log);
    ObservationToken onceToken = road.connect(once);
    ObservationToken alwaysToken = road.connect(always);
    // The listener disconnects while the road is still delivering "a". The one after it must still
    // hear that word, and only "b" shows the removal.
    once.onHeard = [&onceToken] { onceToken.cancel(); };

    road.say("a");
    road.say("b");

    EXPECT_EQ(log, (std::vector<std::string>{"once:a", "always:a", "always:b"}));
}

TEST(ListenerRoadTests, ATokenMayOutliveItsRoad) {
    std::vector<std::string> log;
    Recorder listener("listener", log);
    ObservationToken token;
    {
        WordRoad road;
        token = road.connect(listener);
        road.say("a");
    }
    // The road was destroyed at the end of the block, so cancelling must not reach into it.
    token.cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"listener:a"}));
}

TEST(ListenerRoadTests, AListenerConnectedWithAnExecutorHearsThereInTheOrderDelivered) {
    WordRoad road;
    ManualExecutor executor;
    std::vector<std::string> log;
    Recorder listener("listener", log);
    std::vector<bool> onExecutor;
    listener.onHeard = [&] { onExecutor.push_back(executor.ref().isCurrent()); };
    ObservationToken token = road.connect(listener, executor);

    road.say("a");
    // Joining before going on fixes the order, with "b" delivered after "a", and ensures that it
    // is queued before the log is checked.
    std::thread([&road] { road.say("b"); }).join();
    EXPECT_TRUE(log.empty()) << "heard before the executor ran";

    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"listener:a", "listener:b"}));
    EXPECT_EQ(onExecutor, (std::vector<bool>{true, true}));
}

// What is still queued when the token goes, or when the executor goes, is never heard.
TEST(ListenerRoadTests, ADroppedTokenOrAGoneExecutorStopsDeliveriesOnAnExecutor) {
    struct Case {
        const char* what;
        // Both arguments are references, so a case can end the connection from either side: by its
        // token or by destroying the executor.
        std::function<void(ObservationToken&, std::unique_ptr<ManualExecutor>&)> end;
    };
    const std::vector<Case> cases = {
        {"token dropped", [](ObservationToken& token, std::unique_ptr<ManualExecutor>&) { token.cancel(); }},
        {"token moved over", [](ObservationToken& token, std::unique_ptr<ManualExecutor>&) { token = {}; }},
        {"executor gone", [](ObservationToken&, std::unique_ptr<ManualExecutor>& executor) { executor.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WordRoad road;
        auto executor = std::make_unique<ManualExecutor>();
        std::vector<std::string> log;
        Recorder listener("listener", log);
        Recorder atOnce("at once", log);
        ObservationToken token = road.connect(listener, *executor);
        // This second listener shows that the road itself keeps delivering after the other
        // connection has ended.
        ObservationToken atOnceToken = road.connect(atOnce);

        road.say("queued");
        // "queued" is waiting on the executor at this point, so ending the connection must also
        // discard work that was already handed over.
        c.end(token, executor);
        road.say("later");
        // Running the queue shows that the discarded words stay unheard. In the last case the
        // executor is already null.
        if (executor) executor->runUntilIdle();

        EXPECT_EQ(log, (std::vector<std::string>{"at once:queued", "at once:later"}));
    }
}

TEST(ListenerRoadTests, AListenerOnAnExecutorMayDropItsOwnTokenWhileHearing) {
    WordRoad road;
    ManualExecutor executor;
    std::vector<std::string> log;
    Recorder once("once", log);
    ObservationToken token = road.connect(once, executor);
    once.onHeard = [&token] { token.cancel(); };

    road.say("a");
    road.say("b");
    // Both words are queued before anything runs, so the cancel made while hearing "a" must stop
    // "b" from being heard.
    executor.runUntilIdle();

    EXPECT_EQ(log, (std::vector<std::string>{"once:a"}));
}

} // namespace
} // namespace velmora
