// The Emergency Kit screen: every flow that ends with a new or re-issued Recovery Key hands it
// over here, and the screen shows its kit step while recoveryKeyHex is set.
#include "app/account/AccountViewModel.hpp"

namespace velmora {

void AccountViewModel::showRecoveryKit(std::string hex, RecoveryKitAddress address, std::optional<std::string> secretKey) {
    // The screen opens on recoveryKeyHex: the address and the Secret Key are in place first.
    recoveryKitAddress.set(std::move(address));
    recoveryKitSecretKey.set(std::move(secretKey));
    recoveryKeyHex.set(std::move(hex));
}

void AccountViewModel::acknowledgeRecoveryKey() {
    recoveryKeyHex.set(std::nullopt);
    recoveryKitAddress.set(std::nullopt);
    recoveryKitSecretKey.set(std::nullopt);
}

std::string AccountViewModel::hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kitHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text.push_back(kitHexDigits[bytes[i] >> 4]);
        text.push_back(kitHexDigits[bytes[i] & 0x0f]);
    }
    return text;
}

} // namespace velmora
