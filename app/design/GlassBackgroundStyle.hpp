#pragma once

#include "app/design/DesignEnvironment.hpp"

#include <optional>

namespace velmora {

class UserDefaults;

// The layer of the interface a glass background belongs to.
enum class VLSurfaceLayer { functional, content };

// What `GlassBackground` draws. The widget is app/design/views/GlassBackground.
namespace GlassBackgroundStyle {

enum class Look {
    // The shape filled with the opaque colour: transparency is reduced.
    opaqueFill,
    // The platform's regular glass in the shape (functional layer). Linux desktops have no
    // glass: the widget draws the opaque colour slightly translucent there, without blur.
    glass,
    // The caller's standard background, with the tint overlay when its opacity is above 0.
    standardWithTint,
};

inline constexpr double defaultTintAmount = 0.5;
inline constexpr double maximumTintOpacity = 0.65;

// Reduce transparency is the override when given, else the system setting.
bool reducesTransparency(bool systemSetting, std::optional<bool> override);
Look look(VLSurfaceLayer layer, bool systemReduceTransparency, std::optional<bool> override);
Look look(VLSurfaceLayer layer, const DesignEnvironment& environment);
// The opacity of the content layer's tint for a tint amount a: 0 for a ≤ 0.5 (and a value that
// is not a number), (a − 0.5) × 2 × 0.65 up to 1, 0.65 above.
double tintOpacity(double tintAmount);
// The overlay opacity as drawn: 0 unless the look is `standardWithTint`.
double overlayOpacity(VLSurfaceLayer layer, const DesignEnvironment& environment);

} // namespace GlassBackgroundStyle

namespace LiquidGlassPreference {
inline constexpr const char* defaultsKey = "NSGlassTintAmount";
// The glass tint amount stored under "NSGlassTintAmount": none when missing, not a number
// (a truth value counts as the number 0 or 1, as an NSNumber does) or not finite; otherwise
// clamped to 0 ... 1.
std::optional<double> rawAmount(const UserDefaults& defaults);
// What a window host writes into its tree: the stored amount, or 0.5, clamped to 0 ... 1.
double hostedAmount(const UserDefaults& defaults);
} // namespace LiquidGlassPreference

} // namespace velmora
