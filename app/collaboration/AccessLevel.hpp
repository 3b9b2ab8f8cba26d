#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The effective access a user has to a shared pinboard, from the most to the
// least; `restricted` means no access. Coded as its raw value.
enum class AccessLevel { owner, admin, editor, viewer, restricted };

inline constexpr std::array<AccessLevel, 5> allAccessLevels{AccessLevel::owner, AccessLevel::admin, AccessLevel::editor,
                                                            AccessLevel::viewer, AccessLevel::restricted};

// "owner", "admin", "editor", "viewer", "restricted".
std::string_view rawValue(AccessLevel level);
template <>
std::optional<AccessLevel> fromRawValue<AccessLevel>(std::string_view raw);

// True for owner and admin.
bool canManageMembers(AccessLevel level);
// True for owner, admin and editor.
bool canEditContent(AccessLevel level);

} // namespace velmora
