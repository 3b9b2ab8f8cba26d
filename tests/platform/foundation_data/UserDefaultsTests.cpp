/*
 * Exercises UserDefaults over an in-memory store and over one whose saves fail. Values go in
 * through set or the initial contents and come back through typed reads: the bool, integer, double
 * and string reads convert between kinds, while the data, date, array and dictionary reads give
 * nothing for another kind. The tests also follow a change outwards, to the store that saves it
 * and to the observers of its key. Observers are called during the write and may themselves read,
 * write or cancel, and several threads may write at once.
 */
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MemoryDefaultsStore.hpp"

namespace velmora {
namespace {

using Array = DefaultsValue::Array;
using Dictionary = DefaultsValue::Dictionary;

TEST(UserDefaultsTests, ReadConversions) {
    struct Case {
        const char* name;
        DefaultsValue value;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // Each row gives one stored value and what the four converting reads make of it. Numbers are
    // true when not zero, so 0.5 is true although its integer is 0. Text goes by its leading whole
    // number or a word such as YES, so "0.5" is false and " 42abc" gives 42. The integer read of
    // "-2.5e3" stops at the point and gives -2, while the double read takes the exponent and gives
    // -2500. Values beyond the 64-bit range, such as 1e300, are held at the maximum.
    const Case cases[] = {
        {"true", true, true, 1, 1.0, "1"},
        {"false", false, false, 0, 0.0, "0"},
        {"integer 0", 0, false, 0, 0.0, "0"},
        {"integer 12", 12, true, 12, 12.0, "12"},
        {"integer -3", -3, true, -3, -3.0, "-3"},
        {"double 0", 0.0, false, 0, 0.0, "0"},
        {"double 0.5", 0.5, true, 0, 0.5, "0.5"},
        {"double 12.7", 12.7, true, 12, 12.7, "12.7"},
        {"double -12.7", -12.7, true, -12, -12.7, "-12.7"},
        {"double 3.0", 3.0, true, 3, 3.0, "3"},
        {"double 1e300", 1e300, true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
        {"text YES", "YES", true, 0, 0.0, "YES"},
        {"text yes", "yes", true, 0, 0.0, "yes"},
        {"text TRUE", "TRUE", true, 0, 0.0, "TRUE"},
        {"text no", "no", false, 0, 0.0, "no"},
        {"text false", "false", false, 0, 0.0, "false"},
        {"text 1", "1", true, 1, 1.0, "1"},
        {"text 0", "0", false, 0, 0.0, "0"},
        {"text 12.7", "12.7", true, 12, 12.7, "12.7"},
        {"text 0.5", "0.5", false, 0, 0.5, "0.5"},
        {"text leading number", " 42abc", true, 42, 42.0, " 42abc"},
        {"text -5", "-5", true, -5, -5.0, "-5"},
        {"text .5", ".5", false, 0, 0.5, ".5"},
        {"text -2.5e3", "-2.5e3", true, -2, -2500.0, "-2.5e3"},
        {"text abc", "abc", false, 0, 0.0, "abc"},
        {"text empty", "", false, 0, 0.0, ""},
        {"text huge", "99999999999999999999", true, std::numeric_limits<std::int64_t>::max(), 1e20,
         "99999999999999999999"},
        {"bytes", Bytes{1, 2}, false, 0, 0.0, std::nullopt},
        {"date", Date(5), false, 0, 0.0, std::nullopt},
        {"array", Array{DefaultsValue(1)}, false, 0, 0.0, std::nullopt},
        {"dictionary", Dictionary{{"a", DefaultsValue(1)}}, false, 0, 0.0, std::nullopt},
    };
    auto defaults = UserDefaults::makeInMemory();
    for (const auto& c : cases) {
        defaults->set("key", c.value);
        EXPECT_EQ(defaults->boolForKey("key"), c.asBool) << c.name;
        EXPECT_EQ(defaults->integerForKey("key"), c.asInteger) << c.name;
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("key"), c.asDouble) << c.name;
        EXPECT_EQ(defaults->stringForKey("key"), c.asString) << c.name;
        // The conversions are made on reading: the stored value keeps its own kind.
        EXPECT_EQ(defaults->objectForKey("key"), c.value) << c.name;
    }
}

TEST(UserDefaultsTests, NaNReadsAsZeroInteger) {
    // C++ leaves the conversion of NaN to an integer undefined, so the 0 expected here needs
    // handling of its own.
    auto defaults = UserDefaults::makeInMemory({{"nan", DefaultsValue(std::nan(""))}});
    EXPECT_EQ(defaults->integerForKey("nan"), 0);
    EXPECT_EQ(defaults->stringForKey("nan"), "nan");
}

TEST(UserDefaultsTests, MissingKeysGiveTheTypeDefaults) {
    auto defaults = UserDefaults::makeInMemory();
    // Bool and number reads cannot tell a missing key from a stored false or zero. The other reads
    // return an empty optional.
    EXPECT_FALSE(defaults->boolForKey("missing"));
    EXPECT_EQ(defaults->integerForKey("missing"), 0);
    EXPECT_EQ(defaults->doubleForKey("missing"), 0.0);
    EXPECT_FALSE(defaults->stringForKey("missing"));
    EXPECT_FALSE(defaults->dataForKey("missing"));
    EXPECT_FALSE(defaults->dateForKey("missing"));
    EXPECT_FALSE(defaults->arrayForKey("missing"));
    EXPECT_FALSE(defaults->dictionaryForKey("missing"));
    EXPECT_FALSE(defaults->stringArrayForKey("missing"));
    EXPECT_FALSE(defaults->objectForKey("missing"));
}

TEST(UserDefaultsTests, TypedReadsGiveOnlyTheirKind) {
    auto defaults = UserDefaults::makeInMemory({
        {"data", Bytes{0xDE, 0xAD}},
        {"date", Date(1234.5)},
        {"text", "hello"},
        {"strings", Array{"a", "b"}},
        {"mixed", Array{"a", 1}},
        {"dictionary", Dictionary{{"k", true}}},
    });
    EXPECT_EQ(defaults->dataForKey("data"), (Bytes{0xDE, 0xAD}));
    EXPECT_FALSE(defaults->dataForKey("text"));
    EXPECT_EQ(defaults->dateForKey("date"), Date(1234.5));
    EXPECT_FALSE(defaults->dateForKey("data"));
    EXPECT_EQ(defaults->stringArrayForKey("strings"), (std::vector<std::string>{"a", "b"}));
    // One element that is not text makes the whole read give nothing; the result is not cut down
    // to {"a"}. The plain array read still returns both elements.
    EXPECT_FALSE(defaults->stringArrayForKey("mixed"));
    EXPECT_EQ(defaults->arrayForKey("mixed")->size(), 2u);
    EXPECT_FALSE(defaults->arrayForKey("dictionary"));
    EXPECT_EQ(defaults->dictionaryForKey("dictionary"), (Dictionary{{"k", true}}));
    EXPECT_FALSE(defaults->dictionaryForKey("strings"));
}

TEST(UserDefaultsTests, SetAndRemoveAreSavedToTheStore) {
    auto store = std::make_unique<MemoryDefaultsStore>(Dictionary{{"kept", 1}});
    // The store moves into defaults, which keeps it alive to the end of the test, so this plain
    // pointer stays valid for looking at what was saved.
    MemoryDefaultsStore* storeView = store.get();
    UserDefaults defaults(std::move(store));
    EXPECT_EQ(defaults.integerForKey("kept"), 1);

    defaults.set("name", "Velmora");
    defaults.removeObject("kept");
    // No call to flush comes first: the set and the removal must each have reached the store by
    // the time they return.
    EXPECT_EQ(storeView->savedValues(), (Dictionary{{"name", "Velmora"}}));
    EXPECT_EQ(defaults.dictionaryRepresentation(), storeView->savedValues());
}

// Loads as empty and throws on every save, which stands for a disk that accepts no writes.
class FailingStore : public DefaultsStore {
public:
    Dictionary load() override { return {}; }
    void save(const Dictionary&) override { throw std::runtime_error("disk full"); }
};

TEST(UserDefaultsTests, AFailedSaveIsLoggedAndTheValueStaysInEffect) {
    std::vector<std::string> messages;
    // The sink is shared by the whole process and captures messages by reference. The previous one
    // is put back before the checks, since a failed ASSERT returns at once and would leave a sink
    // pointing at a destroyed vector.
    auto previous = Logger::setSink([&](LogLevel level, const std::string&, const std::string& category,
                                        const std::string& message) {
        if (level == LogLevel::error && category == "UserDefaults") messages.push_back(message);
    });
    UserDefaults defaults(std::make_unique<FailingStore>());
    defaults.set("flag", true);
    Logger::setSink(previous);

    EXPECT_TRUE(defaults.boolForKey("flag"));
    // An ASSERT, because the next line indexes the first message. That text joins a fixed
    // beginning to the what() of the store's exception.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not save the settings: disk full");
}

TEST(UserDefaultsTests, ObserversSeeChangesOfTheirKeyOnly) {
    auto defaults = UserDefaults::makeInMemory();
    std::vector<std::optional<DefaultsValue>> seen;
    std::optional<DefaultsValue> readInside;
    // The callback reads the same defaults, so it must not be called under a lock that the read
    // would wait for. The read must already see the new state.
    auto token = defaults->observe("volume", [&](const std::optional<DefaultsValue>& value) {
        seen.push_back(value);
        readInside = defaults->objectForKey("volume");
    });

    defaults->set("volume", 3);
    defaults->set("volume", 3); // same value: no change
    defaults->set("other", 1);
    defaults->removeObject("volume");
    defaults->removeObject("volume"); // already gone: no change
    // Five writes give two calls: one for setting 3 and one for the removal, which passes an empty
    // optional. Repeats and the other key are silent.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], DefaultsValue(3));
    EXPECT_FALSE(seen[1].has_value());
    // Holds the read made during the last call, the removal, so the key was already gone by then.
    EXPECT_FALSE(readInside.has_value());

    token.cancel();
    defaults->set("volume", 4);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(UserDefaultsTests, ObserverMayWriteSettingsAndEndItsOwnObservation) {
    auto defaults = UserDefaults::makeInMemory();
    int calls = 0;
    // Declared before observe is called so that the callback can capture it and end its own
    // observation.
    ObservationToken token;
    token = defaults->observe("trigger", [&](const std::optional<DefaultsValue>&) {
        ++calls;
        defaults->set("derived", defaults->integerForKey("trigger") * 2);
        token.cancel();
    });
    defaults->set("trigger", 21);
    defaults->set("trigger", 22);
    EXPECT_EQ(calls, 1);
    // The first write stores 21 * 2 = 42. The second comes after the cancel, so the result does
    // not become 44.
    EXPECT_EQ(defaults->integerForKey("derived"), 42);
}

TEST(UserDefaultsTests, ConcurrentWritersLoseNothing) {
    auto defaults = UserDefaults::makeInMemory();
    // Atomic because the observer may run on a writer's thread. It watches a single key that one
    // thread writes once, hence the one call expected.
    std::atomic<int> notifications{0};
    auto token = defaults->observe("t0-99", [&](const std::optional<DefaultsValue>&) { ++notifications; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the threads run. It keeps the
        // keys of the threads apart, so 4 * 100 writes must leave 400 entries; a lost update would
        // leave fewer.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) defaults->set("t" + std::to_string(t) + "-" + std::to_string(i), i);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 400u);
    EXPECT_EQ(defaults->integerForKey("t3-99"), 99);
    EXPECT_EQ(notifications.load(), 1);
}

} // namespace
} // namespace velmora
