#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/MemberRowFaces.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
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
class InviteMemberModel;
class MemberDetailModel;

// The member sheet of one shared pinboard without its widgets: the listed
// members and pending invitations with the search over them, the header with
// the viewer's access level and three tiles, and the removal, cancellation,
// invite and detail flows. Who may manage is asked of the access rules for
// the signed-in user; the services refuse what the user may not do.
//
// The members are read from the collaboration manager's own copy of the
// pinboard whenever it holds one, else from the value given: the manager
// saves the pinboard it is handed, so a second removal made from a copy that
// still lists the first removed member would bring that member back.
//
// Main executor only. The widget starts the actions with spawn(main, …) and
// re-reads on each announced change (announced before the state changes, as
// the services announce theirs).
class MemberManagementModel : public std::enable_shared_from_this<MemberManagementModel> {
public:
    struct Sources {
        // None: no live collaboration service; nobody is signed in and every
        // removal fails as one without a cloud container does.
        CollaborationManager* collaborationManager = nullptr;
        // None: no invitations are listed and a cancellation fails as with
        // collaboration switched off.
        InvitationManager* invitationManager = nullptr;
        const Clock* clock = nullptr; // required: who was active lately
    };

    struct State {
        bool showingInviteModal = false;
        std::string searchText;
        std::optional<PinboardMember> selectedMember;
        bool showingMemberDetails = false;
        bool showingRemoveConfirmation = false;
        std::optional<PinboardMember> memberToRemove;
        std::optional<std::string> errorMessage;
    };

    // Throws std::invalid_argument without a clock.
    static std::shared_ptr<MemberManagementModel> make(SharedPinboard pinboard, Sources sources);

    const State& state() const { return state_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    // --- Derived ------------------------------------------------------------------------
    SharedPinboard pinboard() const;
    bool canManageMembers() const;
    AccessLevel currentUserAccessLevel() const;
    // Active members; by role, owner first, then (without a search) by joining date.
    std::vector<PinboardMember> filteredMembers() const;
    // Active members seen within the last five minutes; the search does not apply.
    std::vector<PinboardMember> activeMembers() const;
    // The pinboard's pending invitations the signed-in user sent, in the manager's order.
    std::vector<PinboardInvitation> pendingInvitations() const;
    // The pending ones matching the search by address, newest first.
    std::vector<PinboardInvitation> filteredInvitations() const;

    // --- What the sheet shows -----------------------------------------------------------
    struct Header {
        std::string name;
        std::string icon;
        std::string color;           // the pinboard's colour, by its raw value
        std::string memberCountText; // the listed members: "3 members"
        std::string_view badgeText;
        std::string_view badgeColor;
        bool inviteButtonEnabled = false; // "person.badge.plus"
    };
    Header header() const;
    // "Total", "Active", "Pending".
    std::vector<StatTileFace> statTiles() const;

    struct ListContent {
        std::vector<MemberRowFace> members;         // under "Members", when any
        std::vector<InvitationRowFace> invitations; // under "Pending Invitations", when any
        bool showsEmptyState = false;               // "person.3"
        std::string_view emptyTitle;                // "No members yet" / "No matching members"
        bool showsInviteButton = false;             // "Invite Members"
    };
    ListContent listContent(const std::string& locale = {}) const;

    struct Alert {
        bool isShown = false;
        std::string_view title;
        std::string message; // empty: no message line
    };
    Alert removeConfirmation() const;
    Alert errorAlert() const;

    static constexpr std::string_view removeConfirmationMessage =
        "Are you sure you want to remove this member? They will lose access to the pinboard immediately.";

    // --- What the user does ---------------------------------------------------------------
    void setSearchText(std::string text);
    void showInvite();
    void setShowingInviteModal(bool showing);
    // A row's tap or its "Change Role".
    void selectMember(const PinboardMember& member);
    void setShowingMemberDetails(bool showing);
    // A row's "Remove": asks first.
    void requestRemoval(const PinboardMember& member);
    // The confirmation's "Cancel".
    void cancelRemoval();
    // The confirmation's "Remove": removes the member asked about, if any.
    Task<void> confirmRemoval();
    Task<void> removeMember(PinboardMember member);
    Task<void> cancelInvitation(PinboardInvitation invitation);
    // The opening load and the list's refresh: a sync pass, then the invitations.
    Task<void> loadMembers();
    Task<void> refresh() { return loadMembers(); }
    void acknowledgeError();

    // The sheets this one presents; `dismiss` closes them.
    std::shared_ptr<InviteMemberModel> makeInviteModel(std::function<void()> dismiss) const;
    // None while no member was chosen: the sheet stays empty.
    std::shared_ptr<MemberDetailModel> makeDetailModel(std::function<void()> dismiss) const;

private:
    MemberManagementModel(SharedPinboard pinboard, Sources sources);
    void change(const std::function<void(State&)>& edit);
    Date now() const;
    // The manager puts a removal into its copy of the pinboard only when the
    // user created it; a pinboard shared with the user would still list the
    // removed member, and the next removal would save that member back.
    void forgetRemoved(const PinboardMember& member);

    SharedPinboard given_;
    Sources sources_;
    State state_;
    ChangeAnnouncer changes_;
    ObservationToken collaborationChanges_;
    ObservationToken invitationChanges_;
};

} // namespace velmora
