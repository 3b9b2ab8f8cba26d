/*
 * Turns a button's interaction state into the colours, underline and opacity of two button looks,
 * and tells when a cursor must be pushed or popped. The style functions keep no state: the caller
 * passes what it knows and gets the value to draw. Only HoverCursorState remembers something, a
 * hover flag that both its changing methods check before they answer.
 */
#include "app/design/BrandButtonStyles.hpp"

#include "app/design/VLColors.hpp"

namespace velmora {

RGBAColor BrandLinkButtonStyle::foreground(ColorScheme scheme, ColorSchemeContrast contrast,
                                           const ButtonInteraction& state) const {
    // Tested before hovering, because the hover flag may still be set on a link that was disabled
    // under the pointer.
    if (!state.isEnabled) return SystemColor::secondaryLabel.resolve(scheme);
    if (state.isHovering && hoverColor) return hoverColor->resolve(scheme);
    if (color) return color->resolve(scheme);
    return SettingsTheme::accent(scheme, contrast);
}

bool BrandLinkButtonStyle::underlined(const ButtonInteraction& state) {
    return state.isHovering && state.isEnabled;
}

double BrandLinkButtonStyle::opacity(const ButtonInteraction& state) {
    return state.isPressed ? pressedOpacity : 1.0;
}

namespace BrandProminentButtonStyle {

double darkeningFraction(const ButtonInteraction& state) {
    if (state.isPressed) return pressedDarkening;
    if (state.isHovering) return hoverDarkening;
    return 0;
}

RGBAColor fill(ColorScheme scheme, ColorSchemeContrast contrast, const ButtonInteraction& state) {
    if (!state.isEnabled) return ColorMath::withOpacity(SystemColor::secondaryLabel.resolve(scheme), disabledFillOpacity);
    const RGBAColor accent = SettingsTheme::accent(scheme, contrast);
    const double fraction = darkeningFraction(state);
    if (fraction <= 0) return accent;
    // An accent channel of 0.5 gives 0.5 + (0 - 0.5) × 0.14 = 0.43 while pressed.
    return ColorMath::blended(accent, fraction, RGBAColor{0, 0, 0, 1});
}

RGBAColor label(ColorScheme scheme, const ButtonInteraction& state) {
    if (!state.isEnabled) return SystemColor::secondaryLabel.resolve(scheme);
    return scheme == ColorScheme::dark ? darkLabel : RGBAColor{1, 1, 1, 1};
}

} // namespace BrandProminentButtonStyle

HoverCursorState::CursorChange HoverCursorState::pointerMoved(bool inside, bool isEnabled) {
    const bool hovering = inside && isEnabled;
    // Repeated calls with the same outcome change nothing, which keeps pushes and pops paired.
    // Inside a disabled label counts as outside, so it pops an earlier push.
    if (hovering == isHovering_) return CursorChange::none;
    isHovering_ = hovering;
    return hovering ? CursorChange::push : CursorChange::pop;
}

HoverCursorState::CursorChange HoverCursorState::disappeared() {
    // With no push outstanding there is nothing to pop, so a second call is harmless.
    if (!isHovering_) return CursorChange::none;
    isHovering_ = false;
    return CursorChange::pop;
}

} // namespace velmora
