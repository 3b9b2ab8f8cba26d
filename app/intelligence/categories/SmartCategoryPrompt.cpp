/*
 * Builds two alerts and shows them through the caller's runner: one asks for a category name, the
 * other tells why the coordinator refused the search. Query and name are trimmed before they are
 * tested or passed on, so white space alone never reaches the coordinator.
 */
#include "app/intelligence/categories/SmartCategoryPrompt.hpp"

#include "app/intelligence/categories/CategoryNamePrompt.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

ModalAlert SmartCategoryPrompt::makeAlert(const std::string& query) {
    ModalAlert alert;
    alert.title = "Save this search";
    alert.informativeText = "Clips matching \u201C" + query +
                            "\u201D appear under this category, including ones you copied before now. New matching "
                            "clips are filed here automatically.";
    alert.buttons = {"Save", "Cancel"};
    alert.textField = ModalAlert::TextField{{}, "Category name"};
    return alert;
}

ModalAlert SmartCategoryPrompt::makeRefusalAlert(const CategoryCreationError& error) {
    ModalAlert alert;
    alert.title = "Couldn\u2019t save that search";
    alert.informativeText = CategoryNamePrompt::message(error);
    alert.buttons = {"OK"};
    return alert;
}

void SmartCategoryPrompt::present(const std::string& query, CategoryOrganizationCoordinator& coordinator,
                                  const ModalAlertRunner& run) {
    const std::string search = Text::trimmingSpacesAndNewlines(query);
    if (search.empty()) return;
    const ModalAlertResponse response = run(makeAlert(search));
    // Button 0 is "Save", the first that makeAlert lists; with any other answer nothing is
    // created.
    if (response.button != 0) return;
    const std::string name = Text::trimmingSpacesAndNewlines(response.fieldText);
    if (name.empty()) return;
    CategoryResult<CategoryRule> saved = coordinator.createSavedSearchRule(search, name);
    // Success ends without a second alert. The refusal's response is ignored, as its one button
    // offers no choice.
    if (const auto* error = std::get_if<CategoryCreationError>(&saved)) run(makeRefusalAlert(*error));
}

} // namespace velmora
