#pragma once

#include "app/design/VLFont.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/onboarding/OnboardingMotion.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct OnboardingPalette;

// The rules of the onboarding's own control kit, as data the widgets draw from. Sizes are points.

// The screen scaffold: the illustration in a frame 132 high, 16 above the content.
namespace OnboardingScaffoldMetrics {
inline constexpr double illustrationHeight = 132;
inline constexpr double spacing = 16;
} // namespace OnboardingScaffoldMetrics

// The card: a continuous rounded rectangle of radius 20 in `card`, stroked inside with `cardLine`.
namespace OnboardingCardMetrics {
inline constexpr double cornerRadius = 20;
inline constexpr double lineWidth = 1;
} // namespace OnboardingCardMetrics

// The keyboard focus ring: the control's shape stroked inside with `focusRing`, 2 wide, on a
// frame grown by 4 on every side; shown only while focused and never taking pointer events.
struct OnboardingFocusRing {
    enum class Shape { capsule, roundedRectangle };
    static constexpr double outset = 4;
    static constexpr double lineWidth = 2;
    static double opacity(bool isFocused) { return isFocused ? 1.0 : 0.0; }
};

// The press style the three buttons share: the surface behind the label, its scale while pressed
// and the animation of a change of the pressed or hover state.
struct OnboardingPressStyle {
    enum class Surface { primary, ghost, none };

    // What is drawn for one state. No fill or no stroke: nothing of that kind.
    struct Look {
        std::optional<RGBAColor> fill;
        std::optional<RGBAColor> stroke;  // inside the capsule
        double strokeWidth = 0;
        double scale = 1;                 // about the centre
        bool operator==(const Look&) const = default;
    };

    static constexpr double pressedScale = 0.97;

    const OnboardingPalette& palette;
    Surface surface;
    bool isHovering = false;
    bool reduceMotion = false;

    Look look(bool isPressed) const;
    // Ease-out, 0.12 s for the pressed state and 0.16 s for the hover flag; none (an instant
    // change) with reduce motion.
    std::optional<OnboardingAnimation> pressAnimation() const;
    std::optional<OnboardingAnimation> hoverAnimation() const;
};

// The three onboarding buttons.
enum class OnboardingButtonKind { primary, ghost, text };

struct OnboardingButtonMetrics {
    enum class Shortcut { none, defaultAction, cancelBracket };

    FontSpec font;             // a fixed size, rounded where the desktop has it
    double horizontalPadding = 0;
    double verticalPadding = 0;
    OnboardingPressStyle::Surface surface = OnboardingPressStyle::Surface::none;
    // The primary button is the default action (Return); the ghost button answers Ctrl+[ (the
    // desktop's form of Command-[); the text button has none.
    Shortcut shortcut = Shortcut::none;
    OnboardingFocusRing::Shape ringShape = OnboardingFocusRing::Shape::capsule;
    double ringCornerRadius = 0;  // for a rounded rectangle

    static OnboardingButtonMetrics of(OnboardingButtonKind kind);
    // The label colour: `btnLabel`, `accent`, or `muted` (`accent` while hovered).
    static RGBAColor labelColor(OnboardingButtonKind kind, const OnboardingPalette& palette, bool isHovering);
};

// The row of progress dots: one 22 × 7 capsule frame per step, 4 apart; the current step is the
// full pill, every other dot a 7 × 7 circle; steps done and the current one in jade, the rest
// in `dotUpcoming`.
struct OnboardingProgressDots {
    static constexpr double dotWidth = 22;
    static constexpr double dotHeight = 7;
    static constexpr double spacing = 4;

    struct Dot {
        RGBAColor fill;
        double horizontalScale = 1;  // 1 for the pill, 7/22 for a circle
        bool operator==(const Dot&) const = default;
    };

    // A negative total draws nothing; a current at or beyond the total, or none, shows no pill.
    static std::vector<Dot> dots(int total, std::optional<int> current, const OnboardingPalette& palette);
    static double rowWidth(int total);
    // "Step 3 of 8", or "All 8 steps complete" when there is no current step.
    static std::string accessibilityLabel(int total, std::optional<int> current);
};

// The keycap: the symbol (17, semibold, `heading`) in a frame at least 42 wide and 46 high,
// radius 11; the edge 3 below the face (1 while pressed); the whole cap 2 lower while pressed.
struct OnboardingKeycap {
    static constexpr double minimumWidth = 42;
    static constexpr double height = 46;
    static constexpr double cornerRadius = 11;
    static constexpr double symbolPointSize = 17;
    // The face kept on each side of a symbol wider than the least width allows.
    static constexpr double wordInset = 8;

    static double edgeOffset(bool isPressed) { return isPressed ? 1 : 3; }
    static double sink(bool isPressed) { return isPressed ? 2 : 0; }
};

} // namespace velmora
