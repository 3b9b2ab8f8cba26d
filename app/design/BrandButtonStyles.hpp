#pragma once

#include "app/design/DesignColor.hpp"
#include "app/design/DesignEnvironment.hpp"
#include "app/design/VLFont.hpp"

#include <optional>

namespace velmora {

// What a button's label is drawn for: from the environment (`isEnabled`), the button
// (`isPressed`) and the label's own hover state.
struct ButtonInteraction {
    bool isEnabled = true;
    bool isPressed = false;
    bool isHovering = false;
};

// Coloured link text that underlines under the pointer. The widget is
// app/design/views/BrandLinkButton.
struct BrandLinkButtonStyle {
    // The link colour; none means the settings accent.
    std::optional<DynamicColor> color;
    // The colour while the pointer is over the link; none means no change.
    std::optional<DynamicColor> hoverColor;

    static constexpr double pressedOpacity = 0.65;

    // `LinkLabel.foreground`: disabled, the secondary colour; else `hoverColor` while hovering
    // (when given), else `color` or the accent.
    RGBAColor foreground(ColorScheme scheme, ColorSchemeContrast contrast, const ButtonInteraction& state) const;
    // Underlined while hovering an enabled link.
    static bool underlined(const ButtonInteraction& state);
    // 0.65 while pressed, 1 otherwise.
    static double opacity(const ButtonInteraction& state);
};

// A filled rounded button in the brand accent. The widget is
// app/design/views/BrandProminentButton.
namespace BrandProminentButtonStyle {
inline constexpr FontSpec font = VLFont::body.withWeight(FontWeight::semibold);
inline constexpr double horizontalPadding = 12;
inline constexpr double verticalPadding = 8;
inline constexpr double cornerRadius = 6;
inline constexpr double pressedDarkening = 0.14;
inline constexpr double hoverDarkening = 0.07;
inline constexpr double disabledFillOpacity = 0.25;
// The near-black green of the label in the dark scheme.
inline constexpr RGBAColor darkLabel{0.039, 0.122, 0.098, 1.0};

// 0.14 while pressed (pressing wins over hovering), 0.07 while hovered, else 0.
double darkeningFraction(const ButtonInteraction& state);
// `ProminentLabel.fill`: disabled, the secondary colour at 0.25; else the accent blended
// towards black by the darkening fraction.
RGBAColor fill(ColorScheme scheme, ColorSchemeContrast contrast, const ButtonInteraction& state);
// `ProminentLabel.label`: disabled, the secondary colour; dark, the near-black green; light, white.
RGBAColor label(ColorScheme scheme, const ButtonInteraction& state);
} // namespace BrandProminentButtonStyle

// The hover handling both brand labels share: the pointing-hand cursor is pushed when hovering
// starts and popped when it ends, so that every push is matched by exactly one pop.
class HoverCursorState {
public:
    enum class CursorChange { none, push, pop };

    bool isHovering() const { return isHovering_; }
    // The pointer entered (`inside`) or left the label: hovering is true only inside an enabled
    // label. A label that became disabled under the pointer keeps hovering until this is called.
    CursorChange pointerMoved(bool inside, bool isEnabled);
    // The label left the screen: hovering ends.
    CursorChange disappeared();

private:
    bool isHovering_ = false;
};

} // namespace velmora
