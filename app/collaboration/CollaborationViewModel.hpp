#pragma once

#include "app/collaboration/CollaborationInvitation.hpp"
#include "app/collaboration/CollaborationUser.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/settings/ViewModelDependencies.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;
class CollaborationManagerProtocol;
class Executor;

// The model behind the pinboard windows: mirrors the collaboration manager's
// switch, user and pinboards, loads them when it is made, and makes new
// pinboard records. One instance per window or sheet.
//
// Main executor only. The manager's change notices never update it at once:
// each one posts a copy to the main executor, which then reads the manager's
// values after the change. Resetting `isLoading` is always a separate post, so
// it lands after the operation returned; the flag is not a count, and the
// first of two overlapping operations to end clears it. Posts made by a
// change notice hold the model weakly; the others keep it alive until they
// have run. `errorMessage` is set on failure only and never cleared here.
class CollaborationViewModel : public std::enable_shared_from_this<CollaborationViewModel> {
public:
    using Dependencies = ViewModelDependencies;

    // Subscribes to the manager and posts the initial load. A bundle without
    // a collaboration manager gets the inert one. `clock` defaults to the
    // system clock.
    static std::shared_ptr<CollaborationViewModel> make(const ViewModelDependencies& dependencies, Executor& main,
                                                        const Clock* clock = nullptr);
    CollaborationViewModel(const CollaborationViewModel&) = delete;
    CollaborationViewModel& operator=(const CollaborationViewModel&) = delete;

    bool isCollaborationEnabled() const { return isCollaborationEnabled_; }
    const std::optional<CollaborationUser>& currentUser() const { return currentUser_; }
    const std::vector<SharedPinboard>& sharedPinboards() const { return sharedPinboards_; }
    const std::vector<CollaborationUser>& collaborators() const { return collaborators_; }
    const std::vector<CollaborationInvitation>& pendingInvitations() const { return pendingInvitations_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<SharedPinboard>& selectedPinboard() const { return selectedPinboard_; }
    const std::string& searchQuery() const { return searchQuery_; }
    // Held for the windows built on this model; never read here.
    ClipboardManagerProtocol* clipboardManager() const { return clipboardManager_; }
    AccessControlManagerProtocol* accessControlManager() const { return accessControlManager_; }

    // The view's own slots and the fields the view writes back.
    void setCollaborationEnabled(bool enabled);
    void setCollaborators(std::vector<CollaborationUser> collaborators);
    void setPendingInvitations(std::vector<CollaborationInvitation> invitations);
    void setErrorMessage(std::optional<std::string> message);
    void setSelectedPinboard(std::optional<SharedPinboard> pinboard);
    void setSearchQuery(std::string query);

    // Never fails outward: a failed load leaves the list and sets the message.
    Task<void> loadSharedPinboards();
    // Nothing is fetched: empties `collaborators`.
    Task<void> loadCollaborators();
    // Appends a new pinboard owned by the manager's current user; the record
    // is not handed to the manager. Never fails outward.
    Task<void> createPinboard(std::string name, std::optional<std::string> description, bool isPrivate);

    // Called before each change of the published state.
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    static constexpr const char* newPinboardIcon = "folder.badge.person.crop";

private:
    CollaborationViewModel(const ViewModelDependencies& dependencies, Executor& main, const Clock& clock);

    void setupBindings();
    void loadInitialData();
    void syncWithManager();
    void enableCollaboration();
    void disableCollaboration();
    void postLoadingReset();
    // Delivers a value of `isCollaborationEnabled` to the switch's binding,
    // dropping repeats of the value delivered last.
    void deliverEnabled(bool enabled);
    Date now() const;

    void setSharedPinboards(std::vector<SharedPinboard> pinboards);
    void setCurrentUser(std::optional<CollaborationUser> user);
    void setLoading(bool loading);

    const Logger logger_{"Collaboration"};
    CollaborationManagerProtocol* collaborationManager_;
    ClipboardManagerProtocol* clipboardManager_;
    AccessControlManagerProtocol* accessControlManager_;
    Executor& main_;
    const Clock& clock_;
    ChangeAnnouncer changes_;
    ObservationToken managerChanges_;

    bool isCollaborationEnabled_ = false;
    std::optional<CollaborationUser> currentUser_;
    std::vector<SharedPinboard> sharedPinboards_;
    std::vector<CollaborationUser> collaborators_;
    std::vector<CollaborationInvitation> pendingInvitations_;
    bool isLoading_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<SharedPinboard> selectedPinboard_;
    std::string searchQuery_;
    std::optional<bool> lastDeliveredEnabled_;
};

} // namespace velmora
