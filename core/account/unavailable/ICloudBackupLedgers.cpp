/*
 * Keeps two per-account records in stored defaults: a small state machine for a backup that was
 * turned off, and a list of accounts that were already shown a notice. Each transition of the
 * state machine goes through change(), which takes a rule from old state to new state; the
 * recording methods differ in that rule and in what they conclude from the old state it returns.
 * An account without an entry counts as not off, while an entry of whatever text counts as off.
 */
#include "core/account/unavailable/ICloudBackupLedgers.hpp"

#include "core/account/keys/BiometricSetupOfferLedger.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

ICloudBackupOffLedger::ICloudBackupOffLedger(UserDefaults& defaults)
    : storage_(std::make_shared<UserDefaultsCommitmentLedgerStorage>(defaults, defaultsKey)) {}

std::string ICloudBackupOffLedger::entryKey(const std::string& userID) {
    return VaultKeyCommitmentLedger::fingerprint(Text::lowercased(userID));
}

std::optional<std::string> ICloudBackupOffLedger::state(const std::string& userID) const {
    const MutexLock guard(lock_);
    const auto entries = storage_->entries();
    const auto found = entries.find(entryKey(userID));
    if (found == entries.end()) return std::nullopt;
    return found->second;
}

// The rule runs while lock_ is held, so it should stay a plain mapping from old to new that does
// not call back into this ledger. An empty result from it means that the entry is removed.
std::optional<std::string> ICloudBackupOffLedger::change(const std::string& userID, const Rule& rule) {
    std::function<void()> handler;
    std::optional<std::string> old;
    {
        const MutexLock guard(lock_);
        auto entries = storage_->entries();
        const std::string key = entryKey(userID);
        if (const auto found = entries.find(key); found != entries.end()) old = found->second;
        const std::optional<std::string> updated = rule(old);
        // An unchanged state leaves before the write and before the handler is picked up. Calling
        // recordOff() on an account at "off+pending" therefore neither stores nor notifies.
        if (updated == old) return old;
        if (updated) {
            entries[key] = *updated;
        } else {
            entries.erase(key);
        }
        storage_->setEntries(entries);
        // The handler is copied under the lock and called once the lock is free, so it can call
        // isOff() or setOffChange() itself. A handler that is replaced in between may still run
        // this once.
        handler = offChange_;
    }
    if (handler) handler();
    return old;
}

bool ICloudBackupOffLedger::isOff(const std::string& userID) const { return state(userID).has_value(); }

bool ICloudBackupOffLedger::isOffPending(const std::string& userID) const { return state(userID) == offPending; }

void ICloudBackupOffLedger::clear(const std::string& userID) {
    change(userID, [](const auto&) { return std::optional<std::string>{}; });
}

void ICloudBackupOffLedger::recordOff(const std::string& userID) {
    change(userID, [](const auto& old) { return old ? old : std::optional<std::string>(off); });
}

void ICloudBackupOffLedger::recordOffPending(const std::string& userID) {
    change(userID, [](const auto&) { return std::optional<std::string>(offPending); });
}

void ICloudBackupOffLedger::recordOffConfirmed(const std::string& userID) {
    // An account without an entry compares unequal to the text, so a late confirmation cannot
    // create an entry after clear().
    change(userID, [](const auto& old) { return old == offPending ? std::optional<std::string>(offServerOff) : old; });
}

void ICloudBackupOffLedger::recordServerOff(const std::string& userID) {
    change(userID, [](const auto& old) { return old ? std::optional<std::string>(offServerOff) : old; });
}

bool ICloudBackupOffLedger::recordServerOnAfterOff(const std::string& userID) {
    const auto old = change(
        userID, [](const auto& old) { return old == offServerOff ? std::optional<std::string>(offNotice) : old; });
    // The test is on the state before the change, so just the call that made the transition
    // returns true. A second call finds "off+notice" and returns false.
    return old == offServerOff;
}

bool ICloudBackupOffLedger::takeNotice(const std::string& userID) {
    const auto old =
        change(userID, [](const auto& old) { return old == offNotice ? std::optional<std::string>(off) : old; });
    return old == offNotice;
}

std::optional<ICloudBackupOffLedger::ServerOffObservation> ICloudBackupOffLedger::forgetServerOff(
    const std::string& userID) {
    const auto old = change(userID, [](const auto& old) {
        return old == offServerOff || old == offNotice ? std::optional<std::string>(off) : old;
    });
    if (old == offServerOff || old == offNotice) return ServerOffObservation{*old};
    return std::nullopt;
}

void ICloudBackupOffLedger::rememberServerOff(const std::optional<ServerOffObservation>& observation,
                                              const std::string& userID) {
    if (!observation) return;
    // If the account was cleared or moved to "off+pending" since forgetServerOff(), the newer
    // state wins and the observation is dropped.
    change(userID, [&](const auto& old) { return old == off ? std::optional<std::string>(observation->state) : old; });
}

void ICloudBackupOffLedger::setOffChange(std::function<void()> handler) {
    const MutexLock guard(lock_);
    offChange_ = std::move(handler);
}

void ICloudKeyBackupNoticeLedger::recordShown(const std::string& userID) {
    const std::string entry = BiometricSetupOfferLedger::fingerprint(userID);
    auto shown = defaults_.stringArrayForKey(defaultsKey).value_or(std::vector<std::string>{});
    // An account that is already listed is not added again, so repeated calls do not make the
    // array grow.
    if (std::ranges::find(shown, entry) != shown.end()) return;
    shown.push_back(entry);
    defaults_.set(defaultsKey, DefaultsValue::Array(shown.begin(), shown.end()));
}

bool ICloudKeyBackupNoticeLedger::wasShown(const std::string& userID) const {
    const auto shown = defaults_.stringArrayForKey(defaultsKey).value_or(std::vector<std::string>{});
    return std::ranges::find(shown, BiometricSetupOfferLedger::fingerprint(userID)) != shown.end();
}

} // namespace velmora
