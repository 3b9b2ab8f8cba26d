/*
 * Checks how glass surfaces and brand buttons decide their look, using plain values and no view. A
 * surface's look comes from its layer and from whether transparency is reduced; the tint over it
 * comes from a stored amount that is first bounded and then mapped to an opacity. Button colours
 * follow the scheme, the contrast and the interaction state, with disabled decided before anything
 * else. The hover state at the end remembers earlier calls, so its steps must run in the written
 * order.
 */
#include "app/design/BrandButtonStyles.hpp"
#include "app/design/GlassBackgroundStyle.hpp"
#include "app/design/VLColors.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

using GlassBackgroundStyle::Look;

// --- GlassBackground ----------------------------------------------------------------------------

TEST(GlassBackgroundStyleTest, OverrideSystemSettingAndLayer) {
    // The look is settled in two steps: the override, or the system setting when there is none,
    // says whether transparency is reduced, and only when it is not does the layer matter. In the
    // seventh row the system says true and the override false, so the functional layer is still
    // glass.
    const struct {
        bool system;
        std::optional<bool> override;
        VLSurfaceLayer layer;
        Look expected;
    } cases[] = {
        {false, std::nullopt, VLSurfaceLayer::functional, Look::glass},
        {false, std::nullopt, VLSurfaceLayer::content, Look::standardWithTint},
        {true, std::nullopt, VLSurfaceLayer::functional, Look::opaqueFill},
        {true, std::nullopt, VLSurfaceLayer::content, Look::opaqueFill},
        // The override wins over the system setting, both ways.
        {false, true, VLSurfaceLayer::functional, Look::opaqueFill},
        {false, true, VLSurfaceLayer::content, Look::opaqueFill},
        {true, false, VLSurfaceLayer::functional, Look::glass},
        {true, false, VLSurfaceLayer::content, Look::standardWithTint},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlassBackgroundStyle::look(c.layer, c.system, c.override), c.expected)
            << c.system << " " << (c.override ? (*c.override ? "true" : "false") : "none") << " "
            << (c.layer == VLSurfaceLayer::content ? "content" : "functional");
    }
}

// The opacity is 0 up to an amount of 0.5, then rises in a straight line to 0.65 at 1.0, where it
// stops. For 0.6 that is (0.6 - 0.5) / 0.5 * 0.65 = 0.13. NaN must end at 0 as well, although it
// compares false with every bound and could slip through a clamp.
TEST(GlassBackgroundStyleTest, TintOpacity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double amount;
        double opacity;
    } cases[] = {{-1, 0},      {0, 0},       {0.5, 0},     {nan, 0},    {0.6, 0.13},
                 {0.75, 0.325}, {1.0, 0.65}, {1.0001, 0.65}, {3.0, 0.65},
                 {std::numeric_limits<double>::infinity(), 0.65}};
    for (const auto& c : cases) {
        EXPECT_NEAR(GlassBackgroundStyle::tintOpacity(c.amount), c.opacity, 1e-12) << c.amount;
    }
}

TEST(GlassBackgroundStyleTest, OnlyTheContentLayerWithoutReducedTransparencyIsTinted) {
    DesignEnvironment environment;
    environment.reduceTransparency = false;
    environment.liquidGlassTintAmount = 1.0;
    EXPECT_DOUBLE_EQ(GlassBackgroundStyle::overlayOpacity(VLSurfaceLayer::content, environment), 0.65);
    // Same environment, other layer: the amount of 1.0 is ignored because the functional layer
    // gets glass without a tint.
    EXPECT_DOUBLE_EQ(GlassBackgroundStyle::overlayOpacity(VLSurfaceLayer::functional, environment), 0.0);
    environment.liquidGlassTintAmount = 0.5;
    EXPECT_DOUBLE_EQ(GlassBackgroundStyle::overlayOpacity(VLSurfaceLayer::content, environment), 0.0);
    environment.liquidGlassTintAmount = 1.0;
    // reduceTransparency is still false here; the override alone moves the content layer to the
    // opaque fill, which takes no tint.
    environment.reduceTransparencyOverride = true;
    EXPECT_DOUBLE_EQ(GlassBackgroundStyle::overlayOpacity(VLSurfaceLayer::content, environment), 0.0);
    // The desktop default: transparency reduced, the opaque path.
    EXPECT_EQ(GlassBackgroundStyle::look(VLSurfaceLayer::content, DesignEnvironment{}), Look::opaqueFill);
}

// A stored value counts when it is a finite number, and is then held to 0 to 1: 1.7 gives 1.0 and
// -0.2 gives 0.0. Infinities are refused, not clamped, and text such as "0.7" is not parsed.
// Integers and booleans are taken as numbers, so true gives 1.0.
TEST(LiquidGlassPreferenceTest, RawAmount) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<DefaultsValue> stored;
        std::optional<double> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {DefaultsValue("0.7"), std::nullopt},
        {DefaultsValue(inf), std::nullopt},
        {DefaultsValue(-inf), std::nullopt},
        {DefaultsValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {DefaultsValue(DefaultsValue::Array{}), std::nullopt},
        {DefaultsValue(1.7), 1.0},
        {DefaultsValue(-0.2), 0.0},
        {DefaultsValue(0.35), 0.35},
        {DefaultsValue(1), 1.0},
        {DefaultsValue(7), 1.0},
        {DefaultsValue(true), 1.0},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory();
        if (c.stored) defaults->set(LiquidGlassPreference::defaultsKey, *c.stored);
        const auto amount = LiquidGlassPreference::rawAmount(*defaults);
        EXPECT_EQ(amount.has_value(), c.expected.has_value());
        if (amount && c.expected) {
            EXPECT_DOUBLE_EQ(*amount, *c.expected);
        }
    }
}

// A missing amount becomes 0.5 here, where rawAmount reports none. By the tint ramp 0.5 means an
// opacity of 0, so such a host shows no tint.
TEST(LiquidGlassPreferenceTest, HostsUseHalfWithoutAStoredAmount) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_DOUBLE_EQ(LiquidGlassPreference::hostedAmount(*defaults), 0.5);
    // The key is written out as text, so renaming the key that hostedAmount reads fails here
    // instead of silently losing amounts already stored.
    defaults->set("NSGlassTintAmount", DefaultsValue(0.9));
    EXPECT_DOUBLE_EQ(LiquidGlassPreference::hostedAmount(*defaults), 0.9);
}

// --- Brand link -----------------------------------------------------------------------------------

TEST(BrandLinkButtonStyleTest, Foreground) {
    const DynamicColor red = SystemColor::red;
    const DynamicColor blue = SystemColor::blue;
    const auto scheme = ColorScheme::light;
    const auto standard = ColorSchemeContrast::standard;
    const struct {
        BrandLinkButtonStyle style;
        // The order is enabled, pressed, hovering: {true, false, true} is an enabled link under
        // the pointer.
        ButtonInteraction state;
        RGBAColor expected;
    } cases[] = {
        // Disabled: the secondary colour whatever the colours.
        {{red, blue}, {false, false, true}, SystemColor::secondaryLabel.light},
        {{}, {false, false, false}, SystemColor::secondaryLabel.light},
        // No colour: the accent; hovering without a hover colour changes nothing.
        {{}, {true, false, false}, SettingsTheme::accent(scheme, standard)},
        {{}, {true, false, true}, SettingsTheme::accent(scheme, standard)},
        {{red, std::nullopt}, {true, false, true}, red.light},
        {{red, blue}, {true, false, false}, red.light},
        {{red, blue}, {true, false, true}, blue.light},
        {{std::nullopt, blue}, {true, true, true}, blue.light},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.style.foreground(scheme, standard, c.state), c.expected);
    }
    // Increased contrast reaches the link through the accent.
    EXPECT_EQ(BrandLinkButtonStyle{}.foreground(ColorScheme::dark, ColorSchemeContrast::increased, {}),
              SettingsTheme::accentHighContrast(ColorScheme::dark));
}

// The underline needs an enabled link under the pointer, and pressing makes no difference to it.
// The opacity looks at pressing: 0.65 while pressed, while hovering alone leaves it at 1.0.
TEST(BrandLinkButtonStyleTest, UnderlineAndOpacity) {
    EXPECT_TRUE(BrandLinkButtonStyle::underlined({true, false, true}));
    EXPECT_TRUE(BrandLinkButtonStyle::underlined({true, true, true}));
    EXPECT_FALSE(BrandLinkButtonStyle::underlined({false, false, true})) << "a disabled link never underlines";
    EXPECT_FALSE(BrandLinkButtonStyle::underlined({true, false, false}));
    EXPECT_DOUBLE_EQ(BrandLinkButtonStyle::opacity({true, true, false}), 0.65);
    EXPECT_DOUBLE_EQ(BrandLinkButtonStyle::opacity({true, false, true}), 1.0);
}

// --- Brand prominent -------------------------------------------------------------------------------

TEST(BrandProminentButtonStyleTest, Fill) {
    using namespace BrandProminentButtonStyle;
    const auto accent = SettingsTheme::accent(ColorScheme::dark, ColorSchemeContrast::standard);
    // Mixes the accent with black by the fraction f while alpha stays 1: a channel of 0.5 at 0.07
    // becomes 0.5 * 0.93 = 0.465.
    const auto darkened = [&](double f) {
        return RGBAColor{accent.red * (1 - f), accent.green * (1 - f), accent.blue * (1 - f), 1.0};
    };
    const auto expectNear = [](const RGBAColor& a, const RGBAColor& b) {
        EXPECT_NEAR(a.red, b.red, 1e-12);
        EXPECT_NEAR(a.green, b.green, 1e-12);
        EXPECT_NEAR(a.blue, b.blue, 1e-12);
        EXPECT_NEAR(a.alpha, b.alpha, 1e-12);
    };
    // An empty ButtonInteraction is enabled and at rest, so the accent comes back untouched and
    // can be compared exactly.
    EXPECT_EQ(fill(ColorScheme::dark, ColorSchemeContrast::standard, {}), accent);
    expectNear(fill(ColorScheme::dark, ColorSchemeContrast::standard, {true, false, true}), darkened(0.07));
    expectNear(fill(ColorScheme::dark, ColorSchemeContrast::standard, {true, true, false}), darkened(0.14));
    // Pressing wins over hovering: 0.14, not 0.21.
    expectNear(fill(ColorScheme::dark, ColorSchemeContrast::standard, {true, true, true}), darkened(0.14));
    EXPECT_DOUBLE_EQ(darkeningFraction({true, true, true}), 0.14);
    // Disabled: the secondary colour at 0.25.
    const auto disabled = fill(ColorScheme::light, ColorSchemeContrast::standard, {false, false, false});
    EXPECT_EQ(disabled, ColorMath::withOpacity(SystemColor::secondaryLabel.light, 0.25));
    // Increased contrast: the high-contrast accent.
    EXPECT_EQ(fill(ColorScheme::light, ColorSchemeContrast::increased, {}),
              SettingsTheme::accentHighContrast(ColorScheme::light));
}

TEST(BrandProminentButtonStyleTest, Label) {
    using namespace BrandProminentButtonStyle;
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(label(ColorScheme::dark, {}), (RGBAColor{0.039, 0.122, 0.098, 1.0}));
    EXPECT_EQ(label(ColorScheme::light, {}), (RGBAColor{1, 1, 1, 1}));
    EXPECT_EQ(label(ColorScheme::dark, {false, false, false}), SystemColor::secondaryLabel.dark);
    EXPECT_EQ(font, FontSpec::style(TextStyle::callout, FontWeight::semibold));
}

// The label reads on its fill: at least the 4.5:1 of body text, in every scheme and contrast,
// resting, hovered and pressed.
TEST(BrandProminentButtonStyleTest, LabelContrastOnTheFill) {
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (auto contrast : {ColorSchemeContrast::standard, ColorSchemeContrast::increased}) {
            for (ButtonInteraction state : {ButtonInteraction{true, false, false}, ButtonInteraction{true, false, true},
                                            ButtonInteraction{true, true, true}}) {
                // The label does not depend on the contrast setting, so one label colour has to
                // read on both the standard and the high-contrast accent, and on their darkened
                // forms.
                const double ratio = ColorMath::contrastRatio(BrandProminentButtonStyle::label(scheme, state),
                                                              BrandProminentButtonStyle::fill(scheme, contrast, state));
                EXPECT_GE(ratio, 4.5) << rawValue(scheme) << " increased=" << (contrast == ColorSchemeContrast::increased)
                                      << " pressed=" << state.isPressed << " hovering=" << state.isHovering;
            }
        }
    }
}

// --- Hover and the cursor stack -------------------------------------------------------------------

TEST(HoverCursorStateTest, EveryPushIsMatchedByOnePop) {
    using Change = HoverCursorState::CursorChange;
    HoverCursorState hover;
    // The arguments are whether the pointer is inside and whether the button is enabled. The first
    // move inside pushes; the repeat below must not, since a second push would need a second pop
    // and the cursor would stay changed.
    EXPECT_EQ(hover.pointerMoved(true, true), Change::push);
    EXPECT_TRUE(hover.isHovering());
    EXPECT_EQ(hover.pointerMoved(true, true), Change::none);
    // Removing a hovered button pops once; moving out afterwards pops nothing more.
    EXPECT_EQ(hover.disappeared(), Change::pop);
    EXPECT_EQ(hover.pointerMoved(false, true), Change::none);
    EXPECT_EQ(hover.disappeared(), Change::none);
}

TEST(HoverCursorStateTest, DisabledLabelsDoNotChangeTheCursor) {
    using Change = HoverCursorState::CursorChange;
    HoverCursorState hover;
    // Hovering needs both conditions, so entering a disabled label leaves no push behind that
    // would need a pop.
    EXPECT_EQ(hover.pointerMoved(true, false), Change::none);
    EXPECT_FALSE(hover.isHovering());
    // A button disabled under the pointer keeps hovering until the next pointer event.
    EXPECT_EQ(hover.pointerMoved(true, true), Change::push);
    // Inside but no longer enabled counts as leaving: the push above is undone here, though the
    // pointer has not moved out.
    EXPECT_EQ(hover.pointerMoved(true, false), Change::pop);
}

} // namespace
} // namespace velmora
