#pragma once

#include "app/settings/RemovalSheetsHistory.hpp"

#include <functional>
#include <optional>
#include <memory>
#include <string>

class QWidget;

namespace velmora {

class Executor;
class UserDefaults;

// The History & Storage pane's sheets over the history's clips and removal (Recently Deleted and the
// large items' review), built fresh for each opening over the pane, each closing and freeing
// itself. The pane opens its export and import sheets itself, over the settings parts.
struct StorageSheetOpeners {
    // Everything here outlives the openers.
    struct Services {
        std::optional<RemovalSheetsHistory> history;
        Executor* main = nullptr;
        UserDefaults* settings = nullptr;
    };

    std::function<void(QWidget*)> openRecentlyDeleted;
    std::function<void(QWidget*)> openOversizedReview;

    // `announce` speaks a text to assistive technology (the shell's announcement).
    static StorageSheetOpeners make(Services services,
                                    std::function<void(const std::string& text, int priority)> announce);
};

} // namespace velmora
