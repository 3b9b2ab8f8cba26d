/*
 * Exercises a handful of small shell and desktop services that have no common fixture; each test
 * builds its own inputs. Most results are checked through tables of cases, with the boundary
 * values placed next to each other so that a changed comparison fails on a particular row. Process
 * state is touched where a service reads the environment, and then through ScopedEnvironment
 * objects whose scope encloses the calls that depend on them. The remaining services get their
 * maps, screens, defaults and times as arguments or local objects.
 */
#include "app/model/json/DecodingError.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/design/AppAppearance.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/shell/ClipDragRepresentation.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "app/desktop/LocalPairingCapability.hpp"
#include "app/desktop/MenuBuilder.hpp"
#include "app/desktop/SandboxEnvironment.hpp"
#include "app/desktop/WebDAVCapability.hpp"
#include "app/desktop/WindowPositioner.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::ScopedEnvironment;


TEST(SandboxEnvironmentTest, OnlyTheContainerVariableCounts) {
    EXPECT_FALSE(SandboxEnvironment{}.isSandboxed());
    // A name that merely shares the APP_SANDBOX_ prefix does not count, even with the value 1. The
    // extra parentheses keep the commas inside the braces from being split into macro arguments.
    EXPECT_FALSE((SandboxEnvironment{{{"APP_SANDBOX_READ_ONLY", "1"}, {"HOME", "/home/ann"}}}.isSandboxed()));
    EXPECT_TRUE((SandboxEnvironment{{{"APP_SANDBOX_CONTAINER_ID", ""}}}.isSandboxed()));

    // Unlike the maps above, current() reads the real process environment, so this object has to
    // stay alive across both calls below.
    const ScopedEnvironment set("APP_SANDBOX_CONTAINER_ID", "org.example");
    EXPECT_TRUE(SandboxEnvironment::current().isSandboxed());
    EXPECT_EQ(SandboxEnvironment::current().environment.at("APP_SANDBOX_CONTAINER_ID"), "org.example");
}

TEST(EnvironmentSwitchTest, OnlyExactlyOneSwitchesOn) {
    struct Case {
        // nullopt is the case of the variable not being set at all; a failure prints it as
        // <unset>.
        std::optional<std::string> value;
        bool enabled;
    };
    // The value is compared as a whole, without trimming or number parsing: "1 " and " 1" stay off
    // because of the space, and "01" stays off although it equals one as a number.
    const std::vector<Case> cases{{"1", true},     {std::nullopt, false}, {"", false},   {"1 ", false},
                                  {" 1", false},   {"true", false},       {"yes", false}, {"01", false}};
    for (const auto& c : cases) {
        {
            // The inner blocks end one variable's scope before the next begins, so each capability
            // is checked with its own switch set.
            const ScopedEnvironment env("ENABLE_WEBDAV", c.value);
            EXPECT_EQ(WebDAVCapability::isEnabled(), c.enabled) << c.value.value_or("<unset>");
        }
        {
            const ScopedEnvironment env("ENABLE_LOCAL_PAIRING", c.value);
            EXPECT_EQ(LocalPairingCapability::isEnabled(), c.enabled) << c.value.value_or("<unset>");
        }
    }
}

TEST(WindowPositionerTest, ChoosesTheContainingOrNearestScreen) {
    using WP = WindowPositioner;
    // left and right meet at x = 1920, above begins at y = 1080 where left ends, and farRight
    // leaves a gap from 3840 to 4000. The cases below depend on these edges.
    const WP::ScreenGeometry left{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}};
    const WP::ScreenGeometry right{{1920, 0, 1920, 1080}, {1920, 0, 1920, 1050}};
    const WP::ScreenGeometry above{{0, 1080, 1920, 1080}, {0, 1080, 1920, 1080}};
    const WP::ScreenGeometry farRight{{4000, 0, 100, 100}, {4000, 0, 100, 100}};
    struct Case {
        const char* name;
        WP::Point point;
        std::vector<WP::ScreenGeometry> screens;
        std::optional<WP::ScreenGeometry> expected;
    };
    // Minimum edges belong to a screen and maximum edges do not, so x = 1920 falls to right and y
    // = 1080 to above. Outside all screens the distance to the nearest edge decides. For (3900,
    // 2000) above is 1980 away, while right is 60 across and 920 up, 850000 squared, and wins. In
    // the gap, x = 3900 is 60 from right and 100 from farRight, x = 3920 is 80 from both, and x =
    // 3970 is 130 against 30. Ties keep the list order, which is why the same point appears with
    // both orders.
    const std::vector<Case> cases{
        {"no screens", {0, 0}, {}, std::nullopt},
        {"inside the second", {2000, 500}, {left, right}, right},
        {"on the shared edge: the screen whose minimum edge it is", {1920, 500}, {left, right}, right},
        {"on the origin", {0, 0}, {left, right}, left},
        {"on the top edge of the lower screen", {100, 1080}, {left, above}, above},
        {"outside: the nearest frame", {-50, 500}, {right, left}, left},
        {"outside: nearest by squared distance", {3900, 2000}, {above, right}, right},
        {"equally near: the first listed", {1920, -10}, {right, left}, right},
        {"equally near, other order", {1920, -10}, {left, right}, left},
        {"gap between screens: nearer one", {3900, 50}, {right, farRight}, right},
        {"gap between screens: a tie keeps the earlier one", {3920, 50}, {right, farRight}, right},
        {"gap between screens: a strictly nearer later one", {3970, 50}, {right, farRight}, farRight},
    };
    for (const auto& c : cases) EXPECT_EQ(WP::screen(c.point, c.screens), c.expected) << c.name;

    // With half-open edges a point needs 10 <= x < 10 + 0, which no x meets, so even the
    // rectangle's own origin is outside.
    const WP::Rect empty{10, 10, 0, 0};
    EXPECT_FALSE(empty.contains({10, 10})) << "an empty rectangle contains nothing";
}

// The half-second timestamp and the non-ASCII letter are there to be lost: a round trip that cut
// dates to whole seconds or damaged UTF-8 would show up in the comparisons below.
VelmoraItem sampleItem() {
    VelmoraItem item;
    item.id = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    item.preview = ClipboardPreview{"hello", false, ClipboardContentType::text};
    item.contentTypes = {ClipboardContentType::text};
    item.timestamp = Date(700000000.5);
    item.size = 120;
    item.checksum = "deadbeef";
    item.content = "hello \u00e9 world";
    item.note = "a note";
    return item;
}

TEST(ClipDragRepresentationTest, JsonFirstThenPlainTextForExport) {
    const VelmoraItem item = sampleItem();
    const auto representations = ClipDragRepresentation::exportRepresentations(item);
    // An assertion rather than an expectation, since the lines after it index both entries.
    ASSERT_EQ(representations.size(), 2u);
    EXPECT_EQ(representations[0].mimeType, "application/json");
    const std::string json(representations[0].data.begin(), representations[0].data.end());
    // The JSON form must be byte for byte what the item encodes itself, because a drop decodes
    // exactly these bytes.
    EXPECT_EQ(json, item.encode());
    EXPECT_EQ(representations[1].mimeType, "text/plain;charset=utf-8");
    EXPECT_EQ(std::string(representations[1].data.begin(), representations[1].data.end()), "hello \u00e9 world");

    // A drop reads the whole record back.
    const VelmoraItem back = ClipDragRepresentation::item(representations[0].data);
    EXPECT_EQ(back.toJson(), item.toJson());
    // An object without the record's fields is rejected with an exception instead of turning into
    // a default item.
    EXPECT_THROW(ClipDragRepresentation::item(Bytes{'{', '}'}), DecodingError);
}

TEST(DistributionChannelTest, RawValuesAreExactAndThisBuildIsDirect) {
    EXPECT_EQ(thisBuildDistributionChannel, DistributionChannel::direct);
    EXPECT_EQ(fromRawValue<DistributionChannel>("macAppStore"), DistributionChannel::macAppStore);
    EXPECT_EQ(fromRawValue<DistributionChannel>("direct"), DistributionChannel::direct);
    // Raw values are matched with their case, so a near miss gives nullopt and no channel is
    // assumed.
    EXPECT_EQ(fromRawValue<DistributionChannel>("Direct"), std::nullopt);
    EXPECT_EQ(fromRawValue<DistributionChannel>("macappstore"), std::nullopt);
    // Going through the list of channels checks that rawValue and fromRawValue undo each other for
    // every channel listed there.
    for (const auto channel : allDistributionChannels) EXPECT_EQ(fromRawValue<DistributionChannel>(rawValue(channel)), channel);
}

TEST(AppAppearanceTest, StoredChoiceFallsBackToSystem) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_EQ(AppAppearanceSetting::stored(*defaults), AppAppearance::system);
    // An unknown name, a wrong case and a value of another type all fall back to system. Since
    // system is also the fallback, it is the light and dark rows that show the stored value is
    // really read.
    const std::vector<std::pair<DefaultsValue, AppAppearance>> cases{
        {"light", AppAppearance::light}, {"dark", AppAppearance::dark},     {"system", AppAppearance::system},
        {"Dark", AppAppearance::system}, {"sepia", AppAppearance::system}, {true, AppAppearance::system},
    };
    for (const auto& [value, expected] : cases) {
        defaults->set(AppAppearanceSetting::key, value);
        EXPECT_EQ(AppAppearanceSetting::stored(*defaults), expected);
    }
    // The lookup itself reports nullopt for an unknown name; the fallback to system belongs to
    // stored().
    EXPECT_EQ(fromRawValue<AppAppearance>("LIGHT"), std::nullopt);
}

TEST(MenuBuilderTest, PausedStatusTitle) {
    // The title is computed from a given now, so the expected minutes do not depend on the clock.
    const Date now(800000000);
    const std::string base = "New copies aren't being saved";
    struct Case {
        std::optional<double> secondsAhead;
        std::string expected;
    };
    // Remaining time is rounded up to whole minutes: 61 seconds give 2 min, and 59 * 60 + 1 = 3541
    // seconds give 60 min, still written in minutes. A resume time that is absent, already reached
    // or past leaves the base text alone.
    const std::vector<Case> cases{
        {std::nullopt, base},
        {0, base},
        {-30, base},
        {0.001, base + " — back on in 1 min"},
        {30, base + " — back on in 1 min"},
        {60, base + " — back on in 1 min"},
        {61, base + " — back on in 2 min"},
        {59 * 60 + 1, base + " — back on in 60 min"},
    };
    for (const auto& c : cases) {
        // The condition asks whether an offset is present, not whether it is zero, so the 0 row
        // passes a resume time equal to now and not nullopt.
        const auto resume = c.secondsAhead ? std::optional(now.addingTimeInterval(*c.secondsAhead)) : std::nullopt;
        EXPECT_EQ(MenuBuilder::pausedStatusTitle(resume, now), c.expected);
    }
}


} // namespace
} // namespace velmora
