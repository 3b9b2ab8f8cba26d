/*
 * Runs the self-test's Ctrl+P check through a real popup view model over the fixture's history,
 * then compares both the report and the pins. A test adopts three clips, takes a map of their
 * pins, lets runCheck() make the model and press the key, and expects the same map afterwards. The
 * check's first line tells of the toggle and its last of the other clips, which are compared even
 * when the toggle could not be tried. The remaining tests call the key press and the map functions
 * directly.
 */
#include "app/selftest/SelfTestPinCheck.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/selftest_checks/RecordingReporter.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using PinState = SelfTestPinCheck::PinState;

class PinCheckTest : public PopupFixture {
protected:
    // The newest clip is the test clip, as a capture leaves it.
    void adoptHistory(VelmoraItem test) {
        // Copied before the next line moves the clip away; runCheck() later hands this copy to the
        // check.
        captured = test;
        adopt({std::move(test), pinnedClip("pinned", 20, 10), clip("older", 10)});
    }

    // A fresh popup view model over the manager, as the run makes one: nothing
    // runs on the main executor between making it and pressing the key.
    std::unique_ptr<ClipboardPopupViewModel> freshModel() {
        ClipboardPopupViewModel::Dependencies dependencies(main, clock, PopupHistoryAdapter::make(*parts));
        dependencies.userDefaults = defaults.get();
        dependencies.inlineEditing = editing;
        dependencies.pasteStacking = stacking;
        return std::make_unique<ClipboardPopupViewModel>(std::move(dependencies));
    }

    // The factory may be empty or return null, which the check has to report itself.
    std::vector<std::string> runCheck(std::function<std::unique_ptr<ClipboardPopupViewModel>()> make) {
        RecordingReporter reporter;
        const auto restorePin = [this](const std::string& id, bool isPinned, std::optional<Date> pinnedAt) {
            manager->restorePin(id, isPinned, pinnedAt);
        };
        SelfTestPinCheck::run(reporter, manager->history(), restorePin, captured, make);
        // Work still queued on the main executor runs before the caller compares pins, so a late
        // change would show there.
        runAll();
        return reporter.lines;
    }
    std::vector<std::string> runCheck() {
        return runCheck([this] { return freshModel(); });
    }

    // Holds flag and pin date by id, so comparing two maps also catches a pin restored with the
    // wrong date.
    SelfTestPinCheck::PinMap pins() const { return SelfTestPinCheck::pinStates(manager->clipboardItems()); }

    VelmoraItem captured;
};

TEST_F(PinCheckTest, TogglesTheTestClipAndPutsEveryPinBack) {
    struct Case {
        const char* name;
        VelmoraItem test;
        const char* toggle;
    };
    // The second clip starts with pin date 5, so turning its pin back on is not enough: the date
    // must return too.
    const std::vector<Case> cases{
        {"unpinned", clip("test", 30), "✅ SELFTEST: Ctrl+P toggled pin on the test clip (false -> true)"},
        {"pinned", pinnedClip("test", 30, 5), "✅ SELFTEST: Ctrl+P toggled pin on the test clip (true -> false)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useHistory(nullptr);
        adoptHistory(c.test);
        const auto before = pins();
        EXPECT_EQ(runCheck(), (std::vector<std::string>{
                                  c.toggle,
                                  "✅ SELFTEST: Ctrl+P left every other clip's pin alone (0 changed and restored)",
                              }));
        // The test clip has its old flag and its old pin date again.
        EXPECT_EQ(pins(), before);
    }
}

TEST_F(PinCheckTest, CountsAndRestoresAnyOtherClipThatChanged) {
    struct Case {
        const char* name;
        std::function<void(ClipboardManager&)> sideEffect;
    };
    // The first case pins "older"; the second leaves "pinned" pinned and moves its date from 10 to
    // 99. Either counts as one change.
    const std::vector<Case> cases{
        {"flag flipped", [](ClipboardManager& m) { m.restorePin("older", true, Date(40)); }},
        {"pin date only", [](ClipboardManager& m) { m.restorePin("pinned", true, Date(99)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useHistory(nullptr);
        adoptHistory(clip("test", 30));
        const auto before = pins();
        // A popup whose making also changes another clip's pin.
        const auto lines = runCheck([&] {
            // Runs when the check asks for its model. The change is noticed only because the check
            // has recorded the pins before that.
            c.sideEffect(*manager);
            return freshModel();
        });
        EXPECT_EQ(lines.back(), "❌ SELFTEST: Ctrl+P left every other clip's pin alone (1 changed and restored)");
        EXPECT_EQ(pins(), before);
    }
}

TEST_F(PinCheckTest, SkipsTheToggleWhenTheClipIsNotARow) {
    adoptHistory(clip("test", 30));
    // Replaces the captured clip after the history was adopted, so its id matches no row.
    captured = clip("elsewhere", 31);
    EXPECT_EQ(runCheck(), (std::vector<std::string>{
                              "⏭️ SELFTEST: Skipped Ctrl+P pin check (the test clip is not a row in the popup)",
                              "✅ SELFTEST: Ctrl+P left every other clip's pin alone (0 changed and restored)",
                          }));
}

TEST_F(PinCheckTest, NoViewModelIsAFailureAndPinsAreStillCompared) {
    adoptHistory(clip("test", 30));
    // The first entry is an empty function, the second a function that returns null; both give the
    // same failure line.
    for (const auto& make : std::vector<std::function<std::unique_ptr<ClipboardPopupViewModel>()>>{
             {}, [] { return std::unique_ptr<ClipboardPopupViewModel>(); }}) {
        EXPECT_EQ(runCheck(make), (std::vector<std::string>{
                                      "❌ SELFTEST: Ctrl+P pin check has no popup view model to press the key in",
                                      "✅ SELFTEST: Ctrl+P left every other clip's pin alone (0 changed and restored)",
                                  }));
    }
}

TEST_F(PinCheckTest, PressPinRefusesWithoutSendingTheKey) {
    adoptHistory(clip("test", 30));
    auto model = freshModel();
    EXPECT_FALSE(SelfTestPinCheck::pressPin(model->listPane(), "absent"));
    // "older" is not the newest clip, so the key must act on the clip asked for and not on the top
    // row.
    EXPECT_TRUE(SelfTestPinCheck::pressPin(model->listPane(), "older"));
    // Read without running the executor, so the pin must already have changed when pressPin
    // returns.
    EXPECT_TRUE(pins().at("older").isPinned);
    EXPECT_FALSE(pins().at("test").isPinned);
}

TEST(PinMaps, FirstOccurrenceWinsAndOnlySharedIdsCanChange) {
    // "a" appears twice, unpinned and then pinned at 9; the map keeps the first.
    std::vector<VelmoraItem> list{clip("a", 1), pinnedClip("b", 2, 7), pinnedClip("a", 3, 9)};
    const auto before = SelfTestPinCheck::pinStates(list);
    EXPECT_EQ(before, (SelfTestPinCheck::PinMap{{"a", PinState{false, std::nullopt}}, {"b", PinState{true, Date(7)}}}));

    const SelfTestPinCheck::PinMap after{
        {"a", PinState{false, std::nullopt}}, {"b", PinState{true, Date(8)}}, {"c", PinState{true, Date(1)}}};
    // "b" differs only by its date, 7 against 8. "c" is missing from the earlier map, so it is not
    // a change.
    EXPECT_EQ(SelfTestPinCheck::changedPins(before, after), std::vector<std::string>{"b"});
    // Now "b" is the one without a partner and is left out. The ids come back as a, c although the
    // map was written with c first.
    EXPECT_EQ(SelfTestPinCheck::changedPins(after, {{"c", PinState{}}, {"a", PinState{true, Date(2)}}}),
              (std::vector<std::string>{"a", "c"}));
}

} // namespace
} // namespace velmora::testing
