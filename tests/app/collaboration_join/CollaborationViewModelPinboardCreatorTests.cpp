/*
 * Joins the create sheet, its creator, a view model and a live collaboration manager, and checks
 * both directions of the path between them. A name typed into the sheet travels down to storage,
 * and a failure travels up as the view model's message, which the sheet takes over and clears. The
 * sheet makes its creator through a factory, so the tests catch the creator there to look at the
 * view model behind it.
 */
#include "app/collaboration/CollaborationViewModel.hpp"
#include "app/collaboration/CollaborationViewModelPinboardCreator.hpp"
#include "app/collaboration/CreateSharedPinboardModel.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {
namespace view_model_creator_tests {

using testing::collaboration_manager::ManagerFixture;

// The create sheet over the creator over a pinboard windows' view model of its own, over a live
// manager: what the sheet sends is what gets stored, and the view model's failure is what the
// sheet shows and then clears.
class ViewModelCreator : public ManagerFixture {
protected:
    std::shared_ptr<CollaborationViewModelPinboardCreator> makeCreator() {
        ViewModelDependencies dependencies;
        dependencies.collaborationManager = manager.get();
        auto viewModel = CollaborationViewModel::make(dependencies, main, &clock);
        // Lets work queued while the view model was made finish before the sheet sends its first
        // request.
        drain();
        return std::make_shared<CollaborationViewModelPinboardCreator>(std::move(viewModel));
    }

    // The caller's pointer is filled when the sheet first asks for a creator and is null until
    // then. It is captured by reference, so it must outlive every creation the sheet starts.
    std::shared_ptr<CreateSharedPinboardModel> makeSheet(std::shared_ptr<CollaborationViewModelPinboardCreator>& made) {
        CreateSharedPinboardModel::Inputs inputs;
        inputs.makeCreator = [this, &made]() -> std::shared_ptr<SharedPinboardCreator> {
            made = makeCreator();
            return made;
        };
        inputs.dismiss = [this] { ++dismissals; };
        return CreateSharedPinboardModel::make(std::move(inputs));
    }

    int dismissals = 0;
};

TEST_F(ViewModelCreator, ASheetsPinboardIsStoredUnderTheTrimmedNameAndTheSheetCloses) {
    signIn(ada);
    std::shared_ptr<CollaborationViewModelPinboardCreator> creator;
    auto sheet = makeSheet(creator);
    sheet->setName("  Trip to Lisbon \n");
    // A description of nothing but spaces should arrive as no description, not as an empty one.
    sheet->setDescription("   ");
    run(sheet->create());

    ASSERT_NE(creator, nullptr);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->errorMessage());
    // Looks the pinboard up by its trimmed name in the view model's list, then uses its id to find
    // the stored one, which shows that both layers hold the same pinboard.
    const auto& listed = creator->viewModel()->sharedPinboards();
    const auto made =
        std::find_if(listed.begin(), listed.end(), [](const SharedPinboard& p) { return p.name == "Trip to Lisbon"; });
    ASSERT_NE(made, listed.end());
    EXPECT_EQ(made->description, std::nullopt);
    EXPECT_FALSE(made->isShared) << "the sheet always creates a private pinboard";
    const auto stored = storedPinboard(made->id);
    ASSERT_TRUE(stored) << "a live manager stores the pinboard before it is shown";
    EXPECT_EQ(stored->name, "Trip to Lisbon");
    EXPECT_EQ(stored->createdBy.id, ada.id);
}

TEST_F(ViewModelCreator, AFailureReachesTheSheetAndIsClearedInTheViewModel) {
    std::shared_ptr<CollaborationViewModelPinboardCreator> creator;
    auto sheet = makeSheet(creator); // nobody signed in
    sheet->setName("Recipes");
    run(sheet->create());

    EXPECT_EQ(sheet->errorMessage(), std::optional<std::string>("No user available to create pinboard"));
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(sheet->name(), "Recipes");
    ASSERT_NE(creator, nullptr);
    // The sheet still shows its own copy of the message here, while the creator and the view model
    // have already dropped theirs.
    EXPECT_FALSE(creator->errorMessage()) << "a later attempt starts clean";
    EXPECT_FALSE(creator->viewModel()->errorMessage());

    // The same sheet is tried again without retyping the name, so the second attempt also proves
    // that the failed one kept the input.
    signIn(ada);
    sheet->dismissError();
    run(sheet->create());
    EXPECT_FALSE(sheet->errorMessage());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ViewModelCreator, NeedsAViewModel) {
    EXPECT_THROW(CollaborationViewModelPinboardCreator(nullptr), std::invalid_argument);
}

} // namespace view_model_creator_tests
} // namespace velmora
