/*
 * Holds the stored name, label and symbol of each activity action in one table and converts
 * activity records to and from JSON. rawValue, displayName and icon each pick one column of that
 * table. Encoding writes every member, even empty ones, and decoding asks for all of them, so the
 * two methods have to change together.
 */
#include "app/collaboration/CollaborationActivity.hpp"

#include "app/collaboration/CollaborationCoding.hpp"

namespace velmora {

namespace {

// The views point at string literals, which last for the whole program; that is why the accessors
// can return them after the entry itself is gone.
struct ActivityActionEntry {
    std::string_view raw;
    std::string_view displayName;
    std::string_view icon;
};

// Only `raw` is stored, so labels and symbols can change without touching saved records. The
// columns needn't match: memberRoleChanged is stored as "member_role_changed" but shown as "Role
// Changed". Symbols aren't unique either, as unshared and invitationDeclined both use
// "xmark.circle", so an action can't be told from its symbol.
ActivityActionEntry activityActionEntry(ActivityAction action) {
    switch (action) {
    case ActivityAction::created:
        return {"created", "Created", "plus.circle"};
    case ActivityAction::updated:
        return {"updated", "Updated", "pencil.circle"};
    case ActivityAction::deleted:
        return {"deleted", "Deleted", "trash.circle"};
    case ActivityAction::shared:
        return {"shared", "Shared", "square.and.arrow.up"};
    case ActivityAction::unshared:
        return {"unshared", "Unshared", "xmark.circle"};
    case ActivityAction::memberAdded:
        return {"member_added", "Member Added", "person.badge.plus"};
    case ActivityAction::memberRemoved:
        return {"member_removed", "Member Removed", "person.badge.minus"};
    case ActivityAction::memberRoleChanged:
        return {"member_role_changed", "Role Changed", "person.badge.key"};
    case ActivityAction::itemAdded:
        return {"item_added", "Item Added", "doc.badge.plus"};
    case ActivityAction::itemRemoved:
        return {"item_removed", "Item Removed", "doc.badge.minus"};
    case ActivityAction::itemMoved:
        return {"item_moved", "Item Moved", "arrow.right.circle"};
    case ActivityAction::settingsChanged:
        return {"settings_changed", "Settings Changed", "gearshape"};
    case ActivityAction::invitationSent:
        return {"invitation_sent", "Invitation Sent", "envelope"};
    case ActivityAction::invitationAccepted:
        return {"invitation_accepted", "Invitation Accepted", "checkmark.circle"};
    case ActivityAction::invitationDeclined:
        return {"invitation_declined", "Invitation Declined", "xmark.circle"};
    case ActivityAction::commentAdded:
        return {"comment_added", "Comment Added", "message"};
    case ActivityAction::reactionAdded:
        return {"reaction_added", "Reaction Added", "heart"};
    }
    // A value outside the enum gets three empty views, not an error.
    return {};
}

} // namespace

std::string_view rawValue(ActivityAction action) { return activityActionEntry(action).raw; }

template <>
std::optional<ActivityAction> fromRawValue<ActivityAction>(std::string_view raw) {
    // Searches the list of all actions, so an action missing from that list can't be read back
    // even if the table above names it.
    return memberWithRawValue<ActivityAction>(allActivityActions, raw);
}

std::string_view displayName(ActivityAction action) { return activityActionEntry(action).displayName; }

std::string_view icon(ActivityAction action) { return activityActionEntry(action).icon; }

Json CollaborationActivity::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["userId"] = CollaborationCoding::uuid(userId);
    object["pinboardId"] = CollaborationCoding::uuid(pinboardId);
    object["action"] = std::string(rawValue(action));
    object["timestamp"] = JsonCoding::date(timestamp);
    // Starts as an object so that an activity without details is written as {} and not left out;
    // fromJson requires the key.
    Json detailObject = Json::object();
    for (const auto& [key, text] : details) {
        detailObject[key] = text;
    }
    object["details"] = std::move(detailObject);
    object["affectedItemIds"] = CollaborationCoding::textSet(affectedItemIds);
    return object;
}

// Decodes into a local activity, so a throw at any member leaves the caller with no half-read
// record.
CollaborationActivity CollaborationActivity::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    CollaborationActivity activity;
    activity.id = CollaborationCoding::requiredUuid(reader, "id");
    activity.userId = CollaborationCoding::requiredUuid(reader, "userId");
    activity.pinboardId = CollaborationCoding::requiredUuid(reader, "pinboardId");
    activity.action = reader.requiredRawValue<ActivityAction>("action");
    activity.timestamp = reader.requiredDate("timestamp");
    const Json& detailObject = reader.required("details");
    const std::string detailsPath = reader.pathOf("details");
    // Checked before the loop, which needs key and value pairs; an array or a text here is
    // reported as a type mismatch at the path of "details".
    if (!detailObject.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, detailsPath, "Expected an object");
    }
    for (const auto& [key, text] : detailObject.items()) {
        // Values must be strings. The child path carries the key, so a number under "role" is
        // reported at that key and not at "details" as a whole.
        activity.details[key] = JsonCoding::readString(text, JsonCoding::childPath(detailsPath, key));
    }
    activity.affectedItemIds =
        CollaborationCoding::readTextSet(reader.required("affectedItemIds"), reader.pathOf("affectedItemIds"));
    return activity;
}

} // namespace velmora
