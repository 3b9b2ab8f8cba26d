#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The one failure of the collaboration service. Four cases carry a text that
// completes the description (quotaExceeded, invalidInput, syncFailed,
// policyRestricted); the others carry none.
class CollaborationError : public std::exception {
public:
    // Declared in the order of their ordinals, which hashing feeds in.
    enum class Case {
        userNotInitialized,
        insufficientPermissions,
        pinboardNotFound,
        userAlreadyMember,
        invitationExpired,
        invalidInvitation,
        quotaExceeded,
        rateLimitExceeded,
        invalidInput,
        cannotRemoveOwner,
        cannotChangeOwnerRole,
        syncFailed,
        collaborationUnavailable,
        cloudKitUnavailable,
        policyRestricted,
    };

    static CollaborationError userNotInitialized() { return CollaborationError(Case::userNotInitialized); }
    static CollaborationError insufficientPermissions() { return CollaborationError(Case::insufficientPermissions); }
    static CollaborationError pinboardNotFound() { return CollaborationError(Case::pinboardNotFound); }
    static CollaborationError userAlreadyMember() { return CollaborationError(Case::userAlreadyMember); }
    static CollaborationError invitationExpired() { return CollaborationError(Case::invitationExpired); }
    static CollaborationError invalidInvitation() { return CollaborationError(Case::invalidInvitation); }
    static CollaborationError quotaExceeded(std::string text) { return {Case::quotaExceeded, std::move(text)}; }
    static CollaborationError rateLimitExceeded() { return CollaborationError(Case::rateLimitExceeded); }
    static CollaborationError invalidInput(std::string text) { return {Case::invalidInput, std::move(text)}; }
    static CollaborationError cannotRemoveOwner() { return CollaborationError(Case::cannotRemoveOwner); }
    static CollaborationError cannotChangeOwnerRole() { return CollaborationError(Case::cannotChangeOwnerRole); }
    static CollaborationError syncFailed(std::string text) { return {Case::syncFailed, std::move(text)}; }
    static CollaborationError collaborationUnavailable() { return CollaborationError(Case::collaborationUnavailable); }
    static CollaborationError cloudKitUnavailable() { return CollaborationError(Case::cloudKitUnavailable); }
    static CollaborationError policyRestricted(std::string text) { return {Case::policyRestricted, std::move(text)}; }

    Case errorCase() const { return case_; }
    // The completing text of the four cases that carry one; nothing for the others.
    const std::optional<std::string>& text() const { return text_; }

    // The user-facing description; never absent.
    std::optional<std::string> errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Same case and, for the cases with a text, the same text.
    bool operator==(const CollaborationError& other) const { return case_ == other.case_ && text_ == other.text_; }

    // The case's ordinal, then the text of a case that carries one.
    std::size_t hashValue() const;

private:
    explicit CollaborationError(Case errorCase);
    CollaborationError(Case errorCase, std::string text);

    Case case_;
    std::optional<std::string> text_;
    std::string description_;
};

} // namespace velmora

template <>
struct std::hash<velmora::CollaborationError> {
    std::size_t operator()(const velmora::CollaborationError& error) const noexcept { return error.hashValue(); }
};
