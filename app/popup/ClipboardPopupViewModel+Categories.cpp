/*
 * Carries out the category commands of a clip's action menu and opens the picker for custom
 * categories. Assigning, removing and filing by source app go straight to the action panel's
 * services, and a refusal is announced. Creating, renaming and deleting are only requested here,
 * through a notification that names the action and its subject.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupFilterMenuRules.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

// What the user hears when a category change could not be made.
constexpr const char* categoryChangeRefused = "The category change was not made";

} // namespace

void ClipboardPopupViewModel::handleCategoryAction(const PopupItemAction& action, const VelmoraItem& item) {
    using Kind = PopupItemAction::Kind;
    switch (action.kind) {
    case Kind::assignCategory:
        // A blank label skips the write without an announcement, because the second half of the
        // test is not reached. Trimming serves this test alone; the service gets the label as it
        // was given.
        if (!Text::trimmingSpacesAndNewlines(action.category()).empty() &&
            !actionPanelServices_->writeCategory(action.category(), item.id, true, true)) {
            announce_(categoryChangeRefused);
        }
        // The list is refreshed after a refusal as well as after a success.
        updateFilteredItems();
        return;
    case Kind::removeCategory:
        // Passing no category is how the service is told to clear the one the clip has.
        if (!actionPanelServices_->writeCategory(std::nullopt, item.id, true, true)) announce_(categoryChangeRefused);
        updateFilteredItems();
        return;
    case Kind::renameCategory:
    case Kind::deleteCategory:
    case Kind::newCategory:
        postCategoryRequest(action, item.id);
        return;
    case Kind::alwaysFileHere:
        // This makes a rule for the app and leaves the clip's own category alone, so the list is
        // not rebuilt here.
        if (!actionPanelServices_->createSourceAppRule(action.app, action.category())) announce_(categoryChangeRefused);
        return;
    default:
        return;
    }
}

void ClipboardPopupViewModel::postCategoryRequest(const PopupItemAction& action, const std::string& itemID) {
    nlohmann::json userInfo = nlohmann::json::object();
    switch (action.kind) {
    case PopupItemAction::Kind::deleteCategory:
        userInfo[AppNotifications::categoryComposerActionKey] = "delete";
        userInfo[AppNotifications::categoryComposerCategoryKey] = action.category();
        break;
    case PopupItemAction::Kind::renameCategory:
        userInfo[AppNotifications::categoryComposerActionKey] = "rename";
        userInfo[AppNotifications::categoryComposerCategoryKey] = action.category();
        break;
    // Every kind other than delete and rename becomes a create request. That one carries the
    // clip's ID in place of a category, since the category does not exist yet.
    default:
        userInfo[AppNotifications::categoryComposerActionKey] = "create";
        userInfo[AppNotifications::categoryComposerItemIDKey] = itemID;
        break;
    }
    center_.post(AppNotifications::categoryComposerRequested, std::move(userInfo));
}

void ClipboardPopupViewModel::presentCustomCategoryPicker() {
    if (isBeingObserved.get()) return;
    const std::optional<std::string> active = displayList_->aiCategoryFilter.get();
    std::vector<std::string> custom = PopupFilterMenuRules::customLabels(displayList_->availableAICategories(), active);
    // With no custom labels there is nothing to pick, so the action panel is left as it is.
    if (custom.empty()) return;
    showCustomCategoryPicker(CustomCategoryPickerState(std::move(custom), active));
}

void ClipboardPopupViewModel::showCustomCategoryPicker(CustomCategoryPickerState picker) {
    // The panel is closed before the picker's state is set, so the two are not open together.
    closeActionPanel(false);
    customCategoryPicker.set(std::move(picker));
}

} // namespace velmora
