#pragma once

#include "app/automation/AgentAccessGuard.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/security/policy/ComplianceMode.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SyncStatusListener;
class UserDefaults;

// One-time migrations that retire features of earlier versions by rewriting
// the user's settings at launch. Each works only on the settings and the
// sync status listener it is given, is safe to run at every launch, and leaves
// at most a notice that a settings pane shows once. The shell runs them in
// this order while launching finishes: compliance modes, Local-Only Mode,
// iCloud sync.
struct LaunchMigrations {
    enum class Outcome { retired, unchanged };

    // Compliance modes become plain settings: HIPAA and Banking leave behind
    // "exportRequiresPassword"; GDPR leaves nothing.
    struct ComplianceModeRetirement {
        static constexpr const char* doneKey = "velmora.migration.complianceModesRetired.v1";
        static constexpr const char* modesKey = "velmora.migration.complianceModesRetired.modes";
        static constexpr const char* noticeShownKey = "complianceModesRetiredNoticeShown";
        static constexpr const char* exportRequiresPasswordKey = "exportRequiresPassword";
        static constexpr const char* bankingSeedClearedKey = "clip140BankingSeedCleared";
        // Settings of retired features, removed at every launch.
        static constexpr const char* retiredSettingKeys[] = {"autoDeleteExpired", "dataRetentionDays",
                                                             "autoDeleteIncludesPinned", "Velmora.purgeRules",
                                                             "sync.locallyEvicted.capturedAt"};

        struct Notice {
            std::vector<ComplianceMode> modes;
            bool exportRequiresPassword = true;
            // "HIPAA mode is now plain settings", "HIPAA, Banking modes are now plain settings".
            std::string title() const;
            bool operator==(const Notice&) const = default;
        };

        // A notice when this run retired modes (or re-applied a retirement
        // that managed preferences force); nothing to report otherwise.
        // `decideBankingSeed` answers true to keep Banking mode; it is asked
        // only when Banking is on, was not cleared before and is not forced.
        // Without a function Banking is kept (the export password stays required).
        static std::optional<Notice> run(UserDefaults& defaults, const std::function<bool()>& decideBankingSeed);
        // Whether managed preferences force any of the three legacy switches.
        static bool isForced(const UserDefaults& defaults);
        // Removes the three legacy switches and the banking-seed marker.
        static void removeLegacyKeys(UserDefaults& defaults);
        // The notice the Security pane shows until it marks it shown; nothing
        // once the user has turned the export password off.
        static std::optional<Notice> pendingNotice(const UserDefaults& defaults);
    };

    // Local-Only Mode is undone: sync, agent access, automatic update checks,
    // usage data and crash reports are switched off, once.
    struct LocalOnlyRetirement {
        static constexpr const char* doneKey = "velmora.migration.localOnlyRetired.v1";
        static constexpr const char* localOnlyModeKey = "velmora.sync.localOnlyMode";
        static constexpr const char* agentsAllowedKey = AgentAccessSetting::key;
        // There is no software updater on this desktop; the switch is kept
        // under this key for when one exists.
        static constexpr const char* automaticUpdateChecksKey = "velmora.updates.automaticChecks";
        static constexpr const char* usageConsentKey = TelemetryConsentKeys::usageConsent;
        static constexpr const char* crashConsentKey = TelemetryConsentKeys::crashConsent;
        static constexpr const char* retiredLogMessage =
            "Local-Only Mode retired: sync, agent access, automatic update checks, usage data and crash reports are off";

        static Outcome run(UserDefaults& defaults, SyncStatusListener& syncStatus);
    };

    // The iCloud sync backend is switched off; the Account & Sync pane tells
    // the user once.
    struct ICloudSyncRetirement {
        static constexpr const char* completedKey = "icloudSyncRetirementCompleted";
        static constexpr const char* noticePendingKey = "icloudSyncRetirementNoticePending";

        struct Notice {
            std::string title;
            std::string message;
            std::string dismissTitle;
            static Notice removed();
            bool operator==(const Notice&) const = default;
        };

        static Outcome run(UserDefaults& defaults, SyncStatusListener& syncStatus);
        // The notice, once per retirement; nothing when none waits.
        static std::optional<Notice> consumeNotice(UserDefaults& defaults);
    };
};

} // namespace velmora
