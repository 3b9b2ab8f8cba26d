/*
 * Reads and writes the Privacy pane's choices straight through the injected settings and the two
 * don't-save lists, so a getter reflects what those stores hold at the moment it is called. The
 * installed-application list is the exception: it is loaded and sorted on first use, then shared
 * by the entry titles, the search and the add-name rules. Typed text is judged by outcome(), and
 * its verdict drives hint(), canAdd() and addTyped(), so the sheet announces and adds by the same
 * rule. The agents and AI-writing switches are checked against the administrator policy both when
 * read and when written.
 */
#include "app/settings/PrivacySettingsPaneModel.hpp"

#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

namespace {

constexpr std::string_view agentsSubtitleText =
    "Lets scripts and AI agents (velmora intent) search, summarize, paste and clear your clips. Detected secrets "
    "are masked.";
constexpr std::string_view aiWritingSubtitleText =
    "Lets you rewrite clips, clean up formatting, and merge clips in the popup using the writing model on this "
    "computer. Secrets are excluded.";

// Takes a whole code point, not a byte, so a non-ASCII letter is judged as one character. A dot
// needs no case here, because hasBundleIDShape has already split the text on dots.
bool isIdentityScalar(char32_t c) {
    return c == U'-' || c == U'_' || Text::isAlphabetic(c) || Text::hasNumericType(c);
}

// Tells which store owns an entry: app entries live in `exclusions`, keyed by identity, and
// everything else is treated as a name in `sensitiveApps`.
bool isAppEntry(const DontSaveAppList::Entry& entry) {
    return entry.match.kind == DontSaveAppList::Entry::Match::Kind::app;
}

// The function-local static is built on the first call, so the logger does not depend on the order
// in which static objects of other files are initialised.
const Logger& privacyPaneLogger() {
    static const Logger instance("PrivacySettingsPaneModel");
    return instance;
}

} // namespace

// The checks below look at environment_ and not at the parameter, which has been moved from by
// then. Once construction succeeds, the other methods use these four members without testing them
// again.
PrivacySettingsPaneModel::PrivacySettingsPaneModel(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.defaults || !environment_.exclusions || !environment_.sensitiveApps ||
        !environment_.effectivePolicy) {
        throw std::invalid_argument("The Privacy pane needs the settings, both don't-save lists and the policy");
    }
    // The pane can work without this switch, so its absence is logged and does not throw.
    if (!hasMaliciousContentSwitch()) {
        privacyPaneLogger().error("No security manager was given: the malicious-content switch is unavailable");
    }
}

// The presence test keeps a missing key apart from a stored false. For excludePasswords, no key
// reads as true, while a stored false stays false.
bool PrivacySettingsPaneModel::storedBool(const char* key, bool fallback) const {
    return environment_.defaults->objectForKey(key) ? environment_.defaults->boolForKey(key) : fallback;
}

// The vector is a function static, so the returned reference stays valid after the call, and its
// order is the order callers get.
const std::vector<SecretRedactionPolicy>& PrivacySettingsPaneModel::redactionPolicies() {
    static const std::vector<SecretRedactionPolicy> policies{
        SecretRedactionPolicy::redactPreview, SecretRedactionPolicy::doNotStore, SecretRedactionPolicy::flagOnly};
    return policies;
}

SecretRedactionPolicy PrivacySettingsPaneModel::redactionPolicy() const {
    return currentSecretRedactionPolicy(*environment_.defaults);
}

// Stored as the policy's raw text, so reordering the enumerators does not change what a saved
// setting means.
void PrivacySettingsPaneModel::setRedactionPolicy(SecretRedactionPolicy policy) {
    environment_.defaults->set(secretRedactionPolicyKey, std::string(rawValue(policy)));
}

// Returns the stored number as it is, even outside the allowed range; bringing it into range is
// left to revealTimeoutChanged().
std::int64_t PrivacySettingsPaneModel::revealTimeoutSeconds() const {
    if (!environment_.defaults->objectForKey(PrivacyPaneSettings::revealTimeoutKey)) {
        return PrivacyPaneSettings::revealTimeoutDefault;
    }
    return environment_.defaults->integerForKey(PrivacyPaneSettings::revealTimeoutKey);
}

void PrivacySettingsPaneModel::setRevealTimeoutSeconds(std::int64_t seconds) {
    environment_.defaults->set(PrivacyPaneSettings::revealTimeoutKey, seconds);
}

// Gives -5 as 0 and 5000 as 3600, while 30 gives none because nothing has to change.
std::optional<std::int64_t> PrivacySettingsPaneModel::normalisedRevealTimeout(std::int64_t stored) {
    const std::int64_t clamped = std::min<std::int64_t>(stored < 1 ? 0 : stored, PrivacyPaneSettings::revealTimeoutMaximum);
    // None means "do not write". It keeps revealTimeoutChanged() from storing a value that is
    // already right.
    if (clamped == stored) return std::nullopt;
    return clamped;
}

void PrivacySettingsPaneModel::revealTimeoutChanged() {
    // With no stored value there is nothing to correct, and the getter goes on supplying the
    // default.
    if (!environment_.defaults->objectForKey(PrivacyPaneSettings::revealTimeoutKey)) return;
    // The corrected value is in range, so if this write leads to another call, that call finds
    // nothing to do and the chain ends after one correction.
    if (auto normalised = normalisedRevealTimeout(revealTimeoutSeconds())) setRevealTimeoutSeconds(*normalised);
}

bool PrivacySettingsPaneModel::excludePasswords() const {
    return storedBool(PrivacyPaneSettings::excludePasswordsKey, PrivacyPaneSettings::excludePasswordsDefault);
}

void PrivacySettingsPaneModel::setExcludePasswords(bool on) {
    environment_.defaults->set(PrivacyPaneSettings::excludePasswordsKey, on);
}

ClipboardAutoClearChoice PrivacySettingsPaneModel::autoClearChoice() const {
    return ClipboardAutoClearChoice::stored(*environment_.defaults);
}

void PrivacySettingsPaneModel::setAutoClearChoice(const ClipboardAutoClearChoice& choice) {
    choice.store(*environment_.defaults);
}

// Only the stored delay is read here, not whether clearing is enabled, so the choices do not
// depend on that switch. A missing delay counts as 30 seconds.
std::vector<ClipboardAutoClearChoice> PrivacySettingsPaneModel::autoClearOptions() const {
    const auto& defaults = *environment_.defaults;
    const std::int64_t stored = defaults.objectForKey(PrivacyPaneSettings::clearSecretsSecondsKey)
                                    ? defaults.integerForKey(PrivacyPaneSettings::clearSecretsSecondsKey)
                                    : 30;
    return ClipboardAutoClearChoice::options(stored);
}

// Both callbacks must be present: a switch that could be read but not set, or set but not read,
// counts as missing.
bool PrivacySettingsPaneModel::hasMaliciousContentSwitch() const {
    return environment_.blockMaliciousContent && environment_.setBlockMaliciousContent;
}

bool PrivacySettingsPaneModel::blockMaliciousContent() const {
    // The test has to come first, because calling an empty std::function throws
    // std::bad_function_call.
    return hasMaliciousContentSwitch() && environment_.blockMaliciousContent();
}

void PrivacySettingsPaneModel::setBlockMaliciousContent(bool on) {
    if (!hasMaliciousContentSwitch()) {
        privacyPaneLogger().error("The malicious-content switch was turned without a security manager; nothing was changed");
        return;
    }
    environment_.setBlockMaliciousContent(on);
}

// Asks for the policy anew on each call, so a change takes effect at the next read or write. A
// policy that is not enabled forbids nothing, whatever its allowAIIntegration says.
bool PrivacySettingsPaneModel::policyForbidsAI() const {
    const AdminPolicy policy = environment_.effectivePolicy();
    return policy.isEnabled && !policy.allowAIIntegration;
}

// A forbidding policy changes what is shown, not what is stored. With a stored true, the switch
// appears off and disabled while the policy forbids AI, and on again once it no longer does.
PrivacyGatedToggle PrivacySettingsPaneModel::gated(const char* key, bool fallback, std::string_view subtitle) const {
    if (policyForbidsAI()) return {false, false, std::string(policyForbidsText)};
    return {storedBool(key, fallback), true, std::string(subtitle)};
}

// Does not go through gated(), because the value comes from AgentAccessSetting and not from a
// plain stored flag with a fallback.
PrivacyGatedToggle PrivacySettingsPaneModel::agentsToggle() const {
    if (policyForbidsAI()) return {false, false, std::string(policyForbidsText)};
    return {AgentAccessSetting::isAllowed(*environment_.defaults), true, std::string(agentsSubtitleText)};
}

void PrivacySettingsPaneModel::setAgentsAllowed(bool on) {
    // Dropping the write keeps the user's earlier choice in the settings, ready for when the
    // policy allows AI again.
    if (policyForbidsAI()) return;
    environment_.defaults->set(PrivacyPaneSettings::allowAgentsKey, on);
}

bool PrivacySettingsPaneModel::linkPreviewsOnHover() const {
    return storedBool(PrivacyPaneSettings::linkPreviewsKey, PrivacyPaneSettings::linkPreviewsDefault);
}

void PrivacySettingsPaneModel::setLinkPreviewsOnHover(bool on) {
    environment_.defaults->set(PrivacyPaneSettings::linkPreviewsKey, on);
}

PrivacyGatedToggle PrivacySettingsPaneModel::aiWritingToggle() const {
    return gated(PrivacyPaneSettings::aiWritingKey, PrivacyPaneSettings::aiWritingDefault, aiWritingSubtitleText);
}

void PrivacySettingsPaneModel::setAIWritingEnabled(bool on) {
    if (policyForbidsAI()) return;
    environment_.defaults->set(PrivacyPaneSettings::aiWritingKey, on);
}

// Separates states that can still change on this computer from those that rule the model out. A
// model that is switched off or not ready yet therefore counts as eligible, and a value not listed
// in the switch ends as false.
bool PrivacySettingsPaneModel::aiWritingEligible(OnDeviceAIHardwareAvailability availability) {
    switch (availability) {
    case OnDeviceAIHardwareAvailability::available:
    case OnDeviceAIHardwareAvailability::appleIntelligenceNotEnabled:
    case OnDeviceAIHardwareAvailability::modelNotReady:
        return true;
    case OnDeviceAIHardwareAvailability::deviceNotEligible:
    case OnDeviceAIHardwareAvailability::unsupportedOS:
        break;
    }
    return false;
}

bool PrivacySettingsPaneModel::shareUsageData() const {
    // A question that was never answered reads as off, so sharing takes a recorded yes.
    return UsageTelemetryConsent(*environment_.defaults).recordedAnswer().value_or(false);
}

void PrivacySettingsPaneModel::setShareUsageData(bool on) {
    UsageTelemetryConsent::record(*environment_.defaults, on);
}

bool PrivacySettingsPaneModel::shareCrashReports() const {
    return CrashReportConsent(*environment_.defaults).recordedAnswer().value_or(false);
}

void PrivacySettingsPaneModel::setShareCrashReports(bool on) {
    CrashReportConsent::record(*environment_.defaults, on);
}

std::optional<std::string> PrivacySettingsPaneModel::crashReportDataSourceName(
    const std::optional<std::string>& configured) {
    if (!configured) return std::nullopt;
    // Trimming comes before both tests, so text made only of blanks counts as empty and leading
    // blanks cannot hide the "$(" prefix.
    std::string name = Text::trimmingSpacesAndNewlines(*configured);
    if (name.empty() || name.starts_with("$(")) return std::nullopt;
    return name;
}

// Merges the two stores into one list. The callback supplies names from the installed
// applications, so the first call may be the one that loads them.
std::vector<DontSaveAppList::Entry> PrivacySettingsPaneModel::dontSaveEntries() const {
    return DontSaveAppList::entries(*environment_.exclusions, *environment_.sensitiveApps,
                                    [this](const std::string& identity) { return installedName(identity); });
}

// The entry's kind picks the store and match.text is the key. The title is only for display and
// must not be used for the lookup.
void PrivacySettingsPaneModel::removeEntry(const DontSaveAppList::Entry& entry) {
    if (isAppEntry(entry)) {
        environment_.exclusions->remove(entry.match.text);
    } else {
        environment_.sensitiveApps->remove(entry.match.text);
    }
}

void PrivacySettingsPaneModel::setEntryEnabled(const DontSaveAppList::Entry& entry, bool enabled) {
    if (isAppEntry(entry)) {
        environment_.exclusions->setEnabled(enabled, entry.match.text);
    } else {
        environment_.sensitiveApps->setEnabled(enabled, entry.match.text);
    }
}

// Both stores are reset together, because the pane shows them as a single list.
void PrivacySettingsPaneModel::resetDontSaveList() {
    environment_.exclusions->resetToDefaults();
    environment_.sensitiveApps->resetToDefaults();
}

// The identity is passed on as given, with no trimming and no check that such an application is
// installed.
void PrivacySettingsPaneModel::addApplication(const std::string& identity) {
    environment_.exclusions->add(identity);
}

// An app entry shows its identity, which keeps two applications with the same title apart.
std::string PrivacySettingsPaneModel::subtitle(const DontSaveAppList::Entry& entry) {
    if (isAppEntry(entry)) return "App · " + entry.match.text;
    return "Name · any app with \u201C" + entry.match.text + "\u201D in its name";
}

std::string PrivacySettingsPaneModel::removeLabel(const DontSaveAppList::Entry& entry) {
    if (isAppEntry(entry)) return "Remove " + entry.title + " from the list";
    return "Remove the name \u201C" + entry.match.text + "\u201D from the list";
}

std::string PrivacySettingsPaneModel::switchHelp(const DontSaveAppList::Entry& entry) {
    if (isAppEntry(entry)) return "When on, copies made in " + entry.title + " aren't saved";
    return "When on, copies made in any app with \u201C" + entry.title + "\u201D in its name aren't saved";
}

std::string PrivacySettingsPaneModel::switchAccessibilityLabel(const DontSaveAppList::Entry& entry) {
    if (isAppEntry(entry)) return "Don't save copies from " + entry.title;
    return "Don't save copies from apps with " + entry.title + " in their name";
}

// The result is kept for the life of the model, so an application installed later is not seen by
// this one. An empty result is kept too, which means a missing provider is logged once and not on
// every lookup.
const std::vector<InstalledApplication>& PrivacySettingsPaneModel::installedApplications() const {
    if (!installed_) {
        std::vector<InstalledApplication> apps;
        if (environment_.installedApplications) {
            apps = environment_.installedApplications();
        } else {
            privacyPaneLogger().error("No list of installed applications was given: none can be chosen or named");
        }
        // Names that are equal ignoring case are ordered by id, so the order does not depend on
        // how the provider listed them.
        std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
            const auto order = Text::caseInsensitiveCompare(a.name, b.name);
            return order != 0 ? order < 0 : a.id < b.id;
        });
        installed_ = std::move(apps);
    }
    return *installed_;
}

// The query is trimmed and lowercased once, then compared with lowercased names and ids, so "
// NOTE " finds "My Notes". A blank query returns every application.
std::vector<InstalledApplication> PrivacySettingsPaneModel::applicationsMatching(std::string_view query) const {
    const std::string needle = Text::lowercased(Text::trimmingSpacesAndNewlines(query));
    std::vector<InstalledApplication> matching;
    for (const auto& app : installedApplications()) {
        if (needle.empty() || Text::lowercased(app.name).find(needle) != std::string::npos ||
            Text::lowercased(app.id).find(needle) != std::string::npos) {
            matching.push_back(app);
        }
    }
    return matching;
}

std::string PrivacySettingsPaneModel::installedName(const std::string& identity) const {
    for (const auto& app : installedApplications()) {
        // The comparison is exact, including case, unlike the search in applicationsMatching().
        if (app.id == identity) return app.name;
    }
    return identity;
}

// An id typed in different case does not resolve here. outcome() then judges the same text by its
// shape.
std::optional<std::string> PrivacySettingsPaneModel::resolveApp(const std::string& text) const {
    for (const auto& app : installedApplications()) {
        if (app.id == text) return app.id;
    }
    return std::nullopt;
}

// Accepts three or more non-empty pieces separated by dots. "org.sample.editor" passes,
// "sample.editor" has only two pieces, and "org..editor" fails at its empty middle piece.
bool PrivacySettingsPaneModel::hasBundleIDShape(std::string_view text) {
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Also rejects a trailing dot: start then equals the text's length, for which substr() is
        // still allowed and gives an empty piece.
        if (piece.empty()) return false;
        for (char32_t c : Text::codePoints(piece)) {
            if (!isIdentityScalar(c)) return false;
        }
        ++pieces;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Two pieces are not enough, so a name such as "notes.app" can still be added as a name.
    return pieces >= 3;
}

// The lookup may be an empty function, in which case no text counts as an installed application.
DontSaveNameOutcome PrivacySettingsPaneModel::outcome(
    std::string_view typed, const std::function<std::optional<std::string>(const std::string&)>& resolveApp) {
    const std::string text = Text::trimmingSpacesAndNewlines(typed);
    if (text.empty()) return {DontSaveNameOutcome::Kind::nothingTyped, {}};
    if (resolveApp) {
        // Asked before the shape test, otherwise the dotted id of an installed application would
        // be turned down as an unresolved bundle ID.
        if (auto identity = resolveApp(text)) return {DontSaveNameOutcome::Kind::installedApp, *identity};
    }
    if (hasBundleIDShape(text)) return {DontSaveNameOutcome::Kind::unresolvedBundleID, {}};
    return {DontSaveNameOutcome::Kind::nameEntry, text};
}

DontSaveNameOutcome PrivacySettingsPaneModel::outcome(std::string_view typed) const {
    return outcome(typed, [this](const std::string& text) { return resolveApp(text); });
}

std::optional<std::string> PrivacySettingsPaneModel::hint(const DontSaveNameOutcome& outcome) const {
    switch (outcome.kind) {
    case DontSaveNameOutcome::Kind::installedApp: {
        const auto& titles = DontSaveAppList::builtInAppTitles();
        const auto found = titles.find(outcome.text);
        // A built-in title wins over the installed name, and an identity known to neither is shown
        // as it stands.
        const std::string title = found != titles.end() ? found->second : installedName(outcome.text);
        return "That's the bundle ID of " + title + ", so it will be added as an app entry.";
    }
    case DontSaveNameOutcome::Kind::unresolvedBundleID:
        return "That looks like a bundle ID, and no app on this computer has it. To add an installed app, use Add App.";
    case DontSaveNameOutcome::Kind::nameEntry:
    case DontSaveNameOutcome::Kind::nothingTyped:
        break;
    }
    return std::nullopt;
}

// Has to accept the same kinds that addTyped() adds, or the sheet would offer an addition that
// does nothing or withhold one that works.
bool PrivacySettingsPaneModel::canAdd(const DontSaveNameOutcome& outcome) {
    return outcome.kind == DontSaveNameOutcome::Kind::nameEntry || outcome.kind == DontSaveNameOutcome::Kind::installedApp;
}

bool PrivacySettingsPaneModel::addTyped(std::string_view typed) {
    // Judges the text again instead of taking an earlier outcome, so what is added matches the
    // text passed in. The two refused kinds return false and leave both stores untouched.
    const DontSaveNameOutcome result = outcome(typed);
    switch (result.kind) {
    case DontSaveNameOutcome::Kind::nameEntry:
        environment_.sensitiveApps->add(result.text);
        return true;
    case DontSaveNameOutcome::Kind::installedApp:
        environment_.exclusions->add(result.text);
        return true;
    case DontSaveNameOutcome::Kind::nothingTyped:
    case DontSaveNameOutcome::Kind::unresolvedBundleID:
        break;
    }
    return false;
}

} // namespace velmora
