#include "app/collaboration/InvitationManager.hpp"

#include "app/collaboration/PinboardInvitation.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <utility>

namespace velmora {

namespace {

// The token checks' refusals as the manager's own errors; every other error
// passes through unchanged.
template <typename Body>
auto invitationTokenChecked(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const InvitationTokenError& error) {
        throw InvitationError::fromTokenError(error);
    }
}

} // namespace

// --- Token checks --------------------------------------------------------------

void InvitationManager::validateTokenFormat(std::string_view token) const {
    invitationTokenChecked([&] { InvitationTokens::validateCarriedTokenFormat(token); });
}

void InvitationManager::checkTokenValidationRateLimit(std::string_view token) {
    invitationTokenChecked([&] { environment_.tokens->checkTokenValidationRateLimit(token); });
}

SecureBytes InvitationManager::getTokenSigningKey() { return environment_.tokens->getTokenSigningKey(); }

std::map<std::string, Date> InvitationManager::tokenValidationCache() const {
    return environment_.tokens->tokenValidationCache();
}

Task<PinboardInvitation> InvitationManager::validateAndDecodeToken(std::string token) {
    const TokenPayload payload = invitationTokenChecked([&] { return environment_.tokens->validateAndDecodeToken(token); });
    auto loading = loadInvitation(payload.invitationId);
    PinboardInvitation invitation = co_await std::move(loading);
    co_await resumeOn(*environment_.main);
    environment_.tokens->recordSuccessfulValidation(token);
    co_return invitation;
}

// --- Answers ---------------------------------------------------------------------

Task<InvitationDetails> InvitationManager::processInvitationToken(std::string token) {
    if (!featureFlagsEnabled()) throw InvitationError(InvitationError::Case::featureDisabled);
    instantiateContainerIfNeeded();

    validateTokenFormat(token);
    checkTokenValidationRateLimit(token);
    auto validating = validateAndDecodeToken(token);
    PinboardInvitation invitation = co_await std::move(validating);
    co_await resumeOn(*environment_.main);

    if (invitation.status != InvitationStatus::pending || !(invitation.expiresAt > now())) {
        throw InvitationError(InvitationError::Case::invitationExpired);
    }
    auto pinboard = environment_.collaborationManager->getPinboard(invitation.pinboardId);
    if (!pinboard) throw InvitationError(InvitationError::Case::pinboardNotFound);
    if (!pinboard->isShared) throw InvitationError(InvitationError::Case::pinboardNoLongerShared);

    const bool member = isCurrentUserMember(*pinboard);
    const auto memberCount = static_cast<std::int64_t>(pinboard->members.size());
    InvitationDetails details{std::move(invitation), std::move(*pinboard), inviterPlaceholderName, memberCount, member};

    writeAuditEvent({{"action", "process_invitation_token"},
                     {"invitation_id", details.invitation.id.uuidString()},
                     {"pinboard_id", details.invitation.pinboardId.uuidString()}});
    co_return details;
}

Task<void> InvitationManager::acceptInvitation(PinboardInvitation invitation, std::optional<std::string> password) {
    if (!featureFlagsEnabled()) throw InvitationError(InvitationError::Case::featureDisabled);
    const auto user = environment_.collaborationManager->currentUser();
    if (!user) throw InvitationError(InvitationError::Case::userNotAuthenticated);
    if (invitation.status != InvitationStatus::pending || !(invitation.expiresAt > now())) {
        throw InvitationError(InvitationError::Case::invitationExpired);
    }
    if (invitation.email != user->email) throw InvitationError(InvitationError::Case::invitationNotForUser);

    // The share password is checked against the pinboard as the collaboration manager holds it.
    // A pinboard it does not hold cannot be checked, so the acceptance stops here rather than
    // let a protected pinboard be joined without its password. A password given for a pinboard
    // without protection is ignored.
    const auto pinboard = environment_.collaborationManager->getPinboard(invitation.pinboardId);
    if (!pinboard) throw InvitationError(InvitationError::Case::pinboardNotFound);
    if (pinboard->shareSettings.passwordProtected) {
        if (!password) throw InvitationError(InvitationError::Case::userNotAuthenticated);
        checkSharePassword(invitation.id, *pinboard, *password);
    }

    auto joining = environment_.collaborationManager->acceptInvitation(invitation);
    co_await std::move(joining);
    co_await resumeOn(*environment_.main);

    PinboardInvitation accepted = invitation;
    accepted.status = InvitationStatus::accepted;
    auto writing = updateInvitationStatus(std::move(accepted));
    co_await std::move(writing);
    co_await resumeOn(*environment_.main);

    removeInvitation(receivedInvitations_, invitation.id);
    writeAuditEvent({{"action", "accept_invitation"},
                     {"invitation_id", invitation.id.uuidString()},
                     {"pinboard_id", invitation.pinboardId.uuidString()}});
    logger_.info("Accepted invitation {}", {pub(invitation.id.uuidString())});
}

void InvitationManager::checkSharePassword(const Uuid& invitationId, const SharedPinboard& pinboard,
                                           const std::string& password) const {
    logger_.info("Validating password for invitation {}", {pub(invitationId.uuidString())});
    if (!pinboard.shareSettings.sharePasswordMatches(password)) throw InvitationError(InvitationError::Case::userNotAuthenticated);
}

Task<void> InvitationManager::validateInvitationPassword(Uuid invitationId, std::string password) {
    std::optional<Uuid> pinboardId;
    for (const auto* list : {&receivedInvitations_, &activeInvitations_, &sentInvitations_}) {
        for (const auto& entry : *list) {
            if (entry.id == invitationId) {
                pinboardId = entry.pinboardId;
                break;
            }
        }
        if (pinboardId) break;
    }
    if (!pinboardId) {
        auto loading = loadInvitation(invitationId);
        const PinboardInvitation invitation = co_await std::move(loading);
        co_await resumeOn(*environment_.main);
        pinboardId = invitation.pinboardId;
    }
    const auto pinboard = environment_.collaborationManager->getPinboard(*pinboardId);
    if (!pinboard) throw InvitationError(InvitationError::Case::pinboardNotFound);
    checkSharePassword(invitationId, *pinboard, password);
}

Task<void> InvitationManager::declineInvitation(PinboardInvitation invitation, std::optional<std::string> reason) {
    if (!featureFlagsEnabled()) throw InvitationError(InvitationError::Case::featureDisabled);
    const auto user = environment_.collaborationManager->currentUser();
    if (!user) throw InvitationError(InvitationError::Case::userNotAuthenticated);
    if (invitation.email != user->email) throw InvitationError(InvitationError::Case::invitationNotForUser);

    PinboardInvitation declined = invitation;
    declined.status = InvitationStatus::declined;
    auto writing = updateInvitationStatus(std::move(declined));
    co_await std::move(writing);
    co_await resumeOn(*environment_.main);

    removeInvitation(receivedInvitations_, invitation.id);
    auto notifying = notifyInvitationDeclined(invitation, reason);
    co_await std::move(notifying);
    co_await resumeOn(*environment_.main);

    writeAuditEvent({{"action", "decline_invitation"},
                     {"invitation_id", invitation.id.uuidString()},
                     {"pinboard_id", invitation.pinboardId.uuidString()},
                     {"reason", reason.value_or("not_specified")}});
    logger_.info("Declined invitation {}", {pub(invitation.id.uuidString())});
}

Task<void> InvitationManager::notifyInvitationDeclined(PinboardInvitation invitation,
                                                       std::optional<std::string> reason) {
    // The reason is the user's own words: kept out of the log in the clear.
    logger_.info("Invitation {} was declined: {}",
                 {pub(invitation.id.uuidString()), reason ? priv(*reason) : pub("no reason provided")});
    co_return;
}

Task<void> InvitationManager::cancelInvitation(PinboardInvitation invitation) {
    if (!featureFlagsEnabled()) throw InvitationError(InvitationError::Case::featureDisabled);
    const auto user = environment_.collaborationManager->currentUser();
    if (!user) throw InvitationError(InvitationError::Case::userNotAuthenticated);
    if (invitation.invitedBy != user->id) throw InvitationError(InvitationError::Case::cannotCancelInvitation);

    PinboardInvitation cancelled = invitation;
    cancelled.status = InvitationStatus::cancelled;
    auto writing = updateInvitationStatus(std::move(cancelled));
    co_await std::move(writing);
    co_await resumeOn(*environment_.main);

    removeInvitation(activeInvitations_, invitation.id);
    removeInvitation(sentInvitations_, invitation.id);
    writeAuditEvent({{"action", "cancel_invitation"},
                     {"invitation_id", invitation.id.uuidString()},
                     {"pinboard_id", invitation.pinboardId.uuidString()}});
    logger_.info("Cancelled invitation {}", {pub(invitation.id.uuidString())});
}

} // namespace velmora
