#include "platform/foundation/ListenerRoad.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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
        deliver([&word](WordListener& listener) { listener.heard(word); });
    }
};

class Recorder final : public WordListener {
public:
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void heard(const std::string& word) override {
        log_.push_back(name_ + ":" + word);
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
    token.cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"listener:a"}));
}

} // namespace
} // namespace velmora
