/*
 * Checks how stored settings turn into launch decisions and what happens when history saving is
 * switched. The table tests write values into a fresh in-memory store, ask the policy and compare
 * the answer, and for the dock setting also the store it leaves behind. The saving tests pass
 * callbacks that log their own names, which makes the order of the steps visible, and a captured
 * log shows which callbacks were missing.
 */
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(AppLifecyclePolicyTest, LegacyDockSettingIsCarriedOverOnce) {
    struct Case {
        const char* name;
        // An absent optional means the key is not written at all, which differs from storing
        // false.
        std::optional<DefaultsValue> legacy;
        std::optional<DefaultsValue> current;
        bool expected;
    };
    // The current key wins whenever it is present, so legacy true with current false gives false.
    // The legacy value counts only when the current one is absent, and the text "YES" is then read
    // as true.
    const std::vector<Case> cases{
        {"nothing stored", std::nullopt, std::nullopt, false},
        {"legacy true, current absent", true, std::nullopt, true},
        {"legacy true, current false wins", true, false, false},
        {"legacy false, current absent", false, std::nullopt, false},
        {"legacy as text", "YES", std::nullopt, true},
        {"current alone", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.legacy) defaults->set(AppLifecyclePolicy::legacyShowInDockKey, *c.legacy);
        if (c.current) defaults->set(AppLifecyclePolicy::showInDockKey, *c.current);
        // This call has a side effect: it also moves the legacy value. The checks on the store
        // below depend on it having run.
        EXPECT_EQ(AppLifecyclePolicy::shouldShowInDock(*defaults), c.expected) << c.name;
        EXPECT_FALSE(defaults->objectForKey(AppLifecyclePolicy::legacyShowInDockKey)) << c.name;
        // The new key is checked only where a value was carried over. It holds a boolean by then,
        // so a legacy "YES" is stored as true.
        if (c.legacy && !c.current) {
            EXPECT_EQ(defaults->objectForKey(AppLifecyclePolicy::showInDockKey), DefaultsValue(c.expected)) << c.name;
        }
    }
}

TEST(AppLifecyclePolicyTest, SwitchesDefaultToOnUnlessATruthValueSaysOff) {
    struct Case {
        std::optional<DefaultsValue> stored;
        bool expected;
    };
    // Only a boolean or a number can switch these off: false, 0 and 0.0 do, while 2 counts as on.
    // Texts leave the default in place, so even "NO", "false" and "0" give true.
    const std::vector<Case> cases{
        {std::nullopt, true}, {true, true},      {false, false},   {0, false},        {1, true},
        {2, true},            {0.0, false},      {"NO", true},     {"false", true},   {"0", true},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        // The same value goes under both keys because the two switches share one reading rule.
        if (c.stored) {
            defaults->set(AppLifecyclePolicy::autoStartMonitoringKey, *c.stored);
            defaults->set(AppLifecyclePolicy::enableAutoPasteKey, *c.stored);
        }
        EXPECT_EQ(AppLifecyclePolicy::shouldAutoStartMonitoring(*defaults), c.expected);
        EXPECT_EQ(AppLifecyclePolicy::isAutoPasteEnabled(*defaults), c.expected);
    }
}

TEST(AppLifecyclePolicyTest, SavingSwitchStepsInOrder) {
    struct Case {
        const char* name;
        bool enabled;
        bool allowLiveStart;
        std::vector<std::string> steps;
    };
    // Turning off gives the same steps whether or not a live start is allowed. Turning on without
    // it still records the event, saves the setting and posts, but leaves out start and resume.
    const std::vector<Case> cases{
        {"off", false, true, {"event saving_turned_off", "stop", "post", "resume"}},
        {"off, live start not allowed", false, false, {"event saving_turned_off", "stop", "post", "resume"}},
        {"on", true, true, {"event saving_turned_on", "start", "post", "resume"}},
        {"on while the terms are open", true, false, {"event saving_turned_on", "post"}},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        std::vector<std::string> steps;
        // The callbacks are given by position: start, stop, resume, post, record event. Swapping
        // two would still compile where their types match, and the logged names would then be
        // wrong.
        const AppLifecyclePolicy::SavingControls controls{
            [&] { steps.push_back("start"); },
            [&] { steps.push_back("stop"); },
            [&] { steps.push_back("resume"); },
            [&] {
                // Checked inside the callback, since a look after the call could not tell whether
                // the setting was written before or after the post.
                EXPECT_EQ(defaults->objectForKey(AppLifecyclePolicy::autoStartMonitoringKey), DefaultsValue(c.enabled))
                    << "the setting is written before the change is announced";
                steps.push_back("post");
            },
            [&](std::string_view event) { steps.push_back("event " + std::string(event)); },
        };
        AppLifecyclePolicy::setSavingHistory(c.enabled, controls, *defaults, c.allowLiveStart);
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(AppLifecyclePolicy::shouldAutoStartMonitoring(*defaults), c.enabled) << c.name;
    }
}

TEST(AppLifecyclePolicyTest, AMissingControlIsReportedNotSkippedSilently) {
    std::vector<std::string> messages;
    // The sink applies to the whole process and captures a local vector by reference, so the
    // earlier one is kept and put back before that vector goes away.
    const auto previous = Logger::setSink(
        [&](LogLevel level, const std::string&, const std::string&, const std::string& message) {
            if (level == LogLevel::error) messages.push_back(message);
        });
    auto defaults = UserDefaults::makeInMemory();
    bool stopped = false;
    // The callbacks start out empty and just the stop step is connected. The call must survive
    // that and still save the setting.
    AppLifecyclePolicy::SavingControls controls;
    controls.stopMonitoring = [&] { stopped = true; };
    AppLifecyclePolicy::setSavingHistory(false, controls, *defaults, true);
    Logger::setSink(previous);

    EXPECT_TRUE(stopped);
    EXPECT_FALSE(AppLifecyclePolicy::shouldAutoStartMonitoring(*defaults));
    // The order follows the steps: event, post, resume. The start callback is empty too but is not
    // reported, because switching off does not need it.
    EXPECT_EQ(messages, (std::vector<std::string>{"Saving switch: no usage-event recorder is connected",
                                                  "Saving switch: no change-notification step is connected",
                                                  "Saving switch: no resume-monitoring step is connected"}));
}

} // namespace
} // namespace velmora
