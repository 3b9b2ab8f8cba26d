#pragma once

#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "platform/foundation/ModalAlert.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The alerts through which the user creates, renames and deletes a category,
// and the alert that says why the coordinator refused. It also owns the
// wording of every category refusal, which the save-search prompt and the
// rule editor reuse. No state: each call runs one exchange on the main thread.
class CategoryNamePrompt {
public:
    enum class Request { create, rename, remove };

    // "create", "rename", "delete"; anything else is none.
    static std::optional<Request> requestFromRaw(std::string_view raw);
    static const char* rawValue(Request request);

    static std::string message(const CategoryCreationError& error);

    static ModalAlert makeCreateAlert();
    static ModalAlert makeRenameAlert(const std::string& category);
    static ModalAlert makeDeleteAlert(const std::string& category, std::int64_t affected);
    static ModalAlert makeRefusalAlert(const CategoryCreationError& error, const std::string& title);

    // Each runs its alert and then the change through the coordinator; a
    // refusal is shown in its own alert. Anything but the first button
    // changes nothing. A clip named to `present` is filed under the new category.
    static void present(const std::optional<std::string>& itemId, CategoryOrganizationCoordinator& coordinator,
                        const ModalAlertRunner& run);
    static void presentRename(const std::string& category, CategoryOrganizationCoordinator& coordinator,
                              const ModalAlertRunner& run);
    static void presentDelete(const std::string& category, CategoryOrganizationCoordinator& coordinator,
                              const ModalAlertRunner& run);
    // The prompt a composer request asks for: rename or delete with a category
    // (without one, nothing); create, with the clip if named, for "create" and
    // for a missing or unknown action.
    static void presentRequested(const std::optional<std::string>& action, const std::optional<std::string>& category,
                                 const std::optional<std::string>& itemId,
                                 CategoryOrganizationCoordinator& coordinator, const ModalAlertRunner& run);
};

} // namespace velmora
