/*
 * Reads and writes the stored consent answers and decides whether the launch prompt is put up.
 * Every read first passes holdsConvertibleConsent(), which turns a value the settings cannot
 * convert into an absent one, and a log shared by all readers keeps that fault from being reported
 * on each read. The launch path works out the reason, marks the scope as asked, runs the alert and
 * records the answer, in that order. What it stores is what the next launch decides from.
 */
#include "app/diagnostics/TelemetryConsent.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Mutex.hpp"

#include <atomic>
#include <map>
#include <variant>

namespace velmora {
namespace {

// What a stored value is when the settings cannot read it as a truth value or a number; none for
// a value they can (a truth value, a number or a text).
const char* unconvertibleConsentKind(const DefaultsValue& value) {
    // Null means convertible. The other results are string literals, so the pointer stays valid
    // after the visited value is gone.
    struct Kind {
        const char* operator()(bool) const { return nullptr; }
        const char* operator()(std::int64_t) const { return nullptr; }
        const char* operator()(double) const { return nullptr; }
        const char* operator()(const std::string&) const { return nullptr; }
        const char* operator()(const Bytes&) const { return "bytes"; }
        const char* operator()(const Date&) const { return "a date"; }
        const char* operator()(const DefaultsValue::Array&) const { return "a list"; }
        const char* operator()(const DefaultsValue::Dictionary&) const { return "a dictionary"; }
    };
    return std::visit(Kind{}, value.storage());
}

// The unreadable consent values already logged, by key, so that a value read on every event is
// logged once; a key that reads again (or is gone) is forgotten, so a later fault is logged anew.
class UnreadableConsentLog {
public:
    void readable(const char* key) EXCLUDES(mutex_) {
        // This runs on every good or absent read, so the flag lets the usual case, nothing
        // remembered, return without taking the lock.
        if (!anyRemembered_.load(std::memory_order_acquire)) return;
        MutexLock guard(mutex_);
        remembered_.erase(key);
        // The flag stays true while another key is remembered; cleared too early, it would make
        // that key's own call return above without erasing its entry.
        anyRemembered_.store(!remembered_.empty(), std::memory_order_release);
    }

    void unreadable(const char* key, const char* kind) EXCLUDES(mutex_) {
        {
            // The lock ends with this block, so the message below is written without making other
            // readers wait.
            MutexLock guard(mutex_);
            auto [entry, inserted] = remembered_.try_emplace(key, kind);
            // A changed kind, say from bytes to a date, goes on to be stored and logged again.
            if (!inserted && entry->second == kind) return;
            entry->second = kind;
            anyRemembered_.store(true, std::memory_order_release);
        }
        Logger("TelemetryConsent")
            .error("The stored {} is {}, not a consent value; it is read as absent.", {pub(key), pub(kind)});
    }

private:
    Mutex mutex_;
    std::map<std::string, std::string> remembered_ GUARDED_BY(mutex_);
    std::atomic<bool> anyRemembered_{false};
};

UnreadableConsentLog& unreadableConsentLog() {
    // One log for the whole process, so separate consent objects reading the same key do not each
    // report it. Initialization of a local static is thread-safe.
    static UnreadableConsentLog log;
    return log;
}

// Whether `key` holds a value the settings can convert; an unconvertible one is logged.
bool holdsConvertibleConsent(const UserDefaults& defaults, const char* key) {
    const auto value = defaults.objectForKey(key);
    if (value) {
        if (const char* kind = unconvertibleConsentKind(*value)) {
            unreadableConsentLog().unreadable(key, kind);
            return false;
        }
    }
    // Also reached for an absent key, which is how a removed value is forgotten.
    unreadableConsentLog().readable(key);
    return value.has_value();
}

std::optional<bool> storedConsentAnswer(const UserDefaults& defaults, const char* key) {
    // Checked first to keep an absent key apart from a stored no, because a plain truth-value read
    // gives no for both.
    if (!holdsConvertibleConsent(defaults, key)) return std::nullopt;
    return defaults.boolForKey(key);
}

std::optional<std::int64_t> storedConsentScope(const UserDefaults& defaults, const char* key) {
    if (!holdsConvertibleConsent(defaults, key)) return std::nullopt;
    return defaults.integerForKey(key);
}

constexpr const char* usageConsentDescription =
    "Your app version, processor type, IP address and country, which features you use and roughly how often, and how "
    "well the app performs — timings and counts, never what you copy — once a day. No other identifier for you "
    "or your computer. You can change this choice in Settings at any time.";

} // namespace

std::optional<bool> UsageTelemetryConsent::recordedAnswer() const {
    return storedConsentAnswer(*defaults_, TelemetryConsentKeys::usageConsent);
}

std::optional<std::int64_t> UsageTelemetryConsent::answeredScope() const {
    // A scope stored without an answer counts for nothing. With an answer, an unconvertible scope
    // also becomes 1, which is below currentScope.
    if (!recordedAnswer()) return std::nullopt;
    return storedConsentScope(*defaults_, TelemetryConsentKeys::usageConsentScope).value_or(1);
}

void UsageTelemetryConsent::record(UserDefaults& defaults, bool share) {
    // If a first answer is cut short between the two writes, the scope stands alone and still
    // reads as unanswered.
    defaults.set(TelemetryConsentKeys::usageConsentScope, currentScope);
    defaults.set(TelemetryConsentKeys::usageConsent, share);
}

std::optional<bool> CrashReportConsent::recordedAnswer() const {
    return storedConsentAnswer(*defaults_, TelemetryConsentKeys::crashConsent);
}

void CrashReportConsent::record(UserDefaults& defaults, bool send) {
    defaults.set(TelemetryConsentKeys::crashConsent, send);
}

std::optional<std::int64_t> UsageConsentPromptPolicy::askedScope(const UserDefaults& defaults) {
    return storedConsentScope(defaults, TelemetryConsentKeys::usageConsentAskedScope);
}

std::optional<UsageConsentPromptPolicy::Reason> UsageConsentPromptPolicy::reasonToAsk(const UserDefaults& defaults) {
    const UsageTelemetryConsent consent(defaults);
    const auto answer = consent.recordedAnswer();
    if (!answer) {
        // The asked scope matters only without an answer: with currentScope 2, a stored 1 or
        // nothing gives firstAsk, and a stored 2 gives none.
        const auto asked = askedScope(defaults);
        if (!asked || *asked < UsageTelemetryConsent::currentScope) return Reason::firstAsk;
        return std::nullopt;
    }
    // A no is never asked about again, whatever its scope. A yes under scope 1 gives reAsk, and a
    // yes under scope 2 gives none.
    if (*answer && consent.answeredScope().value_or(1) < UsageTelemetryConsent::currentScope) return Reason::reAsk;
    return std::nullopt;
}

UsageConsentAlert UsageConsentPrompt::makeAlert(UsageConsentPromptPolicy::Reason reason) {
    UsageConsentAlert alert;
    alert.message = "Share usage data?";
    alert.informativeText = usageConsentDescription;
    if (reason == UsageConsentPromptPolicy::Reason::reAsk) {
        alert.informativeText = "Usage data has been updated. " + alert.informativeText;
    }
    // The order carries meaning: askAtLaunch() takes the first button as agreement, so "Share" has
    // to stay in front.
    alert.buttons = {"Share", "Not now"};
    return alert;
}

bool UsageConsentPrompt::askAtLaunch(UserDefaults& defaults, bool hasCollector,
                                     const UsageConsentAlertRunner& runAlert) {
    if (!hasCollector) {
        Logger("TelemetryConsent").notice("No usage-data collector in this build; usage consent is not asked for.");
        return false;
    }
    // Must be read before the asked scope is written below, since that write would turn a firstAsk
    // into no reason.
    const auto reason = UsageConsentPromptPolicy::reasonToAsk(defaults);
    if (!reason) return false;
    // Returns before the asked scope is written, so a later launch that has a runner can still
    // ask.
    if (!runAlert) {
        Logger("TelemetryConsent").error("No usage-consent prompt in this build; usage data stays off.");
        return false;
    }
    const auto asked = UsageConsentPromptPolicy::askedScope(defaults);
    // A higher stored scope is left alone rather than lowered to the current one.
    if (!asked || *asked < UsageTelemetryConsent::currentScope) {
        // Before the alert is up, so that an alert left unanswered (the application quit) is not shown again.
        defaults.set(TelemetryConsentKeys::usageConsentAskedScope, UsageTelemetryConsent::currentScope);
    }
    const auto answer = runAlert(makeAlert(*reason));
    UsageTelemetryConsent::record(defaults, answer == UsageConsentAlertAnswer::first);
    return true;
}

} // namespace velmora
