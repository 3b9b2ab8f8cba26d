#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// A member's role on a shared pinboard; coded as its raw value.
enum class PinboardRole { owner, admin, editor, contributor, viewer, guest };

inline constexpr std::array<PinboardRole, 6> allPinboardRoles{PinboardRole::owner,  PinboardRole::admin,
                                                              PinboardRole::editor, PinboardRole::contributor,
                                                              PinboardRole::viewer, PinboardRole::guest};

// "owner", "admin", "editor", "contributor", "viewer", "guest".
std::string_view rawValue(PinboardRole role);
template <>
std::optional<PinboardRole> fromRawValue<PinboardRole>(std::string_view raw);

} // namespace velmora
