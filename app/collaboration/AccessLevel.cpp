/*
 * Maps access levels to and from their stored names and answers the two capability questions, with
 * editing defined as managing members or being an editor.
 */
#include "app/collaboration/AccessLevel.hpp"

namespace velmora {

std::string_view rawValue(AccessLevel level) {
    switch (level) {
    case AccessLevel::owner:
        return "owner";
    case AccessLevel::admin:
        return "admin";
    case AccessLevel::editor:
        return "editor";
    case AccessLevel::viewer:
        return "viewer";
    case AccessLevel::restricted:
        return "restricted";
    }
    // Reached only by a value outside the enum, since each case returns; the result is then an
    // empty view.
    return {};
}

template <>
std::optional<AccessLevel> fromRawValue<AccessLevel>(std::string_view raw) {
    return memberWithRawValue<AccessLevel>(allAccessLevels, raw);
}

bool canManageMembers(AccessLevel level) { return level == AccessLevel::owner || level == AccessLevel::admin; }

bool canEditContent(AccessLevel level) { return canManageMembers(level) || level == AccessLevel::editor; }

} // namespace velmora
