#pragma once

#include "app/intelligence/ImageExportService.hpp"
#include "app/security/protection/ScreenWindowList.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AccountParts;
class ActiveApplicationProbe;
class AutomationParts;
class CaptureParts;
class CategoryOrganizationCoordinator;
class CategoryParts;
class ClipboardManager;
class Clock;
class CollaborationParts;
class DeviceOwnerPasswordPrompt;
class DiagnosticsParts;
class Executor;
class HistoryParts;
class ImageCodec;
class KeyRecoveryParts;
class KeyRotationManager;
class KeychainManager;
class LinkHoverMetadataFetcher;
class LockBoundarySource;
class NetworkEgress;
class NetworkReachability;
class Pasteboard;
class PasteboardImageEncoder;
class PolicyParts;
class PopupParts;
class QuickLookPreviewer;
class SearchParts;
class SecurityParts;
class SelfTestParts;
class SettingsParts;
class SyncParts;
class TeardownPlan;
class SystemWakeSource;
class ThumbnailRenderer;
struct ShellPartsBasics;

// The composition root: creates every long-lived service on first use, keeps
// it for the life of the container and hands the same instance to every
// caller. Start-up never builds the whole graph at once.
//
// The container belongs to the main executor; its accessors must not be
// called from other threads. The desktop adapters (clipboard, front window,
// image decoding, thumbnails, lock signals) come in through Platform.
class AppDependencies final : public ShellServices {
public:
    struct Platform {
        std::function<std::unique_ptr<Pasteboard>()> makePasteboard;
        std::function<std::unique_ptr<ActiveApplicationProbe>()> makeActiveApplicationProbe;
        const ImageCodec* imageCodec = nullptr;
        ThumbnailRenderer* thumbnailRenderer = nullptr;
        LockBoundarySource* lockBoundaries = nullptr;
        // Writes PNG and TIFF siblings when an image clip goes back to the clipboard.
        PasteboardImageEncoder* imageEncoder = nullptr;
        // The file previewer window (given what its Esc calls), and the file manager's "show these files".
        std::function<std::unique_ptr<QuickLookPreviewer>(std::function<void()> escape)> makeQuickLookPreviewer;
        std::function<void(const std::vector<std::string>& paths)> revealInFileManager;
        // Re-encodes a clip's image for saving, and asks where to save it.
        const ImageExportService::Codec* imageExportCodec = nullptr;
        std::function<std::optional<std::string>()> chooseImageSavePath;
        // Authentication: asks the owner for their login password; none: no
        // device-owner check can be shown (guarded things stay closed).
        std::shared_ptr<DeviceOwnerPasswordPrompt> passwordPrompt;
        // Content validation and screen observation: the desktop's on-screen windows and running
        // programs; empty where the window system lists none (Wayland).
        ScreenWindowList screenWindows;
        // Sync: the system's wake from sleep and the network's state; either may be
        // null (the sync coordinator then does without).
        SystemWakeSource* wakeSource = nullptr;
        NetworkReachability* reachability = nullptr;
    };

    struct Options {
        std::filesystem::path dataFolder;
        bool testingMode = false;
        Executor& main;
        const Clock& clock;
        UserDefaults& settings;
        NotificationCenter& notificationCenter;
        KeyRotationManager& keyRotation;
        KeychainManager& keychain;
        Platform platform;
        // Test runs only (`--testing --testing-egress-port=N`): every outside request goes to
        // 127.0.0.1 on this port over plain http, where the end-to-end tests' servers listen.
        std::optional<std::uint16_t> testEgressPort{};
        // With the port only (`--testing-egress-ca=FILE`): the route keeps https and trusts
        // only the certificates in this file, so a loopback TLS server stands in for a host.
        std::filesystem::path testEgressCA{};
        // Test runs only (`--testing --testing-account-keyring`): the account keeps its items on
        // the session's keyring (a test's private one) rather than in memory, so that a test can
        // sign the instance in before it starts, as a user would have left it.
        bool testAccountKeyring = false;
    };

    explicit AppDependencies(Options options);
    ~AppDependencies() override;
    AppDependencies(const AppDependencies&) = delete;
    AppDependencies& operator=(const AppDependencies&) = delete;

    // --- the parts, each built with the container; their services are made on first read ----
    // The history: its queues, the text recognition, the paste stack and the multi-clip tip, and
    // the manager with what it works with (see HistoryParts).
    HistoryParts& history();
    ClipboardManager& clipboardManager();
    // The capture: the clipboard it watches, the thumbnails, the text recognition of copied pictures
    // and the capture itself, made on first use (see CaptureParts).
    CaptureParts& capture();
    // The vault key: the encryption manager, the encrypted folder of the clips' payloads, the
    // key's check at launch and its recovery (see KeyRecoveryParts).
    KeyRecoveryParts& keyRecovery();
    // Security: the audit log and its exports' authorisation, the security manager, the privacy
    // lists and the screen observation monitor (see SecurityParts).
    SecurityParts& security();
    // The search: the index, the semantic search and the manager over them (see SearchParts).
    SearchParts& search();
    // The popup: its image caches' purge, the file previewer and its view model (see PopupParts).
    PopupParts& popup();
    // The settings window's services that are not views: the history's export and import (see
    // SettingsParts).
    SettingsParts& settingsParts();
    // The account service's clients and the account facade over them, with the session and every
    // account store in the keyring (the in-memory one with --testing); none while accounts are off
    // (see AccountParts).
    AccountParts& account();
    // Categories: the stores, the categorizer, the coordinator and the rule list (see CategoryParts).
    CategoryParts& categories();
    // Sync: the ledgers the history writes, the status every screen reads, the nearby link and
    // the pairing, the names of the account's devices and the running coordinator (see SyncParts).
    SyncParts& sync();
    // The managed and enterprise policy, organizations, roles, single sign-on and access control
    // (see PolicyParts).
    PolicyParts& policy();
    // Diagnostics: the metrics sink, the crash archive's reader, the usage telemetry, the crash
    // reporting and the launch's boot report (see DiagnosticsParts).
    DiagnosticsParts& diagnostics();
    // The shared pinboards: the collaboration manager and the one invitation manager over it
    // (see CollaborationParts).
    CollaborationParts& collaboration();
    // Automation: the server of `velmora intent …`, started by the shell once the launch is done
    // (see AutomationParts).
    AutomationParts& automation();

    // The order the parts stop in as the container goes, from what each step says it uses.
    const TeardownPlan& teardownPlan() const;

    // --- what every part shares -------------------------------------------------------------
    KeychainManager& keychainManager() { return keychain_; }
    // The main executor, where the services' state lives.
    Executor& mainExecutor() { return main_; }
    // The concurrent executor for work with no shared state (decoding, rendering).
    Executor& backgroundExecutor();
    // The one way requests leave for outside hosts.
    NetworkEgress& networkEgress();
    // The one link-preview fetcher of the process, with its per-clip cache.
    LinkHoverMetadataFetcher& linkHoverMetadataFetcher();

    // --- ShellServices -------------------------------------------------------------------------
    UserDefaults& settings() override { return settings_; }
    NotificationCenter& notificationCenter() override { return center_; }
    PopupRoad& popupRoad() override { return popupRoad_; }
    PopupVisibilityRoad& popupVisibilityRoad() override { return popupVisibilityRoad_; }
    PopupShellRequestRoad& popupShellRequestRoad() override { return popupShellRequestRoad_; }
    SecurityLockdownRoad& securityLockdownRoad() override { return securityLockdownRoad_; }
    SyncStatusRoad& syncStatusRoad() override { return syncStatusRoad_; }
    const std::filesystem::path& dataFolder() const override { return dataFolder_; }
    bool isTestingMode() const override { return testingMode_; }
    ShellScratchServices& scratchServices() override;
    bool migrateCategoryStore() override;
    ShellSecurityServices& securityServices() override;
    ShellVaultKeyServices& vaultKeyServices() override;
    ShellDiagnosticsServices& diagnosticsServices() override;
    ShellSyncServices& syncServices() override;
    ShellHistoryServices& historyServices() override;
    ShellCaptureServices& captureServices() override;
    bool restoreAccountVaultKeyAtLaunch(std::function<void(const PersistedVaultKeyRestore&)> done) override;
    CategoryOrganizationCoordinator* categoryOrganization() override;
    std::shared_ptr<SelfTestHarness> makeSelfTestHarness(SelfTestShellPart shell) override;

private:
    struct Parts;
    // What every feature's parts are handed alike.
    ShellPartsBasics partsBasics();
    std::unique_ptr<SearchParts> buildSearchParts();
    std::unique_ptr<SecurityParts> buildSecurityParts();
    std::unique_ptr<KeyRecoveryParts> buildKeyRecoveryParts();
    std::unique_ptr<HistoryParts> buildHistoryParts();
    std::unique_ptr<CaptureParts> buildCaptureParts();
    std::unique_ptr<CategoryParts> buildCategoryParts();
    std::unique_ptr<PopupParts> buildPopupParts();
    std::unique_ptr<SyncParts> buildSyncParts();
    std::unique_ptr<SettingsParts> buildSettingsParts();
    std::unique_ptr<SelfTestParts> buildSelfTestParts();
    std::unique_ptr<CollaborationParts> buildCollaborationParts();
    std::unique_ptr<AutomationParts> buildAutomationParts();
    void notAvailable(const char* what);
    void declareTeardown();

    std::filesystem::path dataFolder_;
    bool testingMode_;
    bool testAccountKeyring_;
    Executor& main_;
    const Clock& clock_;
    UserDefaults& settings_;
    NotificationCenter& center_;
    PopupRoad popupRoad_;
    PopupVisibilityRoad popupVisibilityRoad_;
    PopupShellRequestRoad popupShellRequestRoad_;
    SecurityLockdownRoad securityLockdownRoad_;
    SyncStatusRoad syncStatusRoad_;
    KeyRotationManager& keyRotation_;
    KeychainManager& keychain_;
    Platform platform_;
    const Logger logger_{"AppDependencies"};
    std::unique_ptr<Parts> parts_;
};

} // namespace velmora
