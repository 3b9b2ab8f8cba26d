#pragma once

#include "app/collaboration/PinboardMember.hpp"
#include "app/design/DesignColor.hpp"
#include "platform/foundation/Uuid.hpp"

#include <string_view>

namespace velmora {

// The round avatar of a pinboard member: the same letter on the same blue for every member
// and role (no initials are derived from anyone's name).
struct MemberAvatarModel {
    static constexpr std::string_view letter = "U";

    // Identifies the avatar in its row.
    Uuid userId;
    // Filled with a one-colour gradient of this colour; the letter in white.
    DynamicColor fill = SystemColor::blue;
    DynamicColor letterColor = DynamicColor::fixed(RGBAColor{1, 1, 1, 1});

    static MemberAvatarModel of(const PinboardMember& member) { return MemberAvatarModel{member.userId}; }

    bool operator==(const MemberAvatarModel&) const = default;
};

} // namespace velmora
