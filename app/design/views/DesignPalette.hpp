#pragma once

#include "app/design/DesignEnvironment.hpp"

#include <QPalette>

namespace velmora {

// The application's QPalette, built from the window palette tokens (VLPalette): the one source
// of the windows' colours.
namespace DesignPalette {
QPalette make(ColorScheme scheme, ColorSchemeContrast contrast = ColorSchemeContrast::standard);
// The colour of the thin lines between menu items and rows.
QColor separator(ColorScheme scheme, ColorSchemeContrast contrast = ColorSchemeContrast::standard);
} // namespace DesignPalette

} // namespace velmora
