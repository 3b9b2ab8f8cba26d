#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace velmora::AccountServiceTexts {

// The most of a service's own error text a user is shown, in characters
// (grapheme clusters, not bytes).
inline constexpr std::size_t shownMessageLimit = 200;

// What of the account service's own error text may be shown: trimmed of white
// space and line breaks at both ends, then cut to its first 200 characters.
// None when there was no text or nothing is left after trimming (the caller then
// shows its own fallback text).
std::optional<std::string> shownServiceMessage(const std::optional<std::string>& message);

} // namespace velmora::AccountServiceTexts
