/*
 * Creates invitations and converts them to and from JSON. PinboardInvitation::make fills in the
 * whole record: the caller's values come first, then role permissions, a computed expiry and a new
 * token where they are needed. toJson and fromJson share one set of keys, so a key renamed in one
 * must be renamed in the other. Status is stored as given: nothing here derives it from expiresAt.
 */
#include "app/collaboration/PinboardInvitation.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"

#include <cmath>
#include <ctime>

namespace velmora {

std::string_view rawValue(InvitationStatus status) {
    switch (status) {
    case InvitationStatus::pending:
        return "pending";
    case InvitationStatus::accepted:
        return "accepted";
    case InvitationStatus::declined:
        return "declined";
    case InvitationStatus::expired:
        return "expired";
    case InvitationStatus::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enum; the empty view matches none of the names above.
    return {};
}

template <>
std::optional<InvitationStatus> fromRawValue<InvitationStatus>(std::string_view raw) {
    return memberWithRawValue<InvitationStatus>(allInvitationStatuses, raw);
}

PinboardInvitation PinboardInvitation::make(Uuid pinboardId, std::string email, PinboardRole role, Uuid invitedBy,
                                            Options options, Date now) {
    PinboardInvitation invitation;
    invitation.id = options.id.value_or(Uuid::random());
    invitation.pinboardId = pinboardId;
    invitation.email = std::move(email);
    invitation.role = role;
    // An empty set counts as not given, so it cannot be used to invite someone without rights: for
    // an editor it yields read, write, delete_ and exportData.
    invitation.permissions = options.permissions && !options.permissions->empty() ? std::move(*options.permissions)
                                                                                  : defaultPermissions(role);
    invitation.invitedBy = invitedBy;
    invitation.invitedAt = options.invitedAt.value_or(now);
    // The week runs from invitedAt, not from now: an invitation dated ten days back without an
    // explicit expiry is already about three days past it.
    invitation.expiresAt = options.expiresAt ? *options.expiresAt : sevenCalendarDaysAfter(invitation.invitedAt);
    invitation.message = std::move(options.message);
    invitation.status = InvitationStatus::pending;
    invitation.token = generateSecureToken();
    return invitation;
}

std::string PinboardInvitation::generateSecureToken() {
    // 32 bytes are 256 bits; at 6 bits per character that is 42.67, hence 43 characters once
    // padding is left off.
    const Bytes bytes = Random::bytes(32);
    return Base64::encodeURLSafe(bytes);
}

Date PinboardInvitation::sevenCalendarDaysAfter(Date date) {
    constexpr double week = 604800.0;
    const double unixSeconds = date.timeIntervalSince1970();
    // Rounding down rather than towards zero keeps the fraction non-negative before 1970: -0.25
    // splits into -1 and 0.75.
    const double whole = std::floor(unixSeconds);
    // Must come before the cast, because converting NaN, infinity or a value too large for time_t
    // is undefined behaviour.
    if (!std::isfinite(whole) || whole < -1e15 || whole > 1e15) {
        return date.addingTimeInterval(week);
    }
    const auto seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return date.addingTimeInterval(week);
    }
    // mktime normalises a day past the month's end, so 28 January becomes "35 January" and then 4
    // February. Setting tm_isdst to -1 makes it work out daylight saving for the new date; keeping
    // the old flag could shift the clock time by an hour when the week crosses a change.
    local.tm_mday += 7;
    local.tm_isdst = -1;
    const std::time_t later = std::mktime(&local);
    // -1 is mktime's failure value, but also the real time one second before 1970; both take the
    // fixed week.
    if (later == static_cast<std::time_t>(-1)) {
        return date.addingTimeInterval(week);
    }
    // mktime works in whole seconds, so the fraction split off above is added back.
    return Date::fromTimeIntervalSince1970(static_cast<double>(later) + (unixSeconds - whole));
}

Json PinboardInvitation::toJson() const {
    Json object = Json::object();
    object["id"] = CollaborationCoding::uuid(id);
    object["pinboardId"] = CollaborationCoding::uuid(pinboardId);
    object["email"] = email;
    object["role"] = std::string(rawValue(role));
    object["permissions"] = CollaborationCoding::permissionSet(permissions);
    object["invitedBy"] = CollaborationCoding::uuid(invitedBy);
    object["invitedAt"] = JsonCoding::date(invitedAt);
    object["expiresAt"] = JsonCoding::date(expiresAt);
    if (message) {
        object["message"] = *message;
    }
    object["status"] = std::string(rawValue(status));
    object["token"] = token;
    return object;
}

PinboardInvitation PinboardInvitation::fromJson(const Json& value, const std::string& path) {
    const JsonObjectReader reader(value, path);
    PinboardInvitation invitation;
    invitation.id = CollaborationCoding::requiredUuid(reader, "id");
    invitation.pinboardId = CollaborationCoding::requiredUuid(reader, "pinboardId");
    invitation.email = reader.requiredString("email");
    invitation.role = reader.requiredRawValue<PinboardRole>("role");
    // The stored set is read without applying the role's defaults, unlike in make.
    invitation.permissions =
        CollaborationCoding::readPermissionSet(reader.required("permissions"), reader.pathOf("permissions"));
    invitation.invitedBy = CollaborationCoding::requiredUuid(reader, "invitedBy");
    invitation.invitedAt = reader.requiredDate("invitedAt");
    invitation.expiresAt = reader.requiredDate("expiresAt");
    invitation.message = reader.optionalString("message");
    invitation.status = reader.requiredRawValue<InvitationStatus>("status");
    invitation.token = reader.requiredString("token");
    return invitation;
}

} // namespace velmora
