#pragma once

#include "app/security/SecurityLevel.hpp"
#include "app/security/threats/DevicePostureModel.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class SecurityManager;
class UserDefaults;

// The rules of the Security pane: the "Security Status" rows (the two fixed
// ones, key storage, threat monitoring, disk encryption and the level badge),
// the two switches, the posture probes run off the main executor each time the
// pane appears, and the one-time notice of the retired compliance modes.
// Main executor only; every change of what the pane shows goes to `changed`.
class SecuritySettingsPaneModel {
public:
    static constexpr const char* hideClipsWhileSharingKey = "hideClipsWhileScreenSharing"; // false

    static constexpr const char* encryptionValue = "AES-256-GCM, unique nonce per item";
    static constexpr const char* keyDerivationValue = "HKDF-SHA256 per-item keys from a random 256-bit master key";
    static constexpr const char* threatDetectionInfo =
        "Checks Velmora itself for tampering. If a debugger attaches to the app, the popup closes. It also watches "
        "for screen recorders: OBS, SimpleScreenRecorder, Kazam, vokoscreen and Kooha. When it sees "
        "one, it notes it in the system log and does nothing else; other recorders are not detected. The debugger "
        "and recorder checks run only when Security Level reads High or Hardware-backed. Hiding previews while your "
        "screen is shared is separate, and this switch does not turn it off.";
    static constexpr const char* hideClipsInfo =
        "Velmora can't keep its windows out of screen shares and recordings on this desktop, so when this is on, the "
        "history popup hides every clip while Velmora detects a share or a recording, and shows them again when it "
        "ends. It looks at the desktop's windows and programs: recorder apps such as OBS, SimpleScreenRecorder and "
        "Kazam, and calls or browsers sharing the screen. On Wayland it cannot see other windows, so nothing is "
        "detected there.";
    static constexpr const char* securityLevelInfo =
        "Velmora sets this from whether your disk is encrypted and where your encryption key is kept; you can't "
        "change it. This computer has no hardware key store, so the highest level is High; your key is kept in the "
        "desktop keyring. Threat detection's debugger and recorder checks run at High, not at Standard. The badge "
        "reads \u201cNot yet checked\u201d until Velmora has checked. Your clipboard is encrypted with AES-256-GCM at "
        "every level.";
    static constexpr const char* auditLogSubtitle = "Tamper-evident record of security events.";
    static constexpr const char* retirementHelp =
        "Your previous protection is still on through Only allow password-protected exports. You can change this "
        "any time in Settings \u203a History & Storage.";

    // One value of the status list with its verdict.
    struct StatusValue {
        std::string value;
        PostureSeverity severity = PostureSeverity::neutral;
        friend bool operator==(const StatusValue&, const StatusValue&) = default;
    };

    struct Environment {
        Executor* main = nullptr;
        // Where the blocking probes run.
        Executor* background = nullptr;
        UserDefaults* defaults = nullptr;
        SecurityManager* securityManager = nullptr;
        // Blocking: whether the data folder's disk is encrypted. None: stays undetermined (logged).
        std::function<FileVaultStatus()> probeDiskEncryption;
        // Blocking: where the active key is kept. None: stays unknown (logged).
        std::function<KeyProtectionState()> probeKeyProtection;
        // The compliance-retirement notice's title while it is pending, and marking it shown.
        std::function<std::optional<std::string>()> pendingRetirementNotice;
        std::function<void()> markRetirementNoticeShown;
    };

    // Throws std::invalid_argument without the main executor, the store or the security manager.
    explicit SecuritySettingsPaneModel(Environment environment);
    ~SecuritySettingsPaneModel();
    SecuritySettingsPaneModel(const SecuritySettingsPaneModel&) = delete;
    SecuritySettingsPaneModel& operator=(const SecuritySettingsPaneModel&) = delete;

    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The pane came on screen: the disk probe, then the key probe, each off main.
    void appeared();

    FileVaultStatus diskEncryptionStatus() const { return diskStatus_; }
    KeyProtectionState keyProtection() const { return keyProtection_; }
    PostureRow keyStorageRow() const { return DevicePostureModel::keyStorageRow(keyProtection_); }
    PostureRow diskEncryptionRow() const { return DevicePostureModel::fileVaultRow(diskStatus_); }
    StatusValue threatMonitoring() const;
    // "Not yet checked" before the capability check, then the level's name.
    std::string securityLevelText() const;
    // The badge is drawn in the positive colour (otherwise the info colour).
    bool securityLevelIsPositive() const;

    bool threatDetectionEnabled() const;
    void setThreatDetectionEnabled(bool enabled);
    // Below the switch while it is on and the checks it turns on do not run, because the
    // Security Level is below High: why, in words. None otherwise.
    std::optional<std::string> threatDetectionNote() const;
    bool hidesClipsWhileSharing() const;
    void setHidesClipsWhileSharing(bool hides);

    // The notice's title while it is shown.
    const std::optional<std::string>& retirementNotice() const { return retirementNotice_; }
    // The notice came on screen: marked shown, but kept on this pane.
    void retirementNoticeShown();
    void dismissRetirementNotice();
    // Switches the settings window to History & Storage.
    void openHistoryAndStorage();

private:
    void announce();
    void markNoticeShown();

    Environment environment_;
    Logger logger_{"SecuritySettingsPane"};
    std::function<void()> changed_;
    FileVaultStatus diskStatus_ = FileVaultStatus::undetermined;
    KeyProtectionState keyProtection_ = KeyProtectionState::unknown;
    std::optional<std::string> retirementNotice_;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
