/*
 * Works out what the member sheet shows anew on each call, from the pinboard, the invitations, the
 * signed-in user and the clock; State holds the search text, the chosen members, the open dialogs
 * and the last error. Changes in either manager are relayed to this model's own observers, who
 * then read again. A removal runs from requestRemoval() through confirmRemoval() to
 * removeMember(), which on success lets forgetRemoved() update the manager's held pinboard. Both
 * managers may be null, the clock may not.
 */
#include "app/collaboration/MemberManagementModel.hpp"

#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/InvitationError.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InviteMemberModel.hpp"
#include "app/collaboration/MemberDetailModel.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "app/search/SearchText.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Compared with a strict less-than in activeMembers(): activity 299 seconds ago counts, activity
// 300 seconds ago does not.
constexpr double recentActivitySeconds = 300;

// The rank is the position in allPinboardRoles, so reordering that array reorders the member list.
// Owner, the first entry, gets 0; a role absent from the array would get the array's size and sort
// last.
std::size_t roleRank(PinboardRole role) {
    const auto found = std::find(allPinboardRoles.begin(), allPinboardRoles.end(), role);
    return static_cast<std::size_t>(found - allPinboardRoles.begin());
}

} // namespace

std::shared_ptr<MemberManagementModel> MemberManagementModel::make(SharedPinboard pinboard, Sources sources) {
    // Checked before anything is built, because now() dereferences the clock without a test.
    if (sources.clock == nullptr) throw std::invalid_argument("MemberManagementModel needs a clock");
    std::shared_ptr<MemberManagementModel> model(new MemberManagementModel(std::move(pinboard), sources));
    std::weak_ptr<MemberManagementModel> weak = model;
    // Holds the model weakly: the model owns the observation tokens, so a strong reference inside
    // the observer could keep it alive for good. A change that arrives after the model is gone
    // finds an empty lock() and does nothing.
    const auto relay = [weak] {
        if (auto self = weak.lock()) self->changes_.announce();
    };
    if (sources.collaborationManager)
        model->collaborationChanges_ = sources.collaborationManager->observeChanges(relay);
    if (sources.invitationManager) model->invitationChanges_ = sources.invitationManager->observeChanges(relay);
    return model;
}

MemberManagementModel::MemberManagementModel(SharedPinboard pinboard, Sources sources)
    : given_(std::move(pinboard)), sources_(sources) {}

// Announces before editing, so an observer that reads state() during the announcement still gets
// the old values.
void MemberManagementModel::change(const std::function<void(State&)>& edit) {
    changes_.announce();
    edit(state_);
}

Date MemberManagementModel::now() const { return Date::fromTimePoint(sources_.clock->wallNow()); }

SharedPinboard MemberManagementModel::pinboard() const {
    if (sources_.collaborationManager) {
        // Looked up on each call by the id given at creation. Callers get a copy, and editing it
        // does not reach the manager; forgetRemoved() has to hand its edit back explicitly.
        if (auto held = sources_.collaborationManager->getPinboard(given_.id)) return *held;
    }
    return given_;
}

bool MemberManagementModel::canManageMembers() const {
    // A null manager and a signed-out user both end as an empty user, which means no right to
    // manage.
    const auto user = sources_.collaborationManager ? sources_.collaborationManager->currentUser() : std::nullopt;
    if (!user) return false;
    return CollaborationAccessControl::hasPermission(Permission::manageMembers, pinboard(), *user);
}

AccessLevel MemberManagementModel::currentUserAccessLevel() const {
    const auto user = sources_.collaborationManager ? sources_.collaborationManager->currentUser() : std::nullopt;
    // Without a user the badge falls back to restricted, in step with canManageMembers() answering
    // false.
    if (!user) return AccessLevel::restricted;
    return CollaborationAccessControl::accessLevel(pinboard(), *user);
}

std::vector<PinboardMember> MemberManagementModel::filteredMembers() const {
    std::vector<PinboardMember> members;
    for (const auto& member : pinboard().members) {
        if (member.isActive) members.push_back(member);
    }
    const std::string& search = state_.searchText;
    if (!search.empty()) {
        std::erase_if(members, [&](const PinboardMember& member) {
            // The member's UUID text is what the search is matched against, so typing a role title
            // finds members only if it occurs in that text.
            return !SearchText::localizedCaseInsensitiveContains(member.userId.uuidString(), search);
        });
        // Sorts by role alone; being stable, it leaves matches of equal role in the pinboard's own
        // order, not in joining order.
        std::stable_sort(members.begin(), members.end(), [](const PinboardMember& a, const PinboardMember& b) {
            return roleRank(a.role) < roleRank(b.role);
        });
    } else {
        std::stable_sort(members.begin(), members.end(), [](const PinboardMember& a, const PinboardMember& b) {
            // The joining date decides only between equal roles: an owner who joined on day 5
            // still comes before a viewer who joined on day 1.
            if (roleRank(a.role) != roleRank(b.role)) return roleRank(a.role) < roleRank(b.role);
            return a.joinedAt < b.joinedAt;
        });
    }
    return members;
}

std::vector<PinboardMember> MemberManagementModel::activeMembers() const {
    const Date current = now();
    std::vector<PinboardMember> members;
    for (const auto& member : pinboard().members) {
        // A member with no recorded activity is left out before the optional is dereferenced. An
        // activity time ahead of the clock gives a negative interval and therefore counts.
        if (member.isActive && member.lastActivity &&
            current.timeIntervalSince(*member.lastActivity) < recentActivitySeconds) {
            members.push_back(member);
        }
    }
    return members;
}

std::vector<PinboardInvitation> MemberManagementModel::pendingInvitations() const {
    std::vector<PinboardInvitation> pending;
    if (!sources_.invitationManager) return pending;
    for (const auto& invitation : sources_.invitationManager->sentInvitations()) {
        // Both tests are needed: the manager's list is not narrowed to this pinboard or to
        // invitations still open.
        if (invitation.pinboardId == given_.id && invitation.status == InvitationStatus::pending) {
            pending.push_back(invitation);
        }
    }
    return pending;
}

std::vector<PinboardInvitation> MemberManagementModel::filteredInvitations() const {
    auto invitations = pendingInvitations();
    const std::string& search = state_.searchText;
    if (!search.empty()) {
        std::erase_if(invitations, [&](const PinboardInvitation& invitation) {
            return !SearchText::localizedCaseInsensitiveContains(invitation.email, search);
        });
    }
    // Later dates sort first, and invitations with equal dates keep the manager's order.
    std::stable_sort(
        invitations.begin(), invitations.end(),
        [](const PinboardInvitation& a, const PinboardInvitation& b) { return a.invitedAt > b.invitedAt; });
    return invitations;
}

MemberManagementModel::Header MemberManagementModel::header() const {
    const SharedPinboard current = pinboard();
    const AccessLevel level = currentUserAccessLevel();
    Header header;
    header.name = current.name;
    header.icon = current.icon;
    header.color = std::string(rawValue(current.color));
    // Counts the rows listed, so it follows the search and leaves out inactive members, unlike the
    // "Total" tile. With 5 members, 1 of them inactive, and a search that matches 2 active ones,
    // this reads "2 members" while the tile reads 5.
    header.memberCountText = std::to_string(filteredMembers().size()) + " members";
    header.badgeText = MemberTexts::accessLevelTitle(level);
    header.badgeColor = MemberTexts::accessLevelColor(level);
    header.inviteButtonEnabled = canManageMembers();
    return header;
}

std::vector<StatTileFace> MemberManagementModel::statTiles() const {
    return {
        {"Total", std::to_string(pinboard().members.size()), "blue"},
        {"Active", std::to_string(activeMembers().size()), "green"},
        {"Pending", std::to_string(pendingInvitations().size()), "orange"},
    };
}

MemberManagementModel::ListContent MemberManagementModel::listContent(const std::string& locale) const {
    // The right to manage and the time are read once, so the rows of one pass agree on both.
    const bool canManage = canManageMembers();
    const Date current = now();
    ListContent content;
    for (const auto& member : filteredMembers()) {
        content.members.push_back(MemberRowFace::of(member, canManage, current, locale));
    }
    for (const auto& invitation : filteredInvitations()) {
        content.invitations.push_back(InvitationRowFace::of(invitation, canManage, current, locale));
    }
    // Both lists must be empty: a search that misses each member but matches one invitation still
    // shows the list.
    content.showsEmptyState = content.members.empty() && content.invitations.empty();
    if (content.showsEmptyState) {
        const bool searching = !state_.searchText.empty();
        content.emptyTitle = searching ? "No matching members" : "No members yet";
        // A search without hits offers no invite button, even to someone who may manage, since the
        // pinboard may well have members.
        content.showsInviteButton = !searching && canManage;
    }
    return content;
}

MemberManagementModel::Alert MemberManagementModel::removeConfirmation() const {
    return {state_.showingRemoveConfirmation, "Remove Member",
            state_.memberToRemove ? std::string(removeConfirmationMessage) : std::string()};
}

MemberManagementModel::Alert MemberManagementModel::errorAlert() const {
    // The message doubles as the flag: the alert is shown exactly while errorMessage holds a
    // value, and acknowledgeError() closes it by resetting that.
    return {state_.errorMessage.has_value(), "Error", state_.errorMessage.value_or("")};
}

void MemberManagementModel::setSearchText(std::string text) {
    change([&](State& state) { state.searchText = std::move(text); });
}

void MemberManagementModel::showInvite() { setShowingInviteModal(true); }

void MemberManagementModel::setShowingInviteModal(bool showing) {
    change([&](State& state) { state.showingInviteModal = showing; });
}

void MemberManagementModel::selectMember(const PinboardMember& member) {
    change([&](State& state) {
        state.selectedMember = member;
        state.showingMemberDetails = true;
    });
}

void MemberManagementModel::setShowingMemberDetails(bool showing) {
    // Changes the flag alone. selectedMember stays set after the sheet closes, until the next
    // selectMember() replaces it.
    change([&](State& state) { state.showingMemberDetails = showing; });
}

void MemberManagementModel::requestRemoval(const PinboardMember& member) {
    change([&](State& state) {
        state.memberToRemove = member;
        state.showingRemoveConfirmation = true;
    });
}

void MemberManagementModel::cancelRemoval() {
    change([](State& state) {
        state.memberToRemove.reset();
        state.showingRemoveConfirmation = false;
    });
}

Task<void> MemberManagementModel::confirmRemoval() {
    auto self = shared_from_this();
    // Hidden before the check and the wait, so the question is gone while the removal runs and
    // also when there is no member to remove.
    change([](State& state) { state.showingRemoveConfirmation = false; });
    if (!state_.memberToRemove) co_return;
    // removeMember() takes its member by value, so a cancelRemoval() during the wait can reset
    // memberToRemove without disturbing the running removal.
    auto removal = removeMember(*state_.memberToRemove);
    co_await std::move(removal);
}

Task<void> MemberManagementModel::removeMember(PinboardMember member) {
    auto self = shared_from_this();
    std::optional<std::string> failure;
    try {
        if (!sources_.collaborationManager) throw CollaborationError::cloudKitUnavailable();
        auto removal = sources_.collaborationManager->removeMember(member, pinboard());
        co_await std::move(removal);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        // memberToRemove keeps its value after a failure; it is cleared by a removal that succeeds
        // or by cancelRemoval().
        change([&](State& state) { state.errorMessage = "Failed to remove member: " + *failure; });
    } else {
        forgetRemoved(member);
        change([](State& state) { state.memberToRemove.reset(); });
    }
}

void MemberManagementModel::forgetRemoved(const PinboardMember& member) {
    auto* manager = sources_.collaborationManager;
    if (!manager) return;
    auto held = manager->getPinboard(given_.id);
    if (!held) return;
    const auto removed = std::erase_if(held->members, [&](const PinboardMember& m) { return m.id == member.id; });
    // When the manager has already dropped the member, erase_if returns 0 and no edit is applied.
    if (removed > 0) manager->applyLocalPinboardEdit(*held);
}

Task<void> MemberManagementModel::cancelInvitation(PinboardInvitation invitation) {
    auto self = shared_from_this();
    std::optional<std::string> failure;
    try {
        if (!sources_.invitationManager) throw InvitationError(InvitationError::Case::featureDisabled);
        auto cancellation = sources_.invitationManager->cancelInvitation(invitation);
        co_await std::move(cancellation);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Success writes no state here: the list comes from the manager again at the next
    // pendingInvitations() call, which passes over invitations no longer pending.
    if (failure) change([&](State& state) { state.errorMessage = "Failed to cancel invitation: " + *failure; });
}

Task<void> MemberManagementModel::loadMembers() {
    // Keeps the model alive through both waits. They run one after the other, and a null manager
    // just skips its own step.
    auto self = shared_from_this();
    if (sources_.collaborationManager) {
        auto sync = sources_.collaborationManager->syncCollaborationData();
        co_await std::move(sync);
    }
    if (sources_.invitationManager) {
        auto load = sources_.invitationManager->loadInvitations();
        co_await std::move(load);
    }
}

void MemberManagementModel::acknowledgeError() {
    change([](State& state) { state.errorMessage.reset(); });
}

std::shared_ptr<InviteMemberModel> MemberManagementModel::makeInviteModel(std::function<void()> dismiss) const {
    // The invite sheet gets the pinboard as it stands at this call, not the one this model was
    // created with, if the manager holds a newer copy.
    return InviteMemberModel::make(pinboard(), sources_.collaborationManager, std::move(dismiss));
}

std::shared_ptr<MemberDetailModel> MemberManagementModel::makeDetailModel(std::function<void()> dismiss) const {
    if (!state_.selectedMember) return nullptr;
    return MemberDetailModel::make(*state_.selectedMember, pinboard(), sources_.collaborationManager,
                                   std::move(dismiss));
}

} // namespace velmora
