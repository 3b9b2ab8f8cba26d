/*
 * Checks how the app settles on a light or dark scheme and a contrast from what the desktop
 * reports, and how a dotted symbol name falls back to an icon that is shipped. A raw portal number
 * is first narrowed to a preference; the scheme then follows from the user's choice, that
 * preference and the palette's lightness, consulted in that order. A symbol name is shortened from
 * the right until a lookup accepts it, with questionmark.square as the last resort. The tests
 * share no state, so their order does not matter.
 */
#include "app/design/AppearanceResolution.hpp"
#include "app/design/SymbolNames.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora {
namespace {

TEST(PortalColorSchemeTest, RawValues) {
    EXPECT_EQ(portalColorScheme(0), PortalColorScheme::noPreference);
    EXPECT_EQ(portalColorScheme(1), PortalColorScheme::preferDark);
    EXPECT_EQ(portalColorScheme(2), PortalColorScheme::preferLight);
    // 3 lies just past the known range and 0xFFFFFFFF is the largest 32-bit value, so both ends of
    // the unknown numbers must map to no preference instead of being cast to an enumerator that
    // does not exist.
    EXPECT_EQ(portalColorScheme(3), PortalColorScheme::noPreference) << "unknown values count as no preference";
    EXPECT_EQ(portalColorScheme(0xFFFFFFFFu), PortalColorScheme::noPreference);
}

// The user's choice × the portal's answer × the desktop palette's lightness.
TEST(AppearanceResolutionTest, DecisionTable) {
    using P = PortalColorScheme;
    // Typed empty optionals keep the rows readable: "the desktop gave no answer" is a different
    // input from noPreference, though both fall through to the palette.
    const std::optional<P> noPortal;
    const std::optional<int> noPalette;
    const ColorScheme L = ColorScheme::light, D = ColorScheme::dark;
    // The palette splits between 127 and 128: without a portal, 127 gives dark and 128 gives
    // light. A lightness of 0 is a real reading and gives dark; it must not be taken for a missing
    // value, which gives light.
    const struct {
        AppAppearance choice;
        std::optional<P> portal;
        std::optional<int> lightness;
        ColorScheme expected;
    } cases[] = {
        // A forced choice wins over everything the desktop says.
        {AppAppearance::light, P::preferDark, 20, L},
        {AppAppearance::light, noPortal, 20, L},
        {AppAppearance::dark, P::preferLight, 240, D},
        {AppAppearance::dark, noPortal, noPalette, D},
        // system: the portal's preference first.
        {AppAppearance::system, P::preferDark, 240, D},
        {AppAppearance::system, P::preferLight, 20, L},
        {AppAppearance::system, P::preferDark, noPalette, D},
        // No preference, or no portal: the palette's window lightness.
        {AppAppearance::system, P::noPreference, 20, D},
        {AppAppearance::system, P::noPreference, 240, L},
        {AppAppearance::system, noPortal, 127, D},
        {AppAppearance::system, noPortal, 128, L},
        {AppAppearance::system, noPortal, 0, D},
        // Nothing known: light.
        {AppAppearance::system, noPortal, noPalette, L},
        {AppAppearance::system, P::noPreference, noPalette, L},
    };
    for (const auto& c : cases) {
        // The middle member is the contrast answer. It stays empty here because the scheme must
        // not depend on it.
        const DesktopAppearance desktop{c.portal, std::nullopt, c.lightness};
        EXPECT_EQ(AppearanceResolution::colorScheme(c.choice, desktop), c.expected)
            << rawValue(c.choice) << " portal " << (c.portal ? static_cast<int>(*c.portal) : -1) << " lightness "
            << c.lightness.value_or(-1);
    }
}

// Only the value 1 raises the contrast. A missing answer, 0 and an unknown value such as 2 all
// stay at standard.
TEST(AppearanceResolutionTest, Contrast) {
    EXPECT_EQ(AppearanceResolution::contrast({}), ColorSchemeContrast::standard);
    EXPECT_EQ(AppearanceResolution::contrast({std::nullopt, 0u, std::nullopt}), ColorSchemeContrast::standard);
    EXPECT_EQ(AppearanceResolution::contrast({std::nullopt, 1u, std::nullopt}), ColorSchemeContrast::increased);
    EXPECT_EQ(AppearanceResolution::contrast({std::nullopt, 2u, std::nullopt}), ColorSchemeContrast::standard);
}

// Each step drops the last dotted part, so lock.shield.fill gives lock.shield and then lock. The
// fallback name is appended to the end, and an empty name yields the fallback alone, without an
// empty candidate before it.
TEST(SymbolNamesTest, Candidates) {
    EXPECT_EQ(SymbolNames::candidates("lock.shield.fill"),
              (std::vector<std::string>{"lock.shield.fill", "lock.shield", "lock", "questionmark.square"}));
    EXPECT_EQ(SymbolNames::candidates("person.badge.plus"),
              (std::vector<std::string>{"person.badge.plus", "person.badge", "person", "questionmark.square"}));
    EXPECT_EQ(SymbolNames::candidates("circle"), (std::vector<std::string>{"circle", "questionmark.square"}));
    EXPECT_EQ(SymbolNames::candidates(""), (std::vector<std::string>{"questionmark.square"}));
}

// The first shipped candidate wins, and parts are dropped only from the end. That is why
// lock.shield.fill becomes lock although lock.fill is shipped: lock.fill is never among its
// candidates.
TEST(SymbolNamesTest, Resolve) {
    // std::less<> makes the comparison transparent, so count() accepts the string_view passed to
    // isShipped without building a std::string.
    const std::set<std::string, std::less<>> shipped = {"circle", "largecircle.fill.circle", "lock", "lock.fill",
                                                        "exclamationmark.triangle", "questionmark.square"};
    const auto isShipped = [&](std::string_view name) { return shipped.count(name) > 0; };
    const struct {
        const char* name;
        const char* icon;
    } cases[] = {
        {"circle", "circle"},
        {"largecircle.fill.circle", "largecircle.fill.circle"},
        {"lock.fill", "lock.fill"},
        {"lock.shield.fill", "lock"},
        {"exclamationmark.triangle.fill", "exclamationmark.triangle"},
        {"circle.fill", "circle"},
        {"sparkles", "questionmark.square"},
        {"", "questionmark.square"},
    };
    for (const auto& c : cases) EXPECT_EQ(SymbolNames::resolve(c.name, isShipped), c.icon) << c.name;
    // An empty argument in place of the lookup must still give the fallback name.
    EXPECT_EQ(SymbolNames::resolve("anything", {}), "questionmark.square");
}

} // namespace
} // namespace velmora
