/*
 * Keeps one dictionary that maps an account's fingerprint either to a conflict mark or to the
 * fingerprint of its confirmed commitment. Each ledger operation takes the lock and reads the
 * whole dictionary through the storage; a change writes the whole dictionary back before the lock
 * is released. Holding the lock across both steps keeps two threads on one ledger from losing each
 * other's entries.
 */
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"

#include "core/account/keys/VaultKeyCopyLabels.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

constexpr const char* conflictState = "conflict";
constexpr const char* confirmedPrefix = "confirmed:";

} // namespace

std::map<std::string, std::string> UserDefaultsCommitmentLedgerStorage::entries() const {
    std::map<std::string, std::string> result;
    const auto stored = defaults_.dictionaryForKey(key_);
    if (!stored) return result;
    for (const auto& [key, value] : *stored) {
        const auto* text = value.getIf<std::string>();
        // Anything but a dictionary of texts reads as empty.
        if (text == nullptr) return {};
        result.emplace(key, *text);
    }
    return result;
}

void UserDefaultsCommitmentLedgerStorage::setEntries(const std::map<std::string, std::string>& entries) {
    // Once the last entry is gone the key goes too, so an emptied ledger reads like one never
    // written.
    if (entries.empty()) {
        defaults_.removeObject(key_);
        return;
    }
    DefaultsValue::Dictionary stored;
    for (const auto& [key, value] : entries) stored.emplace(key, DefaultsValue(value));
    defaults_.set(key_, std::move(stored));
}

VaultKeyCommitmentLedger::VaultKeyCommitmentLedger(UserDefaults& defaults)
    : storage_(std::make_shared<UserDefaultsCommitmentLedgerStorage>(defaults, defaultsKey)) {}

std::string VaultKeyCommitmentLedger::fingerprint(const std::string& text) { return accountLedgerFingerprint(text); }

std::string VaultKeyCommitmentLedger::entryKey(const std::string& userID) {
    // User ids that differ only in letter case share one entry. Commitments are hashed as given,
    // so their case counts.
    return fingerprint(Text::lowercased(userID));
}

bool VaultKeyCommitmentLedger::isConfirmed(const std::string& userID, const std::string& commitment) const {
    const MutexLock guard(lock_);
    const auto entries = storage_->entries();
    const auto found = entries.find(entryKey(userID));
    return found != entries.end() && found->second == confirmedPrefix + fingerprint(commitment);
}

bool VaultKeyCommitmentLedger::hasConflict(const std::string& userID) const {
    const MutexLock guard(lock_);
    const auto entries = storage_->entries();
    const auto found = entries.find(entryKey(userID));
    return found != entries.end() && found->second == conflictState;
}

void VaultKeyCommitmentLedger::recordConfirmed(const std::string& userID, const std::string& commitment) {
    const MutexLock guard(lock_);
    auto entries = storage_->entries();
    // An account not yet recorded gets an empty text here, which is no conflict and is overwritten
    // below. The early return skips the write, so a conflict leaves the storage untouched.
    std::string& entry = entries[entryKey(userID)];
    if (entry == conflictState) return;
    entry = confirmedPrefix + fingerprint(commitment);
    storage_->setEntries(entries);
}

void VaultKeyCommitmentLedger::recordConflict(const std::string& userID) {
    const MutexLock guard(lock_);
    auto entries = storage_->entries();
    entries[entryKey(userID)] = conflictState;
    storage_->setEntries(entries);
}

void VaultKeyCommitmentLedger::clearConfirmations() {
    const MutexLock guard(lock_);
    auto entries = storage_->entries();
    // Keeps by the conflict mark rather than dropping by the confirmed prefix, so a value in any
    // other form is removed as well.
    std::erase_if(entries, [](const auto& entry) { return entry.second != conflictState; });
    storage_->setEntries(entries);
}

} // namespace velmora
