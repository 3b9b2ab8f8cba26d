/*
 * Forwards the create sheet's requests to one view model, which is shared by creating, reading the
 * failure message and clearing it. The message stays in the view model until it is cleared, so the
 * caller reads it once the task has ended and clears it before the next attempt.
 */
#include "app/collaboration/CollaborationViewModelPinboardCreator.hpp"

#include "app/collaboration/CollaborationViewModel.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

CollaborationViewModelPinboardCreator::CollaborationViewModelPinboardCreator(
    std::shared_ptr<CollaborationViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {
    if (!viewModel_) throw std::invalid_argument("CollaborationViewModelPinboardCreator needs a view model");
}

Task<void> CollaborationViewModelPinboardCreator::createPinboard(std::string name,
                                                                 std::optional<std::string> description,
                                                                 bool isPrivate) {
    // Passes a copy of the pointer to a static coroutine, whose frame then owns all it needs and
    // never reads this object.
    return run(viewModel_, std::move(name), std::move(description), isPrivate);
}

// Holds the view model until its creation has ended, whatever happens to this creator meanwhile.
Task<void> CollaborationViewModelPinboardCreator::run(std::shared_ptr<CollaborationViewModel> viewModel,
                                                      std::string name, std::optional<std::string> description,
                                                      bool isPrivate) {
    auto creating = viewModel->createPinboard(std::move(name), std::move(description), isPrivate);
    co_await std::move(creating);
}

std::optional<std::string> CollaborationViewModelPinboardCreator::errorMessage() const {
    return viewModel_->errorMessage();
}

// Without this, the message of an earlier failure would still be there after a later success.
void CollaborationViewModelPinboardCreator::clearErrorMessage() { viewModel_->setErrorMessage(std::nullopt); }

} // namespace velmora
