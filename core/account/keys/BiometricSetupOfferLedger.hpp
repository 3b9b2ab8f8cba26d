#pragma once

#include "platform/foundation/UserDefaults.hpp"

#include <string>

namespace velmora {

// Which accounts were already offered biometric unlock setup, so the offer is
// made once per account. Accounts are kept as fingerprints of their user ids,
// never in clear. No lock: its only caller serialises the calls.
class BiometricSetupOfferLedger {
public:
    static constexpr const char* defaultsKey = "biometricUnlockSetupOfferedAccounts";

    explicit BiometricSetupOfferLedger(UserDefaults& defaults) : defaults_(defaults) {}

    // The first 32 lower-case hexadecimal digits of the SHA-256 of the user id
    // (unchanged: no trimming, no case folding).
    static std::string fingerprint(const std::string& userID);

    bool wasOffered(const std::string& userID) const;
    // Appends the fingerprint unless it is there already.
    void recordOffered(const std::string& userID);
    // Forgets every account.
    void clearAll();

private:
    std::vector<std::string> offered() const;

    UserDefaults& defaults_;
};

// What the offer is worded after.
enum class BiometricSetupOfferKind { masterPassword, recoveryKey };

struct BiometricSetupOfferPolicy {
    // Offer only when biometry is available and the account has neither opted
    // in nor been offered before.
    static bool shouldOffer(bool biometryAvailable, bool alreadyOptedIn, bool alreadyOffered) {
        return biometryAvailable && !alreadyOptedIn && !alreadyOffered;
    }
};

} // namespace velmora
