/*
 * Runs the dialogs that create, rename and delete categories. Each flow builds an alert, hands it
 * to the caller's runner, stops unless the first button was pressed, and then asks the coordinator
 * to make the change. A refusal from the coordinator comes back as a CategoryCreationError, which
 * is worded here and shown through the same runner. The alert builders touch no coordinator, so
 * they can be used without one.
 */
#include "app/intelligence/categories/CategoryNamePrompt.hpp"

#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

constexpr const char* createRefusedTitle = "Couldn\u2019t create that category";
constexpr const char* renameRefusedTitle = "Couldn\u2019t rename that category";
constexpr const char* deleteRefusedTitle = "Couldn\u2019t delete that category";

// The confirm button must stay first: the flows below treat button index 0 as consent and any
// other index as a cancel.
ModalAlert nameAlert(std::string title, std::string informative, std::string confirm, std::string text,
                     std::string placeholder) {
    ModalAlert alert;
    alert.title = std::move(title);
    alert.informativeText = std::move(informative);
    alert.buttons = {std::move(confirm), "Cancel"};
    alert.textField = ModalAlert::TextField{std::move(text), std::move(placeholder)};
    return alert;
}

const Logger& promptLogger() {
    static const Logger logger("CategoryPrompt");
    return logger;
}

void showRefusal(const CategoryCreationError& error, const char* title, const ModalAlertRunner& run) {
    run(CategoryNamePrompt::makeRefusalAlert(error, title));
}

} // namespace

// The match is exact and case-sensitive; a string outside these three gives nothing, which
// presentRequested treats as a wish to create.
std::optional<CategoryNamePrompt::Request> CategoryNamePrompt::requestFromRaw(std::string_view raw) {
    if (raw == "create") return Request::create;
    if (raw == "rename") return Request::rename;
    if (raw == "delete") return Request::remove;
    return std::nullopt;
}

// Inverse of requestFromRaw. The enumerator is called remove because delete is a C++ keyword,
// while the raw string stays "delete".
const char* CategoryNamePrompt::rawValue(Request request) {
    switch (request) {
    case Request::create: return "create";
    case Request::rename: return "rename";
    case Request::remove: return "delete";
    }
    return "create";
}

// Which fields of the error are read depends on its kind: limit for the two caps and existing for
// a duplicate. Whoever raises one of these must fill in that field, or the sentence shows a wrong
// number or an empty name.
std::string CategoryNamePrompt::message(const CategoryCreationError& error) {
    using Kind = CategoryCreationError::Kind;
    switch (error.kind) {
    case Kind::capReached:
        return "You already have " + std::to_string(error.limit) +
               " categories, which is the maximum. Delete one to make room.";
    case Kind::ruleCapReached:
        return "You already have " + std::to_string(error.limit) +
               " rules, which is the maximum. Delete or switch off one in Settings to make room.";
    case Kind::duplicate: return "A category called \u201C" + error.existing + "\u201D already exists.";
    case Kind::categoriesUnavailable:
        return "Your categories are locked right now, so nothing was changed. Try again once Velmora has unlocked "
               "your history.";
    case Kind::invalidName: return "Use up to three words, 3\u201324 letters or numbers, with at least one letter.";
    case Kind::invalidRule:
        // The number comes from the rule engine's constant, so the text follows when that limit
        // changes.
        return "Choose at least one condition, and type at least " +
               std::to_string(CategoryRuleEngine::minimumFreeTextCharacters) + " characters for text to match.";
    case Kind::unknownCategory: return "That category no longer exists.";
    case Kind::unknownRule: return "This rule was deleted while you were editing it.";
    case Kind::itemsUnavailable: return "Velmora is still loading your clipboard history. Try again in a moment.";
    }
    return {};
}

ModalAlert CategoryNamePrompt::makeCreateAlert() {
    return nameAlert("New Category", "Name a category to file clips under.", "Create", {}, "Invoices");
}

// The field starts with the current name, so the user edits it instead of typing it again; the
// placeholder is left empty.
ModalAlert CategoryNamePrompt::makeRenameAlert(const std::string& category) {
    return nameAlert("Rename \u201C" + category + "\u201D", "Clips filed under it move to the new name.", "Rename",
                     category, {});
}

ModalAlert CategoryNamePrompt::makeDeleteAlert(const std::string& category, std::int64_t affected) {
    ModalAlert alert;
    alert.style = ModalAlert::Style::warning;
    alert.title = "Delete the category \u201C" + category + "\u201D?";
    // Three wordings: 0 gives "No clips are filed under it.", 1 gives "1 clip filed under it…" and
    // 3 gives "3 clips filed under it…".
    alert.informativeText = affected == 0 ? std::string("No clips are filed under it.")
                                          : std::to_string(affected) + " clip" + (affected == 1 ? "" : "s") +
                                                " filed under it will become unfiled. The clips themselves are not "
                                                "deleted.";
    alert.buttons = {"Delete Category", "Cancel"};
    return alert;
}

ModalAlert CategoryNamePrompt::makeRefusalAlert(const CategoryCreationError& error, const std::string& title) {
    ModalAlert alert;
    alert.style = ModalAlert::Style::warning;
    alert.title = title;
    alert.informativeText = message(error);
    alert.buttons = {"OK"};
    return alert;
}

// Creating and filing are separate steps. Without an item id the new category simply stays empty,
// and a refused creation returns before any clip is touched.
void CategoryNamePrompt::present(const std::optional<std::string>& itemId,
                                 CategoryOrganizationCoordinator& coordinator, const ModalAlertRunner& run) {
    const ModalAlertResponse response = run(makeCreateAlert());
    if (response.button != 0) return;
    CategoryResult<std::string> created = coordinator.createCategory(response.fieldText);
    if (const auto* error = std::get_if<CategoryCreationError>(&created)) {
        showRefusal(*error, createRefusedTitle, run);
        return;
    }
    promptLogger().info("Created a category");
    // The clip is filed under the name the coordinator returned, not the typed text, because the
    // two may differ after cleaning.
    const std::string name = Text::trimmingSpacesAndNewlines(std::get<std::string>(created));
    if (itemId && !name.empty()) {
        coordinator.writeCategory(name, *itemId, true, true);
        promptLogger().info("Filed the clip under the new category");
    }
}

// The typed text goes to the coordinator as it is, and a refusal shows an alert and ends the flow;
// the name dialog is not opened again.
void CategoryNamePrompt::presentRename(const std::string& category, CategoryOrganizationCoordinator& coordinator,
                                       const ModalAlertRunner& run) {
    const ModalAlertResponse response = run(makeRenameAlert(category));
    if (response.button != 0) return;
    CategoryResult<std::string> renamed = coordinator.renameCategory(category, response.fieldText);
    if (const auto* error = std::get_if<CategoryCreationError>(&renamed)) showRefusal(*error, renameRefusedTitle, run);
}

void CategoryNamePrompt::presentDelete(const std::string& category, CategoryOrganizationCoordinator& coordinator,
                                       const ModalAlertRunner& run) {
    // The count is taken before the dialog opens, so it is the figure the user agrees to and is
    // not refreshed while the dialog is up.
    const ModalAlertResponse response = run(makeDeleteAlert(category, coordinator.itemCount(category)));
    if (response.button != 0) return;
    // Here the optional holds the error, so an empty result means success.
    if (const auto error = coordinator.deleteCategory(category)) showRefusal(*error, deleteRefusedTitle, run);
}

void CategoryNamePrompt::presentRequested(const std::optional<std::string>& action,
                                          const std::optional<std::string>& category,
                                          const std::optional<std::string>& itemId,
                                          CategoryOrganizationCoordinator& coordinator, const ModalAlertRunner& run) {
    const std::optional<Request> request = action ? requestFromRaw(*action) : std::nullopt;
    // An empty optional equals neither value, so a missing or unknown action skips this block and
    // ends in the create dialog.
    if (request == Request::rename || request == Request::remove) {
        // Rename and delete need a target. Without one nothing is shown, and the request does not
        // fall through to creating a category.
        if (!category) return;
        if (request == Request::rename) {
            presentRename(*category, coordinator, run);
        } else {
            presentDelete(*category, coordinator, run);
        }
        return;
    }
    present(itemId, coordinator, run);
}

} // namespace velmora
