/*
 * Checks how the collaboration view model mirrors a manager: it copies the manager's switch, user
 * and lists, loads on demand, creates pinboards and turns failures into messages. Much of that
 * work is posted to the main executor, so the tests either step it with runOne to see the order of
 * the tasks or drain it to reach the settled state. A live manager over an in-memory database
 * shows the real round trip, while a scripted one fails or delays its loads on request. Assertions
 * placed before a drain pin what has only been posted, so moving them changes what is tested.
 */
#include "app/collaboration/CollaborationViewModel.hpp"

#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "platform/runtime/SleepFor.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace collaboration_view_model_tests {

using testing::collaboration_manager::ManagerFixture;

// A manager whose load fails or takes time as told; announces nothing.
class ScriptedLoadManager final : public CollaborationManagerProtocol {
public:
    explicit ScriptedLoadManager(Executor& main) : main_(main) {}

    bool isCollaborationEnabled() const override { return true; }
    std::optional<User> currentUser() const override { return user; }
    std::vector<SharedPinboard> sharedPinboards() const override { return pinboards; }
    // Counts the call first, so a load that fails or still sleeps is counted too. Each call takes
    // its own delay from the front of the queue, and an empty queue means no delay.
    Task<void> loadSharedPinboards() override {
        ++loads;
        const auto delay = delays.empty() ? std::chrono::seconds(0) : delays.front();
        if (!delays.empty()) delays.pop_front();
        // Without a delay the load finishes without suspending, which lets a single runOne carry
        // the model's initial load to its end.
        if (delay.count() > 0) co_await sleepFor(main_, delay);
        // Read after the sleep, so a failure set or reset while a load waits decides how that load
        // ends.
        if (failure) throw std::runtime_error(*failure);
    }
    std::optional<SharedPinboard> getPinboard(const Uuid&) const override { return std::nullopt; }
    Task<void> acceptInvitation(PinboardInvitation) override { co_return; }
    // Drops the callback: after changing pinboards a test has to ask the model for a load, as no
    // notice will bring the change over.
    ObservationToken observeChanges(std::function<void()>) override { return {}; }

    std::optional<User> user;
    std::vector<SharedPinboard> pinboards;
    std::optional<std::string> failure;
    // One entry for each coming load, in call order. Fill it after the first drain, or the model's
    // initial load takes the front entry.
    std::deque<std::chrono::seconds> delays;
    int loads = 0;

private:
    Executor& main_;
};

class CollaborationViewModelTest : public ManagerFixture {
protected:
    // The pointer may be null. Tests with a scripted manager declare it before the model, so that
    // it outlives the model pointing to it.
    std::shared_ptr<CollaborationViewModel> makeModel(CollaborationManagerProtocol* collaboration) {
        ViewModelDependencies dependencies;
        dependencies.collaborationManager = collaboration;
        return CollaborationViewModel::make(dependencies, main, &clock);
    }

    // A pinboard of Bo's where Ada is an editor: listed among Ada's shared ones.
    SharedPinboard seedSharedWithAda(const std::string& name) {
        auto pinboard = pinboardBy(bo, name);
        pinboard.members.push_back(memberFor(ada, PinboardRole::editor));
        run(manager->savePinboardToCloudKit(pinboard));
        return pinboard;
    }
};

TEST_F(CollaborationViewModelTest, WithTheInertManagerStaysEmptyAndCannotCreate) {
    // A null manager and the inert one have to give the same results at every step below.
    for (CollaborationManagerProtocol* inert : {static_cast<CollaborationManagerProtocol*>(nullptr),
                                                static_cast<CollaborationManagerProtocol*>(&NoOpCollaborationManager::shared())}) {
        auto model = makeModel(inert);
        drain();
        EXPECT_FALSE(model->isCollaborationEnabled());
        EXPECT_FALSE(model->currentUser());
        EXPECT_TRUE(model->sharedPinboards().empty());
        EXPECT_TRUE(model->collaborators().empty());
        EXPECT_TRUE(model->pendingInvitations().empty());
        EXPECT_FALSE(model->isLoading());
        EXPECT_FALSE(model->errorMessage());

        run(model->createPinboard("Recipes", std::nullopt, true));
        EXPECT_TRUE(model->sharedPinboards().empty());
        // The create reports through errorMessage instead of throwing. The message was empty
        // before the call, so this one comes from the create.
        EXPECT_EQ(model->errorMessage(), "No user available to create pinboard");
        EXPECT_FALSE(model->isLoading());
    }
}

TEST_F(CollaborationViewModelTest, BuildingPostsTheClearingAheadOfTheInitialLoad) {
    ScriptedLoadManager scripted(main);
    scripted.user = ada;
    scripted.pinboards = {pinboardBy(ada, "Loaded")};
    auto model = makeModel(&scripted);
    // Nothing happens before the main executor runs.
    EXPECT_EQ(scripted.loads, 0);
    EXPECT_EQ(main.pendingCount(), 2u);

    // Gives the clearing something visible to remove; with an empty list the check after the first
    // task would pass even if nothing had been cleared.
    model->setPendingInvitations({CollaborationInvitation{"x", "x@example.org", CollaboratorRole::editor, Date(0), InvitationStatus::pending}});
    ASSERT_TRUE(main.runOne()); // the clearing task of the switch's first value
    EXPECT_TRUE(model->pendingInvitations().empty());
    EXPECT_EQ(scripted.loads, 0);

    ASSERT_TRUE(main.runOne()); // the initial load runs through to its end
    EXPECT_EQ(scripted.loads, 1);
    ASSERT_EQ(model->sharedPinboards().size(), 1u);
    EXPECT_TRUE(model->isLoading()); // the reset is a task of its own
    // This third task was posted while the load ran. A drain here would hide that isLoading stays
    // true for one step after the list has arrived.
    ASSERT_TRUE(main.runOne());
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST_F(CollaborationViewModelTest, MirrorsALiveManagerAsAViewer) {
    seedSharedWithAda("Team");
    signIn(ada);
    auto model = makeModel(manager.get());
    drain();
    EXPECT_TRUE(model->isCollaborationEnabled());
    ASSERT_TRUE(model->currentUser());
    // Ada is an editor of the seeded pinboard, yet the mirrored user carries the viewer role:
    // roles within pinboards do not show up here.
    EXPECT_EQ(*model->currentUser(), (CollaborationUser{ada.id, ada.email, ada.name, CollaboratorRole::viewer}));
    ASSERT_EQ(model->sharedPinboards().size(), 1u);
    EXPECT_EQ(model->sharedPinboards()[0].name, "Team");
    EXPECT_FALSE(model->isLoading());

    // An owner of the manager is still mirrored as a viewer.
    manager->setCurrentUser(bo);
    drain();
    ASSERT_TRUE(model->currentUser());
    EXPECT_EQ(model->currentUser()->id, bo.id);
    EXPECT_EQ(model->currentUser()->role, CollaboratorRole::viewer);
}

TEST_F(CollaborationViewModelTest, SwitchingOffEmptiesTheListsAfterTheCopy) {
    seedSharedWithAda("Team");
    signIn(ada);
    auto model = makeModel(manager.get());
    drain();
    model->setCollaborators({CollaborationUser{bo.id, bo.email, bo.name, CollaboratorRole::editor}});
    ASSERT_EQ(model->sharedPinboards().size(), 1u);

    manager->setCollaborationEnabled(false);
    // The notice only posted the copy.
    EXPECT_TRUE(model->isCollaborationEnabled());
    // Runs the copy alone. It turns the model's switch off, and that change posts the clearing as
    // a further task, so the list still holds one pinboard until the drain.
    ASSERT_TRUE(main.runOne());
    EXPECT_FALSE(model->isCollaborationEnabled());
    EXPECT_EQ(model->sharedPinboards().size(), 1u); // just copied from the manager
    drain();
    EXPECT_TRUE(model->sharedPinboards().empty());
    EXPECT_TRUE(model->collaborators().empty());
    // Only the model's copy was emptied; the manager's own list keeps its pinboard.
    EXPECT_EQ(manager->sharedPinboards().size(), 1u);
}

TEST_F(CollaborationViewModelTest, SettingTheSwitchToItsValueStartsNoTask) {
    auto model = makeModel(&NoOpCollaborationManager::shared());
    drain();
    // The model already mirrors false from the inert manager, so this sets an equal value and must
    // post nothing, while the real change to true posts one task.
    model->setCollaborationEnabled(false);
    EXPECT_EQ(main.pendingCount(), 0u);
    model->setCollaborationEnabled(true);
    EXPECT_EQ(main.pendingCount(), 1u);
    drain();
    EXPECT_TRUE(model->isCollaborationEnabled());
    EXPECT_FALSE(model->isLoading());
}

TEST_F(CollaborationViewModelTest, CreatesAPinboardThatALiveManagerKeepsAfterTheNextCopy) {
    signIn(ada);
    auto model = makeModel(manager.get());
    drain();
    // The last argument is the opposite of isShared: true here gives isShared false, and false for
    // the second pinboard below gives isShared true.
    run(model->createPinboard("Recipes", std::nullopt, true));
    drain();
    ASSERT_EQ(model->sharedPinboards().size(), 1u);
    const auto made = model->sharedPinboards()[0];
    EXPECT_EQ(made.name, "Recipes");
    EXPECT_FALSE(made.description);
    EXPECT_FALSE(made.isShared);
    EXPECT_EQ(made.icon, "folder.badge.person.crop");
    EXPECT_EQ(made.color, FolderColor::blue);
    EXPECT_EQ(made.accessLevel, AccessLevel::owner);
    EXPECT_EQ(made.syncVersion, 1);
    EXPECT_TRUE(made.itemIds.empty());
    EXPECT_NE(made.encryptionKeyId, made.id.uuidString());
    EXPECT_EQ(made.createdBy, ada);
    EXPECT_EQ(made.createdAt, now());
    EXPECT_EQ(made.shareSettings, ShareSettings{});
    EXPECT_EQ(made.statistics, PinboardStatistics::empty());
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(model->isLoading());
    // Stored through the live manager, so the next copy of its lists cannot lose it.
    ASSERT_TRUE(storedPinboard(made.id));
    EXPECT_EQ(storedPinboard(made.id)->name, "Recipes");

    // The name keeps its outer blanks, and the new pinboard goes to the end of the list, behind
    // Recipes.
    run(model->createPinboard("  Spaced  ", std::string("Notes"), false));
    ASSERT_EQ(model->sharedPinboards().size(), 2u);
    EXPECT_EQ(model->sharedPinboards()[1].name, "  Spaced  ");
    EXPECT_EQ(model->sharedPinboards()[1].description, "Notes");
    EXPECT_TRUE(model->sharedPinboards()[1].isShared);

    // Makes the manager announce, and the copy that follows replaces the model's list with the
    // manager's shared list. Ada's own pinboards are not in that list, so both entries leave the
    // model although they are stored.
    manager->setCollaborationEnabled(true);
    drain();
    EXPECT_TRUE(model->sharedPinboards().empty());
    // The manager lists what was made among the user's own pinboards.
    advance(6);
    run(manager->syncPinboards());
    EXPECT_EQ(manager->ownedPinboards().size(), 2u);
}

TEST_F(CollaborationViewModelTest, APinboardTheLiveManagerCannotStoreIsNotShownAsMade) {
    signIn(ada);
    auto model = makeModel(manager.get());
    drain();
    // Armed after the first drain, so that the failure hits the save of this create and not the
    // work before it. The text behind the colon in the message is the error's own.
    database->failNext(InMemoryCloudKitDatabase::Operation::batchSaveRecords, CKError(4, "The network is down"));
    run(model->createPinboard("Lost", std::nullopt, true));
    drain();
    EXPECT_TRUE(model->sharedPinboards().empty());
    EXPECT_EQ(model->errorMessage(), "Failed to create pinboard: The network is down");
    EXPECT_FALSE(model->isLoading());
}

TEST_F(CollaborationViewModelTest, FailedLoadsSetTheirMessageAndKeepIt) {
    ScriptedLoadManager scripted(main);
    scripted.user = ada;
    scripted.failure = "the cloud is down";
    auto model = makeModel(&scripted);
    drain();
    EXPECT_EQ(model->errorMessage(), "Failed to load pinboards: the cloud is down");
    EXPECT_TRUE(model->sharedPinboards().empty());
    EXPECT_FALSE(model->isLoading());

    run(model->createPinboard("Kept", std::nullopt, false));
    drain();
    // The scripted manager throws only from its load, so this message shows that creating also
    // runs a load. The pinboard stays in the list even though that load failed.
    EXPECT_EQ(model->errorMessage(), "Failed to create pinboard: the cloud is down");
    ASSERT_EQ(model->sharedPinboards().size(), 1u);
    EXPECT_EQ(model->sharedPinboards()[0].name, "Kept");

    // A later success leaves the message and replaces the list.
    scripted.failure.reset();
    scripted.pinboards = {pinboardBy(bo, "Theirs")};
    // The successful load swaps Kept for the manager's list while the old message stays, so a
    // message does not prove that the latest load failed.
    run(model->loadSharedPinboards());
    EXPECT_EQ(model->errorMessage(), "Failed to create pinboard: the cloud is down");
    ASSERT_EQ(model->sharedPinboards().size(), 1u);
    EXPECT_EQ(model->sharedPinboards()[0].name, "Theirs");
}

TEST_F(CollaborationViewModelTest, TheFirstOfTwoOverlappingLoadsClearsTheFlag) {
    ScriptedLoadManager scripted(main);
    auto model = makeModel(&scripted);
    drain();
    scripted.delays = {std::chrono::seconds(1), std::chrono::seconds(10)};
    auto quick = spawn(main, model->loadSharedPinboards());
    auto slow = spawn(main, model->loadSharedPinboards());
    // Starts both loads and takes them as far as their sleeps, 1 second for quick and 10 for slow.
    main.runUntilIdle();
    EXPECT_TRUE(model->isLoading());
    main.advance(std::chrono::seconds(2));
    EXPECT_TRUE(quick.isDone());
    EXPECT_FALSE(slow.isDone());
    // One flag serves all loads and is not a count: quick ended after 1 second and reset it, while
    // slow still has 8 of its 10 seconds to go.
    EXPECT_FALSE(model->isLoading());
    main.advance(std::chrono::seconds(10));
    EXPECT_TRUE(slow.isDone());
    EXPECT_FALSE(model->isLoading());
}

TEST_F(CollaborationViewModelTest, LoadingCollaboratorsEmptiesTheList) {
    auto model = makeModel(&NoOpCollaborationManager::shared());
    drain();
    model->setCollaborators({CollaborationUser{bo.id, bo.email, bo.name, CollaboratorRole::editor}});
    run(model->loadCollaborators());
    EXPECT_TRUE(model->collaborators().empty());
}

TEST_F(CollaborationViewModelTest, ANoticeAfterTheModelIsGoneDoesNothing) {
    signIn(ada);
    auto model = makeModel(manager.get());
    drain();
    std::weak_ptr<CollaborationViewModel> weak = model;
    manager->setCollaborationEnabled(false); // posts a copy holding the model weakly
    model.reset();
    // The posted copy is still waiting, so expiry here proves that it does not keep the model
    // alive. The drain then runs it with the model gone.
    EXPECT_TRUE(weak.expired());
    drain();
    manager->setCollaborationEnabled(true);
    // No task is posted any more, because the observation ended together with the model.
    EXPECT_EQ(main.pendingCount(), 0u);
}

} // namespace collaboration_view_model_tests
} // namespace velmora
