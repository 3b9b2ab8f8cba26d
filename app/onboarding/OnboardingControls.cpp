/*
 * Turns button kinds, interaction state and step counts into plain drawing values, keeping no
 * state of its own. A button's kind selects its metrics, whose surface is what the press style
 * switches on to pick fill, stroke and scale. The progress row is computed separately from a total
 * and an optional zero-based current step.
 */
#include "app/onboarding/OnboardingControls.hpp"

#include "app/onboarding/OnboardingPalette.hpp"


namespace velmora {

OnboardingPressStyle::Look OnboardingPressStyle::look(bool isPressed) const {
    Look result;
    switch (surface) {
    case Surface::primary:
        // Pressed wins over hover, as a button under the pointer is usually both.
        result.fill = isPressed ? palette.btnPressed : isHovering ? palette.btnHover : palette.btnFill;
        break;
    case Surface::ghost:
        // Fill follows the press and stroke follows the hover independently, so a ghost button
        // that is pressed and hovered shows both changes.
        result.fill = isPressed ? palette.chipFill : palette.card;
        result.stroke = isHovering ? palette.accent : palette.brandBorder;
        result.strokeWidth = 1;
        break;
    case Surface::none:
        break;
    }
    // Applies to every surface, including none. With reduce motion the size stays at 1 and only
    // the colours answer a press.
    result.scale = isPressed && !reduceMotion ? pressedScale : 1.0;
    return result;
}

std::optional<OnboardingAnimation> OnboardingPressStyle::pressAnimation() const {
    if (reduceMotion) return std::nullopt;
    return OnboardingAnimation::easeOutCurve(0.12);
}

std::optional<OnboardingAnimation> OnboardingPressStyle::hoverAnimation() const {
    if (reduceMotion) return std::nullopt;
    return OnboardingAnimation::easeOutCurve(0.16);
}

namespace {

// The primary and ghost buttons: a semibold label in a capsule, 8 points above and below.
OnboardingButtonMetrics onboardingCapsuleButtonMetrics(double fontSize, double horizontalPadding,
                                                       OnboardingPressStyle::Surface surface,
                                                       OnboardingButtonMetrics::Shortcut shortcut) {
    OnboardingButtonMetrics m;
    m.font = FontSpec{std::nullopt, fontSize, FontWeight::semibold, false};
    m.horizontalPadding = horizontalPadding;
    m.verticalPadding = 8;
    m.surface = surface;
    m.shortcut = shortcut;
    m.ringShape = OnboardingFocusRing::Shape::capsule;
    return m;
}

} // namespace

OnboardingButtonMetrics OnboardingButtonMetrics::of(OnboardingButtonKind kind) {
    OnboardingButtonMetrics m;
    switch (kind) {
    case OnboardingButtonKind::primary:
        return onboardingCapsuleButtonMetrics(15, 20, OnboardingPressStyle::Surface::primary, Shortcut::defaultAction);
    case OnboardingButtonKind::ghost:
        return onboardingCapsuleButtonMetrics(14, 16, OnboardingPressStyle::Surface::ghost, Shortcut::cancelBracket);
    case OnboardingButtonKind::text:
        m.font = FontSpec{std::nullopt, 13, FontWeight::medium, false};
        // Both paddings stay at their default of 0, so the label alone sets this button's size.
        m.surface = OnboardingPressStyle::Surface::none;
        m.shortcut = Shortcut::none;
        m.ringShape = OnboardingFocusRing::Shape::roundedRectangle;
        m.ringCornerRadius = 7;
        break;
    }
    return m;
}

RGBAColor OnboardingButtonMetrics::labelColor(OnboardingButtonKind kind, const OnboardingPalette& palette,
                                              bool isHovering) {
    switch (kind) {
    case OnboardingButtonKind::primary: return palette.btnLabel;
    case OnboardingButtonKind::ghost: return palette.accent;
    case OnboardingButtonKind::text: return isHovering ? palette.accent : palette.muted;
    }
    // Reached only by a value outside the enum.
    return palette.muted;
}

std::vector<OnboardingProgressDots::Dot> OnboardingProgressDots::dots(int total, std::optional<int> current,
                                                                      const OnboardingPalette& palette) {
    std::vector<Dot> result;
    // Has to precede the reserve: a negative total cast to size_t would become a huge request and
    // throw.
    if (total <= 0) return result;
    result.reserve(static_cast<std::size_t>(total));
    for (int index = 0; index < total; ++index) {
        Dot dot;
        // The empty check comes first, so current is never read when absent. With a total of 8 and
        // current 2, dots 0 to 2 are jade and 3 to 7 upcoming; with no current step all are jade.
        dot.fill = !current || index <= *current ? OnboardingPalette::jade() : palette.dotUpcoming;
        // Squeezes the 22-point capsule to 7 points, about 0.318. The frame keeps its width, so
        // the row does not shift as the step changes.
        dot.horizontalScale = current && index == *current ? 1.0 : dotHeight / dotWidth;
        result.push_back(dot);
    }
    return result;
}

double OnboardingProgressDots::rowWidth(int total) {
    if (total <= 0) return 0;
    // There is one gap fewer than dots: 8 steps take 22 × 8 + 4 × 7 = 204 points.
    return dotWidth * total + spacing * (total - 1);
}

std::string OnboardingProgressDots::accessibilityLabel(int total, std::optional<int> current) {
    if (!current) return "All " + std::to_string(total) + " steps complete";
    // The step is stored from zero and spoken from one, so 2 of 8 reads "Step 3 of 8". It is not
    // checked against the total.
    return "Step " + std::to_string(*current + 1) + " of " + std::to_string(total);
}

} // namespace velmora
