#pragma once

#include "app/collaboration/InvitationCardContent.hpp"
#include "app/collaboration/InvitationDetails.hpp"
#include "app/collaboration/PermissionsPreviewContent.hpp"
#include "app/model/color/FolderColor.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManager;
class InvitationManager;

// The join-pinboard window without its widgets: the code-entry screen, where
// the user types or pastes an invitation code or link (or the shell hands one
// over from an invitation link), and the invitation screen, which shows what
// the invitation offers and joins. Every carried text is checked here before
// anything of it reaches the invitation manager; the manager validates,
// describes and accepts.
//
// The model never closes its window: "Cancel" calls `onClose` and a join that
// succeeded calls `onJoined` with the pinboard's id; the host decides the rest.
//
// Main executor only. The actions return tasks the widget starts with
// `spawn(main, …)`; each task holds the model, so it runs to its end and its
// outcome is applied even when the window has gone meanwhile. Observers are
// told before every change of the view state and of the invitation manager's
// lists.
class JoinPinboardModel : public std::enable_shared_from_this<JoinPinboardModel> {
public:
    static constexpr const char* windowTitle = "Join Pinboard";
    static constexpr const char* invalidCodeMessage = "That doesn't look like a valid invitation code or link.";
    static constexpr const char* invalidInvitationPrefix = "Invalid invitation: ";
    static constexpr const char* loadFailurePrefix = "Failed to load invitation: ";
    static constexpr const char* joinFailurePrefix = "Failed to join pinboard: ";
    static constexpr const char* validatingMessage = "Validating invitation...";
    static constexpr const char* joiningMessage = "Joining pinboard...";
    static constexpr const char* alreadyMemberNote = "You're already a member of this pinboard";
    static constexpr const char* pendingInvitationsHeading = "Pending Invitations";
    static constexpr const char* passwordHeading = "Password Required";
    static constexpr const char* passwordPlaceholder = "Enter password";
    static constexpr const char* passwordNote = "This pinboard requires a password to join";
    static constexpr const char* codePlaceholder = "Enter invitation code or URL";

    struct Inputs {
        const Clock* clock = nullptr;                 // required: which received invitations are still open
        InvitationManager* invitationManager = nullptr; // required
        // The live collaboration manager the host hands over; kept, never called.
        std::shared_ptr<CollaborationManager> collaborationManager{};
        std::function<void()> onClose{};
        std::function<void(Uuid)> onJoined{};
        // A code or link handed over by the host, submitted once when the window first shows.
        std::optional<std::string> prefilledToken{};
    };

    // Throws std::invalid_argument without a clock or an invitation manager.
    static std::shared_ptr<JoinPinboardModel> make(Inputs inputs);
    ~JoinPinboardModel();
    JoinPinboardModel(const JoinPinboardModel&) = delete;
    JoinPinboardModel& operator=(const JoinPinboardModel&) = delete;

    // The token a typed, pasted or handed-over text carries, or none. `trimmedText`
    // is already trimmed of white space. A text holding "velmora://" or "https://"
    // is a link: its first "token" query item, percent-decoded, is the token;
    // scheme, host and path are not looked at. Any other text is a bare code.
    // Either way the token must have the carried-token form.
    static std::optional<std::string> extractToken(std::string_view trimmedText);

    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    // --- View state ---------------------------------------------------------------
    const std::string& invitationToken() const { return invitationToken_; }
    void setInvitationToken(std::string text);
    bool isProcessing() const { return isProcessing_; }
    bool showingDetails() const { return showingDetails_; }
    const std::optional<InvitationDetails>& invitationDetails() const { return invitationDetails_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // "OK" of the error alert.
    void dismissError();
    const std::string& password() const { return password_; }
    void setPassword(std::string text);
    bool showingPassword() const { return showingPassword_; }
    // The eye button of the password field.
    void togglePasswordVisibility();
    bool didAutoSubmitPrefilledToken() const { return didAutoSubmitPrefilledToken_; }
    const std::shared_ptr<CollaborationManager>& collaborationManager() const { return inputs_.collaborationManager; }

    enum class Screen { tokenInput, invitationDetails };
    enum class State { entering, validating, reviewing, joining, error };
    Screen screen() const;
    State state() const;

    // --- Actions ---------------------------------------------------------------------
    // The content came on screen: a prefilled token is submitted the first time only.
    Task<void> appeared();
    // "Continue": the code field, trimmed, through extractToken to the manager.
    Task<void> processInvitationToken();
    // A pending invitation's card: its stored token, as it is, to the manager.
    Task<void> processExistingInvitation(PinboardInvitation invitation);
    // "Join Pinboard": the password goes along while it is not empty, untrimmed.
    Task<void> acceptInvitation(PinboardInvitation invitation);
    // "Back": the invitation goes; the code field, the password and its visibility stay.
    void back();
    // "Cancel".
    void cancel();

    // --- What the screens show ------------------------------------------------------------
    struct TokenInputContent {
        bool continueEnabled = false;
        // The "Pending Invitations" section is up whenever the manager holds
        // received invitations, even when none of them is still open.
        bool showsPendingSection = false;
        std::vector<InvitationCardContent> pendingCards;
        std::optional<std::string> overlayMessage;
        friend bool operator==(const TokenInputContent&, const TokenInputContent&) = default;
    };
    struct InvitationScreenContent {
        std::string name;
        std::optional<std::string> description;
        std::string icon;
        FolderColor color = FolderColor::blue;
        std::string invitedByText;   // "Invited by " and the inviter
        std::string memberCountText; // the count and " members", whatever the count
        std::string roleText;        // "Role: " and the role's name
        bool showsPasswordSection = false;
        bool passwordMasked = true;
        std::string passwordToggleSymbol; // "eye" while masked, "eye.slash" while shown
        PermissionsPreviewContent permissions;
        bool showsAlreadyMemberNote = false;
        bool joinEnabled = false;
        std::optional<std::string> overlayMessage;
        friend bool operator==(const InvitationScreenContent&, const InvitationScreenContent&) = default;
    };

    TokenInputContent tokenInput() const;
    // The still open received invitation a pending card shows, found by its id; none once it
    // has gone from the list or is no longer open.
    std::optional<PinboardInvitation> pendingInvitation(const Uuid& invitationId) const;
    // Nothing while the code-entry screen is shown.
    std::optional<InvitationScreenContent> invitationScreen() const;

    // The received invitations still open at `now`, in the list's order.
    static std::vector<PinboardInvitation> pendingInvitations(const std::vector<PinboardInvitation>& received,
                                                              Date now);
    static bool continueEnabled(std::string_view codeField, bool isProcessing);
    static bool joinEnabled(const InvitationDetails& details, std::string_view password, bool isProcessing);

private:
    explicit JoinPinboardModel(Inputs inputs);
    static Task<void> finished();
    static Task<void> describe(std::shared_ptr<JoinPinboardModel> self, std::string token, std::string failurePrefix);
    static Task<void> join(std::shared_ptr<JoinPinboardModel> self, PinboardInvitation invitation,
                           std::optional<std::string> password);
    void change(const std::function<void()>& edit);

    Inputs inputs_;
    ChangeAnnouncer changes_;
    ObservationToken invitationsObservation_;
    std::string invitationToken_;
    bool isProcessing_ = false;
    bool showingDetails_ = false;
    std::optional<InvitationDetails> invitationDetails_;
    std::optional<std::string> errorMessage_;
    std::string password_;
    bool showingPassword_ = false;
    bool didAutoSubmitPrefilledToken_ = false;
};

} // namespace velmora
