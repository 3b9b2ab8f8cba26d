/*
 * Checks the harness's waits for the history load, the capture, the copy back and the popup: when
 * each gives up, what time it reports and which later steps it then skips. Fixture fields set
 * before run() decide when the awaited event happens, if at all, measured on the fixture's clock,
 * so the reported times can be matched to the millisecond. The harness looks in steps, so those
 * times are multiples of a step and can lie past the bound. The failure count separates a failed
 * wait from a step that was only skipped.
 */
#include "tests/app/selftest_harness/HarnessFixture.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using std::chrono::milliseconds;

class SelfTestWaitTest : public HarnessFixture {};

TEST_F(SelfTestWaitTest, HistoryLoadWaitReportsWhatItWaited) {
    struct Case {
        std::optional<std::string> bound;
        std::optional<int> loadsAfterMs; // none: never
        std::string line;
        bool captures;
    };
    // The figures follow from a 50 ms step taken while the time waited is below the bound: 120
    // ends at 150, 200 ends at exactly 200, and 0 or -40 gives no wait at all. The state is still
    // looked at once then, so a history that is already loaded passes with a bound of 0.
    const Case cases[] = {
        {std::nullopt, 0, "✅ SELFTEST: History load settled before the capture (waited 0ms)", true},
        {"0", 0, "✅ SELFTEST: History load settled before the capture (waited 0ms)", true},
        {"0", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 0ms)", false},
        {"-40", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 0ms)", false},
        {"120", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 150ms)", false},
        {"+200", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 200ms)", false},
        {"abc", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 15000ms)", false},
        {"", std::nullopt, "❌ SELFTEST: History load settled before the capture (waited 15000ms)", false},
        {std::nullopt, 120, "✅ SELFTEST: History load settled before the capture (waited 150ms)", true},
        {"120", 120, "✅ SELFTEST: History load settled before the capture (waited 150ms)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " bound " + c.bound.value_or("(unset)"));
        output.clear();
        variables.clear();
        if (c.bound) variables["VELMORA_SELFTEST_HISTORY_LOAD_WAIT_MS"] = *c.bound;
        historyLoadedAt.reset();
        // Counted from the present reading, because the runs before this one have already moved
        // the clock on.
        if (c.loadsAfterMs) historyLoadedAt = clock.monotonicNow() + milliseconds(*c.loadsAfterMs);
        run();
        EXPECT_THAT(output, Contains(c.line));
        if (c.captures) {
            EXPECT_THAT(output, Contains(HasSubstr("Captured test clipboard item")));
        } else {
            EXPECT_THAT(output,
                        Contains("⏭️ SELFTEST: Skipped capture round-trip (history load never settled — a "
                                 "capture now could rewrite an unread index)"));
            // While the index may be unread the test string must not even reach the clipboard,
            // since a capture of it could rewrite that index.
            EXPECT_THAT(output, Not(Contains(HasSubstr("Wrote test string"))));
            EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)"));
            EXPECT_THAT(output, Not(Contains(HasSubstr("Restored item copied back"))));
        }
    }
}

TEST_F(SelfTestWaitTest, CaptureWaitReportsWhatItWaited) {
    // The capture takes the marker in, looks at it and makes no clip (a refusal), or never gets to
    // look at it (the wait runs to its bound).
    enum class Capture { takesItIn, refusesIt, neverLooks };
    struct Case {
        std::optional<std::string> bound;
        Capture capture;
        std::string line;
    };
    // Here the step is 30 ms and the bound itself is still included: 0 ends at 30, 60 at 90 and
    // 5000 at 5010. A bound of -1 allows no step, so even a working capture is reported as failed
    // after 0 ms. A number too large for the type falls back to 5000 like any other unreadable
    // text.
    const Case cases[] = {
        {std::nullopt, Capture::takesItIn, "✅ SELFTEST: Captured test clipboard item (waited 30ms)"},
        {std::nullopt, Capture::refusesIt, "❌ SELFTEST: Captured test clipboard item (waited 30ms)"},
        {std::nullopt, Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 5010ms)"},
        {"0", Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 30ms)"},
        {"+60", Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 90ms)"},
        {"-1", Capture::takesItIn, "❌ SELFTEST: Captured test clipboard item (waited 0ms)"},
        {"x", Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 5010ms)"},
        {"", Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 5010ms)"},
        {"99999999999999999999", Capture::neverLooks, "❌ SELFTEST: Captured test clipboard item (waited 5010ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + " bound " + c.bound.value_or("(unset)"));
        output.clear();
        variables.clear();
        if (c.bound) variables["VELMORA_SELFTEST_MAX_WAIT_MS"] = *c.bound;
        // Two flags give the three outcomes: both set takes the clip in, looking alone refuses it,
        // and neither leaves the wait to run out.
        captureRuns = c.capture == Capture::takesItIn;
        captureLooks = c.capture != Capture::neverLooks;
        run();
        EXPECT_THAT(output, Contains(c.line));
        // A refusal is reported in a line of its own, exactly once. It also ends the wait after
        // the first 30 ms, where a capture that never looks uses up the whole bound.
        EXPECT_EQ(std::count(output.begin(), output.end(),
                             "🧪 SELFTEST: The capture dealt with the test string and made no clip of it"),
                  c.capture == Capture::refusesIt ? 1 : 0);
    }
}

TEST_F(SelfTestWaitTest, AClipThatOnlyStartsLikeAMarkerIsNotTakenForTheCapture) {
    // A text of the user's (or one an earlier build left): the run's own marker is looked for.
    const VelmoraItem lookalike = addText("lookalike", 500, "SELFTEST-left by someone");
    captureRuns = false;
    run();
    EXPECT_THAT(output, Contains("❌ SELFTEST: Captured test clipboard item (waited 30ms)"));
    EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)"));
    // The user's clip has to survive the run's clean-up, and its unchanged access count shows that
    // it was not used in place of the captured one.
    ASSERT_NE(loaded(lookalike.id), nullptr);
    EXPECT_EQ(loaded(lookalike.id)->accessCount, lookalike.accessCount);
    EXPECT_TRUE(pinChecked.empty());
}

TEST_F(SelfTestWaitTest, TheMarkerIsFoundInThePreviewOrTheContentAlone) {
    // Each pass leaves the marker in only one of the two fields. The search for the captured clip
    // has to look at both, and so does the removal afterwards, or the run would leave its clip in
    // the history.
    for (const CaptureKeeps keeps : {CaptureKeeps::previewOnly, CaptureKeeps::contentOnly}) {
        SCOPED_TRACE(keeps == CaptureKeeps::previewOnly ? "preview" : "content");
        output.clear();
        captureKeeps = keeps;
        auto harness = run();
        EXPECT_THAT(output, Contains("✅ SELFTEST: Captured test clipboard item (waited 30ms)"));
        EXPECT_FALSE(clipHolding(*harness->testString()).has_value());
    }
}

TEST_F(SelfTestWaitTest, CopyBackWaitReportsWhatItWaited) {
    struct Case {
        std::optional<int> writesAfterMs; // none: the clip never reaches the clipboard
        std::string line;
    };
    // Steps of 25 ms up to and including 150: a write after 60 ms is seen at 75, one after 150 is
    // still in time, and without any write the wait ends at 175.
    const Case cases[] = {
        {0, "✅ SELFTEST: Restored item copied back (waited 0ms)"},
        {60, "✅ SELFTEST: Restored item copied back (waited 75ms)"},
        {150, "✅ SELFTEST: Restored item copied back (waited 150ms)"},
        {std::nullopt, "❌ SELFTEST: Restored item copied back (waited 175ms)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output.clear();
        auto env = environment();
        // Another program takes the clipboard just after the capture; the copy back lands later or never.
        env.restoreRichItem = [this, after = c.writesAfterMs](VelmoraItem item) -> Task<bool> {
            // Takes the marker off the clipboard. It was still there from the run's own write, so
            // without this the wait could succeed before anything had been copied back.
            pasteboard.simulateExternalCopy({{std::string(PasteboardTypes::plainTextUTF8), Bytes{'x'}}});
            // The lambda returns a task made elsewhere and is not a coroutine itself, so the task
            // does not depend on the lambda's captures.
            if (!after) return restoredNothing();
            return restoreLater(std::move(item), milliseconds(*after));
        };
        run(std::move(env));
        EXPECT_THAT(output, Contains(c.line));
    }
}

TEST_F(SelfTestWaitTest, PopupWaitAndTheDeviceOwnerGate) {
    struct Case {
        bool gate;
        std::optional<int> showsAfterMs;
        std::vector<std::string> lines;
        std::int64_t failures;
        bool pinCheckRuns;
    };
    // With the gate on the expectation is reversed: the panel has to stay away for the whole 1050
    // ms, and one that appears after 50 ms fails at once. The pin check is left out in both gated
    // rows, even when the panel did show.
    const Case cases[] = {
        {false,
         0,
         {"🧪 SELFTEST: Requested popup", "✅ SELFTEST: Clipboard popup panel became visible (waited 0ms)"},
         0,
         true},
        {false, 1000, {"✅ SELFTEST: Clipboard popup panel became visible (waited 1000ms)"}, 0, true},
        {false, std::nullopt, {"❌ SELFTEST: Clipboard popup panel became visible (waited 1050ms)"}, 1, true},
        {true,
         std::nullopt,
         {"🧪 SELFTEST: Requested popup (biometric reveal gate ON — expecting withheld panel)",
          "✅ SELFTEST: Biometric reveal gate engaged: popup withheld pending device-owner auth "
          "(requireBiometricForPopup=1, waited 1050ms)",
          "⚠️ SELFTEST: post-auth popup visibility is NOT covered by this gate — verify manually (Ctrl+Alt+V → "
          "authenticate → popup must STAY up on the first press)",
          "⏭️ SELFTEST: Skipped Ctrl+P pin check (biometric reveal gate engaged)"},
         0,
         false},
        {true,
         50,
         {"❌ SELFTEST: Biometric reveal gate engaged: popup withheld pending device-owner auth "
          "(requireBiometricForPopup=1, waited 50ms)"},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        output.clear();
        pinChecked.clear();
        // Forgets the panel from the previous row, which would otherwise count as visible from the
        // start.
        popupVisibleAt.reset();
        settings->set("requireBiometricUnlock", DefaultsValue(c.gate));
        popupShowsAfter.reset();
        if (c.showsAfterMs) popupShowsAfter = milliseconds(*c.showsAfterMs);
        auto harness = run();
        auto at = std::find(output.begin(), output.end(), c.lines.front());
        // Has to come before the comparison. It keeps std::equal from reading past the end of the
        // output, and it also covers a first line that was not found, where the distance is 0.
        ASSERT_GE(output.end() - at, static_cast<std::ptrdiff_t>(c.lines.size()));
        // The expected lines must follow one another directly, with nothing printed in between.
        EXPECT_TRUE(std::equal(c.lines.begin(), c.lines.end(), at));
        EXPECT_EQ(harness->failureCount(), c.failures);
        EXPECT_EQ(pinChecked.size(), c.pinCheckRuns ? 1u : 0u);
    }
}

// On a first run the popup waits for the terms: the request must bring the welcome window forward
// and keep the history hidden, and the panel check is skipped, not failed.
TEST_F(SelfTestWaitTest, PopupRequestBeforeTheFirstLaunchTerms) {
    struct Case {
        const char* name;
        bool welcomeComes;
        std::optional<int> popupShowsAfterMs;
        std::string line;
        std::int64_t failures;
    };
    // Two things must hold together: the welcome window is there and the history is not. In the
    // second row the window is up, yet the visible history keeps the check from passing until the
    // time runs out at 1050 ms.
    const Case cases[] = {
        {"the welcome window is up and the history stays hidden", true, std::nullopt,
         "✅ SELFTEST: A popup request before the first-launch terms are accepted shows the welcome window, not "
         "the history (waited 50ms)",
         0},
        {"the history shows before the terms", true, 0,
         "❌ SELFTEST: A popup request before the first-launch terms are accepted shows the welcome window, not "
         "the history (waited 1050ms)",
         1},
        {"no welcome window comes", false, std::nullopt,
         "❌ SELFTEST: A popup request before the first-launch terms are accepted shows the welcome window, not "
         "the history (waited 1050ms)",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        pinChecked.clear();
        popupVisibleAt.reset();
        awaitsTerms = true;
        welcomeShown = c.welcomeComes;
        // Cleared for each row, so a delay set by the row before does not carry over into one
        // where the panel must stay away.
        popupShowsAfter.reset();
        if (c.popupShowsAfterMs) popupShowsAfter = milliseconds(*c.popupShowsAfterMs);
        auto harness = run();
        EXPECT_THAT(output, Contains("🧪 SELFTEST: Requested popup (first-launch terms not accepted yet — expecting "
                                     "the welcome window instead)"));
        EXPECT_THAT(output, Contains(c.line));
        EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped the popup panel check (first run: the popup opens once "
                                     "the welcome window's terms are accepted)"));
        // The panel step is replaced by its skip line; printing a result for it too would report
        // the same step twice.
        EXPECT_THAT(output, Not(Contains(HasSubstr("Clipboard popup panel became visible"))));
        // Only the welcome window check can add a failure here, since the steps skipped for want
        // of accepted terms do not count.
        EXPECT_EQ(harness->failureCount(), c.failures);
        // Before the terms nothing is captured, so there is no clip for the pin check.
        EXPECT_TRUE(pinChecked.empty());
        EXPECT_THAT(output, Contains("⏭️ SELFTEST: Skipped Ctrl+P pin check (no captured item)"));
    }
}

} // namespace
} // namespace velmora::testing
