/*
 * Keeps its own copy of the collaboration manager's state for the views and turns their requests
 * into manager calls. The factory builds the model, subscribes to the manager and starts the first
 * load, in that order. A manager change posts a task to the main executor, which copies the
 * enabled flag, user and pinboards afresh. The setters announce first and assign after, so an
 * observer that reads at once still sees the old value. Loading and creating pinboards are
 * coroutines that put standard exceptions into one error message.
 */
#include "app/collaboration/CollaborationViewModel.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationManagerProtocol.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "app/collaboration/PinboardStatistics.hpp"
#include "app/collaboration/ShareSettings.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <exception>
#include <utility>

namespace velmora {

namespace {

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// Copies the text, so it can outlive the exception once the catch block ends.
std::string describe(const std::exception& error) { return error.what(); }

// The initial load holds the model until both steps have run.
Task<void> initialLoad(std::shared_ptr<CollaborationViewModel> model) {
    // A failed pinboard load does not skip the second step, since that method catches standard
    // exceptions and reports them as a message.
    auto pinboards = model->loadSharedPinboards();
    co_await std::move(pinboards);
    auto collaborators = model->loadCollaborators();
    co_await std::move(collaborators);
}

} // namespace

std::shared_ptr<CollaborationViewModel> CollaborationViewModel::make(const ViewModelDependencies& dependencies,
                                                                     Executor& main, const Clock* clock) {
    std::shared_ptr<CollaborationViewModel> model(
        new CollaborationViewModel(dependencies, main, clock ? *clock : systemClock()));
    // Not done in the constructor: both calls need weak_from_this or shared_from_this, which work
    // only once a shared_ptr owns the model.
    model->setupBindings();
    model->loadInitialData();
    return model;
}

CollaborationViewModel::CollaborationViewModel(const ViewModelDependencies& dependencies, Executor& main,
                                               const Clock& clock)
    : collaborationManager_(dependencies.collaborationManager), clipboardManager_(dependencies.clipboardManager),
      accessControlManager_(dependencies.accessControlManager), main_(main), clock_(clock) {
    // From here on the pointer is set, so the methods below use it without a check.
    if (!collaborationManager_) {
        logger_.info("No collaboration manager given; collaboration stays off");
        collaborationManager_ = &NoOpCollaborationManager::shared();
    }
}

Date CollaborationViewModel::now() const { return Date::fromTimePoint(clock_.wallNow()); }

void CollaborationViewModel::setupBindings() {
    // The inert manager never announces, so only a live one reaches the copy.
    std::weak_ptr<CollaborationViewModel> weak = weak_from_this();
    // The weak pointer keeps the subscription from holding the model alive. The manager is read in
    // a posted task, since observers hear of a change before it is made, and the model is looked
    // up again there because it may be gone by then.
    managerChanges_ = collaborationManager_->observeChanges([weak, &main = main_] {
        if (weak.expired()) return;
        main.post([weak] {
            if (auto model = weak.lock()) model->syncWithManager();
        });
    });
    // The switch's binding is told the current value at once.
    deliverEnabled(isCollaborationEnabled_);
}

void CollaborationViewModel::deliverEnabled(bool enabled) {
    // Ends the loop between the switch and its reaction. With false delivered last, a change to
    // true records true and posts the enable task; that task sets the flag to true again, which
    // comes back here, finds true equal to true and stops. Without this check each task would post
    // the next.
    if (lastDeliveredEnabled_ == enabled) return;
    lastDeliveredEnabled_ = enabled;
    if (enabled) {
        enableCollaboration();
    } else {
        disableCollaboration();
    }
}

void CollaborationViewModel::loadInitialData() {
    auto load = initialLoad(shared_from_this());
    (void)spawn(main_, std::move(load));
}

void CollaborationViewModel::syncWithManager() {
    setCollaborationEnabled(collaborationManager_->isCollaborationEnabled());
    if (auto user = collaborationManager_->currentUser()) {
        // No role is taken from the manager's user; whoever is signed in is published as a viewer.
        setCurrentUser(CollaborationUser{user->id, user->email, user->name, CollaboratorRole::viewer});
    } else {
        setCurrentUser(std::nullopt);
    }
    setSharedPinboards(collaborationManager_->sharedPinboards());
}

void CollaborationViewModel::enableCollaboration() {
    main_.post([self = shared_from_this()] {
        self->setLoading(true);
        self->setCollaborationEnabled(true);
        self->setLoading(false);
    });
}

void CollaborationViewModel::disableCollaboration() {
    // Changes only the model's copy and makes no call to the manager; the current user and the
    // selected pinboard stay as they are.
    main_.post([self = shared_from_this()] {
        self->setCollaborationEnabled(false);
        self->setSharedPinboards({});
        self->setCollaborators({});
        self->setPendingInvitations({});
    });
}

void CollaborationViewModel::postLoadingReset() {
    main_.post([self = shared_from_this()] { self->setLoading(false); });
}

Task<void> CollaborationViewModel::loadSharedPinboards() {
    setLoading(true);
    std::optional<std::string> failure;
    try {
        auto load = collaborationManager_->loadSharedPinboards();
        co_await std::move(load);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // On failure the earlier list stays in place beside the message; only a load that worked
    // replaces it.
    if (failure) {
        setErrorMessage("Failed to load pinboards: " + *failure);
    } else {
        setSharedPinboards(collaborationManager_->sharedPinboards());
    }
    postLoadingReset();
}

Task<void> CollaborationViewModel::loadCollaborators() {
    setCollaborators({});
    co_return;
}

// Name and description come by value, so they live in the coroutine's own frame and survive its
// suspensions.
Task<void> CollaborationViewModel::createPinboard(std::string name, std::optional<std::string> description,
                                                  bool isPrivate) {
    setLoading(true);
    const auto user = collaborationManager_->currentUser();
    if (!user) {
        setErrorMessage("No user available to create pinboard");
        postLoadingReset();
        co_return;
    }
    SharedPinboard pinboard;
    pinboard.id = Uuid::random();
    pinboard.name = std::move(name);
    pinboard.description = std::move(description);
    pinboard.icon = newPinboardIcon;
    pinboard.color = FolderColor::blue;
    pinboard.createdAt = now();
    pinboard.modifiedAt = now();
    pinboard.createdBy = *user;
    pinboard.sortOrder = 0;
    pinboard.isShared = !isPrivate;
    pinboard.shareSettings = ShareSettings{};
    pinboard.accessLevel = AccessLevel::owner;
    pinboard.encryptionKeyId = Uuid::random().uuidString();
    pinboard.syncVersion = 1;
    pinboard.conflictResolutionPolicy = ConflictResolution::lastWriteWins;
    pinboard.statistics = PinboardStatistics::empty();

    // A pinboard kept only in this list would be gone at the next copy of the manager's lists:
    // a live manager stores it first, and a pinboard it could not store is not shown as made.
    if (auto* live = dynamic_cast<CollaborationManager*>(collaborationManager_)) {
        std::optional<std::string> refused;
        try {
            auto save = live->savePinboardToCloudKit(pinboard);
            co_await std::move(save);
        } catch (const std::exception& error) {
            refused = describe(error);
        }
        if (refused) {
            setErrorMessage("Failed to create pinboard: " + *refused);
            postLoadingReset();
            co_return;
        }
    }

    // Works on a copy because the setter announces before it assigns; pushing into the member
    // would change it before observers hear. The list is read only now, after the save, so changes
    // made during that wait are kept.
    auto pinboards = sharedPinboards_;
    pinboards.push_back(std::move(pinboard));
    setSharedPinboards(std::move(pinboards));

    std::optional<std::string> failure;
    try {
        auto load = collaborationManager_->loadSharedPinboards();
        co_await std::move(load);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // The new pinboard is already in the list, so a failed reload adds the message but does not
    // take it out. A reload that works is not copied here; that is left to the manager's change
    // notice.
    if (failure) setErrorMessage("Failed to create pinboard: " + *failure);
    postLoadingReset();
}

void CollaborationViewModel::setCollaborationEnabled(bool enabled) {
    changes_.announce();
    isCollaborationEnabled_ = enabled;
    deliverEnabled(enabled);
}

void CollaborationViewModel::setCollaborators(std::vector<CollaborationUser> collaborators) {
    changes_.announce();
    collaborators_ = std::move(collaborators);
}

void CollaborationViewModel::setPendingInvitations(std::vector<CollaborationInvitation> invitations) {
    changes_.announce();
    pendingInvitations_ = std::move(invitations);
}

void CollaborationViewModel::setErrorMessage(std::optional<std::string> message) {
    changes_.announce();
    errorMessage_ = std::move(message);
}

void CollaborationViewModel::setSelectedPinboard(std::optional<SharedPinboard> pinboard) {
    changes_.announce();
    selectedPinboard_ = std::move(pinboard);
}

void CollaborationViewModel::setSearchQuery(std::string query) {
    changes_.announce();
    searchQuery_ = std::move(query);
}

void CollaborationViewModel::setSharedPinboards(std::vector<SharedPinboard> pinboards) {
    changes_.announce();
    sharedPinboards_ = std::move(pinboards);
}

void CollaborationViewModel::setCurrentUser(std::optional<CollaborationUser> user) {
    changes_.announce();
    currentUser_ = std::move(user);
}

// Announces even when the value is unchanged, as the other setters do.
void CollaborationViewModel::setLoading(bool loading) {
    changes_.announce();
    isLoading_ = loading;
}

} // namespace velmora
