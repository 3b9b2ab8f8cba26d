#pragma once

namespace velmora::CollaborationNotifications {

// The names the collaboration manager posts its events under.
inline constexpr const char* collaborationInvitationReceived = "collaborationInvitationReceived";
inline constexpr const char* collaborationMemberJoined = "collaborationMemberJoined";
inline constexpr const char* collaborationMemberLeft = "collaborationMemberLeft";
inline constexpr const char* collaborationPinboardUpdated = "collaborationPinboardUpdated";

} // namespace velmora::CollaborationNotifications
