#pragma once

#include "app/collaboration/CollaborationAlert.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class CollaborationManager;

// The invite sheet of one shared pinboard without its widgets: the address,
// the role and the personal message the user types, the send through the
// collaboration manager and the two alerts that report its outcome. The
// sheet keeps nothing once it closes.
//
// Main executor only. The widget starts sendInvitation() with spawn(main, …);
// the model lives as long as a send it started (the task holds it).
class InviteMemberModel : public std::enable_shared_from_this<InviteMemberModel> {
public:
    struct State {
        std::string email;
        PinboardRole selectedRole = PinboardRole::viewer;
        std::string message;
        bool isSending = false;
        std::optional<std::string> errorMessage;
        bool showError = false;
        bool showSuccess = false;
    };

    // `manager` none: the app holds no live collaboration service, and every
    // send fails as one without a cloud container does. `dismiss` closes the sheet.
    static std::shared_ptr<InviteMemberModel> make(SharedPinboard pinboard, CollaborationManager* manager,
                                                   std::function<void()> dismiss);

    const State& state() const { return state_; }
    const SharedPinboard& pinboard() const { return pinboard_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    void setEmail(std::string email);
    void setSelectedRole(PinboardRole role);
    void setMessage(std::string message);

    // Refuses a blank address at once; otherwise sends the trimmed address
    // with the role and the message (none when it is blank). Does nothing
    // while a send is under way.
    Task<void> sendInvitation();
    // The error alert's "OK": the sheet stays open with its input.
    void acknowledgeError();
    // The success alert's "OK": closes the sheet.
    void acknowledgeSuccess();
    // The toolbar's "Close": closes at once; a send under way goes on.
    void close();

    // --- What the sheet shows -----------------------------------------------------------
    struct SendButton {
        bool showsProgress = false;
        bool isEnabled = false;
        std::string_view title; // "Send Invitation", when no progress is shown
    };
    static SendButton sendButton(const State& state);

    using Alert = CollaborationAlert;
    static Alert errorAlert(const State& state);
    static Alert successAlert(const State& state);
    // Under "Role Permissions": the selected role's description.
    static std::string_view rolePermissionsText(const State& state);

    static constexpr std::string_view navigationTitle = "Invite Member";
    static constexpr std::string_view emptyEmailMessage = "Email cannot be empty.";

private:
    InviteMemberModel(SharedPinboard pinboard, CollaborationManager* manager, std::function<void()> dismiss);
    void change(const std::function<void(State&)>& edit);

    SharedPinboard pinboard_;
    CollaborationManager* manager_;
    std::function<void()> dismiss_;
    State state_;
    ChangeAnnouncer changes_;
};

} // namespace velmora
