/*
 * Turns one invitation and a busy flag into the text, tint and answer area of a row, and passes
 * the user's answer on to the invitation manager. An answer first clears the old failure sentence
 * and marks the row busy, then awaits the manager, keeps the text of any failure, and ends the
 * busy state whether the call worked or failed.
 */
#include "app/collaboration/InvitationRowModel.hpp"

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/MemberTexts.hpp"

#include <exception>
#include <utility>

namespace velmora {

InvitationRowModel::InvitationRowModel(PinboardInvitation invitation, InvitationManager& invitationManager)
    : invitation_(std::move(invitation)), invitationManager_(invitationManager) {}

// Both conditions must hold, so an invitation whose end equals `now` can no longer be answered.
bool InvitationRowModel::canBeAnswered(const PinboardInvitation& invitation, Date now) {
    return invitation.status == InvitationStatus::pending && invitation.expiresAt > now;
}

std::string_view InvitationRowModel::roleName(PinboardRole role) { return MemberTexts::roleTitle(role); }

InvitationRowModel::Content InvitationRowModel::content(Date now) const {
    return content(invitation_, isProcessing_, now);
}

InvitationRowModel::Content InvitationRowModel::content(const PinboardInvitation& invitation, bool isProcessing,
                                                        Date now) {
    Content content;
    content.id = invitation.id;
    content.symbol = "envelope.badge";
    content.title = "Invitation to join";
    content.roleText = "Role: " + std::string(roleName(invitation.role));
    const bool answerable = canBeAnswered(invitation, now);
    if (answerable) {
        content.expiryText = "Expires ";
        content.expiresAt = invitation.expiresAt;
        content.expiryTint = PinboardTint::orange;
    } else {
        content.expiryText = "Expired";
        content.expiryTint = PinboardTint::red;
    }
    // A running call shows progress even if the invitation's end comes meanwhile: with
    // isProcessing true the result is progress whatever `answerable` says.
    if (answerable && !isProcessing) {
        content.answerArea = AnswerArea::buttons;
    } else if (isProcessing) {
        content.answerArea = AnswerArea::progress;
    } else {
        content.answerArea = AnswerArea::none;
    }
    content.message = invitation.message;
    return content;
}

// Neither is a coroutine: pressing a button swaps the buttons for the
// progress indicator at once, before the task first runs.
Task<void> InvitationRowModel::acceptInvitation() {
    // Cleared without an announcement of its own; the one setProcessing makes right after covers
    // it.
    failureMessage_.reset();
    setProcessing(true);
    return answer(Answer::accept);
}

Task<void> InvitationRowModel::declineInvitation() {
    failureMessage_.reset();
    setProcessing(true);
    return answer(Answer::decline);
}

Task<void> InvitationRowModel::answer(Answer kind) {
    std::optional<std::string> failure;
    try {
        if (kind == Answer::accept) {
            auto call = invitationManager_.acceptInvitation(invitation_, std::nullopt);
            co_await std::move(call);
        } else {
            auto call = invitationManager_.declineInvitation(invitation_, std::nullopt);
            co_await std::move(call);
        }
    } catch (const std::exception& error) {
        // The text is copied because the exception object ends with this handler, and the handling
        // below needs it.
        failure = error.what();
    }
    if (failure) {
        // The description may quote what the user typed elsewhere: it stays out of the log.
        logger_.error("Answering invitation {} failed", {pub(invitation_.id.uuidString())});
        // Later answers do not reset this one; only failureMessage_ is cleared when the next
        // answer starts.
        lastFailure_ = failure;
        failureMessage_ = (kind == Answer::accept ? "Could not accept the invitation: " : "Could not decline the invitation: ") +
                          *failure;
    }
    // Comes last so that the failure sentence is already in place when observers hear of the
    // change.
    setProcessing(false);
}

// With nothing to clear, observers are not called.
void InvitationRowModel::clearFailureMessage() {
    if (!failureMessage_) return;
    changes_.announce();
    failureMessage_.reset();
}

void InvitationRowModel::setProcessing(bool processing) {
    changes_.announce();
    isProcessing_ = processing;
}

} // namespace velmora
