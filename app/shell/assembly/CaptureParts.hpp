#pragma once

#include "app/shell/assembly/ShellPartsBasics.hpp"
#include "app/crypto/keychain/EncryptionKeyRecoveryController.hpp"
#include "app/shell/ShellCaptureServices.hpp"
#include "platform/foundation/Logger.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

class ActiveApplicationProbe;
class CategoryStoreDirectory;
class ClipboardCapture;
class Clock;
class EncryptionManager;
class ExcludedBundleIDFilter;
class Executor;
class FileThumbnailProvider;
class FileThumbnailStore;
class ClipPayloadFileReader;
class HistoryParts;
class ImageCodec;
class KeyRotationManager;
class KeychainManager;
class ModernAISearchManager;
class NotificationCenter;
class Pasteboard;
class SecureStorageManager;
class SecurityAuditLogger;
class SecurityManager;
class SensitiveAppList;
class ThumbnailRenderer;
class UserDefaults;

// The capture, as the container holds it, made on first use over the history: the desktop
// clipboard it watches (where the history's copy-backs go too), the front program's probe, the
// copied files' thumbnails, the text recognition of copied pictures, the capture itself and the
// key recovery's way into it; and what the shell asks of the capture (ShellCaptureServices).
// Lives on the main executor.
class CaptureParts final : public ShellCaptureServices {
public:
    // Everything here outlives the parts; the services the capture works with are asked for
    // when it is made.
    struct Inputs : ShellPartsBasics {
        // The desktop's: the clipboard (none: no capture can be made), the front program's probe,
        // the thumbnail renderer (none: no thumbnails) and the image decoding; all may be empty.
        std::function<std::unique_ptr<Pasteboard>()> makePasteboard;
        std::function<std::unique_ptr<ActiveApplicationProbe>()> makeActiveApplicationProbe;
        ThumbnailRenderer* thumbnailRenderer = nullptr;
        const ImageCodec* imageCodec = nullptr;
        // The history the capture keeps copies in.
        HistoryParts* history = nullptr;
        // Where a failed write of the program's own text is said.
        const Logger* logger = nullptr;
        std::function<SecureStorageManager&()> storageManager;
        std::function<EncryptionManager&()> encryptionManager;
        std::function<ExcludedBundleIDFilter&()> excludedApplications;
        std::function<SensitiveAppList&()> sensitiveAppList;
        std::function<SecurityAuditLogger&()> auditLogger;
        std::function<CategoryStoreDirectory&()> categoryStores;
        std::function<std::shared_ptr<SecurityManager>()> securityManager;
        std::function<ModernAISearchManager&()> aiSearchManager;
        // Says, once, that a collaborator is missing in this build.
        std::function<void(const char* what)> notAvailable;
    };
    static std::unique_ptr<CaptureParts> build(Inputs inputs);
    ~CaptureParts() override;
    CaptureParts(const CaptureParts&) = delete;
    CaptureParts& operator=(const CaptureParts&) = delete;

    // The one capture, made on first use; throws std::logic_error when the desktop gave no clipboard.
    ClipboardCapture& clipboardCapture();
    // Puts plain text on the clipboard as the program's own write, which the
    // capture does not take into the history. False when there is no clipboard.
    bool copyOwnText(const std::string& text);
    // The desktop clipboard the capture watches and copy-backs are written to (the capture is set
    // up first); null when there is none.
    Pasteboard* watchedClipboard();
    // Copied files' thumbnails; null until the capture is set up, or when this desktop renders none.
    FileThumbnailProvider* fileThumbnailProvider();
    FileThumbnailStore* fileThumbnailStore();
    // Reads a clip's payload from its file, off the main thread and past the read cache, for a
    // popup row's picture; null until the capture is set up.
    ClipPayloadFileReader* clipPayloadFileReader();
    // The key recovery's way into the capture and the history's reload; empty until the capture is made.
    std::weak_ptr<EncryptionKeyRecoveryController::ClipboardManagerHooks> recoveryHooks();

    // --- ShellCaptureServices ---------------------------------------------------------------
    bool isMonitoring() override;
    void startMonitoring() override;
    void stopMonitoring() override;
    bool isCapturePaused() override;
    CaptureHealthState captureHealth() override;
    std::optional<Date> timedPauseResumeDate() override;
    void pauseCaptureFor(double seconds) override;
    void ignoreNextCopyOnce() override;
    void restartCapture() override;
    void resumeMonitoring() override;
    const Pasteboard* clipboardPasteboard() override;

    // Quit, first: every read of the clipboard waiting on another program's answer ends at once,
    // unread, and every later one before it asks, so that nothing quitting waits on that program.
    void stopClipboardReads();
    // Quit, in the container's order: the capture, its text recognition, the thumbnails and the
    // probe go before the history's manager.
    void releaseCapture();

private:
    struct Parts;
    explicit CaptureParts(Inputs inputs);
    SecureStorageManager& storageManager() { return inputs_.storageManager(); }
    EncryptionManager& encryptionManager() { return inputs_.encryptionManager(); }
    ExcludedBundleIDFilter& excludedApplications() { return inputs_.excludedApplications(); }
    SensitiveAppList& sensitiveAppList() { return inputs_.sensitiveAppList(); }
    SecurityAuditLogger& auditLogger() { return inputs_.auditLogger(); }
    CategoryStoreDirectory& categoryStores() { return inputs_.categoryStores(); }
    std::shared_ptr<SecurityManager> sharedSecurityManager() { return inputs_.securityManager(); }
    ModernAISearchManager& aiSearchManager() { return inputs_.aiSearchManager(); }
    void notAvailable(const char* what) { inputs_.notAvailable(what); }

    Inputs inputs_;
    Executor& main_;
    const Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& center_;
    KeychainManager& keychain_;
    KeyRotationManager& keyRotation_;
    const std::filesystem::path& dataFolder_;
    const Logger& logger_;
    std::unique_ptr<Parts> parts_;
};

} // namespace velmora
