#include "app/collaboration/InvitationError.hpp"

#include "app/collaboration/RecordHashing.hpp"

namespace velmora {

namespace {

const char* invitationErrorText(InvitationError::Case errorCase) {
    using Case = InvitationError::Case;
    switch (errorCase) {
    case Case::userNotAuthenticated:
        return "User not authenticated";
    case Case::insufficientPermissions:
        return "Insufficient permissions to send invitations";
    case Case::invalidEmailAddress:
        return "Invalid email address format";
    case Case::rateLimitExceeded:
        return "Too many invitations sent recently";
    case Case::quotaExceeded:
        return "Maximum number of invitations reached";
    case Case::userAlreadyMember:
        return "User is already a member of this pinboard";
    case Case::invitationAlreadyExists:
        return "An invitation for this user already exists";
    case Case::tokenGenerationFailed:
        return "Failed to generate secure token";
    case Case::invalidTokenFormat:
        return "Invalid invitation token format";
    case Case::invalidTokenSignature:
        return "Invalid invitation token signature";
    case Case::invitationExpired:
        return "This invitation has expired";
    case Case::invitationNotForUser:
        return "This invitation is not for the current user";
    case Case::cannotCancelInvitation:
        return "Cannot cancel this invitation";
    case Case::pinboardNotFound:
        return "Pinboard not found";
    case Case::pinboardNoLongerShared:
        return "This pinboard is no longer shared";
    case Case::linkSharingDisabled:
        return "Link sharing is disabled for this pinboard";
    case Case::invalidInvitationData:
        return "Invalid invitation data";
    case Case::featureDisabled:
        return "Collaboration features are disabled";
    }
    return "Invalid invitation data";
}

} // namespace

InvitationError::InvitationError(Case errorCase) : case_(errorCase) {}

InvitationError InvitationError::fromTokenError(const InvitationTokenError& error) {
    using Code = InvitationTokenError::Code;
    switch (error.code()) {
    case Code::invalidTokenFormat:
        return InvitationError(Case::invalidTokenFormat);
    case Code::rateLimitExceeded:
        return InvitationError(Case::rateLimitExceeded);
    case Code::invalidTokenSignature:
        return InvitationError(Case::invalidTokenSignature);
    case Code::invitationExpired:
        return InvitationError(Case::invitationExpired);
    }
    return InvitationError(Case::invalidTokenFormat);
}

const char* InvitationError::what() const noexcept { return invitationErrorText(case_); }

std::string InvitationError::describe(Case errorCase) { return invitationErrorText(errorCase); }

std::size_t InvitationError::hashValue() const {
    RecordHasher hasher;
    hasher.combine(static_cast<std::size_t>(case_));
    return hasher.value();
}

} // namespace velmora
