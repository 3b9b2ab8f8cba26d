#pragma once

#include "app/intelligence/ImageExportService.hpp"
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CategoryOrganizationCoordinator;
class ClipboardPopupViewModel;
class Clock;
class Executor;
class LockBoundarySource;
class ModernAISearchManager;
class MultiClipPasteTip;
class NotificationCenter;
class OnDeviceAIWritingService;
class PasteStackManager;
class PopupHistory;
class PopupImageCacheTrimmer;
class PopupVisibilityRoad;
class PopupShellRequestListener;
class SecurityLockdownRoad;
class QuickLookManager;
class QuickLookPreviewer;
class ScreenObservationMonitor;
class SecurityAuditLogger;
class SecurityManager;
class SerialQueue;
class TelemetryService;
class AdminPolicyManager;
class UserDefaults;
struct TelemetryMeasurement;

// The popup's services, as the container holds them (its widgets are wired in
// views/PopupViewAssembly): the one delayed purge of its image caches, the one file previewer of
// the process, the local writing model the action panel offers, and the popup's view model over
// the history and these. Lives on the main executor.
class PopupParts {
public:
    // Everything here outlives the parts; the history and the services the popup reads are asked
    // for when the view model is made.
    struct Inputs {
        Executor* main = nullptr;
        Executor* background = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* settings = nullptr;
        NotificationCenter* notificationCenter = nullptr;
        // The popup's showing and hiding, which the view model hears.
        PopupVisibilityRoad* popupVisibility = nullptr;
        // Where the popup asks the shell for the category composer and saved searches.
        PopupShellRequestListener* shellRequests = nullptr;
        // Security lockdowns, which the view model and the previewer act on.
        SecurityLockdownRoad* securityLockdown = nullptr;
        PasteStackManager* pasteStack = nullptr;
        MultiClipPasteTip* multiClipTip = nullptr;
        // The desktop's: lock signals, the file previewer window (given what its Esc calls), the
        // file manager's "show these files" (none: said unavailable), and the image re-encoding
        // and the save path question for "Save Image".
        LockBoundarySource* lockBoundaries = nullptr;
        std::function<std::unique_ptr<QuickLookPreviewer>(std::function<void()> escape)> makeQuickLookPreviewer;
        std::function<void(const std::vector<std::string>& paths)> revealInFileManager;
        const ImageExportService::Codec* imageExportCodec = nullptr;
        std::function<std::optional<std::string>()> chooseImageSavePath;
        // The popup's ports over the history, made fresh for each view model.
        std::function<std::shared_ptr<PopupHistory>()> popupHistory;
        std::function<ModernAISearchManager&()> aiSearchManager;
        std::function<ScreenObservationMonitor&()> screenObservationMonitor;
        std::function<AdminPolicyManager&()> adminPolicy;
        std::function<SmartCategoryMatcher()> categoryRules;
        std::function<CategoryOrganizationCoordinator&()> categoryCoordinator;
        std::function<std::shared_ptr<SecurityManager>()> securityManager;
        std::function<std::shared_ptr<SecurityAuditLogger>()> auditLogger;
        std::function<TelemetryService&()> telemetry;
        std::function<void(std::string_view event)> recordTelemetry;
        std::function<void(const TelemetryMeasurement&)> recordMeasurement;
        // Says, once, that a collaborator is missing in this build.
        std::function<void(const char* what)> notAvailable;
    };
    static std::unique_ptr<PopupParts> build(Inputs inputs);
    ~PopupParts();
    PopupParts(const PopupParts&) = delete;
    PopupParts& operator=(const PopupParts&) = delete;

    // The one delayed purge of the popup's image caches.
    PopupImageCacheTrimmer& imageCaches();
    // The one file previewer of the process.
    QuickLookManager& quickLookManager();
    // The popup's view model over these services (the shell makes one, once).
    std::unique_ptr<ClipboardPopupViewModel> makeViewModel();
    // The same, as the factory the shell is handed, for callers that never see the model's type.
    std::function<std::unique_ptr<ClipboardPopupViewModel>()> viewModelFactory();

private:
    explicit PopupParts(Inputs inputs);

    Inputs inputs_;
    // The local model server's transfers: one generation at a time.
    std::unique_ptr<SerialQueue> writingQueue_;
    std::shared_ptr<OnDeviceAIWritingService> writing_;
    std::unique_ptr<PopupImageCacheTrimmer> imageCaches_;
    std::unique_ptr<QuickLookManager> quickLook_;
};

} // namespace velmora
