/*
 * Keeps the picked role apart from the member's stored role and derives the sheet's texts from
 * both on each call. After construction, state edits go through change(), which announces before
 * it edits. A save goes from saveRoleChange() to the manager, then through showSavedRole(), which
 * brings the manager's held pinboard into line, and ends in close(). A failed save ends in the
 * alert instead, with the sheet left open.
 */
#include "app/collaboration/MemberDetailModel.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/MemberTexts.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace velmora {

std::shared_ptr<MemberDetailModel> MemberDetailModel::make(PinboardMember member, SharedPinboard pinboard,
                                                           CollaborationManager* manager,
                                                           std::function<void()> dismiss) {
    // Plain new because the constructor is private and out of std::make_shared's reach. A
    // shared_ptr must own the model before saveRoleChange() runs, since shared_from_this() throws
    // std::bad_weak_ptr without an owner.
    return std::shared_ptr<MemberDetailModel>(
        new MemberDetailModel(std::move(member), std::move(pinboard), manager, std::move(dismiss)));
}

MemberDetailModel::MemberDetailModel(PinboardMember member, SharedPinboard pinboard, CollaborationManager* manager,
                                     std::function<void()> dismiss)
    : member_(std::move(member)), pinboard_(std::move(pinboard)), manager_(manager), dismiss_(std::move(dismiss)) {
    // The picker starts on the member's own role, so canSave() is false until another one is
    // picked.
    state_.selectedRole = member_.role;
}

void MemberDetailModel::change(const std::function<void(State&)>& edit) {
    changes_.announce();
    edit(state_);
}

void MemberDetailModel::setSelectedRole(PinboardRole role) {
    change([&](State& state) { state.selectedRole = role; });
}

Task<void> MemberDetailModel::saveRoleChange() {
    // Keeps the model alive across the suspension, even if the sheet lets go of it meanwhile.
    auto self = shared_from_this();
    if (state_.isSaving) co_return;
    change([](State& state) { state.isSaving = true; });
    // Read once before suspending: a pick made during the save changes neither the role sent nor
    // the one showSavedRole() writes.
    const PinboardRole role = state_.selectedRole;
    std::optional<std::string> failure;
    try {
        // Thrown inside the try so that a null manager takes the same path as a refused save:
        // isSaving is cleared and the alert raised.
        if (manager_ == nullptr) throw CollaborationError::cloudKitUnavailable();
        auto save = manager_->changeMemberRole(member_, role, pinboard_);
        co_await std::move(save);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    change([&](State& state) {
        state.isSaving = false;
        if (failure) {
            state.errorMessage = std::move(*failure);
            state.showError = true;
        }
    });
    // Still engaged although its string was moved out above: moving the content does not empty the
    // optional.
    if (failure) co_return;
    showSavedRole(role);
    close();
}

void MemberDetailModel::showSavedRole(PinboardRole role) {
    if (manager_ == nullptr) return;
    auto held = manager_->getPinboard(pinboard_.id);
    if (!held) return;
    const auto entry = std::ranges::find_if(held->members, [&](const PinboardMember& m) { return m.id == member_.id; });
    // Applies no edit when the member is not listed or the manager has already put the role in.
    if (entry == held->members.end() || entry->role == role) return;
    entry->role = role;
    // Role and permissions change together, so the entry matches what permissionEntries() listed
    // for the picked role.
    entry->permissions = defaultPermissions(role);
    manager_->applyLocalPinboardEdit(*held);
}

void MemberDetailModel::acknowledgeError() {
    change([](State& state) {
        state.errorMessage.reset();
        state.showError = false;
    });
}

void MemberDetailModel::close() {
    if (dismiss_) dismiss_();
}

bool MemberDetailModel::canSave() const {
    // For a viewer, picking viewer gives false and any other role true; for an owner the second
    // test gives false whatever is picked.
    return state_.selectedRole != member_.role && member_.role != PinboardRole::owner;
}

MemberDetailModel::MemberSection MemberDetailModel::memberSection(const std::string& locale,
                                                                  const std::string& timeZone) const {
    const DateFormatter joined(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, locale, timeZone);
    return {member_.userId.uuidString(), joined.format(member_.joinedAt), member_.isActive ? "Active" : "Inactive"};
}

MemberDetailModel::RoleSection MemberDetailModel::roleSection() const {
    RoleSection section;
    for (const PinboardRole role : allPinboardRoles) section.options.push_back({role, MemberTexts::roleTitle(role)});
    section.pickerEnabled = member_.role != PinboardRole::owner;
    section.description = MemberTexts::roleDescription(state_.selectedRole);
    return section;
}

std::vector<MemberDetailModel::PermissionEntry> MemberDetailModel::permissionEntries() const {
    std::vector<PermissionEntry> entries;
    for (const Permission permission : MemberTexts::permissionsByRawValue(defaultPermissions(state_.selectedRole))) {
        entries.push_back(
            {permission, MemberTexts::permissionLabel(permission), MemberTexts::permissionDescription(permission)});
    }
    return entries;
}

MemberDetailModel::SaveSection MemberDetailModel::saveSection() const {
    SaveSection section;
    section.isShown = canSave();
    section.showsProgress = state_.isSaving;
    // During a save the button stays in place but is disabled and untitled, which leaves room for
    // the progress sign.
    section.isEnabled = !state_.isSaving;
    section.title = state_.isSaving ? std::string_view{} : std::string_view{"Save Role"};
    return section;
}

MemberDetailModel::Alert MemberDetailModel::errorAlert() const {
    return {state_.showError, "Unable to Update Role", state_.errorMessage.value_or("Unknown error"), "OK"};
}

} // namespace velmora
