#pragma once

#include <string_view>

namespace velmora::PreviewMask {

// Twelve bullets, shown in place of a whole preview.
inline constexpr std::string_view text = "••••••••••••";

} // namespace velmora::PreviewMask
