/*
 * Builds the account sheet's rows from the current user and pinboard counts of a manager chosen
 * once in the constructor. Changes of that manager are passed on to the model's own observers, who
 * then call content() again; no rows are cached here.
 */
#include "app/collaboration/AccountDetailsModel.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationManagerFactory.hpp"

#include <stdexcept>

namespace velmora {

AccountDetailsModel::AccountDetailsModel(Sources sources) : sources_(std::move(sources)) {
    if (sources_.containerManager == nullptr) throw std::invalid_argument("AccountDetailsModel needs containerManager");
    if (sources_.managers == nullptr) throw std::invalid_argument("AccountDetailsModel needs managers");
    // The factory is dereferenced here, so both null checks have to come first.
    manager_ = sources_.managers->choose(*sources_.containerManager);
    // The callback captures `this`. managerWatch_ is declared after changes_ and so is destroyed
    // before it.
    managerWatch_ = manager_->observeChanges([this] { changes_.announce(); });
}

std::optional<AccountDetailsModel::Content> AccountDetailsModel::content(
    const std::optional<User>& user, std::size_t ownedPinboards, std::size_t sharedPinboards,
    const std::function<std::string(Date)>& formatDateTime) {
    if (!user) return std::nullopt;
    Content shown;
    shown.profile = {{"Name", user->name}, {"Email", user->email}, {"User ID", user->id.uuidString()}};
    // An empty formatter can't be called, so it is tested first and the ISO 8601 text takes its
    // place.
    shown.statistics = {
        {"Member Since", formatDateTime ? formatDateTime(user->joinedAt) : user->joinedAt.iso8601String()},
        {"Owned Pinboards", std::to_string(ownedPinboards)},
        {"Shared With Me", std::to_string(sharedPinboards)},
    };
    return shown;
}

std::optional<AccountDetailsModel::Content> AccountDetailsModel::content() const {
    return content(manager_->currentUser(), manager_->ownedPinboards().size(), manager_->sharedPinboards().size(),
                   sources_.formatDateTime);
}

void AccountDetailsModel::done() const {
    if (sources_.dismiss) sources_.dismiss();
}

} // namespace velmora
