// The Emergency Kit screen: every flow that ends with a new or re-issued Recovery Key hands it
// over here, and the screen shows its kit step while recoveryKeyHex is set.
#include "app/account/AccountRecoveryKitModel.hpp"

#include "platform/foundation/Text.hpp"

#include <utility>

namespace velmora {

AccountRecoveryKitModel::RecoveryKitAddress AccountRecoveryKitModel::RecoveryKitAddress::of(
    const std::optional<std::string>& text) {
    if (!text || Text::trimmingSpacesAndNewlines(*text).empty()) return {Kind::withheld, {}};
    return {Kind::account, *text};
}

void AccountRecoveryKitModel::showRecoveryKit(std::string hex, RecoveryKitAddress address,
                                              std::optional<std::string> secretKey, RecoveryKitOccasion occasion) {
    // The screen opens on recoveryKeyHex: the address, the Secret Key and the occasion are in place first.
    recoveryKitAddress.set(std::move(address));
    recoveryKitSecretKey.set(std::move(secretKey));
    recoveryKitOccasion.set(occasion);
    recoveryKeyHex.set(std::move(hex));
}

void AccountRecoveryKitModel::acknowledgeRecoveryKey() {
    const bool kept = recoveryKeyHex.get().has_value();
    recoveryKeyHex.set(std::nullopt);
    recoveryKitAddress.set(std::nullopt);
    recoveryKitSecretKey.set(std::nullopt);
    recoveryKitOccasion.set(RecoveryKitOccasion::newKeys);
    if (kept && onKept_) onKept_();
}

} // namespace velmora
