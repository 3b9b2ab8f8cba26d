/*
 * Pins down the telemetry vocabulary: the wire names of events, the buckets that timings and
 * counts fall into, and the events that measurements, sync state changes and popup actions lead
 * to. Most tests walk a table of inputs and expected results, with the values chosen at the edges
 * of each range. Wire names are checked against an independent conversion of the case names, so a
 * misspelt entry in the event list shows up. The later tests build on the earlier rules: a
 * measurement must yield an event together with a bucket which that event allows. No state is
 * shared between tests.
 */
#include "app/design/SettingsTelemetry.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/popup/PopupActionTelemetry.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "platform/foundation/Dates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Bucket = TelemetryEvent::Bucket;

// The wire name a case name must have: lower snake case, "AI" one word, a number a word of its
// own, "to" between two numbers an underscore, "plus" after a number a word of its own.
std::string snakeCaseOf(const std::string& caseName) {
    // Each pass of the loop takes one word off the front and moves i beyond it. For
    // "popupOpenedCount2to5" the words are popup, opened, count, 2 and 5, which join to
    // "popup_opened_count_2_5".
    std::vector<std::string> words;
    for (std::size_t i = 0; i < caseName.size();) {
        const char c = caseName[i];
        std::string word;
        // The cast matters wherever these character functions are called: a negative char value
        // would be undefined behaviour for them.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < caseName.size() && std::isdigit(static_cast<unsigned char>(caseName[i]))) word += caseName[i++];
        } else if (caseName.compare(i, 2, "AI") == 0) {
            // Without this branch the two capitals would each start a word, and
            // "actionRewriteWithAI" would end in "a_i".
            word = "ai";
            i += 2;
        } else {
            // The first character is taken whatever it is, so i always advances and the loop ends.
            // It also covers a lower case start, as in "popup" or the "plus" after a number.
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(caseName[i++])));
            while (i < caseName.size() && std::islower(static_cast<unsigned char>(caseName[i]))) word += caseName[i++];
            // "to" joining two numbers is no word; "plus" after a number is one of its own.
            const bool afterNumber = !words.empty() && std::isdigit(static_cast<unsigned char>(words.back()[0]));
            // By now i stands just behind the word, so this looks at the character that follows
            // it. Both neighbours must be numbers before "to" is skipped; elsewhere it remains a
            // word.
            const bool beforeNumber = i < caseName.size() && std::isdigit(static_cast<unsigned char>(caseName[i]));
            if (word == "to" && afterNumber && beforeNumber) continue;
        }
        words.push_back(word);
    }
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : "_") + word;
    return out;
}

// Going through the list in both directions shows that names are unique and that each one leads
// back to the event it came from.
TEST(TelemetryEventTest, EveryWireNameIsItsCaseNameInSnakeCaseAndTurnsBackIntoItsEvent) {
    struct Named {
        TelemetryEvent event;
        const char* caseName;
        const char* wire;
    };
    // The event list macro is expanded with a local macro that also turns the case name into text.
    // The table therefore follows the list by itself, including its order.
    const std::vector<Named> named = {
#define VELMORA_TEST_TELEMETRY_NAMED(name, wire) {TelemetryEvent::name, #name, wire},
        VELMORA_TELEMETRY_EVENTS(VELMORA_TEST_TELEMETRY_NAMED)
#undef VELMORA_TEST_TELEMETRY_NAMED
    };
    // The table grows with the list but this number does not, so adding or removing an event means
    // changing it on purpose, here and on the next line.
    ASSERT_EQ(named.size(), 99u);
    ASSERT_EQ(TelemetryEvent::allCases().size(), 99u);
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const auto& entry = named[i];
        // Comparing by index makes the order of allCases() part of the check, not just its
        // contents.
        EXPECT_EQ(TelemetryEvent::allCases()[i], entry.event) << entry.caseName;
        EXPECT_EQ(entry.event.rawValue(), entry.wire);
        EXPECT_EQ(snakeCaseOf(entry.caseName), entry.wire) << entry.caseName;
        EXPECT_EQ(TelemetryEvent::fromRawValue(entry.wire), entry.event) << entry.wire;
        EXPECT_TRUE(seen.insert(entry.event.rawValue()).second) << "duplicate wire name " << entry.wire;
    }
    // The wire names in the table come from the event list itself. These three are written out by
    // hand and cover the special spellings: "AI", a range and an open end.
    EXPECT_EQ(TelemetryEvent(TelemetryEvent::actionRewriteWithAI).rawValue(), "action_rewrite_with_ai");
    EXPECT_EQ(TelemetryEvent(TelemetryEvent::popupOpenedCount2to5).rawValue(), "popup_opened_count_2_5");
    EXPECT_EQ(TelemetryEvent(TelemetryEvent::searchUsedCount51plus).rawValue(), "search_used_count_51_plus");
}

// The settings kit names its event before the vocabulary exists; the names must agree.
TEST(TelemetryEventTest, TheSettingsKitsEventIsSettingsChanged) {
    EXPECT_EQ(TelemetryEvent::fromRawValue(SettingsTelemetry::settingsChangedEvent), TelemetryEvent::settingsChanged);
}

// Parsing does not trim, fold letter case or accept the case name in place of the wire name. The
// last text extends the real name "sync_skipped" and still matches nothing.
TEST(TelemetryEventTest, OnlyAnExactWireNameTurnsBackIntoAnEvent) {
    for (const char* text : {"Popup_opened", "POPUP_OPENED", "popup_opened ", " popup_opened", "popup-opened",
                             "popupOpened", "", "popup_opened\n", "sync_skipped_items"}) {
        EXPECT_EQ(TelemetryEvent::fromRawValue(text), std::nullopt) << '"' << text << '"';
    }
    // The length of 14 counts the 12 letters of the name, the NUL and the x. Passing it explicitly
    // keeps the tail, so a comparison that stopped at the NUL would wrongly accept this text.
    const std::string withNul("popup_opened\0x", 14);
    EXPECT_EQ(TelemetryEvent::fromRawValue(withNul), std::nullopt);
}

// Lower bounds belong to their bucket and upper bounds to the next one: 49999us is still under 50
// ms, while 50ms already counts as 50 to 100 ms. A negative duration has no bucket, but zero falls
// into the lowest.
TEST(TelemetryEventTest, BucketsOfTimingsAndCountsAtTheirBoundaries) {
    struct TimingCase {
        TelemetryEvent::Duration took;
        // The same duration is placed on both scales. At 999ms the interaction scale is in its
        // fifth bucket while the launch scale is still in its first.
        std::optional<Bucket> interaction, launch;
    };
    const TimingCase timings[] = {
        {-1ns, std::nullopt, std::nullopt},
        {0ms, Bucket::under50ms, Bucket::under1s},
        {49999us, Bucket::under50ms, Bucket::under1s},
        {50ms, Bucket::from50to100ms, Bucket::under1s},
        {100ms, Bucket::from100to250ms, Bucket::under1s},
        {249999999ns, Bucket::from100to250ms, Bucket::under1s},
        {250ms, Bucket::from250to500ms, Bucket::under1s},
        {500ms, Bucket::from500to1000ms, Bucket::under1s},
        {999ms, Bucket::from500to1000ms, Bucket::under1s},
        {1000ms, Bucket::atLeast1000ms, Bucket::from1to2s},
        {2s, Bucket::atLeast1000ms, Bucket::from2to5s},
        {5s - 1ns, Bucket::atLeast1000ms, Bucket::from2to5s},
        {5s, Bucket::atLeast1000ms, Bucket::from5to10s},
        {10s, Bucket::atLeast1000ms, Bucket::atLeast10s},
        {std::chrono::hours(24 * 365), Bucket::atLeast1000ms, Bucket::atLeast10s},
    };
    for (const auto& c : timings) {
        EXPECT_EQ(TelemetryEvent::interactionTiming(c.took), c.interaction) << c.took.count() << " ns";
        EXPECT_EQ(TelemetryEvent::launchTiming(c.took), c.launch) << c.took.count() << " ns";
    }
    // Unlike a duration, a count of zero has no bucket. The two extremes of the integer type check
    // that nothing overflows on the way to an answer.
    const std::pair<std::int64_t, std::optional<Bucket>> counts[] = {
        {INT64_MIN, std::nullopt}, {-1, std::nullopt}, {0, std::nullopt}, {1, Bucket::count1},
        {2, Bucket::count2to5}, {5, Bucket::count2to5}, {6, Bucket::count6to20}, {20, Bucket::count6to20},
        {21, Bucket::count21plus}, {INT64_MAX, Bucket::count21plus},
    };
    for (const auto& [n, bucket] : counts) EXPECT_EQ(TelemetryEvent::count(n), bucket) << n;
}

TEST(TelemetryEventTest, BucketWireValuesAndListsAreInCaseOrder) {
    // All 15 wire values in order: six interaction timings, then five launch timings, then four
    // counts. The slices further down depend on this layout, so a new bucket shifts their offsets.
    const std::vector<std::string_view> expected = {"lt_50ms", "50_100ms", "100_250ms", "250_500ms", "500_1000ms",
                                                    "1000ms_plus", "lt_1s", "1_2s", "2_5s", "5_10s",
                                                    "10s_plus", "1", "2_5", "6_20", "21_plus"};
    std::vector<std::string_view> wire;
    for (Bucket bucket : TelemetryEvent::allBuckets()) wire.push_back(TelemetryEvent::wireValue(bucket));
    EXPECT_EQ(wire, expected);
    // Turns a list of buckets into wire values, so that each partial list can be compared with a
    // slice of the full one.
    auto values = [](std::span<const Bucket> list) {
        std::vector<std::string_view> out;
        for (Bucket bucket : list) out.push_back(TelemetryEvent::wireValue(bucket));
        return out;
    };
    EXPECT_EQ(values(TelemetryEvent::interactionTimings()),
              (std::vector<std::string_view>(expected.begin(), expected.begin() + 6)));
    EXPECT_EQ(values(TelemetryEvent::launchTimings()),
              (std::vector<std::string_view>(expected.begin() + 6, expected.begin() + 11)));
    EXPECT_EQ(values(TelemetryEvent::counts()), (std::vector<std::string_view>(expected.begin() + 11, expected.end())));
}

// Daily counts split the range above 20 once more: 21 gives "_count_21_50" and 51 gives
// "_count_51_plus", where the ordinary count buckets put both in "21_plus".
TEST(TelemetryEventTest, DailyCountsUseTheFinerScaleOfTheThreeCountedUsesOnly) {
    const std::pair<std::int64_t, const char*> steps[] = {
        {1, "_count_1"}, {2, "_count_2_5"}, {5, "_count_2_5"}, {6, "_count_6_20"}, {20, "_count_6_20"},
        {21, "_count_21_50"}, {50, "_count_21_50"}, {51, "_count_51_plus"}, {INT64_MAX, "_count_51_plus"},
    };
    // The size has to be certain before the three elements are read by index.
    ASSERT_EQ(TelemetryEvent::countedDaily().size(), 3u);
    EXPECT_EQ(TelemetryEvent::countedDaily()[0], TelemetryEvent::popupOpened);
    EXPECT_EQ(TelemetryEvent::countedDaily()[1], TelemetryEvent::pastePerformed);
    EXPECT_EQ(TelemetryEvent::countedDaily()[2], TelemetryEvent::searchUsed);
    for (TelemetryEvent counted : TelemetryEvent::countedDaily()) {
        for (const auto& [n, suffix] : steps) {
            const auto event = TelemetryEvent::dailyCount(n, counted);
            ASSERT_TRUE(event.has_value()) << counted.rawValue() << " " << n;
            // The result is again an event with a wire name of its own, made of the counted
            // event's name and the suffix, so all three events need all five steps in the
            // vocabulary.
            EXPECT_EQ(event->rawValue(), std::string(counted.rawValue()) + suffix);
        }
        // A day without use yields no event at all, and a negative count is treated the same way.
        EXPECT_EQ(TelemetryEvent::dailyCount(0, counted), std::nullopt);
        EXPECT_EQ(TelemetryEvent::dailyCount(-3, counted), std::nullopt);
    }
    // The second of these is itself a daily count, so it cannot be counted again and gain another
    // suffix.
    for (TelemetryEvent other : {TelemetryEvent(TelemetryEvent::pinCreated), TelemetryEvent(TelemetryEvent::popupOpenedCount1),
                                 TelemetryEvent(TelemetryEvent::popupOpenTime), TelemetryEvent(TelemetryEvent::actionPaste)}) {
        EXPECT_EQ(TelemetryEvent::dailyCount(3, other), std::nullopt) << other.rawValue();
    }
}

// Visits the whole vocabulary, so a new event that carries buckets or counts as an onboarding step
// fails here until it is entered.
TEST(TelemetryEventTest, OnlyTheTenMeasurementEventsCarryBucketsAndOnlyTheEightStepsAreOnboardingSteps) {
    std::size_t withBuckets = 0, steps = 0;
    for (TelemetryEvent event : TelemetryEvent::allCases()) {
        const auto allowed = event.allowedBuckets();
        const std::string_view name = event.rawValue();
        if (name == "popup_open_time" || name == "popup_search_time") {
            // Comparing addresses asks for the very same list and not merely an equal one, so the
            // lists must stay in one place between calls.
            EXPECT_EQ(allowed.data(), TelemetryEvent::interactionTimings().data());
            EXPECT_EQ(allowed.size(), 6u);
        } else if (name == "launch_time" || name == "sign_in_time") {
            EXPECT_EQ(allowed.data(), TelemetryEvent::launchTimings().data());
            EXPECT_EQ(allowed.size(), 5u);
        } else if (name == "capture_stalled" || name == "sync_failed" || name == "sync_halted" ||
                   name == "sync_skipped" || name == "key_unavailable" || name == "hangs_reported") {
            EXPECT_EQ(allowed.data(), TelemetryEvent::counts().data());
            EXPECT_EQ(allowed.size(), 4u);
        } else {
            EXPECT_TRUE(allowed.empty()) << name;
        }
        // Two interaction events, two launch scale events and six counted events make the ten
        // expected below.
        withBuckets += allowed.empty() ? 0 : 1;
        // The wire name prefix and the onboarding flag must agree in both directions: neither may
        // appear without the other.
        EXPECT_EQ(event.isOnboardingStep(), name.starts_with("onboarding_step_")) << name;
        steps += event.isOnboardingStep() ? 1 : 0;
    }
    EXPECT_EQ(withBuckets, 10u);
    EXPECT_EQ(steps, 8u);
}

// Sign-in shares the launch scale, so 1500ms falls into 1 to 2 seconds. An unusable value, such as
// a negative time or zero hangs, still names its event but has no bucket. Faults such as
// captureStall() have none either, although their events allow count buckets.
TEST(TelemetryMeasurementTest, EventsAndBucketsOfEveryMeasurement) {
    using M = TelemetryMeasurement;
    struct Case {
        M measurement;
        const char* event;
        std::optional<Bucket> bucket;
    };
    const Case cases[] = {
        {M::popupOpen(50ms), "popup_open_time", Bucket::from50to100ms},
        {M::popupOpen(-1ms), "popup_open_time", std::nullopt},
        {M::popupSearch(300ms), "popup_search_time", Bucket::from250to500ms},
        {M::launch(10s), "launch_time", Bucket::atLeast10s},
        {M::launch(0ms), "launch_time", Bucket::under1s},
        {M::signIn(1500ms), "sign_in_time", Bucket::from1to2s},
        {M::signIn(-1ns), "sign_in_time", std::nullopt},
        {M::hangs(1), "hangs_reported", Bucket::count1},
        {M::hangs(0), "hangs_reported", std::nullopt},
        {M::hangs(-2), "hangs_reported", std::nullopt},
        {M::hangs(21), "hangs_reported", Bucket::count21plus},
        {M::captureStall(), "capture_stalled", std::nullopt},
        {M::syncFailure(), "sync_failed", std::nullopt},
        {M::syncHalt(), "sync_halted", std::nullopt},
        {M::syncSkip(), "sync_skipped", std::nullopt},
        {M::keyLoadFailure(), "key_unavailable", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.measurement.event().rawValue(), c.event);
        EXPECT_EQ(c.measurement.bucket(), c.bucket) << c.event;
        // A bucket is always one the event may carry.
        if (c.bucket) {
            // Ties the measurement to its event: the bucket is looked up in the list that the
            // event itself allows.
            const auto allowed = c.measurement.event().allowedBuckets();
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), *c.bucket), allowed.end()) << c.event;
        }
    }
    // Equality looks at the kind and the exact value. 50ms and 51ms share a bucket and still
    // differ, as do equal times of different kinds.
    EXPECT_EQ(M::popupOpen(50ms), M::popupOpen(50ms));
    EXPECT_NE(M::popupOpen(50ms), M::popupOpen(51ms));
    EXPECT_NE(M::popupOpen(50ms), M::popupSearch(50ms));
}

// What counts is the change of case, not of its contents: failed("two") after failed("one")
// reports nothing, and neither does a second skip with another date and text. Moving from halted
// to failed is a new onset even though both are faults. Leaving a fault, or backing off, reports
// nothing.
TEST(TelemetryMeasurementTest, EnteringAFaultCaseFromAnotherCaseIsAnOnset) {
    using State = SyncStatusStore::State;
    struct Case {
        State entering, from;
        std::optional<TelemetryMeasurement> expected;
    };
    const Case cases[] = {
        {State::syncedWithSkipped(Date(1), "a"), State::synced(Date(1)), TelemetryMeasurement::syncSkip()},
        {State::syncedWithSkipped(Date(2), "b"), State::syncedWithSkipped(Date(1), "a"), std::nullopt},
        {State::halted("x"), State::syncing(), TelemetryMeasurement::syncHalt()},
        {State::halted("y"), State::halted("x"), std::nullopt},
        {State::failed("one"), State::idle(), TelemetryMeasurement::syncFailure()},
        {State::failed("two"), State::failed("one"), std::nullopt},
        {State::failed("x"), State::halted("x"), TelemetryMeasurement::syncFailure()},
        {State::synced(Date(1)), State::failed("x"), std::nullopt},
        {State::backingOff(Date(5)), State::idle(), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The argument order is the state being entered, then the one being left. Swapping them
        // would turn recoveries into onsets.
        EXPECT_EQ(TelemetryMeasurement::enteringSync(cases[i].entering, cases[i].from), cases[i].expected) << "case " << i;
    }
}

TEST(TelemetryMeasurementTest, TimeSinceProcessStartIsThisRunsAge) {
    // The moment is taken once and passed in, so both ages below refer to the same instant however
    // long the test takes.
    const Date now = Date::now();
    const auto age = TelemetryMeasurement::timeSinceProcessStart(now);
    // The age is optional, so it has to be present before it is read.
    ASSERT_TRUE(age.has_value());
    EXPECT_GE(age->count(), 0);
    // A test program is younger than a day.
    EXPECT_LT(*age, std::chrono::hours(24));
    const auto later = TelemetryMeasurement::timeSinceProcessStart(now.addingTimeInterval(2.0));
    ASSERT_TRUE(later.has_value());
    // The age follows the date passed in and not the clock. It counts in milliseconds, so two
    // seconds later gives 2000, with one unit of slack for rounding.
    EXPECT_NEAR(static_cast<double>((*later - *age).count()), 2000.0, 1.0);
}

// Payloads such as a link, a category name or a number of items must not influence the event,
// which depends on the kind of action alone.
TEST(PopupActionTelemetryTest, EveryActionHasItsEventWhateverItsPayload) {
    using A = PopupItemAction;
    using K = A::Kind;
    // Different kinds may share an event: pasting a selection and pasting one item both give
    // "action_paste", and copying and adding to the paste stack work the same way. The 29 rows
    // therefore lead to 26 different events.
    const std::pair<A, const char*> cases[] = {
        {A::toggleReveal(true), "action_reveal"},
        {A::openLink("https://example.com/private?q=my+secret"), "action_open_link"},
        {A::togglePin(false), "action_pin_toggle"},
        {A::assignCategory("Medical"), "action_category_assign"},
        {A::removeCategory("Medical"), "action_category_remove"},
        {A::renameCategory("Medical"), "action_category_rename"},
        {A::deleteCategory("Medical"), "action_category_delete"},
        {A::alwaysFileHere("org.example.Bank", "Money"), "action_always_file_here"},
        {A::transform(QuickAction::TextTransform::uppercase), "action_transform"},
        {A::mergeSelectionWithAI(4), "action_merge_with_ai"},
        {A::addNote(true), "action_note"},
        {A::pasteSelection(3), "action_paste"},
        {A::copySelection(3), "action_copy"},
        {A::addSelectionToPasteStack(2), "action_paste_stack_add"},
        {A::deleteSelection(2), "action_delete_selection"},
        {A::plain(K::paste), "action_paste"},
        {A::plain(K::pasteAsPlainText), "action_paste_plain_text"},
        {A::plain(K::copy), "action_copy"},
        {A::plain(K::saveImage), "action_save_image"},
        {A::plain(K::share), "action_share"},
        {A::plain(K::addToPasteStack), "action_paste_stack_add"},
        {A::plain(K::newCategory), "action_category_new"},
        {A::plain(K::rewriteWithAI), "action_rewrite_with_ai"},
        {A::plain(K::cleanUpFormatting), "action_clean_up_formatting"},
        {A::plain(K::edit), "action_edit"},
        {A::plain(K::saveAsSnippet), "action_save_as_snippet"},
        {A::plain(K::rename), "action_rename"},
        {A::plain(K::deleteItem), "action_delete"},
        {A::plain(K::showInfo), "action_show_info"},
    };
    // Collects the kinds seen, so that a row repeating a kind cannot hide the absence of another.
    std::set<K> kinds;
    for (const auto& [action, wire] : cases) {
        EXPECT_EQ(popupActionTelemetryEvent(action).rawValue(), wire);
        kinds.insert(action.kind);
    }
    // A new kind of action needs a row in the table and a higher number here.
    EXPECT_EQ(kinds.size(), 29u) << "every kind of action is in the table";
}

} // namespace
} // namespace velmora
