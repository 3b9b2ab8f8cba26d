#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::ClipAuthoringLimits {

// The largest encoded payload a snippet, an edit, a title or a note may leave a clip with.
inline constexpr std::int64_t saveLimit = 1'048'576;

// A title or note trimmed of white space and line breaks; none when blank or not given.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text);

} // namespace velmora::ClipAuthoringLimits
