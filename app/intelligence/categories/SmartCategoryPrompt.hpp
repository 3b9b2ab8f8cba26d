#pragma once

#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "platform/foundation/ModalAlert.hpp"

#include <string>

namespace velmora {

// Turns a search into a category: asks for a name, then has the coordinator
// create the category with a rule for the search text. No state; main thread.
class SmartCategoryPrompt {
public:
    // Runs the whole exchange; a blank search or name ends it silently.
    static void present(const std::string& query, CategoryOrganizationCoordinator& coordinator,
                        const ModalAlertRunner& run);
    static ModalAlert makeAlert(const std::string& query);
    static ModalAlert makeRefusalAlert(const CategoryCreationError& error);
};

} // namespace velmora
