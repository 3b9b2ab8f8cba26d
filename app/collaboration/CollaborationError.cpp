/*
 * Builds an error's description once, at construction, and keeps it in the object, so what() can
 * hand out a pointer that stays valid as long as the error does. The case selects a fixed wording,
 * and a text, where there is one, is appended to it.
 */
#include "app/collaboration/CollaborationError.hpp"

#include "app/collaboration/RecordHashing.hpp"

namespace velmora {

namespace {

std::string collaborationErrorDescription(CollaborationError::Case errorCase) {
    using Case = CollaborationError::Case;
    switch (errorCase) {
    case Case::userNotInitialized:
        return "User not initialized";
    case Case::insufficientPermissions:
        return "Insufficient permissions";
    case Case::pinboardNotFound:
        return "Pinboard not found";
    case Case::userAlreadyMember:
        return "User is already a member";
    case Case::invitationExpired:
        return "Invitation has expired";
    case Case::invalidInvitation:
        return "Invalid invitation";
    case Case::rateLimitExceeded:
        return "Rate limit exceeded";
    case Case::cannotRemoveOwner:
        return "Cannot remove owner";
    case Case::cannotChangeOwnerRole:
        return "Cannot change owner role";
    case Case::collaborationUnavailable:
        return "Collaboration features are not available";
    case Case::cloudKitUnavailable:
        return "CloudKit is not available";
    // The wordings that end in a colon and a space are prefixes for the error's text;
    // policyRestricted has an empty prefix, so its text is the whole description.
    case Case::quotaExceeded:
        return "Quota exceeded: ";
    case Case::invalidInput:
        return "Invalid input: ";
    case Case::syncFailed:
        return "Sync failed: ";
    case Case::policyRestricted:
        return "";
    }
    return "";
}

} // namespace

CollaborationError::CollaborationError(Case errorCase)
    : case_(errorCase), description_(collaborationErrorDescription(errorCase)) {}

// Members initialise in declaration order, so text_ must stay declared before description_, which
// reads it after the move. quotaExceeded("5 boards") yields "Quota exceeded: 5 boards".
CollaborationError::CollaborationError(Case errorCase, std::string text)
    : case_(errorCase), text_(std::move(text)), description_(collaborationErrorDescription(errorCase) + *text_) {}

// Feeds in the same two fields that operator== compares, so equal errors hash alike; the
// description follows from them and is left out.
std::size_t CollaborationError::hashValue() const {
    RecordHasher hasher;
    hasher.combine(static_cast<std::size_t>(case_));
    if (text_) {
        hasher.combine(*text_);
    }
    return hasher.value();
}

} // namespace velmora
