/*
 * Maps collaborator roles to their stored texts and back, and converts a user to and from JSON.
 */
#include "app/collaboration/CollaborationUser.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

std::string_view rawValue(CollaboratorRole role) {
    switch (role) {
    case CollaboratorRole::owner:
        return "Owner";
    case CollaboratorRole::editor:
        return "Editor";
    case CollaboratorRole::viewer:
        return "Viewer";
    }
    // Reached only by a value outside the three enumerators, such as a bad cast. The switch has no
    // default, so a compiler can warn when a role is added without a text.
    return {};
}

template <>
std::optional<CollaboratorRole> fromRawValue<CollaboratorRole>(std::string_view raw) {
    return memberWithRawValue<CollaboratorRole>(allCollaboratorRoles, raw);
}

Json CollaborationUser::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["email"] = email;
    object["name"] = name;
    object["role"] = std::string(rawValue(role));
    return object;
}

CollaborationUser CollaborationUser::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    CollaborationUser user;
    // Fields are read in this order, so with several bad keys the error tells of the first one.
    user.id = CollaborationCoding::requiredUuid(reader, "id");
    user.email = reader.requiredString("email");
    user.name = reader.requiredString("name");
    user.role = reader.requiredRawValue<CollaboratorRole>("role");
    return user;
}

} // namespace velmora
