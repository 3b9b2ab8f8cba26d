#pragma once

#include "app/collaboration/CollaborationAlert.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CollaborationManager;

// The detail sheet of one member of a shared pinboard without its widgets:
// who the member is, the role picker with what the picked role may do, and
// the save of a new role through the collaboration manager. The owner's role
// cannot be picked away; the manager refuses any change from or to owner and
// any change by someone without the right to manage members.
//
// Main executor only. The widget starts saveRoleChange() with spawn(main, …).
class MemberDetailModel : public std::enable_shared_from_this<MemberDetailModel> {
public:
    struct State {
        PinboardRole selectedRole = PinboardRole::viewer;
        bool isSaving = false;
        std::optional<std::string> errorMessage;
        bool showError = false;
    };

    // `manager` none: every save fails as one without a cloud container does.
    // `dismiss` closes the sheet.
    static std::shared_ptr<MemberDetailModel> make(PinboardMember member, SharedPinboard pinboard,
                                                   CollaborationManager* manager, std::function<void()> dismiss);

    const State& state() const { return state_; }
    const PinboardMember& member() const { return member_; }
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    void setSelectedRole(PinboardRole role);
    // Saves the picked role; closes the sheet once saved, else shows the alert.
    // Does nothing while a save is under way.
    Task<void> saveRoleChange();
    // The alert's "OK": the picked role stays selected.
    void acknowledgeError();
    void close();

    // --- What the sheet shows -----------------------------------------------------------
    // A role other than the member's own, for a member who is not the owner.
    bool canSave() const;

    struct MemberSection {
        std::string userId;          // the canonical 36-character form
        std::string joinedText;      // abbreviated date, short time
        std::string_view statusText; // "Active" / "Inactive"
    };
    // `locale` and `timeZone` as for date formatting (empty: the process's).
    MemberSection memberSection(const std::string& locale = {}, const std::string& timeZone = {}) const;

    struct RoleOption {
        PinboardRole role;
        std::string_view title;
    };
    struct RoleSection {
        std::vector<RoleOption> options; // all six, owner first
        bool pickerEnabled = false;      // never for the owner
        std::string_view description;    // of the picked role
    };
    RoleSection roleSection() const;

    struct PermissionEntry {
        Permission permission;
        std::string_view label;
        std::string_view description;
    };
    // The picked role's default permissions by raw value; not the member's stored set.
    std::vector<PermissionEntry> permissionEntries() const;

    struct SaveSection {
        bool isShown = false;
        bool showsProgress = false;
        bool isEnabled = false;
        std::string_view title; // "Save Role", when no progress is shown
    };
    SaveSection saveSection() const;

    using Alert = CollaborationAlert;
    Alert errorAlert() const;

    static constexpr std::string_view navigationTitle = "Member Details";

private:
    MemberDetailModel(PinboardMember member, SharedPinboard pinboard, CollaborationManager* manager,
                      std::function<void()> dismiss);
    void change(const std::function<void(State&)>& edit);
    // The manager puts a saved role into its copy of the pinboard only when
    // the user created it; a pinboard shared with the user would still show
    // the old role, and the member sheet's next removal would save it back.
    void showSavedRole(PinboardRole role);

    PinboardMember member_;
    SharedPinboard pinboard_;
    CollaborationManager* manager_;
    std::function<void()> dismiss_;
    State state_;
    ChangeAnnouncer changes_;
};

} // namespace velmora
