#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

// The role shown for a user in the pinboard windows; raw values start with a
// capital letter. Unrelated to PinboardRole: neither converts into the other.
enum class CollaboratorRole { owner, editor, viewer };

inline constexpr std::array<CollaboratorRole, 3> allCollaboratorRoles{CollaboratorRole::owner, CollaboratorRole::editor,
                                                                      CollaboratorRole::viewer};

// "Owner", "Editor", "Viewer".
std::string_view rawValue(CollaboratorRole role);
template <>
std::optional<CollaboratorRole> fromRawValue<CollaboratorRole>(std::string_view raw);

// The reduced user the collaboration view model publishes.
struct CollaborationUser {
    Uuid id;
    std::string email;
    std::string name;
    CollaboratorRole role = CollaboratorRole::viewer;

    // All four keys, always.
    Json toJson() const;
    // Throws DecodingError; every key is required.
    static CollaborationUser fromJson(const Json& value, const std::string& path = "");

    bool operator==(const CollaborationUser&) const = default;
};

} // namespace velmora
