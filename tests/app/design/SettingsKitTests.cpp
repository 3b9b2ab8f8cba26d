/*
 * Checks the settings building blocks without any view. A user's choice or flip passes through a
 * model, which calls the given action or setter and reports an event to a single recorder held
 * outside the models, so a test that installs a recorder has to put the earlier one back.
 * Scrolling runs in two stages: a request is first judged new or already seen, and a position is
 * then worked out from the section tops and bounded by the content.
 */
#include "app/design/SettingsChoiceRowModel.hpp"
#include "app/design/SettingsKitModel.hpp"
#include "app/design/SettingsSectionAnchor.hpp"
#include "app/design/SettingsTelemetry.hpp"
#include "app/design/VLColors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

// Collects what the kit hands to telemetry, for the length of a test.
class RecordedEvents {
public:
    // setRecorder hands back the recorder it replaces, which is kept for the destructor. The new
    // one holds this object's address, so the object must stay where it is until it is destroyed.
    RecordedEvents() {
        previous_ = SettingsTelemetry::setRecorder([this](std::string_view event) { events.emplace_back(event); });
    }
    ~RecordedEvents() { SettingsTelemetry::setRecorder(std::move(previous_)); }
    std::vector<std::string> events;

private:
    SettingsTelemetry::Recorder previous_;
};

// --- SettingsChoiceRow ------------------------------------------------------------------------------

SettingsChoiceRowModel row(std::optional<std::string> subtitle, std::optional<std::string> reason, bool isSelected,
                           bool isEnabled) {
    SettingsChoiceRowModel model;
    model.title = "Keep everything";
    model.subtitle = std::move(subtitle);
    model.disabledReason = std::move(reason);
    model.isSelected = isSelected;
    model.isEnabled = isEnabled;
    return model;
}

// The reason takes the second line only when the row is disabled and has one; otherwise the
// subtitle does, if there is one. The accessibility value is that same line, with an empty string
// where the line is missing.
TEST(SettingsChoiceRowModelTest, SecondaryLineAndAccessibilityValue) {
    const struct {
        std::optional<std::string> subtitle;
        std::optional<std::string> reason;
        bool isEnabled;
        std::optional<std::string> line;
    } cases[] = {
        {"Sub", "Reason", false, "Reason"}, // disabled with a reason: only the reason
        {"Sub", std::nullopt, false, "Sub"}, // disabled without a reason: the subtitle
        {"Sub", "Reason", true, "Sub"},     // enabled: the reason is ignored
        {std::nullopt, "Reason", true, std::nullopt},
        {std::nullopt, std::nullopt, true, std::nullopt},
        {std::nullopt, std::nullopt, false, std::nullopt},
        {std::nullopt, "Reason", false, "Reason"},
    };
    for (const auto& c : cases) {
        const auto model = row(c.subtitle, c.reason, false, c.isEnabled);
        EXPECT_EQ(model.secondaryLine(), c.line);
        EXPECT_EQ(model.accessibilityValue(), c.line.value_or(""));
    }
}

// The symbol depends on selection alone and the title's style on being enabled alone. The mark
// needs both to take the accent.
TEST(SettingsChoiceRowModelTest, MarkSymbolAndColour) {
    DesignEnvironment environment;
    environment.colorScheme = ColorScheme::dark;
    const auto accent = ForegroundStyle::of(SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard));
    const auto grey = VLSecondaryText::resolve(environment);
    const struct {
        bool isSelected;
        bool isEnabled;
        const char* symbol;
        ForegroundStyle mark;
        ForegroundStyle title;
    } cases[] = {
        {true, true, "largecircle.fill.circle", accent, ForegroundStyle::hierarchical(HierarchyLevel::primary)},
        // A selected disabled row shows a grey filled mark.
        {true, false, "largecircle.fill.circle", grey, grey},
        {false, true, "circle", grey, ForegroundStyle::hierarchical(HierarchyLevel::primary)},
        {false, false, "circle", grey, grey},
    };
    for (const auto& c : cases) {
        const auto model = row(std::nullopt, std::nullopt, c.isSelected, c.isEnabled);
        EXPECT_EQ(model.markSymbol(), c.symbol);
        EXPECT_EQ(model.markStyle(environment), c.mark);
        EXPECT_EQ(model.titleStyle(environment), c.title);
    }
}

// choose reports whether it acted. On the selected row it returns false with neither event nor
// action, so a repeated click leaves no trace in telemetry.
TEST(SettingsChoiceRowModelTest, ChoosingTheSelectedRowDoesNothing) {
    RecordedEvents recorded;
    int actions = 0;
    EXPECT_FALSE(row(std::nullopt, std::nullopt, true, true).choose([&] { ++actions; }));
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(recorded.events.empty());
}

TEST(SettingsChoiceRowModelTest, ChoosingAnotherRowRecordsOnceThenActs) {
    // This recorder is replaced two lines down and hears nothing. It is here for its destructor,
    // which reinstates the earlier recorder, so the lambda that refers to order does not stay
    // installed after the test.
    RecordedEvents recorded;
    std::vector<std::string> order;
    SettingsTelemetry::setRecorder([&](std::string_view event) { order.emplace_back(event); });
    EXPECT_TRUE(row(std::nullopt, std::nullopt, false, true).choose([&] { order.emplace_back("action"); }));
    // The event goes out before the action runs, the opposite of the toggle below, which stores
    // its value first.
    EXPECT_EQ(order, (std::vector<std::string>{"settings_changed", "action"}));
}

TEST(SettingsChoiceRowModelTest, ADisabledRowDoesNotReact) {
    RecordedEvents recorded;
    int actions = 0;
    // The row is not selected, so being disabled is what stops the choice here.
    EXPECT_FALSE(row(std::nullopt, "Needs an account", false, false).choose([&] { ++actions; }));
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(recorded.events.empty());
}

// --- SettingsToggleRow ------------------------------------------------------------------------------

TEST(SettingsToggleBindingTest, FlipsRecordEveryWriteAndCodeChangesNone) {
    RecordedEvents recorded;
    bool setting = false;
    // The binding keeps no copy of the value: it reads and writes through these two functions,
    // which is why a direct change to setting shows up in isOn further down.
    const SettingsToggleBinding binding([&] { return setting; }, [&](bool value) { setting = value; });
    EXPECT_FALSE(binding.isOn());
    binding.userFlip(true);
    binding.userFlip(false);
    EXPECT_FALSE(setting) << "on and off again leaves the value it started with";
    EXPECT_EQ(recorded.events.size(), 2u);
    // A change from code (a reset to defaults) moves the switch and records nothing.
    setting = true;
    EXPECT_TRUE(binding.isOn());
    EXPECT_EQ(recorded.events.size(), 2u);
    // A write that changes nothing still counts.
    binding.userFlip(true);
    EXPECT_EQ(recorded.events.size(), 3u);
}

TEST(SettingsToggleBindingTest, TheValueIsStoredBeforeTheEvent) {
    bool setting = false;
    bool seenAtRecording = false;
    // The recorder copies the setting at the moment of the event. Had the event come before the
    // setter, it would have seen false.
    const auto previous = SettingsTelemetry::setRecorder([&](std::string_view) { seenAtRecording = setting; });
    SettingsToggleBinding([&] { return setting; }, [&](bool value) { setting = value; }).userFlip(true);
    EXPECT_TRUE(seenAtRecording);
    // An EXPECT lets the test go on after a failure, so this line is still reached and the
    // recorder that refers to the locals above is removed.
    SettingsTelemetry::setRecorder(previous);
}

TEST(SettingsTelemetryTest, WithoutARecorderNothingHappens) {
    // An empty function means no recorder, and recording must then return quietly instead of
    // calling it.
    const auto previous = SettingsTelemetry::setRecorder({});
    EXPECT_NO_THROW(SettingsTelemetry::recordSettingsChanged());
    // The event made without a recorder is gone, not kept for the next one.
    std::vector<std::string> heard;
    const auto none = SettingsTelemetry::setRecorder([&](std::string_view event) { heard.emplace_back(event); });
    EXPECT_FALSE(none) << "the empty recorder is what was installed";
    EXPECT_TRUE(heard.empty());
    SettingsTelemetry::setRecorder(previous);
}

// --- SettingsSection ----------------------------------------------------------------------------------

TEST(SettingsSectionModelTest, HeaderFooterAndAnchor) {
    // Header and anchor follow from whether the title is present, not from its text.
    EXPECT_FALSE((SettingsSectionModel{std::nullopt, false}).hasHeader());
    EXPECT_FALSE((SettingsSectionModel{std::nullopt, false}).isScrollAnchor());
    EXPECT_TRUE((SettingsSectionModel{"Privacy", false}).isScrollAnchor());
    EXPECT_TRUE((SettingsSectionModel{"", false}).isScrollAnchor()) << "an empty title is still a title";
}

TEST(SettingsMetricsTest, TheFixedMetrics) {
    EXPECT_EQ(SettingsMetrics::cardPadding, 16);
    EXPECT_EQ(SettingsMetrics::cardCornerRadius, 16);
    EXPECT_EQ(SettingsMetrics::cardBorderWidth, 1);
    EXPECT_EQ(SettingsMetrics::cardSpacing, 0);
    EXPECT_EQ(SettingsMetrics::emptyStateSpacing, 8);
    EXPECT_EQ(SettingsMetrics::emptyStateVerticalPadding, 16);
    EXPECT_EQ(SettingsMetrics::loadingStateSpacing, 8);
    EXPECT_EQ(SettingsChoiceRowModel::markWidth, 20);
    EXPECT_EQ(SettingsChoiceRowModel::spacing, 8);
    EXPECT_EQ(SettingsChoiceRowModel::lineSpacing, 2);
    EXPECT_EQ(SettingsChoiceRowModel::titleSpacing, 4);
}

// --- Section anchors and scrolling ----------------------------------------------------------------------

TEST(SettingsSectionAnchorTest, EqualityIsCanonicalEquivalence) {
    // The two spellings differ in bytes, five against six, so a plain string comparison would call
    // them different.
    const SettingsSectionAnchor precomposed{"Caf\xC3\xA9"};      // "Café", U+00E9
    const SettingsSectionAnchor decomposed{"Cafe\xCC\x81"};      // "Cafe" + U+0301
    EXPECT_EQ(precomposed, decomposed);
    // Equal anchors must hash alike, or the set below could search the wrong bucket and miss the
    // other spelling.
    EXPECT_EQ(precomposed.hash(), decomposed.hash());
    EXPECT_NE(precomposed, SettingsSectionAnchor{"caf\xC3\xA9"}) << "case matters";
    EXPECT_NE(precomposed, SettingsSectionAnchor{"Cafe"}) << "accents matter";
    std::unordered_set<SettingsSectionAnchor> anchors{precomposed};
    EXPECT_EQ(anchors.count(decomposed), 1u);
}

// Title and token both take part in equality. Raising the token from 1 to 2 is what lets a second
// request for the same section count as a change.
TEST(SettingsScrollTargetTest, TheTokenMakesARepeatedRequestAChange) {
    const SettingsScrollTarget first{{"Storage"}, 1};
    EXPECT_EQ(first, (SettingsScrollTarget{{"Storage"}, 1}));
    EXPECT_NE(first, (SettingsScrollTarget{{"Storage"}, 2}));
    EXPECT_NE(first, (SettingsScrollTarget{{"Privacy"}, 1}));
}

TEST(SettingsScrollRequestsTest, WhenAFormScrolls) {
    using Target = std::optional<SettingsScrollTarget>;
    const Target storage1 = SettingsScrollTarget{{"Storage"}, 1};
    const Target storage2 = SettingsScrollTarget{{"Storage"}, 2};
    const Target privacy3 = SettingsScrollTarget{{"Privacy"}, 3};
    const struct {
        const char* what;
        bool appearance; // else a change
        Target value;
        Target scroll;
    } steps[] = {
        {"shown with no request (the default, nil)", true, std::nullopt, std::nullopt},
        {"a request arrives", false, storage1, storage1},
        {"the same value published again is no change", false, storage1, std::nullopt},
        {"the same section with a new token scrolls again", false, storage2, storage2},
        {"another section", false, privacy3, privacy3},
        {"the request is cleared", false, std::nullopt, std::nullopt},
        {"a request for a pane on another tab", false, storage1, storage1},
        {"shown again while the request is still published", true, storage1, storage1},
        {"and a change after that", false, privacy3, privacy3},
    };
    // One object goes through all the steps, so each row depends on those before it. Only the last
    // value is remembered: storage1 scrolls again in the seventh step because it is compared with
    // the cleared value just before it, although the same token was served in the second.
    SettingsScrollRequests requests;
    for (const auto& step : steps) {
        // An appearance scrolls to whatever request is standing, even one already served; a change
        // scrolls only when the value differs from the last one and is not empty.
        const auto scroll = step.appearance ? requests.appeared(step.value) : requests.changed(step.value);
        EXPECT_EQ(scroll, step.scroll) << step.what;
        EXPECT_EQ(requests.current(), step.value) << step.what;
    }
}

TEST(SettingsScrollingTest, ScrollPosition) {
    using SettingsScrolling::SectionPlacement;
    // Each entry is a section's title and its top. The entry at 180 has no title, which is not the
    // same as an empty one, so asking for "" finds nothing.
    const std::vector<SectionPlacement> sections = {
        {"General", 0}, {std::nullopt, 180}, {"Privacy", 300}, {"Storage", 640}, {"Privacy", 900},
    };
    const struct {
        const char* title;
        int maximum;
        std::optional<int> expected;
    } cases[] = {
        {"General", 500, 0},
        {"Privacy", 500, 300},  // the first section with the title
        {"Storage", 500, 500},  // as far as the content allows
        {"Storage", 1000, 640},
        {"Missing", 500, std::nullopt}, // no match: the position stays
        {"", 500, std::nullopt},        // the untitled section is no target
        {"Privacy", -10, 0},
    };
    for (const auto& c : cases) {
        // The top found is held to the maximum, and 0 has the last word. Storage at 640 with a
        // maximum of 500 gives 500; with a maximum of -10 Privacy ends at 0, not at -10.
        EXPECT_EQ(SettingsScrolling::scrollPosition(sections, SettingsSectionAnchor{c.title}, c.maximum), c.expected)
            << c.title;
    }
    EXPECT_DOUBLE_EQ(SettingsScrolling::animation.duration, 0.2);
}

// The view moves no further than needed. From 400 with a viewport of 600 the visible span is 400
// to 1000: a row ending at 490 changes nothing, and one ending at 1140 needs 1140 - 600 = 540. A
// row 800 high cannot fit, so its top at 1100 is used. The maximum bounds the result, turning 540
// into 450.
TEST(SettingsScrolling, TheRowASearchFoundIsBroughtIntoView) {
    struct Case {
        const char* name;
        int position, rowTop, rowBottom, viewport, maximum;
        int expected;
    };
    const Case cases[] = {
        {"in view below the section's top", 400, 450, 490, 600, 2000, 400},
        {"below the visible area", 400, 1100, 1140, 600, 2000, 540},
        {"taller than the visible area: its top", 400, 1100, 1900, 600, 2000, 1100},
        {"at the end of the content", 400, 1100, 1140, 600, 450, 450},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsScrolling::revealingRow(c.position, c.rowTop, c.rowBottom, c.viewport, c.maximum), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace velmora
