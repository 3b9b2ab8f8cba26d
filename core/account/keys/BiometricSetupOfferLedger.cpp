#include "core/account/keys/BiometricSetupOfferLedger.hpp"

#include "core/account/keys/VaultKeyCopyLabels.hpp"

#include <algorithm>

namespace velmora {

std::string BiometricSetupOfferLedger::fingerprint(const std::string& userID) {
    return accountLedgerFingerprint(userID);
}

std::vector<std::string> BiometricSetupOfferLedger::offered() const {
    // A value of another kind reads as no account offered.
    return defaults_.stringArrayForKey(defaultsKey).value_or(std::vector<std::string>{});
}

bool BiometricSetupOfferLedger::wasOffered(const std::string& userID) const {
    const auto accounts = offered();
    return std::ranges::find(accounts, fingerprint(userID)) != accounts.end();
}

void BiometricSetupOfferLedger::recordOffered(const std::string& userID) {
    const std::string entry = fingerprint(userID);
    auto accounts = offered();
    if (std::ranges::find(accounts, entry) != accounts.end()) return;
    accounts.push_back(entry);
    DefaultsValue::Array stored(accounts.begin(), accounts.end());
    defaults_.set(defaultsKey, std::move(stored));
}

void BiometricSetupOfferLedger::clearAll() { defaults_.removeObject(defaultsKey); }

} // namespace velmora
