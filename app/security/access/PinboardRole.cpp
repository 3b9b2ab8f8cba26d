/*
 * Turns a role into its stored text and finds the role again from such text, picking from
 * allPinboardRoles.
 */
#include "app/security/access/PinboardRole.hpp"

namespace velmora {

std::string_view rawValue(PinboardRole role) {
    switch (role) {
    case PinboardRole::owner:
        return "owner";
    case PinboardRole::admin:
        return "admin";
    case PinboardRole::editor:
        return "editor";
    case PinboardRole::contributor:
        return "contributor";
    case PinboardRole::viewer:
        return "viewer";
    case PinboardRole::guest:
        return "guest";
    }
    // Reached just for a value outside the enumerators; without it the function would run off its
    // end.
    return {};
}

template <>
std::optional<PinboardRole> fromRawValue<PinboardRole>(std::string_view raw) {
    return memberWithRawValue<PinboardRole>(allPinboardRoles, raw);
}

} // namespace velmora
