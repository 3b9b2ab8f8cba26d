#pragma once

namespace velmora {

// The colours the pinboard windows name for symbols, badges and texts; the
// widgets map them onto the palette.
enum class PinboardTint { purple, orange, blue, green, gray, red, secondary };

} // namespace velmora
