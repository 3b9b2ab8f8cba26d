#pragma once

#include "app/model/json/RawValue.hpp"
#include "app/model/json/Json.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

// Where an invitation stands. The record enforces no order of states.
enum class InvitationStatus { pending, accepted, declined, expired, cancelled };

inline constexpr std::array<InvitationStatus, 5> allInvitationStatuses{
    InvitationStatus::pending, InvitationStatus::accepted, InvitationStatus::declined, InvitationStatus::expired,
    InvitationStatus::cancelled};

std::string_view rawValue(InvitationStatus status);
template <>
std::optional<InvitationStatus> fromRawValue<InvitationStatus>(std::string_view raw);

// One offer to join a shared pinboard.
struct PinboardInvitation {
    Uuid id;
    Uuid pinboardId;
    std::string email;
    PinboardRole role = PinboardRole::viewer;
    std::set<Permission> permissions;
    Uuid invitedBy;
    Date invitedAt;
    Date expiresAt;
    std::optional<std::string> message;
    InvitationStatus status = InvitationStatus::pending;
    std::string token;

    // What a new invitation may be given beyond its required values.
    struct Options {
        std::optional<Uuid> id;
        // Empty or absent: the role's default permissions.
        std::optional<std::set<Permission>> permissions;
        // Absent: `now`.
        std::optional<Date> invitedAt;
        // Absent: seven calendar days after invitedAt in the local time zone.
        std::optional<Date> expiresAt;
        std::optional<std::string> message;
    };

    // A pending invitation with a fresh secure token.
    static PinboardInvitation make(Uuid pinboardId, std::string email, PinboardRole role, Uuid invitedBy,
                                   Options options, Date now);

    // 32 bytes of the system's secure random source as URL-safe base64 without
    // padding: always 43 characters of A-Z, a-z, 0-9, "-" and "_".
    static std::string generateSecureToken();

    // The date seven days after `date` on the local calendar; should the calendar
    // give none, `date` plus 604,800 seconds.
    static Date sevenCalendarDaysAfter(Date date);

    // Ten keys, plus "message" when present.
    Json toJson() const;
    // Throws DecodingError; only "message" may be missing or null.
    static PinboardInvitation fromJson(const Json& value, const std::string& path = "");

    bool operator==(const PinboardInvitation&) const = default;
};

} // namespace velmora
