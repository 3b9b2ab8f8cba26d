/*
 * Keeps the invite sheet's state and sends the invitation. Each edit of state_ goes through
 * change(), which announces before it edits. sendInvitation() copies the input out of that state,
 * keeps isSending raised across the manager's call and ends by raising either showError or
 * showSuccess. The static functions at the end turn a State into display values and change
 * nothing.
 */
#include "app/collaboration/InviteMemberModel.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "platform/foundation/Text.hpp"

#include <exception>
#include <utility>

namespace velmora {

std::shared_ptr<InviteMemberModel> InviteMemberModel::make(SharedPinboard pinboard, CollaborationManager* manager,
                                                           std::function<void()> dismiss) {
    // The constructor is private, which rules out std::make_shared. A shared_ptr must own the
    // model from the start, since sendInvitation() calls shared_from_this().
    return std::shared_ptr<InviteMemberModel>(
        new InviteMemberModel(std::move(pinboard), manager, std::move(dismiss)));
}

InviteMemberModel::InviteMemberModel(SharedPinboard pinboard, CollaborationManager* manager,
                                     std::function<void()> dismiss)
    : pinboard_(std::move(pinboard)), manager_(manager), dismiss_(std::move(dismiss)) {}

void InviteMemberModel::change(const std::function<void(State&)>& edit) {
    changes_.announce();
    edit(state_);
}

void InviteMemberModel::setEmail(std::string email) {
    change([&](State& state) { state.email = std::move(email); });
}

void InviteMemberModel::setSelectedRole(PinboardRole role) {
    change([&](State& state) { state.selectedRole = role; });
}

void InviteMemberModel::setMessage(std::string message) {
    change([&](State& state) { state.message = std::move(message); });
}

Task<void> InviteMemberModel::sendInvitation() {
    // Lives in the coroutine frame, so the model is still there when the send resumes, even if the
    // sheet has let go of it.
    auto self = shared_from_this();
    if (state_.isSending) co_return;
    std::string email = Text::trimmingSpacesAndNewlines(state_.email);
    if (email.empty()) {
        change([](State& state) {
            state.errorMessage = std::string(emptyEmailMessage);
            state.showError = true;
        });
        co_return;
    }
    // Raised before the co_await, so a second call made while this one is suspended stops at the
    // check above.
    change([](State& state) { state.isSending = true; });
    // Role and message are copied now: the setters stay usable during the send and must not alter
    // it.
    const PinboardRole role = state_.selectedRole;
    std::optional<std::string> message;
    // Trimming only decides whether there is a message; " Hi " is sent with its spaces, while "  "
    // becomes none.
    if (!Text::trimmingSpacesAndNewlines(state_.message).empty()) message = state_.message;

    std::optional<std::string> failure;
    try {
        // Thrown inside the try so that a null manager ends like a failed send, with isSending
        // lowered and the alert raised.
        if (manager_ == nullptr) throw CollaborationError::cloudKitUnavailable();
        auto invite = manager_->inviteUser(email, pinboard_, role, message);
        co_await std::move(invite);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // One edit lowers isSending and raises the outcome, so observers are not told of a state
    // between the two.
    change([&](State& state) {
        state.isSending = false;
        if (failure) {
            state.errorMessage = std::move(*failure);
            state.showError = true;
        } else {
            state.showSuccess = true;
        }
    });
}

void InviteMemberModel::acknowledgeError() {
    change([](State& state) {
        state.errorMessage.reset();
        state.showError = false;
    });
}

void InviteMemberModel::acknowledgeSuccess() {
    change([](State& state) { state.showSuccess = false; });
    close();
}

void InviteMemberModel::close() {
    if (dismiss_) dismiss_();
}

InviteMemberModel::SendButton InviteMemberModel::sendButton(const State& state) {
    SendButton button;
    button.showsProgress = state.isSending;
    // Uses the same trimming as sendInvitation(), so an address that would be refused as blank
    // never enables the button.
    button.isEnabled = !state.isSending && !Text::trimmingSpacesAndNewlines(state.email).empty();
    button.title = state.isSending ? std::string_view{} : std::string_view{"Send Invitation"};
    return button;
}

InviteMemberModel::Alert InviteMemberModel::errorAlert(const State& state) {
    return {state.showError, "Unable to Send Invitation", state.errorMessage.value_or("Unknown error"), "OK"};
}

InviteMemberModel::Alert InviteMemberModel::successAlert(const State& state) {
    return {state.showSuccess, "Invitation Sent", "The invitation was sent successfully.", "OK"};
}

std::string_view InviteMemberModel::rolePermissionsText(const State& state) {
    return MemberTexts::roleDescription(state.selectedRole);
}

} // namespace velmora
