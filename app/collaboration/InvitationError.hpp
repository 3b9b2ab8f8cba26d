#pragma once

#include "app/collaboration/InvitationTokens.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The failure of the invitation manager and of its token checks. Every case
// has a fixed user-facing description, which the join sheet shows. Some cases
// are declared for the sheet's sake and raised by nothing in this program.
class InvitationError : public std::exception {
public:
    // Declared in the order of their ordinals, which hashing feeds in.
    enum class Case {
        userNotAuthenticated,
        insufficientPermissions,
        invalidEmailAddress,
        rateLimitExceeded,
        quotaExceeded,
        userAlreadyMember,
        invitationAlreadyExists,
        tokenGenerationFailed,
        invalidTokenFormat,
        invalidTokenSignature,
        invitationExpired,
        invitationNotForUser,
        cannotCancelInvitation,
        pinboardNotFound,
        pinboardNoLongerShared,
        linkSharingDisabled,
        invalidInvitationData,
        featureDisabled,
    };

    explicit InvitationError(Case errorCase);

    // The case a refusal of the token checks stands for.
    static InvitationError fromTokenError(const InvitationTokenError& error);

    Case errorCase() const { return case_; }
    // Never absent.
    std::optional<std::string> errorDescription() const { return describe(case_); }
    const char* what() const noexcept override;
    static std::string describe(Case errorCase);

    bool operator==(const InvitationError& other) const { return case_ == other.case_; }
    // Fed from the case's ordinal alone.
    std::size_t hashValue() const;

private:
    Case case_;
};

} // namespace velmora

template <>
struct std::hash<velmora::InvitationError> {
    std::size_t operator()(const velmora::InvitationError& error) const noexcept { return error.hashValue(); }
};
