#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Models name their symbols with SF Symbol names ("lock.shield.fill"); the desktop draws them
// from the SVG icons the project ships (resources/icons/<name>.svg). This is how a name finds
// its icon.
namespace SymbolNames {
// Drawn for a name that finds nothing.
inline constexpr std::string_view fallback = "questionmark.square";

// The names to try for `name`, best first: the name itself; without its ".fill" parts (the
// outline variant); then, dropping the last dot-separated part each time, the shorter names,
// each again with and without ".fill" ("person.badge.plus" → "person.badge" → "person"); the
// fallback last. Each name appears once.
std::vector<std::string> candidates(std::string_view name);
// The first candidate that `isShipped` accepts (the fallback when none is).
std::string resolve(std::string_view name, const std::function<bool(std::string_view)>& isShipped);
} // namespace SymbolNames

} // namespace velmora
