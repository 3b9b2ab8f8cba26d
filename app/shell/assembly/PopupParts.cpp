/*
 * Keeps the popup's long-lived services and assembles a new view model around them on request.
 * makeViewModel fills a dependency set from inputs_, constructs the model, then sets the callbacks
 * of its panes and item actions. The previewer and the writing service are made on first need and
 * kept, so successive models share them. Several callbacks capture this object and look a service
 * up when they fire, so a model must not be used after the parts are gone.
 */
#include "app/shell/assembly/PopupParts.hpp"

#include "app/crypto/storage/ScratchPaths.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/diagnostics/TelemetryService.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupActionTelemetry.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupWritingPane.hpp"
#include "app/popup/QuickLookManager.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/search/ModernAISearchManager.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/protection/ScreenCaptureProtection.hpp"
#include "app/security/protection/ScreenObservationMonitor.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/shell/ShellActionPanelServices.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/SerialQueue.hpp"

namespace velmora {

// The constructor is private, which std::make_unique cannot reach, hence the plain new.
std::unique_ptr<PopupParts> PopupParts::build(Inputs inputs) {
    return std::unique_ptr<PopupParts>(new PopupParts(std::move(inputs)));
}

PopupParts::PopupParts(Inputs inputs)
    : inputs_(std::move(inputs)), imageCaches_(std::make_unique<PopupImageCacheTrimmer>(*inputs_.main)) {}

// Defined here because the header only forward-declares the held types, and unique_ptr needs them
// complete to delete them. Members go in reverse order of declaration, so writing_ is let go
// before the queue it was given.
PopupParts::~PopupParts() = default;

PopupImageCacheTrimmer& PopupParts::imageCaches() { return *imageCaches_; }

QuickLookManager& PopupParts::quickLookManager() {
    // Made once and kept: later calls return the same manager, with the settings gathered on the
    // first call.
    if (!quickLook_) {
        QuickLookManager::Dependencies quickLook(*inputs_.main);
        quickLook.lockdown = inputs_.securityLockdown;
        quickLook.lockBoundaries = inputs_.lockBoundaries;
        quickLook.makePreviewer = inputs_.makeQuickLookPreviewer;
        // A failure here is logged and the manager is still made, with its scratch container left
        // unset. Because quickLook_ is then kept, the folder is not looked up again by later
        // calls.
        try {
            quickLook.scratchContainer = ScratchPaths::container();
        } catch (const std::exception& error) {
            // Without the container no temporary file can be registered.
            Logger("AppDependencies").error("No scratch folder for previews: {}", {pub(error.what())});
        }
        quickLook_ = std::make_unique<QuickLookManager>(std::move(quickLook));
    }
    return *quickLook_;
}

std::function<std::unique_ptr<ClipboardPopupViewModel>()> PopupParts::viewModelFactory() {
    // Captures a bare pointer to the parts, so the factory must not be called after they are
    // destroyed. Each call makes a separate model.
    return [this] { return makeViewModel(); };
}

// Runs in two stages: what the constructor needs goes into popup, which is moved away, and the
// rest is set on the finished model through its panes. The inputs that are called or dereferenced
// without a test, such as main, settings and popupHistory, must be set.
std::unique_ptr<ClipboardPopupViewModel> PopupParts::makeViewModel() {
    Executor& main = *inputs_.main;
    UserDefaults& settings = *inputs_.settings;
    ClipboardPopupViewModel::Dependencies popup(main, *inputs_.clock, inputs_.popupHistory());
    popup.notificationCenter = inputs_.notificationCenter;
    popup.popupVisibility = inputs_.popupVisibility;
    popup.shellRequests = inputs_.shellRequests;
    popup.securityLockdown = inputs_.securityLockdown;
    popup.userDefaults = &settings;
    popup.background = inputs_.background;
    popup.warmsCachesOffMain = true;
    popup.semanticSearch = ClipboardPopupViewModel::semanticSearchThrough(inputs_.aiSearchManager());
    popup.pasteStack = inputs_.pasteStack;
    // The model gets the address of the monitor's own flag rather than a copy, so it can read
    // later changes; the monitor must therefore outlive the model.
    popup.multiClipTip = inputs_.multiClipTip;
    // Screen observation: rows are obscured while the screen is recorded or shared. Window capture
    // exclusion: the popup's windows cannot be kept out of captures on this desktop (said once).
    popup.screenObserved = &inputs_.screenObservationMonitor().isBeingObserved;
    ScreenCaptureProtection::excludeFromScreenCapture();
    // The writing model: the local model server named in the settings, else unavailable.
    if (!writing_) {
        // The queue is made before the service because the live environment is given a reference
        // to it. A second model skips this block and shares the first one's queue and service.
        writingQueue_ = std::make_unique<SerialQueue>("com.velmora.writing");
        writing_ = std::make_shared<OnDeviceAIWritingService>(
            OnDeviceAIWritingEnvironment::makeLive(settings, main, *writingQueue_), settings,
            [this] { return OnDeviceAIWritingService::policyAllowsAI(inputs_.adminPolicy().effectivePolicy()); });
    }
    popup.aiWritingService = writing_;
    // Categories: the category filters read the user's rules as they stand.
    popup.categoryRules = inputs_.categoryRules;
    popup.recordSearchUsed = [this] { inputs_.telemetry().record(TelemetryEvent::searchUsed); };
    popup.recordSearchDuration = [this](std::chrono::nanoseconds took) {
        inputs_.recordMeasurement(TelemetryMeasurement::popupSearch(took));
    };
    auto model = std::make_unique<ClipboardPopupViewModel>(std::move(popup));
    // What a leading "~" in a file clip's text stands for; without a home folder no "~" path resolves.
    model->detailPane().detailHomeFolder() = ProcessInfo::homeDirectory().value_or(std::filesystem::path());
    model->detailPane().quickLookPresenter() = [this](const std::vector<std::string>& paths) {
        // The paths are copied into the posted task, because the caller's list may be gone when it
        // runs. The previewer is looked up inside the task, so it is not made until a preview is
        // asked for.
        inputs_.main->post([this, paths] { quickLookManager().showQuickLookPanel(paths); });
    };
    if (inputs_.revealInFileManager) {
        model->detailPane().finderRevealer() = inputs_.revealInFileManager;
    } else {
        // Without a file manager the callback is still set, so a reveal request ends in the
        // unavailable message instead of calling an empty function.
        model->detailPane().finderRevealer() = [this](const std::vector<std::string>&) { inputs_.notAvailable("The file manager"); };
    }
    model->itemActions().recordItemAction = [this](const PopupItemAction& action) {
        inputs_.telemetry().record(popupActionTelemetryEvent(action));
    };
    // Must come after the block that fills writing_: the action panel shares that same service
    // with the model.
    model->actionsPane().installActionPanelServices(
        std::make_shared<ShellActionPanelServices>(&inputs_.categoryCoordinator(), writing_));
    // Authentication: secret reveals ask the owner through the security manager.
    model->itemActions().revealAuthenticator = inputs_.securityManager();
    // Every finished reveal attempt, granted or refused, is written to the audit log.
    model->itemActions().auditSecretReveal = PopupItemActions::auditingRevealsIn(inputs_.auditLogger());
    model->writingPane().recordDraftUsage() = inputs_.recordTelemetry;
    model->itemActions().chooseImageSavePath = inputs_.chooseImageSavePath;
    // With no codec, encodeImageForSaving is left as the model made it. The closure keeps only the
    // pointer, so the codec must outlive the model.
    if (const ImageExportService::Codec* codec = inputs_.imageExportCodec) {
        model->itemActions().encodeImageForSaving = [codec](const Bytes& image,
                                                            ImageExportService::Format format) -> std::optional<Bytes> {
            try {
                return ImageExportService::encode(image, format, *codec);
            } catch (const ImageExportService::ExportError&) {
                // An export error becomes an empty result for the caller; an exception of another
                // type still passes through.
                return std::nullopt;
            }
        };
    }
    return model;
}

} // namespace velmora
