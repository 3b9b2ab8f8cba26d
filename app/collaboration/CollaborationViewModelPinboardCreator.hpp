#pragma once

#include "app/collaboration/SharedPinboardCreator.hpp"

#include <memory>

namespace velmora {

class CollaborationViewModel;

// The create sheet's creator over a pinboard windows' view model of its own:
// creating is the view model's, and so is the message of a failure, which
// the sheet reads after the call and clears here.
class CollaborationViewModelPinboardCreator final : public SharedPinboardCreator {
public:
    // Throws std::invalid_argument without a view model.
    explicit CollaborationViewModelPinboardCreator(std::shared_ptr<CollaborationViewModel> viewModel);

    Task<void> createPinboard(std::string name, std::optional<std::string> description, bool isPrivate) override;
    std::optional<std::string> errorMessage() const override;
    void clearErrorMessage() override;

    const std::shared_ptr<CollaborationViewModel>& viewModel() const { return viewModel_; }

private:
    static Task<void> run(std::shared_ptr<CollaborationViewModel> viewModel, std::string name,
                          std::optional<std::string> description, bool isPrivate);

    std::shared_ptr<CollaborationViewModel> viewModel_;
};

} // namespace velmora
