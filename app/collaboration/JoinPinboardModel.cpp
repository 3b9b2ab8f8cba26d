/*
 * Leads from an invitation code or link to a joined pinboard. processInvitationToken() extracts
 * the token, describe() awaits the manager's details and switches screens, and acceptInvitation()
 * passes on to join(), which reports to onJoined. isProcessing_ is raised before either coroutine
 * is created and lowered when its call has ended. The content functions towards the end derive
 * what is shown from these fields, the clock and the manager's received list, and store nothing.
 */
#include "app/collaboration/JoinPinboardModel.hpp"

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/Clock.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

bool looksLikeLink(std::string_view text) {
    return text.find("velmora://") != std::string_view::npos || text.find("https://") != std::string_view::npos;
}

} // namespace

std::shared_ptr<JoinPinboardModel> JoinPinboardModel::make(Inputs inputs) {
    // Both pointers are dereferenced later without a check: the manager already in the
    // constructor, the clock whenever pending invitations are filtered.
    if (inputs.clock == nullptr) throw std::invalid_argument("JoinPinboardModel needs a clock");
    if (inputs.invitationManager == nullptr)
        throw std::invalid_argument("JoinPinboardModel needs an invitation manager");
    return std::shared_ptr<JoinPinboardModel>(new JoinPinboardModel(std::move(inputs)));
}

JoinPinboardModel::JoinPinboardModel(Inputs inputs) : inputs_(std::move(inputs)) {
    // Captures plain this, because shared_from_this() cannot work inside a constructor. The
    // observation must therefore end with the model; its token is declared after changes_ and so
    // is destroyed before it.
    invitationsObservation_ = inputs_.invitationManager->observeChanges([this] { changes_.announce(); });
}

JoinPinboardModel::~JoinPinboardModel() = default;

std::optional<std::string> JoinPinboardModel::extractToken(std::string_view trimmedText) {
    if (!looksLikeLink(trimmedText)) {
        if (!InvitationTokens::isCarriedTokenFormat(trimmedText)) return std::nullopt;
        return std::string(trimmedText);
    }
    const auto url = UrlComponents::parse(trimmedText);
    if (!url || !url->query) return std::nullopt;
    for (const auto& item : url->queryItems()) {
        if (item.name != "token") continue;
        // Only the first "token" item counts, whatever follows it.
        if (!item.value || !InvitationTokens::isCarriedTokenFormat(*item.value)) return std::nullopt;
        return *item.value;
    }
    return std::nullopt;
}

// Runs the edit before returning, which is why callers may capture locals by reference. The
// announcement comes first, while the fields still hold their old values.
void JoinPinboardModel::change(const std::function<void()>& edit) {
    changes_.announce();
    edit();
}

void JoinPinboardModel::setInvitationToken(std::string text) {
    change([&] { invitationToken_ = std::move(text); });
}

void JoinPinboardModel::dismissError() {
    change([&] { errorMessage_.reset(); });
}

void JoinPinboardModel::setPassword(std::string text) {
    change([&] { password_ = std::move(text); });
}

void JoinPinboardModel::togglePasswordVisibility() {
    change([&] { showingPassword_ = !showingPassword_; });
}

JoinPinboardModel::Screen JoinPinboardModel::screen() const {
    // Requires the details as well as the flag; invitationScreen() relies on this when it
    // dereferences invitationDetails_.
    return showingDetails_ && invitationDetails_ ? Screen::invitationDetails : Screen::tokenInput;
}

// The order of the tests decides: a failed join leaves the details up and so gives reviewing, not
// error, and a running validation hides an older error message.
JoinPinboardModel::State JoinPinboardModel::state() const {
    if (screen() == Screen::invitationDetails) return isProcessing_ ? State::joining : State::reviewing;
    if (isProcessing_) return State::validating;
    return errorMessage_ ? State::error : State::entering;
}

// An empty task for the paths with nothing to await. The public actions are plain functions, so
// their checks and first edits happen at the call itself, not when the returned task runs.
Task<void> JoinPinboardModel::finished() { co_return; }

Task<void> JoinPinboardModel::appeared() {
    if (didAutoSubmitPrefilledToken_ || !inputs_.prefilledToken ||
        Text::trimmingSpacesAndNewlines(*inputs_.prefilledToken).empty()) {
        return finished();
    }
    change([&] {
        // Set together with the code and before submitting, so a window that appears again does
        // not resubmit, even if the token was refused. A blank prefilled text returns earlier and
        // leaves the flag down.
        didAutoSubmitPrefilledToken_ = true;
        invitationToken_ = *inputs_.prefilledToken;
    });
    return processInvitationToken();
}

Task<void> JoinPinboardModel::processInvitationToken() {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(invitationToken_);
    if (trimmed.empty()) return finished();
    auto token = extractToken(trimmed);
    if (!token) {
        change([&] { errorMessage_ = invalidCodeMessage; });
        return finished();
    }
    // Only describe() lowers this again, so the returned task has to be run.
    change([&] { isProcessing_ = true; });
    return describe(shared_from_this(), std::move(*token), invalidInvitationPrefix);
}

// Shares describe() with the typed code, but skips extractToken() and reports failures under its
// own prefix.
Task<void> JoinPinboardModel::processExistingInvitation(PinboardInvitation invitation) {
    change([&] { isProcessing_ = true; });
    return describe(shared_from_this(), std::move(invitation.token), loadFailurePrefix);
}

// Static, with the model passed by value: the coroutine frame then owns a reference across the
// co_await, where a member coroutine would hold only a bare this.
Task<void> JoinPinboardModel::describe(std::shared_ptr<JoinPinboardModel> self, std::string token,
                                       std::string failurePrefix) {
    std::optional<InvitationDetails> details;
    std::exception_ptr failure;
    try {
        auto call = self->inputs_.invitationManager->processInvitationToken(std::move(token));
        details = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (details) {
        // Details, screen flag and progress change in one edit, so the switch goes straight from
        // validating to reviewing.
        self->change([&] {
            self->invitationDetails_ = std::move(details);
            self->showingDetails_ = true;
            self->isProcessing_ = false;
        });
        co_return;
    }
    const std::string message = failurePrefix + exceptionDescription(failure);
    self->change([&] {
        self->isProcessing_ = false;
        self->errorMessage_ = message;
    });
}

Task<void> JoinPinboardModel::acceptInvitation(PinboardInvitation invitation) {
    change([&] { isProcessing_ = true; });
    std::optional<std::string> password;
    // Copied at the call, so typing in the field afterwards does not affect the join under way.
    // Only an empty password counts as none; a single space is passed on.
    if (!password_.empty()) password = password_;
    return join(shared_from_this(), std::move(invitation), std::move(password));
}

Task<void> JoinPinboardModel::join(std::shared_ptr<JoinPinboardModel> self, PinboardInvitation invitation,
                                   std::optional<std::string> password) {
    // Read before the invitation is moved into the call below; afterwards its fields can no longer
    // be relied on.
    const Uuid pinboardId = invitation.pinboardId;
    std::exception_ptr failure;
    try {
        auto call = self->inputs_.invitationManager->acceptInvitation(std::move(invitation), std::move(password));
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        self->change([&] { self->isProcessing_ = false; });
        // Called after isProcessing_ is lowered, so the host finds the model at rest, and outside
        // the try, so an exception from the callback is not shown as a failed join.
        if (self->inputs_.onJoined) self->inputs_.onJoined(pinboardId);
        co_return;
    }
    const std::string message = joinFailurePrefix + exceptionDescription(failure);
    // The details and the password stay, so the user can try again from the same screen.
    self->change([&] {
        self->isProcessing_ = false;
        self->errorMessage_ = message;
    });
}

void JoinPinboardModel::back() {
    change([&] {
        showingDetails_ = false;
        invitationDetails_.reset();
    });
}

void JoinPinboardModel::cancel() {
    if (inputs_.onClose) inputs_.onClose();
}

std::vector<PinboardInvitation> JoinPinboardModel::pendingInvitations(const std::vector<PinboardInvitation>& received,
                                                                      Date now) {
    std::vector<PinboardInvitation> pending;
    for (const auto& invitation : received) {
        // The end is exclusive, as in the token check: with expiresAt at 100, an invitation is
        // open at 99 and closed at 100.
        if (invitation.status == InvitationStatus::pending && invitation.expiresAt > now) pending.push_back(invitation);
    }
    return pending;
}

// Tests only for blank text, not the token's form: "abc" enables the button, and submitting it
// then gives invalidCodeMessage.
bool JoinPinboardModel::continueEnabled(std::string_view codeField, bool isProcessing) {
    return !isProcessing && !Text::trimmingSpacesAndNewlines(codeField).empty();
}

// Membership and a running task rule out joining first. After that a protected pinboard needs a
// password of at least one character: "" gives false, " " gives true, and without protection "" is
// enough.
bool JoinPinboardModel::joinEnabled(const InvitationDetails& details, std::string_view password, bool isProcessing) {
    if (isProcessing || details.isCurrentUserMember) return false;
    return !details.pinboard.shareSettings.passwordProtected || !password.empty();
}

JoinPinboardModel::TokenInputContent JoinPinboardModel::tokenInput() const {
    TokenInputContent content;
    content.continueEnabled = continueEnabled(invitationToken_, isProcessing_);
    const auto& received = inputs_.invitationManager->receivedInvitations();
    content.showsPendingSection = !received.empty();
    // The clock is read anew on each call. Nothing here announces that an invitation has expired,
    // so its card goes the next time the content is built.
    for (const auto& invitation : pendingInvitations(received, Date::fromTimePoint(inputs_.clock->wallNow()))) {
        content.pendingCards.push_back(InvitationCardContent::of(invitation));
    }
    if (isProcessing_) content.overlayMessage = validatingMessage;
    return content;
}

std::optional<PinboardInvitation> JoinPinboardModel::pendingInvitation(const Uuid& invitationId) const {
    for (auto& invitation : pendingInvitations(inputs_.invitationManager->receivedInvitations(),
                                               Date::fromTimePoint(inputs_.clock->wallNow()))) {
        // Moves out of the filtered copy this loop owns; the manager's list is untouched.
        if (invitation.id == invitationId) return std::move(invitation);
    }
    return std::nullopt;
}

std::optional<JoinPinboardModel::InvitationScreenContent> JoinPinboardModel::invitationScreen() const {
    if (screen() != Screen::invitationDetails) return std::nullopt;
    const InvitationDetails& details = *invitationDetails_;
    InvitationScreenContent content;
    content.name = details.pinboard.name;
    content.description = details.pinboard.description;
    content.icon = details.pinboard.icon;
    content.color = details.pinboard.color;
    content.invitedByText = "Invited by " + details.inviterName;
    content.memberCountText = std::to_string(details.memberCount) + " members";
    content.roleText = "Role: " + std::string(MemberTexts::roleTitle(details.invitation.role));
    // The same flag feeds joinEnabled(), so the password field is on show whenever a missing
    // password keeps the button disabled.
    content.showsPasswordSection = details.pinboard.shareSettings.passwordProtected;
    content.passwordMasked = !showingPassword_;
    content.passwordToggleSymbol = showingPassword_ ? "eye.slash" : "eye";
    content.permissions = PermissionsPreviewContent::of(details.invitation.permissions);
    content.showsAlreadyMemberNote = details.isCurrentUserMember;
    content.joinEnabled = joinEnabled(details, password_, isProcessing_);
    if (isProcessing_) content.overlayMessage = joiningMessage;
    return content;
}

} // namespace velmora
