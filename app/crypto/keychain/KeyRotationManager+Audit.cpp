/*
 * Turns key storage outcomes and key conflicts into security audit events. storageEvent() and
 * conflictEvent() both start from baseEvent() and add their own details, which name the account
 * and never hold key bytes. record() is the path for a newly stored key: it asks storageEvent()
 * whether the outcome is worth an event, and if so logs it and hands it to the audit sink.
 */
#include "app/crypto/keychain/KeyRotationManager.hpp"

#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Uuid.hpp"

namespace velmora {

namespace {

// The time is passed in and not read here, so events follow the clock the manager was built with.
SecurityAuditEvent baseEvent(SecurityAuditEvent::Severity severity, KeyRotationManager::TimePoint now) {
    SecurityAuditEvent event;
    event.id = Uuid::random();
    event.timestamp = Date::fromTimePoint(now);
    event.type = SecurityAuditEvent::EventType::securityEvent;
    event.severity = severity;
    event.userId = ProcessInfo::userName();
    // Unique per event within and across processes.
    event.sessionId = ProcessInfo::globallyUniqueString();
    event.ipAddress = "127.0.0.1";
    return event;
}

// The switch has no default, which lets the compiler warn when a conflict kind is added without a
// text.
const char* conflictDetail(KeyConflict conflict) {
    switch (conflict) {
    case KeyConflict::dataProtectionAndLogin:
        return "the keyring's device-only and login entries hold different keys at this account; the device-only "
               "one is used and neither was deleted";
    case KeyConflict::wrappedAndLoginPlaintext:
        return "a Secure-Enclave-wrapped key and a different key in the keyring's login entries are stored at this account; "
               "the wrapped one is used and neither was deleted";
    case KeyConflict::wrappedAndDataProtectionPlaintext:
        return "a Secure-Enclave-wrapped key and a different key in the keyring's device-only entries are stored at this "
               "account; the wrapped one is used and neither was deleted";
    }
    return "";
}

} // namespace

std::optional<SecurityAuditEvent> KeyRotationManager::storageEvent(const KeyStoreOutcome& outcome,
                                                                   const std::string& account, TimePoint now) {
    switch (outcome.home) {
    case KeyStoreOutcome::Home::dataProtection: {
        // Without an earlier wrap failure this home is an accepted result and gives no event. With
        // one, the key landed lower than was tried, which is a warning.
        if (!outcome.afterWrapFailure) return std::nullopt;
        auto event = baseEvent(SecurityAuditEvent::Severity::warning, now);
        event.details = {{"event", "key_stored_below_available_protection"},
                         {"account", account},
                         {"keychain", "data-protection"},
                         {"enclaveWrapFailedAt", *outcome.afterWrapFailure}};
        return event;
    }
    // This home is reported as an error in every case; when no wrap failure came before, the field
    // reads "none".
    case KeyStoreOutcome::Home::loginKeychain: {
        auto event = baseEvent(SecurityAuditEvent::Severity::error, now);
        event.details = {{"event", "key_stored_below_available_protection"},
                         {"account", account},
                         {"keychain", "login"},
                         {"enclaveWrapFailedAt", outcome.afterWrapFailure.value_or("none")},
                         {"reason", outcome.reason}};
        return event;
    }
    case KeyStoreOutcome::Home::enclaveWrapped:
    case KeyStoreOutcome::Home::inMemory: return std::nullopt;
    }
    return std::nullopt;
}

SecurityAuditEvent KeyRotationManager::conflictEvent(const std::string& account, KeyConflict conflict, TimePoint now) {
    auto event = baseEvent(SecurityAuditEvent::Severity::error, now);
    event.details = {{"event", "key_conflict"}, {"account", account}, {"detail", conflictDetail(conflict)}};
    return event;
}

// Reached from the first load with initLock_ held and from the retries without it, so it must
// neither take that lock nor touch what it guards.
void KeyRotationManager::record(const KeyStoreOutcome& outcome, const std::string& account) {
    auto event = storageEvent(outcome, account, now_());
    if (!event) return;
    logger_.error("Key '{}' stored below the protection this computer can give: recorded in the audit log (CLIP-959)",
                  {pub(account)});
    auditSink_(*event);
}

} // namespace velmora
