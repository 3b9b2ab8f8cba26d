#pragma once

#include "app/automation/AgentAccessGuard.hpp"
#include "app/capture/DontSaveAppList.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "app/security/privacy/ClipboardAutoClearChoice.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ExcludedBundleIDFilter;
class SensitiveAppList;
class UserDefaults;
enum class OnDeviceAIHardwareAvailability;

// The settings the Privacy pane writes, with the defaults a missing key reads as; the two consents
// are the consent records' own (TelemetryConsentKeys), and the agents' switch reads as the access
// guard decides (AgentAccessSetting).
namespace PrivacyPaneSettings {
inline constexpr const char* allowAgentsKey = AgentAccessSetting::key;
inline constexpr const char* revealTimeoutKey = "revealTimeoutSeconds";
inline constexpr std::int64_t revealTimeoutDefault = 30;
inline constexpr std::int64_t revealTimeoutMaximum = 3600;
inline constexpr const char* excludePasswordsKey = "ExcludePasswords";
inline constexpr bool excludePasswordsDefault = true;
inline constexpr const char* clearSecretsEnabledKey = "clipboardClearSecretsEnabled";
inline constexpr const char* clearSecretsSecondsKey = "clipboardClearSecretsSeconds";
inline constexpr const char* linkPreviewsKey = "linkHoverPreviewFetchEnabled";
inline constexpr bool linkPreviewsDefault = false;
inline constexpr const char* aiWritingKey = "aiWritingActionsEnabled";
inline constexpr bool aiWritingDefault = true;
} // namespace PrivacyPaneSettings

// An application installed on this desktop, as its desktop entry names it.
struct InstalledApplication {
    std::string id;   // the desktop entry id, the identity capture gives its copies
    std::string name; // Name=
    std::optional<std::string> icon; // Icon=: a theme icon name or an absolute path
    bool operator==(const InstalledApplication&) const = default;
};

// A switch the administrator policy may turn off.
struct PrivacyGatedToggle {
    bool isOn = false;
    bool isEnabled = true;
    std::string subtitle;
    bool operator==(const PrivacyGatedToggle&) const = default;
};

// What the add-name sheet would add for a typed text.
struct DontSaveNameOutcome {
    enum class Kind { nameEntry, installedApp, nothingTyped, unresolvedBundleID };
    Kind kind = Kind::nothingTyped;
    std::string text; // nameEntry: the trimmed text; installedApp: the identity
    bool operator==(const DontSaveNameOutcome&) const = default;
};

// The rules of the Privacy pane: secrets and passwords, automation and network, the don't-save
// list and the two consents. Every value is read from the settings or the shared lists when asked
// and every change is written there at once; the model keeps nothing of its own. Main thread only.
class PrivacySettingsPaneModel {
public:
    static constexpr std::string_view policyForbidsText = "Turned off by your organization.";
    static constexpr std::string_view secretDetectedAccessibilityLabel = "When a secret is detected";
    static constexpr std::string_view clearClipboardAccessibilityLabel = "Clear clipboard after pasting a secret";

    struct Environment {
        UserDefaults* defaults = nullptr;
        ExcludedBundleIDFilter* exclusions = nullptr;
        SensitiveAppList* sensitiveApps = nullptr;
        // The policy in force (AdminPolicyManager::effectivePolicy).
        std::function<AdminPolicy()> effectivePolicy;
        // The security manager's malicious-content switch; without them the row says the service is missing.
        std::function<bool()> blockMaliciousContent;
        std::function<void(bool)> setBlockMaliciousContent;
        // Whether the writing model can run here (aiWritingEligible of the live environment).
        bool aiWritingEligibleDevice = false;
        // Whether a crash-report destination is configured (crashReportDataSourceName).
        bool offersCrashReports = false;
        // The installed applications, read when first needed.
        std::function<std::vector<InstalledApplication>()> installedApplications;
    };

    // `defaults`, `exclusions`, `sensitiveApps` and `effectivePolicy` are required.
    explicit PrivacySettingsPaneModel(Environment environment);

    // Secrets & Passwords.
    static const std::vector<SecretRedactionPolicy>& redactionPolicies();
    SecretRedactionPolicy redactionPolicy() const;
    void setRedactionPolicy(SecretRedactionPolicy policy);
    std::int64_t revealTimeoutSeconds() const;
    void setRevealTimeoutSeconds(std::int64_t seconds);
    // The stored time-out brought into 0…3600, or none when it already is.
    static std::optional<std::int64_t> normalisedRevealTimeout(std::int64_t stored);
    // Called when the stored time-out changed while the pane is shown.
    void revealTimeoutChanged();
    bool excludePasswords() const;
    void setExcludePasswords(bool on);
    ClipboardAutoClearChoice autoClearChoice() const;
    void setAutoClearChoice(const ClipboardAutoClearChoice& choice);
    std::vector<ClipboardAutoClearChoice> autoClearOptions() const;

    // Automation & Network.
    bool hasMaliciousContentSwitch() const;
    bool blockMaliciousContent() const;
    void setBlockMaliciousContent(bool on);
    bool policyForbidsAI() const;
    PrivacyGatedToggle agentsToggle() const;
    void setAgentsAllowed(bool on);
    bool linkPreviewsOnHover() const;
    void setLinkPreviewsOnHover(bool on);
    bool showsAIWritingRow() const { return environment_.aiWritingEligibleDevice; }
    PrivacyGatedToggle aiWritingToggle() const;
    void setAIWritingEnabled(bool on);
    // The writing model can run on this computer at all.
    static bool aiWritingEligible(OnDeviceAIHardwareAvailability availability);

    // Usage data & crash reports.
    bool offersCrashReports() const { return environment_.offersCrashReports; }
    bool shareUsageData() const;
    // Stores the consent scope first, then the answer.
    void setShareUsageData(bool on);
    bool shareCrashReports() const;
    void setShareCrashReports(bool on);
    // The configured crash-report destination, trimmed; none when absent, blank or an unexpanded
    // build variable ("$(…").
    static std::optional<std::string> crashReportDataSourceName(const std::optional<std::string>& configured);

    // The don't-save list.
    std::vector<DontSaveAppList::Entry> dontSaveEntries() const;
    void removeEntry(const DontSaveAppList::Entry& entry);
    void setEntryEnabled(const DontSaveAppList::Entry& entry, bool enabled);
    void resetDontSaveList();
    void addApplication(const std::string& identity);
    static std::string subtitle(const DontSaveAppList::Entry& entry);
    static std::string removeLabel(const DontSaveAppList::Entry& entry);
    static std::string switchHelp(const DontSaveAppList::Entry& entry);
    static std::string switchAccessibilityLabel(const DontSaveAppList::Entry& entry);

    // The installed applications, by name, and those whose name or id holds `query` ignoring case.
    const std::vector<InstalledApplication>& installedApplications() const;
    std::vector<InstalledApplication> applicationsMatching(std::string_view query) const;
    // The name of the installed application with this identity; the identity when none has it.
    std::string installedName(const std::string& identity) const;
    // The identity of the installed application whose desktop entry id is `text`.
    std::optional<std::string> resolveApp(const std::string& text) const;

    // The add-name sheet.
    static bool hasBundleIDShape(std::string_view text);
    static DontSaveNameOutcome outcome(std::string_view typed,
                                       const std::function<std::optional<std::string>(const std::string&)>& resolveApp);
    DontSaveNameOutcome outcome(std::string_view typed) const;
    std::optional<std::string> hint(const DontSaveNameOutcome& outcome) const;
    static bool canAdd(const DontSaveNameOutcome& outcome);
    // Adds what the text names; true when something was added (the sheet then closes).
    bool addTyped(std::string_view typed);

private:
    PrivacyGatedToggle gated(const char* key, bool fallback, std::string_view subtitle) const;
    bool storedBool(const char* key, bool fallback) const;

    Environment environment_;
    mutable std::optional<std::vector<InstalledApplication>> installed_;
};

} // namespace velmora
