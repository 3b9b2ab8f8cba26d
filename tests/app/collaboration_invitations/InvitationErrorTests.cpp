// The invitation manager's failure type and how the token checks' refusals
// map onto it.
#include "InvitationTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace velmora::invitation_error_tests {

using Case = InvitationError::Case;

// Pins down the failure type by a table that pairs each case with its words, and checks the
// conversion from token refusals separately. The first two tests walk the same table: one compares
// position, description and what() for each row, the other equality and hashes. Row order
// therefore matters as much as the text, since a row's index is taken as the case's numeric value.
struct DescriptionCase {
    Case errorCase;
    const char* description;
};

// In declaration order: the position is the ordinal.
const std::vector<DescriptionCase> allCases{
    {Case::userNotAuthenticated, "User not authenticated"},
    {Case::insufficientPermissions, "Insufficient permissions to send invitations"},
    {Case::invalidEmailAddress, "Invalid email address format"},
    {Case::rateLimitExceeded, "Too many invitations sent recently"},
    {Case::quotaExceeded, "Maximum number of invitations reached"},
    {Case::userAlreadyMember, "User is already a member of this pinboard"},
    {Case::invitationAlreadyExists, "An invitation for this user already exists"},
    {Case::tokenGenerationFailed, "Failed to generate secure token"},
    {Case::invalidTokenFormat, "Invalid invitation token format"},
    {Case::invalidTokenSignature, "Invalid invitation token signature"},
    {Case::invitationExpired, "This invitation has expired"},
    {Case::invitationNotForUser, "This invitation is not for the current user"},
    {Case::cannotCancelInvitation, "Cannot cancel this invitation"},
    {Case::pinboardNotFound, "Pinboard not found"},
    {Case::pinboardNoLongerShared, "This pinboard is no longer shared"},
    {Case::linkSharingDisabled, "Link sharing is disabled for this pinboard"},
    {Case::invalidInvitationData, "Invalid invitation data"},
    {Case::featureDisabled, "Collaboration features are disabled"},
};

TEST(InvitationErrorTest, EveryCaseHasItsDescriptionInDeclarationOrder) {
    // Stops the test before the loop if a row was added or lost, so a new row has to raise this
    // number too.
    ASSERT_EQ(allCases.size(), 18u);
    for (std::size_t ordinal = 0; ordinal < allCases.size(); ++ordinal) {
        const auto& c = allCases[ordinal];
        SCOPED_TRACE(c.description);
        const InvitationError error(c.errorCase);
        // For example, rateLimitExceeded stands in the fourth row and must have the value 3;
        // featureDisabled, in the last, must have 17.
        EXPECT_EQ(static_cast<std::size_t>(c.errorCase), ordinal);
        EXPECT_EQ(error.errorDescription(), std::optional<std::string>(c.description));
        // Compares the characters, not the pointers, so what() may return its own copy of the
        // text.
        EXPECT_STREQ(error.what(), c.description);
    }
}

TEST(InvitationErrorTest, EqualityIsByCaseAndEqualErrorsHashAlike) {
    // Holds the hash values rather than the errors: a set of errors would keep two unequal ones
    // with the same hash and so hide a collision.
    std::unordered_set<std::size_t> hashes;
    for (const auto& c : allCases) {
        const InvitationError one(c.errorCase);
        const InvitationError other(c.errorCase);
        EXPECT_EQ(one, other);
        EXPECT_EQ(std::hash<InvitationError>{}(one), std::hash<InvitationError>{}(other));
        hashes.insert(std::hash<InvitationError>{}(one));
    }
    EXPECT_EQ(hashes.size(), allCases.size()) << "every case feeds its own ordinal";
    // Two neighbours in the enum, 8 and 9, which both speak of a bad token, must still be unequal.
    EXPECT_NE(InvitationError(Case::invalidTokenFormat), InvitationError(Case::invalidTokenSignature));
}

TEST(InvitationErrorTest, TokenRefusalsBecomeTheirOwnCases) {
    using Code = InvitationTokenError::Code;
    const std::vector<std::pair<Code, Case>> mapping{
        {Code::invalidTokenFormat, Case::invalidTokenFormat},
        {Code::rateLimitExceeded, Case::rateLimitExceeded},
        {Code::invalidTokenSignature, Case::invalidTokenSignature},
        {Code::invitationExpired, Case::invitationExpired},
    };
    // The expected cases have the values 8, 3, 9 and 10, which form no run, so the conversion is
    // checked pair by pair and not by position.
    for (const auto& [code, expected] : mapping) {
        const InvitationTokenError tokenError(code);
        const InvitationError error = InvitationError::fromTokenError(tokenError);
        EXPECT_EQ(error.errorCase(), expected);
        EXPECT_STREQ(error.what(), tokenError.what()) << "the join sheet shows the same words either way";
    }
}

} // namespace velmora::invitation_error_tests
