#pragma once

#include "app/settings/RemovalSheetsHistory.hpp"

#include <functional>
#include <optional>
#include <memory>
#include <string>

class QWidget;

namespace velmora {

class Executor;
class SettingsParts;
class UserDefaults;

// The sheets of the History & Storage pane, built fresh for each opening over the pane from the
// history's services, each closing and freeing itself. An export or an import runs through the
// settings parts, which run the history's exporter or importer.
struct StorageSheetOpeners {
    // Everything here outlives the openers.
    struct Services {
        std::optional<RemovalSheetsHistory> history;
        Executor* main = nullptr;
        UserDefaults* settings = nullptr;
        // The export's fresh device-owner check, the export and the import.
        SettingsParts* transfer = nullptr;
    };

    std::function<void(QWidget*)> openRecentlyDeleted;
    std::function<void(QWidget*)> openOversizedReview;
    std::function<void(QWidget*)> openExport;
    std::function<void(QWidget*)> openImport;

    // `announce` speaks a text to assistive technology (the shell's announcement).
    static StorageSheetOpeners make(Services services,
                                    std::function<void(const std::string& text, int priority)> announce);
};

} // namespace velmora
