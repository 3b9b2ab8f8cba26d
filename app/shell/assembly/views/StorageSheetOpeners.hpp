#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace velmora {

class ClipboardManager;
class EncryptionManager;
class Executor;
class SecurityManager;
class UserDefaults;

// The sheets of the History & Storage pane, built fresh for each opening over the pane from the
// history's services, each closing and freeing itself. An export or an import runs the history's
// exporter or importer straight over these services.
struct StorageSheetOpeners {
    // Everything here outlives the openers.
    struct Services {
        ClipboardManager* history = nullptr;
        EncryptionManager* encryption = nullptr;
        Executor* main = nullptr;
        Executor* background = nullptr;
        UserDefaults* settings = nullptr;
        // The device owner's checks, asked for when an export asks for a fresh one.
        std::function<std::shared_ptr<SecurityManager>()> security;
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
