#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/PinboardTint.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class InvitationManager;

// The row of one received invitation: what it shows and its Accept and
// Decline actions, which go through the invitation manager without a
// password or a reason. While a call runs the row offers no buttons, so one
// row never starts a second call. A failed call brings the buttons back; the
// row itself does not show the failure: it logs it and keeps its description,
// and the window puts its `failureMessage` up in the "Error" alert.
//
// Main executor only; the manager outlives the row.
class InvitationRowModel {
public:
    enum class AnswerArea { buttons, progress, none };

    struct Content {
        Uuid id;
        std::string symbol;  // "envelope.badge", in blue
        std::string title;   // "Invitation to join"
        std::string roleText; // "Role: " and the role's name
        // "Expires " followed by `expiresAt` shown relative to now (orange),
        // or "Expired" (red) with no date.
        std::string expiryText;
        std::optional<Date> expiresAt;
        PinboardTint expiryTint = PinboardTint::orange;
        AnswerArea answerArea = AnswerArea::none;
        std::optional<std::string> message;
        bool operator==(const Content&) const = default;
    };

    InvitationRowModel(PinboardInvitation invitation, InvitationManager& invitationManager);

    const PinboardInvitation& invitation() const { return invitation_; }
    bool isProcessing() const { return isProcessing_; }
    // The description of the last failed answer, for the log and for tests.
    const std::optional<std::string>& lastFailure() const { return lastFailure_; }
    // The sentence the window's "Error" alert shows for the last failed answer
    // ("Could not accept the invitation: " or "Could not decline the invitation: "
    // and the description); none once cleared or when the next answer starts.
    const std::optional<std::string>& failureMessage() const { return failureMessage_; }
    // The alert's "OK".
    void clearFailureMessage();

    // Checked against `now` each time the row is built.
    Content content(Date now) const;
    static Content content(const PinboardInvitation& invitation, bool isProcessing, Date now);
    // Pending and ending strictly after `now`.
    static bool canBeAnswered(const PinboardInvitation& invitation, Date now);
    // "Owner", "Administrator", "Editor", "Contributor", "Viewer", "Guest".
    static std::string_view roleName(PinboardRole role);

    // Both mark the row busy at once, before their first suspension; the
    // widget starts them with spawn(main, ...).
    Task<void> acceptInvitation();
    Task<void> declineInvitation();

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

private:
    enum class Answer { accept, decline };
    Task<void> answer(Answer kind);
    void setProcessing(bool processing);

    const Logger logger_{"Invitations"};
    PinboardInvitation invitation_;
    InvitationManager& invitationManager_;
    ChangeAnnouncer changes_;
    bool isProcessing_ = false;
    std::optional<std::string> lastFailure_;
    std::optional<std::string> failureMessage_;
};

} // namespace velmora
