/*
 * Pins the texts of CollaborationError and the way its values compare. A table runs errors through
 * errorDescription() and what(), and a second test checks equality and std::hash on chosen pairs.
 */
#include "app/collaboration/CollaborationError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace collaboration_error_tests {

TEST(CollaborationError, EachCaseHasItsDescription) {
    // An empty detail is kept apart from a missing one: quotaExceeded("") still ends in its colon
    // and space, while policyRestricted has no prefix, so its empty text gives an empty
    // description.
    const std::vector<std::pair<CollaborationError, std::string>> table = {
        {CollaborationError::userNotInitialized(), "User not initialized"},
        {CollaborationError::insufficientPermissions(), "Insufficient permissions"},
        {CollaborationError::pinboardNotFound(), "Pinboard not found"},
        {CollaborationError::userAlreadyMember(), "User is already a member"},
        {CollaborationError::invitationExpired(), "Invitation has expired"},
        {CollaborationError::invalidInvitation(), "Invalid invitation"},
        {CollaborationError::quotaExceeded("Maximum members reached"), "Quota exceeded: Maximum members reached"},
        {CollaborationError::quotaExceeded(""), "Quota exceeded: "},
        {CollaborationError::rateLimitExceeded(), "Rate limit exceeded"},
        {CollaborationError::invalidInput("Invalid email address"), "Invalid input: Invalid email address"},
        {CollaborationError::cannotRemoveOwner(), "Cannot remove owner"},
        {CollaborationError::cannotChangeOwnerRole(), "Cannot change owner role"},
        {CollaborationError::syncFailed("offline"), "Sync failed: offline"},
        {CollaborationError::collaborationUnavailable(), "Collaboration features are not available"},
        {CollaborationError::cloudKitUnavailable(), "CloudKit is not available"},
        {CollaborationError::policyRestricted("Sharing is disabled by admin policy"),
         "Sharing is disabled by admin policy"},
        {CollaborationError::policyRestricted(""), ""},
    };
    for (const auto& [error, description] : table) {
        SCOPED_TRACE(description);
        EXPECT_EQ(error.errorDescription(), description);
        // Code that catches the error as a std::exception sees only what(), so both ways must give
        // the same text.
        EXPECT_STREQ(error.what(), description.c_str());
        // back() on an empty string is undefined, and the policyRestricted("") row has an empty
        // description.
        if (!description.empty()) {
            EXPECT_NE(description.back(), '.');
        }
    }
}

TEST(CollaborationError, EqualityAndHashingTakeTheCaseThenTheText) {
    EXPECT_EQ(CollaborationError::syncFailed("x"), CollaborationError::syncFailed("x"));
    EXPECT_EQ(std::hash<CollaborationError>{}(CollaborationError::syncFailed("x")),
              std::hash<CollaborationError>{}(CollaborationError::syncFailed("x")));
    // The text is compared with regard to upper and lower case.
    EXPECT_NE(CollaborationError::syncFailed("x"), CollaborationError::syncFailed("X"));
    EXPECT_NE(CollaborationError::syncFailed("x"), CollaborationError::invalidInput("x"));
    // Hashes of unequal values may collide in general; this pair has the same text, so different
    // hashes show that the case goes into the hash.
    EXPECT_NE(std::hash<CollaborationError>{}(CollaborationError::syncFailed("x")),
              std::hash<CollaborationError>{}(CollaborationError::invalidInput("x")));
    // Neither error carries a detail, so the case alone tells them apart.
    EXPECT_NE(CollaborationError::cannotRemoveOwner(), CollaborationError::cannotChangeOwnerRole());
}

} // namespace collaboration_error_tests
} // namespace velmora
